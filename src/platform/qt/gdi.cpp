#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/edge.h"
#include "platform/error.h"
#include "platform/qt/edge_painter.h"
#include "platform/qt/gdi_p.h"
#include "platform/stdfont.h"
#include "platform/numeric.h"
#include "platform/text.h"

namespace vm {

namespace platform {
namespace {

// A font taller than this is refused, as the platform refuses absurd requests.
constexpr int kMaxFontPixels = 16384;
constexpr int kDefaultCellPixels = 16;

std::unordered_map<FontHandle, FontEntry>& fontTable()
{
    static std::unordered_map<FontHandle, FontEntry> table;
    return table;
}
FontHandle g_nextHandle = 1;

// What a font is made of, apart from its turn: fonts that differ only in escapement share
// one face, and the face keeps what has been learned about its glyphs. The control recreates
// its font handle several times per pass; each new handle starts with the face's glyphs.
struct FaceKey {
    QString family;
    int pixels{0};
    int weight{0};
    bool italic{false};
    bool underline{false};
    bool strikeOut{false};
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

struct Face {
    FaceKey key;
    QFont font;
    QRawFont raw;
    int ascent{0};
    int descent{0};
    std::unordered_map<char32_t, std::pair<quint32, int>> glyphs;
    std::unordered_map<quint32, QRectF> inks;
};

// The faces of the fonts made last; a small number, most recent at the back.
std::vector<Face>& faces()
{
    static std::vector<Face> kept;
    return kept;
}
constexpr std::size_t kKeptFaces = 16;

Face* findFace(const FaceKey& key)
{
    for (Face& f : faces())
        if (f.key == key)
            return &f;
    return nullptr;
}

FaceKey faceKeyOf(const LogFont& record)
{
    FaceKey k;
    const auto nul = std::find(record.faceName.begin(), record.faceName.end(), '\0');
    k.family = QString::fromUtf8(record.faceName.data(), nul - record.faceName.begin());
    k.pixels = record.height == 0 ? kDefaultCellPixels : std::abs(record.height);
    k.weight = std::clamp<int>(record.weight == 0 ? StdFont::kWeightNormal : record.weight, 1, 1000);
    k.italic = record.italic != 0;
    k.underline = record.underline != 0;
    k.strikeOut = record.strikeOut != 0;
    return k;
}

template <class F>
void forEachCodePoint(std::u16string_view s, F&& f)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            f(c, i, 2);
            ++i;
        } else {
            f(c, i, 1);
        }
    }
}

}  // namespace

std::pair<quint32, int> FontEntry::glyph(char32_t c)
{
    if (auto it = glyphs.find(c); it != glyphs.end())
        return it->second;
    QString s;
    if (c >= 0x10000) {
        s.append(QChar(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10))));
        s.append(QChar(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))));
    } else {
        s.append(QChar(static_cast<char16_t>(c)));
    }
    const QList<quint32> idx = raw.glyphIndexesForString(s);
    quint32 g = idx.isEmpty() ? 0 : idx.front();
    int advance = 0;
    if (!idx.isEmpty()) {
        const QList<QPointF> adv = raw.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics);
        advance = adv.isEmpty() ? 0 : qRound(adv.front().x());
    }
    return glyphs[c] = {g, advance};
}

FontEntry* fontEntry(FontHandle h)
{
    auto& t = fontTable();
    auto it = t.find(h);
    return it == t.end() ? nullptr : &it->second;
}

const QRectF& FontEntry::ink(quint32 glyphIndex)
{
    if (auto it = inks.find(glyphIndex); it != inks.end())
        return it->second;
    return inks[glyphIndex] = raw.boundingRect(glyphIndex);
}

// Where a line of text puts pixels: its cell, and every glyph's ink where it reaches past the
// cell (italic overhang, accents), turned with the font. Only this much of a surface is made
// real for the line.
QRect textBounds(FontEntry& f, int32_t x, int32_t y, uint32_t align, std::u16string_view text)
{
    int width = 0;
    QRectF ink;
    forEachCodePoint(text, [&](char32_t c, std::size_t, int) {
        const auto [g, advance] = f.glyph(c);
        ink |= f.ink(g).translated(width, f.ascent);
        width += advance;
    });
    const int start = align == gdi::kTaRight ? -width : align == gdi::kTaCenter ? -(width / 2) : 0;
    const QRectF cell = QRectF(0, 0, width, f.ascent + f.descent) | ink;
    QTransform t;
    t.translate(x, y);
    t.rotate(-f.record.escapement / 10.0);
    // A pixel more on every side for the rounding of turned outlines.
    return t.mapRect(cell.translated(start, 0)).toAlignedRect().adjusted(-2, -2, 2, 2);
}

}  // namespace platform

