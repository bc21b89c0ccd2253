#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/edge.h"
#include "platform/qt/edge_painter.h"
#include "platform/qt/gdi_p.h"

namespace vm {

using platform::FontEntry;

DeviceContext::DeviceContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DeviceContext::~DeviceContext() = default;

FontHandle DeviceContext::SelectObject(FontHandle font)
{
    if (font == 0 || !platform::fontEntry(font))
        return 0;
    return std::exchange(m_impl->selected, font);
}

uint32_t DeviceContext::SetTextAlign(uint32_t mode) { return std::exchange(m_impl->align, mode); }
uint32_t DeviceContext::textAlign() const { return m_impl->align; }

TextExtent DeviceContext::GetTextExtentPoint32(std::u16string_view text) const
{
    FontEntry* f = platform::fontEntry(m_impl->selected);
    if (!f)
        return {};
    int32_t w = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::size_t, int) { w += f->glyph(c).second; });
    return {w, f->ascent + f->descent};
}

void DeviceContext::prefixExtents(std::u16string_view text, std::vector<TextExtent>& out) const
{
    out.assign(text.size(), TextExtent{});
    FontEntry* f = platform::fontEntry(m_impl->selected);
    if (!f)
        return;
    const int32_t h = f->ascent + f->descent;
    int32_t w = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::size_t i, int units) {
        // A lone half of a surrogate pair measures as nothing on its own.
        if (units == 2)
            out[i] = {w, h};
        w += f->glyph(c).second;
        out[i + units - 1] = {w, h};
    });
}

namespace platform {
namespace {

// A line of text laid out in a font: glyphs at their pen positions, the advance width, and
// where the run starts relative to the reference point for the alignment mode.
struct LaidOutRun {
    QGlyphRun run;
    int width{0};
    int start{0};
};

LaidOutRun layOut(FontEntry& f, uint32_t align, std::u16string_view text)
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(text.size()));
    positions.reserve(static_cast<qsizetype>(text.size()));
    int pen = 0;
    forEachCodePoint(text, [&](char32_t c, std::size_t, int) {
        const auto [g, adv] = f.glyph(c);
        glyphs.push_back(g);
        positions.push_back(QPointF(pen, f.ascent));
        pen += adv;
    });
    LaidOutRun r;
    r.width = pen;
    r.start = align == gdi::kTaRight ? -pen : align == gdi::kTaCenter ? -(pen / 2) : 0;
    r.run.setRawFont(f.raw);
    r.run.setGlyphIndexes(glyphs);
    r.run.setPositions(positions);
    return r;
}

// Paints the run with its reference point at the painter's origin, in the painter's pen.
void paintRun(QPainter& p, const FontEntry& f, const LaidOutRun& r)
{
    const int start = r.start;
    const int pen = r.width;
    p.drawGlyphRun(QPointF(start, 0), r.run);

    // The painter leaves a glyph run's decorations out; they are bars across the advance
    // width, in the text's own frame so that they turn with it.
    if (f.record.underline || f.record.strikeOut) {
        const QFontMetricsF metrics(f.font);
        const qreal thickness = std::max<qreal>(1, std::round(metrics.lineWidth()));
        const QColor ink = p.pen().color();
        if (f.record.underline)
            p.fillRect(QRectF(start, std::round(f.ascent + metrics.underlinePos()), pen, thickness), ink);
        if (f.record.strikeOut)
            p.fillRect(QRectF(start, std::round(f.ascent - metrics.strikeOutPos()), pen, thickness), ink);
    }
}

void preparePainter(QPainter& p, const FontEntry& f, QPointF origin, QRgb ink)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(QColor::fromRgb(ink));
    p.translate(origin);
    p.rotate(-f.record.escapement / 10.0);
}

// The pixels a line of text covers, kept for lines drawn again and again (a caption is drawn
// in full on every pass, though most passes change only a colour, and each line with a
// shadow is drawn twice). Text is drawn without anti-aliasing, so a glyph run sets each pixel
// it covers to the pen colour whatever was there before: what it covers can be recorded once
// and painted again at any whole-pixel position.
class RunCache {
public:
    struct Mask {
        bool usable{false};  // false: the run paints what a record cannot replay; draw it
        int width{0};
        int start{0};
        QRect ink;                      // relative to the reference point; empty: nothing painted
        std::vector<uint8_t> coverage;  // 1 where painted, row by row over the ink rectangle
        // Per row of the ink rectangle, the first and one past the last painted column.
        std::vector<std::pair<int, int>> rows;
    };

    static RunCache& instance()
    {
        static RunCache* cache = new RunCache;
        return *cache;
    }

