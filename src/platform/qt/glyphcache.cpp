#include "platform/qt/glyphcache_p.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtMath>
#include <private/qfontengine_ft_p.h>
#include <private/qfontengine_p.h>
#include <private/qrawfont_p.h>

#include <algorithm>
#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include "platform/fastpath.h"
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
constexpr int32_t kTenthsPerTurn = 3600;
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
    // The three packed into 64 bits and mixed (splitmix64's finalizer), so that every bit of
    // each reaches the low bits a table index takes.
    uint64_t h = (uint64_t{k.face} << 56) ^ (uint64_t{k.glyph} << 32) ^ static_cast<uint32_t>(k.tenths);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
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
    GlyphMask made = rasterize(faceId, glyph, tenths);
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
    m_outlines.clear();
    m_faces.clear();
    m_scaled.clear();
    m_inks.clear();
    m_entries.clear();
    m_lru.clear();
    m_frontValid.reset();
    m_bytes = 0;
}

// Whether the face may place a glyph's pixels beyond its outline's box: colour (bitmap) faces.
bool GlyphCache::placesBeyondOutline(const QRawFont& face)
{
    const QFontEngine* engine = QRawFontPrivate::get(face)->fontEngine;
    return !engine || engine->glyphFormat == QFontEngine::Format_ARGB || !engine->isSmoothlyScalable;
}

namespace {

// The members of Qt's FreeType face that say how it loads a glyph (they are not public).
struct FaceAccess : QFontEngineFT {
    static int loadFlags(const QFontEngineFT& e) { return e.*(&FaceAccess::default_load_flags); }
    static bool synthesizes(const QFontEngineFT& e)
    {
        return e.*(&FaceAccess::embolden) || e.*(&FaceAccess::obliquen);
    }
    static bool forcesAutoHint(const QFontEngineFT& e) { return e.*(&FaceAccess::forceAutoHint); }
};

constexpr int kNoStretch = 100;

// The face when its turned glyphs can be made here from its hinted outlines as Qt makes them:
// a scalable FreeType face of outlines at its own width, without synthetic bold or oblique.
const QFontEngineFT* outlineFace(const QRawFont& face)
{
    const QFontEngine* engine = QRawFontPrivate::get(face)->fontEngine;
    if (!engine || engine->type() != QFontEngine::Freetype || engine->glyphFormat == QFontEngine::Format_ARGB)
        return nullptr;
    const auto* ft = static_cast<const QFontEngineFT*>(engine);
    const int stretch = engine->fontDef.stretch;
    if (ft->isScalableBitmap() || FaceAccess::synthesizes(*ft) || (stretch != 0 && stretch != kNoStretch))
        return nullptr;
    return ft;
}

// The pixel box FreeType gives a one-bit rendering of an outline with this box (26.6 units):
// rounded so that a pixel's centre is always inside, and never empty.
struct PixelBox {
    FT_Pos xMin, yMin, xMax, yMax;
};
// One axis: the ends rounded asymmetrically (a pixel's centre is always covered), and a pixel
// added on the side the remainders favour when the span collapsed.
void roundSpan(FT_Pos low, FT_Pos high, FT_Pos& first, FT_Pos& last)
{
    first = (low >> 6) + (((low & 63) + 31) >> 6);
    last = (high >> 6) + (((high & 63) + 32) >> 6);
    if (first == last) {
        if ((low & 63) + (high & 63) > 64)
            first -= 1;
        else
            last += 1;
    }
}
PixelBox monoPixelBox(const FT_BBox& cbox)
{
    PixelBox p{};
    roundSpan(cbox.xMin, cbox.xMax, p.xMin, p.xMax);
    roundSpan(cbox.yMin, cbox.yMax, p.yMin, p.yMax);
    return p;
}

}  // namespace

struct GlyphCache::Outline {
    FT_Library library{nullptr};
    FT_Outline outline{};
    Outline() = default;
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;
    ~Outline()
    {
        if (library)
            FT_Outline_Done(library, &outline);
    }
};