using platform::FontEntry;

FontHandle CreateFontIndirect(const LogFont& record)
{
    const int px = record.height == 0 ? platform::kDefaultCellPixels : std::abs(record.height);
    if (px > platform::kMaxFontPixels)
        return 0;
    const platform::FaceKey key = platform::faceKeyOf(record);
    platform::Face* face = platform::findFace(key);
    if (!face) {
        platform::Face made;
        made.key = key;
        made.font = QFont(key.family);
        made.font.setPixelSize(key.pixels);
        made.font.setWeight(static_cast<QFont::Weight>(key.weight));
        made.font.setItalic(key.italic);
        made.font.setUnderline(key.underline);
        made.font.setStrikeOut(key.strikeOut);
        made.font.setKerning(false);
        made.font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::PreferMatch));
        made.font.setHintingPreference(QFont::PreferFullHinting);
        made.raw = QRawFont::fromFont(made.font);
        if (!made.raw.isValid())
            return 0;
        made.ascent = qRound(made.raw.ascent());
        made.descent = qRound(made.raw.descent());
        auto& kept = platform::faces();
        if (kept.size() >= platform::kKeptFaces)
            kept.erase(kept.begin());
        kept.push_back(std::move(made));
        face = &kept.back();
    }
    FontEntry e;
    e.record = record;
    e.font = face->font;
    e.raw = face->raw;
    e.ascent = face->ascent;
    e.descent = face->descent;
    e.glyphs = face->glyphs;
    e.inks = face->inks;
    const FontHandle h = platform::g_nextHandle++;
    platform::fontTable().emplace(h, std::move(e));
    return h;
}

bool DeleteObject(FontHandle font)
{
    auto& table = platform::fontTable();
    const auto it = table.find(font);
    if (it == table.end())
        return false;
    // What the font learned about its glyphs stays with its face for the next one.
    if (platform::Face* face = platform::findFace(platform::faceKeyOf(it->second.record))) {
        face->glyphs.merge(it->second.glyphs);
        face->inks.merge(it->second.inks);
    }
    table.erase(it);
    return true;
}

int GetDeviceCaps(int index)
{
    if (index != gdi::kLogPixelsY)
        return 0;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchY()) : 96;
}

const LogFont* FontRecord(FontHandle font)
{
    const FontEntry* e = platform::fontEntry(font);
    return e ? &e->record : nullptr;
}

std::size_t LiveFontCount() { return platform::fontTable().size(); }

std::u16string FaceNameOf(const LogFont& record)
{
    const auto nul = std::find(record.faceName.begin(), record.faceName.end(), '\0');
    return fromUtf8(std::string(record.faceName.begin(), nul));
}

FontHandle CreateFontFor(const StdFont& font)
{
    return CreateFontIndirect(LogFontFor(font, 0.0f, GetDeviceCaps(gdi::kLogPixelsY)));
}

DeviceContext::DeviceContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DeviceContext::~DeviceContext() = default;

FontHandle DeviceContext::SelectObject(FontHandle font)
{
    if (font == 0 || !platform::fontEntry(font))
        return 0;
    return std::exchange(m_impl->selected, font);
}

FontHandle DeviceContext::selectedFont() const { return m_impl->selected; }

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

namespace {

// Source pixel rows/columns that land on destination index i when n source pixels are
// mapped onto m destination pixels.
inline void sourceSpan(int64_t i, int64_t n, int64_t m, int64_t& first, int64_t& last)
{
    first = i * n / m;
    last = std::max(first, (i + 1) * n / m - 1);
}

// A source canvas read row by row: held pixels from its data, the rest its background.
struct SourceRows {
    const platform::Canvas& canvas;
    QRect held;