    // The record of the run, or nullptr: the caller draws it. A run is recorded the second
    // time it is drawn in the same colour at the same place. Within one pass no line is drawn
    // twice like that (its shadow has another colour and place), so a caption that changes on
    // every pass is never recorded, while one that is drawn again on the next pass is.
    const Mask* find(FontEntry& f, uint32_t align, std::u16string_view text, QRgb ink, int32_t x, int32_t y)
    {
        Key key{faceKeyOf(f.record), f.record.escapement, align, std::u16string(text)};
        const std::size_t h = hashOf(key);
        for (Entry& e : m_entries)
            if (e.hash == h && e.key == key) {
                e.lastUse = ++m_clock;
                return &e.mask;
            }
        std::size_t sighting = h;
        for (const std::size_t v : {std::size_t{ink}, static_cast<std::size_t>(static_cast<uint32_t>(x)),
                                    static_cast<std::size_t>(static_cast<uint32_t>(y))})
            sighting ^= v + 0x9e3779b97f4a7c15ULL + (sighting << 6) + (sighting >> 2);
        const auto seen = std::find(m_seen.begin(), m_seen.end(), sighting);
        if (seen == m_seen.end()) {
            m_seen[m_nextSeen] = sighting;
            m_nextSeen = (m_nextSeen + 1) % m_seen.size();
            return nullptr;
        }
        Mask mask = record(f, align, text);
        if (mask.coverage.size() > kMaxBytes)
            mask = Mask{};
        return &store(Entry{h, std::move(key), std::move(mask), ++m_clock});
    }

private:
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;  // of coverage, over all entries
    static constexpr int kMargin = 2;  // pixels around the run's bounds that must stay clear
    static constexpr QRgb kUnset = 0xFF000000u;  // the scratch a run is recorded on
    static constexpr QRgb kSet = 0xFFFFFFFFu;    // what the run paints there

    struct Key {
        FaceKey face;
        int32_t escapement{0};
        uint32_t align{0};
        std::u16string text;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry {
        std::size_t hash{0};
        Key key;
        Mask mask;
        uint64_t lastUse{0};
    };

    static std::size_t hashOf(const Key& k)
    {
        std::size_t h = std::hash<std::u16string>{}(k.text);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(qHash(k.face.family));
        mix(static_cast<std::size_t>(k.face.pixels));
        mix(static_cast<std::size_t>(k.face.weight) << 3 | (k.face.italic ? 1u : 0u));
        mix(static_cast<std::size_t>(static_cast<uint32_t>(k.escapement)));
        mix(k.align);
        return h;
    }