// The glyph's hinted outline, upright, loaded once as Qt loads it for a turned glyph (the
// hinting is done before the turn); null when it cannot be.
const GlyphCache::Outline* GlyphCache::outline(uint32_t faceId, const QFontEngineFT& ft, quint32 glyph)
{
    const uint64_t key = uint64_t{faceId} << 32 | glyph;
    if (const auto it = m_outlines.find(key); it != m_outlines.end())
        return it->second.get();
    if (m_outlines.size() >= kMaxOutlines)
        m_outlines.clear();
    std::unique_ptr<Outline>& made = m_outlines[key];
    FT_Face face = ft.lockFace();
    if (!face || !FT_IS_SCALABLE(face)) {
        ft.unlockFace();
        return nullptr;
    }
    FT_Set_Transform(face, nullptr, nullptr);
    int flags = FT_LOAD_DEFAULT | FaceAccess::loadFlags(ft) | FT_LOAD_NO_BITMAP;
    flags |= ft.defaultHintStyle() == QFontEngine::HintNone ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO;
    if (FaceAccess::forcesAutoHint(ft))
        flags |= FT_LOAD_FORCE_AUTOHINT;
    FT_Error error = FT_Load_Glyph(face, glyph, flags);
    if (error == FT_Err_Too_Few_Arguments)
        error = FT_Load_Glyph(face, glyph, flags | FT_LOAD_FORCE_AUTOHINT);
    auto out = std::make_unique<Outline>();
    if (!error && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& source = face->glyph->outline;
        if (!FT_Outline_New(face->glyph->library, static_cast<FT_UInt>(source.n_points), source.n_contours,
                            &out->outline)) {
            out->library = face->glyph->library;
            FT_Outline_Copy(&source, &out->outline);
        }
    }
    ft.unlockFace();
    if (!out->library)
        return nullptr;
    made = std::move(out);
    return made.get();
}

// The mask of the outline turned by `degrees`, as FreeType renders it one bit deep once Qt
// has loaded it turned: the outline transformed by Qt's matrix for the turn, rendered into the
// pixel box FreeType gives it, placed by that box's left and top.
bool GlyphCache::rasterizeOutline(const Outline& o, qreal degrees, GlyphMask& m)
{
    QTransform turn;
    turn.rotate(degrees);
    FT_Matrix matrix;
    matrix.xx = FT_Fixed(turn.m11() * 65536);
    matrix.xy = FT_Fixed(-turn.m21() * 65536);
    matrix.yx = FT_Fixed(-turn.m12() * 65536);
    matrix.yy = FT_Fixed(turn.m22() * 65536);
    // The turned copy in arrays kept from glyph to glyph (FreeType only reads and moves its points).
    static std::vector<FT_Vector> points;
    static std::vector<char> tags;
    static std::vector<short> contours;
    const auto n = static_cast<std::size_t>(o.outline.n_points);
    points.assign(o.outline.points, o.outline.points + n);
    tags.assign(o.outline.tags, o.outline.tags + n);
    contours.assign(o.outline.contours, o.outline.contours + o.outline.n_contours);
    FT_Outline turned = o.outline;
    turned.points = points.data();
    turned.tags = tags.data();
    turned.contours = contours.data();
    turned.flags &= ~FT_OUTLINE_OWNER;
    FT_Outline_Transform(&turned, &matrix);
    FT_BBox cbox;
    FT_Outline_Get_CBox(&turned, &cbox);
    const PixelBox box = monoPixelBox(cbox);
    const auto width = static_cast<int>(box.xMax - box.xMin);
    const auto rows = static_cast<int>(box.yMax - box.yMin);
    m = GlyphMask();
    bool ok = width > 0 && rows > 0 && width <= kMaxOutlineBitmapSide && rows <= kMaxOutlineBitmapSide;
    if (ok) {
        const int pitch = (width + 7) / 8;
        m_bits.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(rows), 0);
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.rows = static_cast<unsigned>(rows);
        bitmap.width = static_cast<unsigned>(width);
        bitmap.pitch = pitch;
        bitmap.buffer = m_bits.data();
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        bitmap.num_grays = 2;
        FT_Outline_Translate(&turned, -box.xMin * 64, -box.yMin * 64);
        ok = FT_Outline_Get_Bitmap(o.library, &turned, &bitmap) == FT_Err_Ok;
        const int left = static_cast<int>(box.xMin);
        const int top = static_cast<int>(box.yMax);
        for (int row = 0; ok && row < rows; ++row) {
            const uchar* bits = m_bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch);
            int x = 0;
            while (x < width) {
                while (x < width && (x & 7) == 0 && bits[x >> 3] == 0)
                    x += 8;  // a byte of nothing at once
                while (x < width && !(bits[x >> 3] & (0x80 >> (x & 7))))
                    ++x;
                if (x >= width)
                    break;
                const int first = x;
                while (x < width && (bits[x >> 3] & (0x80 >> (x & 7))))
                    ++x;
                m.spans.push_back({static_cast<int16_t>(row - top), static_cast<int16_t>(first + left),
                                   static_cast<int16_t>(x + left)});
            }
        }
    }
    if (ok)
        finish(m);
    return ok;
}

