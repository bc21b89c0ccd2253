#include "platform/qt/glyphcache_p.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <limits>

#include "platform/limits.h"
#include "platform/qt/canvas.h"

namespace vm::platform {

namespace {
// The painter draws glyphs of this many pixels and more as outlines, not from its cache of
// glyph images, and places them on fractional positions.
constexpr qreal kLargestCachedPixels = 64;
constexpr int kFixedShift = 6;  // the painter's glyph positions are in 1/64 of a pixel
constexpr int kFixedHalf = 1 << (kFixedShift - 1);
constexpr qreal kFixedOne = 1 << kFixedShift;
// Room around a glyph on the scratch image: the painter places a glyph whose image starts
// left of or above the image it paints on a pixel off, so none may come near the edge.
constexpr int kScratchMarginPx = 4;
constexpr qreal kTenthsPerDegree = 10;
}  // namespace

GlyphCache& GlyphCache::instance()
{
    // Never destroyed: faces are released by Qt's own teardown.
    static GlyphCache* cache = new GlyphCache;
    return *cache;
}

GlyphCache::GlyphCache() : m_limit(limits::kMaxGlyphCacheBytes) {}

bool GlyphCache::cacheable(const QRawFont& face) { return face.isValid() && face.pixelSize() < kLargestCachedPixels; }

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const noexcept
{
    std::size_t h = k.face;
    h ^= std::size_t{k.glyph} + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(static_cast<uint32_t>(k.tenths)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

QPoint GlyphCache::placement(QPointF device)
{
    // As the painter converts a position to its fixed-point grid: truncated toward zero.
    const auto fx = static_cast<int64_t>(device.x() * kFixedOne);
    const auto fy = static_cast<int64_t>(device.y() * kFixedOne);
    return QPoint(static_cast<int>(fx >> kFixedShift), static_cast<int>((fy + kFixedHalf) >> kFixedShift));
}

uint32_t GlyphCache::faceId(const QRawFont& face)
{
    for (std::size_t i = m_faces.size(); i-- > 0;)
        if (m_faces[i] == face)
            return static_cast<uint32_t>(i);
    if (m_faces.size() >= kMaxFaces)
        clear();
    m_faces.push_back(face);
    return static_cast<uint32_t>(m_faces.size() - 1);
}

QRawFont GlyphCache::scaledFace(const QRawFont& face, qreal scale)
{
    std::vector<std::pair<qreal, QRawFont>>& made = m_scaled[faceId(face)];
    for (const auto& [s, f] : made)
        if (s == scale)
            return f;
    QRawFont scaled = face;
    scaled.setPixelSize(face.pixelSize() * scale);
    made.emplace_back(scale, scaled);
    return scaled;
}

QRectF GlyphCache::ink(uint32_t faceId, quint32 glyph)
{
    const uint64_t key = uint64_t{faceId} << 32 | glyph;
    if (const auto it = m_inks.find(key); it != m_inks.end())
        return it->second;
    if (m_inks.size() >= kMaxInks)
        m_inks.clear();
    return m_inks[key] = m_faces[faceId].boundingRect(glyph);
}

const GlyphMask& GlyphCache::mask(uint32_t faceId, quint32 glyph, int32_t tenths)
{
    const Key key{faceId, glyph, tenths};
    const std::size_t hash = KeyHash{}(key);
    const std::size_t slot = frontSlot(hash);
    if (m_frontValid[slot] && m_front[slot]->key == key) {
        ++m_counters.hits;
        m_lru.splice(m_lru.begin(), m_lru, m_front[slot]);
        return m_front[slot]->mask;
    }
    if (const auto it = m_entries.find(key); it != m_entries.end()) {
        ++m_counters.hits;
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        m_front[slot] = it->second;
        m_frontValid[slot] = true;
        return it->second->mask;
    }
    ++m_counters.misses;
    GlyphMask made = rasterize(m_faces[faceId], glyph, tenths);
    const std::size_t cost = made.bytes() + kEntryOverhead;
    evictTo(m_limit > cost ? m_limit - cost : 0);
    m_lru.push_front(Entry{key, std::move(made)});
    m_entries.emplace(key, m_lru.begin());
    m_bytes += cost;
    m_front[slot] = m_lru.begin();
    m_frontValid[slot] = true;
    return m_lru.front().mask;
}

void GlyphCache::evictTo(std::size_t bytes)
{
    while (!m_lru.empty() && m_bytes > bytes) {
        Entry& last = m_lru.back();
        m_bytes -= last.mask.bytes() + kEntryOverhead;
        if (const std::size_t slot = frontSlot(KeyHash{}(last.key)); m_frontValid[slot] && &*m_front[slot] == &last)
            m_frontValid[slot] = false;
        m_entries.erase(last.key);
        m_lru.pop_back();
        ++m_counters.evictions;
    }
}

void GlyphCache::setLimit(std::size_t bytes)
{
    m_limit = bytes;
    evictTo(bytes);
}

void GlyphCache::clear()
{
    m_faces.clear();
    m_scaled.clear();
    m_inks.clear();
    m_entries.clear();
    m_lru.clear();
    m_frontValid.reset();
    m_bytes = 0;
}

GlyphMask GlyphCache::rasterize(const QRawFont& face, quint32 glyph, int32_t tenths)
{
    GlyphMask m;
    const qreal degrees = -tenths / kTenthsPerDegree;
    QTransform turn;
    turn.rotate(degrees);
    // The glyph's ink box, turned, with room for the rasterizer's rounding and a whole em
    // (colour glyphs may be placed beyond their outline's box).
    const QRectF ink = turn.mapRect(face.boundingRect(glyph));
    const int margin = qCeil(face.pixelSize()) + kScratchMarginPx;
    const int penX = margin - qFloor(ink.left());
    const int penY = margin - qFloor(ink.top());
    const QSize size(qCeil(ink.width()) + 2 * margin + 1, qCeil(ink.height()) + 2 * margin + 1);
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height())
        m_scratch = makeImage(size.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(m_scratch.scanLine(y)), size.width(), QRgb{0});

    QGlyphRun run;
    run.setRawFont(face);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    {
        QPainter p(&m_scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setClipRect(QRect(QPoint(0, 0), size));
        p.setPen(QColor(Qt::black));
        p.translate(penX, penY);
        p.rotate(degrees);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    // Every pixel the glyph touched is set, whatever its colour: a colour glyph becomes its
    // silhouette.
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(m_scratch.constScanLine(y));
        int x = 0;
        while (x < size.width()) {
            while (x < size.width() && qAlpha(row[x]) == 0)
                ++x;
            if (x == size.width())
                break;
            const int first = x;
            while (x < size.width() && qAlpha(row[x]) != 0)
                ++x;
            m.spans.push_back({static_cast<int16_t>(y - penY), static_cast<int16_t>(first - penX),
                               static_cast<int16_t>(x - penX)});
        }
    }
    m.spans.shrink_to_fit();
    if (!m.spans.empty()) {
        m.left = std::numeric_limits<int>::max();
        m.right = std::numeric_limits<int>::min();
        for (const GlyphMask::Span& s : m.spans) {
            m.left = std::min<int>(m.left, s.x0);
            m.right = std::max<int>(m.right, s.x1);
        }
        m.top = m.spans.front().y;
        m.bottom = m.spans.back().y + 1;
    }
    return m;
}

void GlyphCache::blit(const GlyphMask& m, QPoint at, QImage& image, QPoint origin, const QRect& clip, QRgb ink)
{
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const QRect box(at.x() + m.left, at.y() + m.top, m.right - m.left, m.bottom - m.top);
    if (clip.contains(box)) {
        // Wholly inside: every span as it is.
        uchar* const penRow = bits + (at.y() - origin.y()) * stride;
        const int penX = at.x() - origin.x();
        for (const GlyphMask::Span& s : m.spans) {
            QRgb* row = reinterpret_cast<QRgb*>(penRow + s.y * stride) + penX;
            for (int x = s.x0; x < s.x1; ++x)
                row[x] = ink;
        }
        return;
    }
    for (const GlyphMask::Span& s : m.spans) {
        const int y = at.y() + s.y;
        if (y < clip.top() || y > clip.bottom())
            continue;
        const int x0 = std::max(at.x() + s.x0, clip.left());
        const int x1 = std::min(at.x() + s.x1, clip.right() + 1);
        if (x0 >= x1)
            continue;
        QRgb* row = reinterpret_cast<QRgb*>(bits + (y - origin.y()) * stride) + (x0 - origin.x());
        std::fill_n(row, x1 - x0, ink);
    }
}

}  // namespace vm::platform