    // Draws the run white on black at a whole-pixel offset and keeps where it painted. Any
    // other value (a blended pixel) or paint beyond the run's bounds makes the run unusable.
    static Mask record(FontEntry& f, uint32_t align, std::u16string_view text)
    {
        Mask m;
        const LaidOutRun run = layOut(f, align, text);
        m.width = run.width;
        m.start = run.start;
        // Decorations are drawn by another path of the painter; they are left to it.
        if (f.record.underline || f.record.strikeOut)
            return m;
        const QRect bounds = textBounds(f, 0, 0, align, text);
        const QRect area = bounds.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        QImage scratch(area.size(), QImage::Format_RGB32);
        if (scratch.isNull())
            return m;
        scratch.fill(kUnset);
        {
            QPainter p(&scratch);
            preparePainter(p, f, QPointF(-area.left(), -area.top()), kSet);
            paintRun(p, f, run);
        }
        // Which rows and columns were painted, and whether anything but the two values is there.
        const int width = scratch.width();
        const int height = scratch.height();
        const uchar* const bits = scratch.constBits();
        const qsizetype stride = scratch.bytesPerLine();
        std::vector<uint8_t> painted(static_cast<std::size_t>(width), 0);
        std::vector<std::pair<int, int>> rows(static_cast<std::size_t>(height), {0, 0});
        int top = height;
        int bottom = -1;
        int left = width;
        int right = -1;
        QRgb other = 0;
        for (int y = 0; y < height; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(bits + y * stride);
            uint8_t* marks = painted.data();
            uint8_t any = 0;
            for (int x = 0; x < width; ++x) {
                const QRgb v = row[x];
                marks[x] = v == kSet;
                any |= marks[x];
                other |= (v ^ kUnset) & (v ^ kSet);
            }
            if (!any)
                continue;
            const int first = static_cast<int>(std::find(marks, marks + width, uint8_t{1}) - marks);
            int last = width - 1;
            while (marks[last] == 0)
                --last;
            rows[static_cast<std::size_t>(y)] = {first, last + 1};
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (other != 0)
            return m;
        m.usable = true;
        if (bottom < 0)
            return m;
        const QRect ink = QRect(QPoint(left, top), QPoint(right, bottom)).translated(area.topLeft());
        if (!bounds.contains(ink)) {
            m.usable = false;
            return m;
        }
        m.ink = ink;
        const int inkWidth = ink.width();
        m.coverage.assign(static_cast<std::size_t>(inkWidth) * static_cast<std::size_t>(ink.height()), 0);
        m.rows.assign(static_cast<std::size_t>(ink.height()), {0, 0});
        for (int y = top; y <= bottom; ++y) {
            const auto [first, end] = rows[static_cast<std::size_t>(y)];
            const std::size_t r = static_cast<std::size_t>(y - top);
            if (first >= end)
                continue;
            m.rows[r] = {first - left, end - left};
            const QRgb* row = reinterpret_cast<const QRgb*>(bits + y * stride);
            uint8_t* out = m.coverage.data() + r * static_cast<std::size_t>(inkWidth);
            for (int x = first; x < end; ++x)
                out[x - left] = row[x] == kSet;
        }
        return m;
    }

    Mask& store(Entry e)
    {
        std::size_t bytes = e.mask.coverage.size();
        for (const Entry& k : m_entries)
            bytes += k.mask.coverage.size();
        while (!m_entries.empty() && (m_entries.size() >= kMaxEntries || bytes > kMaxBytes)) {
            auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                           [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            bytes -= oldest->mask.coverage.size();
            m_entries.erase(oldest);
        }
        m_entries.push_back(std::move(e));
        return m_entries.back().mask;
    }

    std::vector<Entry> m_entries;
    std::array<std::size_t, 2 * kMaxEntries> m_seen{};  // runs drawn once, with their colour
    std::size_t m_nextSeen{0};
    uint64_t m_clock{0};
};

// Whether a recorded run painted at (x, y) gives the pixels the painter would: the painter
// rounds positions left of or above the canvas's origin differently, so the run's cell (where
// its glyphs are placed) must lie at or right of and below it.
bool replayable(const FontEntry& f, const RunCache::Mask& m, int32_t x, int32_t y)
{
    if (!m.usable)
        return false;
    QTransform t;
    t.translate(x, y);
    t.rotate(-f.record.escapement / 10.0);
    const QRectF cell(m.start, 0, m.width, f.ascent + f.descent);
    for (const QPointF& corner : {cell.topLeft(), cell.topRight(), cell.bottomLeft(), cell.bottomRight()}) {
        const QPointF at = t.map(corner);
        if (!(at.x() >= 0 && at.y() >= 0))
            return false;
    }
    return true;
}

void replay(Canvas& canvas, const RunCache::Mask& m, int32_t x, int32_t y, QRgb ink)
{
    if (m.ink.isEmpty())
        return;
    const QRect placed = m.ink.translated(x, y);
    const QRect area = canvas.ensure(placed);
    if (area.isEmpty())
        return;
    QImage& data = canvas.data();
    uchar* const bits = data.bits();
    const qsizetype stride = data.bytesPerLine();
    const QPoint o = canvas.origin();
    const int shift = area.left() - placed.left();  // ink columns left of the area
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const std::size_t r = static_cast<std::size_t>(row - placed.top());
        // The painted columns of the row, in the ink rectangle's coordinates, clipped to the area.
        const int first = std::max(m.rows[r].first, shift);
        const int end = std::min(m.rows[r].second, area.right() + 1 - placed.left());
        if (first >= end)
            continue;
        const uint8_t* from = m.coverage.data() + r * static_cast<std::size_t>(placed.width());
        QRgb* to = reinterpret_cast<QRgb*>(bits + (row - o.y()) * stride) + (area.left() - o.x());
        for (int i = first; i < end; ++i)
            to[i - shift] = from[i] ? ink : to[i - shift];
    }
}

}  // namespace
}  // namespace platform

void DeviceContext::TextOut(int32_t x, int32_t y, std::u16string_view text, OleColor color)
{
    FontEntry* f = platform::fontEntry(m_impl->selected);
    platform::Canvas* canvas = m_impl->canvas;
    if (!f || !canvas || text.empty())
        return;
    const QRgb ink = platform::toQRgb(color) | 0xFF000000u;
    const platform::RunCache::Mask* mask = platform::RunCache::instance().find(*f, m_impl->align, text, ink, x, y);
    if (mask && platform::replayable(*f, *mask, x, y)) {
        platform::replay(*canvas, *mask, x, y, ink);
        return;
    }
    const QRect area = canvas->ensure(platform::textBounds(*f, x, y, m_impl->align, text));
    if (area.isEmpty())
        return;
    const platform::LaidOutRun run = platform::layOut(*f, m_impl->align, text);
    QPainter p(&canvas->data());
    platform::preparePainter(p, *f, QPointF(x - canvas->origin().x(), y - canvas->origin().y()), ink);
    platform::paintRun(p, *f, run);
}

bool DeviceContext::DrawEdge(const Rect& rect, uint32_t edge, uint32_t flags)
{
    platform::Canvas* canvas = m_impl->canvas;
    if (!canvas)
        return false;
    const QRect r(rect.left, rect.top, rect.width(), rect.height());
    canvas->ensure(r);
    QImage& img = canvas->data();
    // The edge painter works in canvas coordinates on a fully held canvas.
    platform::paintEdge(img, r.translated(-canvas->origin()), edge, flags);
    return true;
}

Rect DeviceContext::clientRect() const
{
    const platform::Canvas* c = m_impl->canvas;
    return c ? Rect{0, 0, c->width(), c->height()} : Rect{};
}

}  // namespace vm