void GlyphCache::finish(GlyphMask& m)
{
    m.spans.shrink_to_fit();
    if (m.spans.empty())
        return;
    m.left = std::numeric_limits<int>::max();
    m.right = std::numeric_limits<int>::min();
    for (const GlyphMask::Span& s : m.spans) {
        m.left = std::min<int>(m.left, s.x0);
        m.right = std::max<int>(m.right, s.x1);
    }
    m.top = m.spans.front().y;
    m.bottom = m.spans.back().y + 1;
}

GlyphMask GlyphCache::rasterize(uint32_t faceId, quint32 glyph, int32_t tenths)
{
    const QRawFont& face = m_faces[faceId];
    // A turned glyph from its hinted outline, turned and rendered here, when the face allows.
    if (m_outlinesUsed && tenths % kTenthsPerTurn != 0) {
        if (const QFontEngineFT* ft = outlineFace(face)) {
            GlyphMask m;
            if (const Outline* o = outline(faceId, *ft, glyph); o && rasterizeOutline(*o, -tenths / kTenthsPerDegree, m)) {
                ++m_counters.fromOutlines;
                fastpath::taken(fastpath::Shortcut::OutlineMasks);
                return m;
            }
        }
    }
    return rasterizeByPainter(face, glyph, tenths);
}

GlyphMask GlyphCache::rasterizeByPainter(const QRawFont& face, quint32 glyph, int32_t tenths)
{
    // The glyph's ink box, turned, with room for the rasterizer's rounding. A face that may put
    // pixels beyond its outline's box gets a whole em around it, and so does a glyph that set a
    // pixel on the edge of the room it was given (it might have reached further).
    const qreal degrees = -tenths / kTenthsPerDegree;
    QTransform turn;
    turn.rotate(degrees);
    const QRectF ink = turn.mapRect(face.boundingRect(glyph));
    const int wide = qCeil(face.pixelSize()) + kScratchMarginPx;
    GlyphMask m;
    if (!placesBeyondOutline(face) && rasterizeWithin(face, glyph, degrees, ink, kScratchMarginPx, m))
        return m;
    rasterizeWithin(face, glyph, degrees, ink, wide, m);
    return m;
}

bool GlyphCache::rasterizeWithin(const QRawFont& face, quint32 glyph, qreal degrees, const QRectF& ink, int margin,
                                 GlyphMask& m)
{
    m = GlyphMask();
    const int penX = margin - qFloor(ink.left());
    const int penY = margin - qFloor(ink.top());
    const QSize size(qCeil(ink.width()) + 2 * margin + 1, qCeil(ink.height()) + 2 * margin + 1);
    // The scratch image reads as nothing (alpha 0) wherever no glyph is being drawn: each glyph
    // is drawn inside its room and its room made nothing again as it is read.
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height()) {
        m_painter.reset();
        m_scratch = makeImage(size.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
        m_scratch.fill(Qt::transparent);
    }
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_scratch);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, false);
        m_painter->setPen(QColor(Qt::black));
    }
    QGlyphRun run;
    run.setRawFont(face);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    // The room in device pixels: the clip is set without the last glyph's transform.
    m_painter->resetTransform();
    m_painter->setClipRect(QRect(QPoint(0, 0), size));
    QTransform place;
    place.translate(penX, penY);
    place.rotate(degrees);
    m_painter->setTransform(place);
    m_painter->drawGlyphRun(QPointF(0, 0), run);
    // Every pixel the glyph touched is set, whatever its colour: a colour glyph becomes its
    // silhouette.
    bool onEdge = false;
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(m_scratch.scanLine(y));
        int x = 0;
        bool any = false;
        while (x < w) {
            while (x < w && qAlpha(row[x]) == 0)
                ++x;
            if (x == w)
                break;
            const int first = x;
            while (x < w && qAlpha(row[x]) != 0)
                ++x;
            any = true;
            onEdge = onEdge || first == 0 || x == w || y == 0 || y == h - 1;
            m.spans.push_back({static_cast<int16_t>(y - penY), static_cast<int16_t>(first - penX),
                               static_cast<int16_t>(x - penX)});
        }
        if (any)
            std::fill_n(row, w, QRgb{0});
    }
    finish(m);
    return !onEdge;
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