    explicit SourceRows(const platform::Canvas& c) : canvas(c), held(c.data().isNull() ? QRect() : c.dataRect()) {}
    // The held pixels of row y, indexed by canvas x from held.left(), or nullptr.
    const QRgb* row(int64_t y) const
    {
        if (y < held.top() || y > held.bottom())
            return nullptr;
        return reinterpret_cast<const QRgb*>(canvas.data().constScanLine(static_cast<int>(y) - held.top()));
    }
    // The AND of the pixels first..last (canvas x, inside the canvas) of a row.
    QRgb andOf(const QRgb* heldRow, int64_t first, int64_t last) const
    {
        QRgb acc = 0xFFFFFFFFu;
        int64_t a = first;
        int64_t b = last;
        if (heldRow) {
            a = std::max<int64_t>(first, held.left());
            b = std::min<int64_t>(last, held.right());
            for (int64_t x = a; x <= b; ++x)
                acc &= heldRow[x - held.left()] | 0xFF000000u;
        }
        if (!heldRow || a > b || first < a || last > b)
            acc &= canvas.background();
        return acc;
    }
};

template <class Put>
bool blit(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src, int32_t sx,
          int32_t sy, int32_t sw, int32_t sh, bool andWhenShrinking, Put&& put)
{
    platform::Canvas* d = dst.impl().canvas;
    const platform::Canvas* s = src.impl().canvas;
    if (!d || !s || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return false;
    // Clipped in 64 bits: a rectangle far outside the surface must not wrap around into it.
    const int64_t left = std::max<int64_t>(dx, 0);
    const int64_t top = std::max<int64_t>(dy, 0);
    const int64_t right = std::min<int64_t>(int64_t{dx} + dw, d->width());
    const int64_t bottom = std::min<int64_t>(int64_t{dy} + dh, d->height());
    if (left >= right || top >= bottom)
        return true;
    const QRect target = d->ensure(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                         static_cast<int>(bottom - top)));
    if (target.isEmpty())
        return true;
    QImage& out = d->data();
    const QPoint o = d->origin();
    const SourceRows rows(*s);
    const int64_t srcW = s->width();
    const int64_t srcH = s->height();

    // The source columns of every target column, clipped to the source; first > last when
    // none of them lies on it (the pixel is then left alone).
    std::vector<std::pair<int64_t, int64_t>> columns(static_cast<std::size_t>(target.width()));
    for (int x = target.left(); x <= target.right(); ++x) {
        int64_t x0 = 0, x1 = 0;
        sourceSpan(int64_t{x} - dx, sw, dw, x0, x1);
        if (!(andWhenShrinking && sw > dw))
            x1 = x0;
        columns[static_cast<std::size_t>(x - target.left())] = {std::max<int64_t>(sx + x0, 0),
                                                                std::min<int64_t>(sx + x1, srcW - 1)};
    }
    const bool oneToOne = sw == dw;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        int64_t y0 = 0, y1 = 0;
        sourceSpan(int64_t{y} - dy, sh, dh, y0, y1);
        if (!(andWhenShrinking && sh > dh))
            y1 = y0;
        y0 = std::max<int64_t>(sy + y0, 0);
        y1 = std::min<int64_t>(sy + y1, srcH - 1);
        if (y0 > y1)
            continue;
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y - o.y()));
        if (oneToOne && y0 == y1) {
            // Column for column: held pixels straight from the row, the background elsewhere.
            // In three runs (background, held, background), so that each is a plain loop.
            const QRgb* in = rows.row(y0);
            const QRgb bg = s->background();
            const int64_t shift = sx - int64_t{dx};  // source column = target column + shift
            const int64_t first = std::max<int64_t>(target.left(), -shift);
            const int64_t last = std::min<int64_t>(target.right(), srcW - 1 - shift);
            if (first > last)
                continue;
            int64_t heldFirst = last + 1;
            int64_t heldLast = last;
            if (in) {
                heldFirst = std::clamp<int64_t>(rows.held.left() - shift, first, last + 1);
                heldLast = std::clamp<int64_t>(rows.held.right() - shift, heldFirst - 1, last);
            }
            for (int64_t x = first; x < heldFirst; ++x)
                put(row[x - o.x()], bg);
            if (heldFirst <= heldLast) {
                const QRgb* from = in + (heldFirst + shift - rows.held.left());
                QRgb* at = row + (heldFirst - o.x());
                const int64_t n = heldLast - heldFirst + 1;
                for (int64_t i = 0; i < n; ++i)
                    put(at[i], from[i] | 0xFF000000u);
            }
            for (int64_t x = std::max(heldFirst, heldLast + 1); x <= last; ++x)
                put(row[x - o.x()], bg);
            continue;
        }
        for (int x = target.left(); x <= target.right(); ++x) {
            const auto [c0, c1] = columns[static_cast<std::size_t>(x - target.left())];
            if (c0 > c1)
                continue;
            QRgb acc = 0xFFFFFFFFu;
            for (int64_t yy = y0; yy <= y1; ++yy)
                acc &= rows.andOf(rows.row(yy), c0, c1);
            put(row[x - o.x()], acc);
        }
    }
    return true;
}

}  // namespace

bool StretchBlt(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, uint32_t rop)
{
    if (rop != kSrcCopy)
        return false;
    return blit(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, true, [](QRgb& d, QRgb v) { d = v; });
}

bool TransparentBlt(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src,
                    int32_t sx, int32_t sy, int32_t sw, int32_t sh, OleColor transparent)
{
    const QRgb leaveOut = platform::toQRgb(transparent) | 0xFF000000u;
    return blit(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, false, [leaveOut](QRgb& d, QRgb v) {
        if (v != leaveOut)
            d = v;
    });
}

}  // namespace vm
