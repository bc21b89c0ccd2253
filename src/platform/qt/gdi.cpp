#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/edge.h"
#include "platform/fastpath.h"
#include "platform/numeric.h"
#include "platform/qt/edge_painter.h"
#include "platform/qt/gdi_p.h"
#include "platform/qt/glyphcache_p.h"
#include "platform/qt/shaping_p.h"

namespace vm {

using platform::FontEntry;

Painter::Painter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Painter::~Painter() = default;

void Painter::holdAll()
{
    if (m_impl->canvas)
        m_impl->canvas->materialiseAll();
}

Painter::HeldPixels Painter::heldPixels() const
{
    const platform::Canvas* c = m_impl->canvas;
    if (!c)
        return {};
    HeldPixels r;
    r.background = c->background();
    const QImage& data = c->data();
    if (data.isNull() || data.depth() != 32)
        return r;
    r.pixels = reinterpret_cast<const uint32_t*>(data.constBits());
    r.left = c->origin().x();
    r.top = c->origin().y();
    r.width = data.width();
    r.height = data.height();
    r.stride = data.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    return r;
}

TextExtent TextFont::extent(std::u16string_view text) const
{
    FontEntry* f = m_entry.get();
    if (!f)
        return {};
    const int32_t h = f->ascent + f->descent;
    if (text.empty())
        return {0, h};
    return {platform::shapeLine(*f, text)->width, h};
}

void TextFont::prefixExtents(std::u16string_view text, std::vector<TextExtent>& out) const
{
    out.assign(text.size(), TextExtent{});
    FontEntry* f = m_entry.get();
    if (!f || text.empty())
        return;
    const int32_t h = f->ascent + f->descent;
    const auto shaped = platform::shapeLine(*f, text);
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = {shaped->extents[i], h};
}

namespace platform {
namespace {

// Pixels a glyph's turned outline may reach past its ink box when rounded.
constexpr qreal kInkMargin = 2;

// A line of text laid out in a font: its shaped glyphs and the advance width, the line's
// left end at its origin.
struct LaidOutRun {
    std::shared_ptr<const ShapedLine> shaped;
    int width{0};
};

LaidOutRun laidOut(std::shared_ptr<const ShapedLine> shaped)
{
    LaidOutRun r;
    r.width = shaped->width;
    r.shaped = std::move(shaped);
    return r;
}

LaidOutRun layOut(FontEntry& f, std::u16string_view text)
{
    return laidOut(shapeLine(f, text));
}

// The drawing pixel where a line whose reference point is (x, y) of the drawing begins: the
// point itself in left mode; in right mode the advance width, in centre mode half of it, back
// along the turned baseline, rounded to the nearest pixel with halves to even in the drawing's
// own coordinates, as the caption's corners are rounded. A centred line as wide as its block
// therefore starts exactly at the block's first corner, whatever the parity of its width.
struct DrawingPoint {
    qint64 x{0};
    qint64 y{0};
};

DrawingPoint lineStart(const FontEntry& f, TextAlign align, int width, qint64 x, qint64 y)
{
    if (align == TextAlign::Left)
        return {x, y};
    const double back = align == TextAlign::Right ? width : width / 2.0;
    constexpr double kRadiansPerDegree = 3.14159265358979 / 180;
    constexpr double kHalfTurn = kRadiansPerDegree * 180;
    constexpr double kTenthsPerDegree = 10;
    const double a = -f.record.escapement / kTenthsPerDegree * kRadiansPerDegree;
    return {static_cast<qint64>(roundHalfEven(back * std::cos(a + kHalfTurn) + double(x))),
            static_cast<qint64>(roundHalfEven(back * std::sin(a + kHalfTurn) + double(y)))};
}

// Where the line puts pixels when its reference point is mapped by `toSurface`: its cell, and
// every glyph's ink where it reaches past the cell (italic overhang, accents), turned with the
// font. Only this much of a surface is made real for the line.
QRect lineBounds(const FontEntry& f, const LaidOutRun& r, const QTransform& toSurface)
{
    const QRectF cell = QRectF(0, 0, r.width, f.ascent + f.descent) | r.shaped->ink;
    // A pixel more on every side for the rounding of turned outlines.
    return toSurface.mapRect(cell).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The extent of a rectangle along a direction (in multiples of the direction's length).
std::pair<qreal, qreal> spanAlong(const QRectF& r, QPointF along)
{
    const std::array<qreal, 4> ends{QPointF::dotProduct(r.topLeft(), along), QPointF::dotProduct(r.topRight(), along),
                                    QPointF::dotProduct(r.bottomLeft(), along),
                                    QPointF::dotProduct(r.bottomRight(), along)};
    const auto [low, high] = std::minmax_element(ends.begin(), ends.end());
    return {*low, *high};
}

// Where a line's chunks of glyphs (ShapedLine::chunkInks) lie along the line's direction on the
// surface, as a transform turns and scales them (its move left out): for each run, the highest
// end of the chunks' boxes up to each chunk, and the lowest end from each chunk on. Both only
// grow along the run, so that two binary searches bound the chunks whose boxes may meet a
// rectangle: a reach test of a long line costs what lies across the rectangle, not the line.
struct ChunkSpans {
    std::weak_ptr<const ShapedLine> line;
    std::array<qreal, 4> turn{};  // the transform's m11, m12, m21, m22
    QPointF along;                // the line's direction on the surface
    std::vector<std::vector<qreal>> highest;
    std::vector<std::vector<qreal>> lowest;
};

// The spans of the last few lines tested (a pass tests the same lines, and their shadows, over
// and over).
constexpr std::size_t kKeptChunkSpans = 4;
// Pixels a chunk is taken to reach further along the line than its box, against rounding: the
// bound must never leave out a chunk whose box meets the rectangle.
constexpr qreal kSpanSlack = 1;

std::shared_ptr<const ChunkSpans> chunkSpans(const std::shared_ptr<const ShapedLine>& line, const QTransform& t)
{
    static std::array<std::shared_ptr<const ChunkSpans>, kKeptChunkSpans> kept;
    static std::size_t next = 0;
    const std::array<qreal, 4> turn{t.m11(), t.m12(), t.m21(), t.m22()};
    for (const auto& k : kept)
        if (k && k->turn == turn && k->line.lock() == line)
            return k;
    auto spans = std::make_shared<ChunkSpans>();
    spans->line = line;
    spans->turn = turn;
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    spans->along = linear.map(QPointF(1, 0));
    for (const std::vector<QRectF>& chunks : line->chunkInks) {
        const std::size_t n = chunks.size();
        std::vector<qreal> highest(n);
        std::vector<qreal> lowest(n);
        qreal high = -std::numeric_limits<qreal>::infinity();
        for (std::size_t c = 0; c < n; ++c) {
            if (!chunks[c].isEmpty())
                high = std::max(high, spanAlong(linear.mapRect(chunks[c]), spans->along).second);
            highest[c] = high;
        }
        qreal low = std::numeric_limits<qreal>::infinity();
        for (std::size_t c = n; c-- > 0;) {
            if (!chunks[c].isEmpty())
                low = std::min(low, spanAlong(linear.mapRect(chunks[c]), spans->along).first);
            lowest[c] = low;
        }
        spans->highest.push_back(std::move(highest));
        spans->lowest.push_back(std::move(lowest));
    }
    kept[next++ % kKeptChunkSpans] = spans;
    return spans;
}

// Which glyphs of a line can put ink on `keep` (surface pixels) when the line's reference point
// is mapped by `toSurface`: every one when the line's ink lies inside it, else those whose ink,
// a margin larger, meets it.
struct Visibility {
    const ShapedLine& line;
    const QTransform& toSurface;
    bool all;
    QRectF reach;
    // Given the line as the shaping cache holds it: only the chunks within the reach along the
    // line are looked at (ChunkSpans).
    std::shared_ptr<const ChunkSpans> spans;

    Visibility(const ShapedLine& l, const QTransform& t, const QRect& keep, qreal margin)
        : line(l), toSurface(t), all(QRectF(keep).contains(t.mapRect(l.ink))),
          reach(QRectF(keep).adjusted(-margin, -margin, margin, margin))
    {
        if (!all)
            fastpath::taken(fastpath::Shortcut::GlyphCulling);
    }
    Visibility(const std::shared_ptr<const ShapedLine>& l, const QTransform& t, const QRect& keep, qreal margin)
        : Visibility(*l, t, keep, margin)
    {
        if (!all && fastpath::on()) {
            spans = chunkSpans(l, t);
            fastpath::taken(fastpath::Shortcut::ChunkSpans);
        }
    }

    // Calls visit(g) for each glyph g of run r that can reach, in order.
    template <class Visit>
    void eachOf(qsizetype r, Visit&& visit) const
    {
        const std::vector<QRectF>& inks = line.inks[static_cast<std::size_t>(r)];
        const auto count = static_cast<qsizetype>(inks.size());
        if (all) {
            for (qsizetype g = 0; g < count; ++g)
                visit(g);
            return;
        }
        const std::vector<QRectF>& chunks = line.chunkInks[static_cast<std::size_t>(r)];
        if (spans) {
            // The chunks outside the reach's extent along the line cannot meet it; of the
            // others, each chunk and then each glyph is tested as below.
            const std::vector<qreal>& highest = spans->highest[static_cast<std::size_t>(r)];
            const std::vector<qreal>& lowest = spans->lowest[static_cast<std::size_t>(r)];
            const qreal shift = QPointF::dotProduct(QPointF(toSurface.dx(), toSurface.dy()), spans->along);
            const auto [low, high] = spanAlong(reach, spans->along);
            const auto first = std::lower_bound(highest.begin(), highest.end(), low - shift - kSpanSlack) - highest.begin();
            const auto end = std::upper_bound(lowest.begin(), lowest.end(), high - shift + kSpanSlack) - lowest.begin();
            for (auto c = first; c < end; ++c) {
                if (!reaches(chunks[static_cast<std::size_t>(c)]))
                    continue;
                const qsizetype last = std::min<qsizetype>(count, (c + 1) * ShapedLine::kInkChunk);
                for (qsizetype g = c * ShapedLine::kInkChunk; g < last; ++g)
                    if (reaches(inks[static_cast<std::size_t>(g)]))
                        visit(g);
            }
            return;
        }
        const std::vector<QRectF>& groups = line.groupInks[static_cast<std::size_t>(r)];
        constexpr qsizetype kGroup = ShapedLine::kInkChunk * ShapedLine::kInkChunk;
        for (qsizetype g = 0; g < count; ++g) {
            // A group, then a chunk, whose ink together cannot reach holds no glyph that can.
            if (g % kGroup == 0 && !reaches(groups[static_cast<std::size_t>(g / kGroup)])) {
                g += kGroup - 1;
                continue;
            }
            if (g % ShapedLine::kInkChunk == 0 && !reaches(chunks[static_cast<std::size_t>(g / ShapedLine::kInkChunk)])) {
                g += ShapedLine::kInkChunk - 1;
                continue;
            }
            if (reaches(inks[static_cast<std::size_t>(g)]))
                visit(g);
        }
    }

    // Run r with only the glyphs that can reach; an empty run when none can.
    QGlyphRun run(qsizetype r) const
    {
        const QGlyphRun& whole = line.runs[r];
        if (all)
            return whole;
        const QList<quint32> allGlyphs = whole.glyphIndexes();
        const QList<QPointF> allPositions = whole.positions();
        QList<quint32> glyphs;
        QList<QPointF> positions;
        eachOf(r, [&](qsizetype g) {
            glyphs.push_back(allGlyphs[g]);
            positions.push_back(allPositions[g]);
        });
        QGlyphRun kept;
        if (glyphs.isEmpty())
            return kept;
        kept.setRawFont(whole.rawFont());
        kept.setGlyphIndexes(glyphs);
        kept.setPositions(positions);
        return kept;
    }

private:
    // The box of the turned ink is its centre mapped and the half extents the matrix gives it,
    // plain arithmetic instead of four points mapped for each glyph; a sixty-fourth of a pixel
    // more on every side covers the rounding of either way of working it out, so no glyph the
    // mapped box lets through is left out.
    bool reaches(const QRectF& ink) const
    {
        if (ink.isEmpty())
            return false;
        if (!toSurface.isAffine())
            return toSurface.mapRect(ink).intersects(reach);
        constexpr qreal kRoundingSlack = 1.0 / 64;
        const QPointF c = ink.center();
        const qreal x = toSurface.m11() * c.x() + toSurface.m21() * c.y() + toSurface.dx();
        const qreal y = toSurface.m12() * c.x() + toSurface.m22() * c.y() + toSurface.dy();
        const qreal halfW =
            (std::abs(toSurface.m11()) * ink.width() + std::abs(toSurface.m21()) * ink.height()) / 2 + kRoundingSlack;
        const qreal halfH =
            (std::abs(toSurface.m12()) * ink.width() + std::abs(toSurface.m22()) * ink.height()) / 2 + kRoundingSlack;
        return x - halfW < reach.right() && reach.left() < x + halfW && y - halfH < reach.bottom() &&
               reach.top() < y + halfH;
    }
};

// The glyph runs of a line without the glyphs that cannot reach `keep` (see Visibility).
QList<QGlyphRun> visibleRuns(const ShapedLine& line, const QTransform& toSurface, const QRect& keep,
                             qreal margin = kInkMargin)
{
    const Visibility visible(line, toSurface, keep, margin);
    if (visible.all)
        return line.runs;
    QList<QGlyphRun> out;
    for (qsizetype r = 0; r < line.runs.size(); ++r)
        if (QGlyphRun kept = visible.run(r); !kept.glyphIndexes().isEmpty())
            out.push_back(std::move(kept));
    return out;
}

// A line's decorations (underline, strike-out): bars across its advance width, in logical
// pixels of the text's own frame (its left end at the origin), so that they turn with it.
QList<QRectF> decorationBars(const FontEntry& f, const LaidOutRun& r)
{
    QList<QRectF> bars;
    if (!f.record.underline && !f.record.strikeOut)
        return bars;
    const QFontMetricsF metrics(f.font);
    const qreal thickness = std::max<qreal>(1, std::round(metrics.lineWidth()));
    if (f.record.underline)
        bars.push_back(QRectF(0, std::round(f.ascent + metrics.underlinePos()), r.width, thickness));
    if (f.record.strikeOut)
        bars.push_back(QRectF(0, std::round(f.ascent - metrics.strikeOutPos()), r.width, thickness));
    return bars;
}

// Whether `r` mapped by `t` (a turn and a move) meets `box`: two convex quadrilaterals meet
// unless one of their sides' directions separates them.
bool turnedRectMeets(const QTransform& t, const QRectF& r, const QRectF& box)
{
    const std::array<QPointF, 4> turned{t.map(r.topLeft()), t.map(r.topRight()), t.map(r.bottomRight()),
                                        t.map(r.bottomLeft())};
    const std::array<QPointF, 4> upright{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    const std::array<QPointF, 4> axes{QPointF(1, 0), QPointF(0, 1), turned[1] - turned[0], turned[3] - turned[0]};
    for (const QPointF& axis : axes) {
        auto span = [&](const std::array<QPointF, 4>& corners) {
            qreal low = QPointF::dotProduct(corners[0], axis);
            qreal high = low;
            for (const QPointF& c : corners) {
                low = std::min(low, QPointF::dotProduct(c, axis));
                high = std::max(high, QPointF::dotProduct(c, axis));
            }
            return std::pair{low, high};
        };
        const auto [turnedLow, turnedHigh] = span(turned);
        const auto [uprightLow, uprightHigh] = span(upright);
        if (turnedHigh < uprightLow || uprightHigh < turnedLow)
            return false;
    }
    return true;
}

// Paints the run with its left end at the painter's origin, in the painter's pen. The
// decorations are laid out in logical pixels and scaled by the painter.
void paintRun(QPainter& p, const FontEntry& f, const LaidOutRun& r, const QList<QGlyphRun>& runs, qreal scale = 1)
{
    for (const QGlyphRun& run : runs)
        p.drawGlyphRun(QPointF(), run);

    // The painter leaves a glyph run's decorations out.
    const QList<QRectF> bars = decorationBars(f, r);
    if (bars.isEmpty())
        return;
    if (scale != 1)
        p.scale(scale, scale);
    const QColor ink = p.pen().color();
    for (const QRectF& bar : bars)
        p.fillRect(bar, ink);
}

// Walks the glyphs of the line that `visible` lets through, each placed where the painter puts
// it when the line's reference point is mapped to the drawing by `toDrawing`: a glyph of a face
// the cache takes goes to glyph(mask, at) with its mask and drawing pixel, the visible part of a
// run of any other face to painted(run). Either returns false to end the walk.
template <class Glyph, class Painted>
void eachPlacedGlyph(const FontEntry& f, const LaidOutRun& line, const Visibility& visible, const QTransform& toDrawing,
                     Glyph&& glyph, Painted&& painted)
{
    GlyphCache& cache = GlyphCache::instance();
    bool going = true;
    for (qsizetype r = 0; going && r < line.shaped->runs.size(); ++r) {
        const QGlyphRun& run = line.shaped->runs[r];
        const QRawFont face = run.rawFont();
        if (!GlyphCache::cacheable(face)) {
            if (QGlyphRun kept = visible.run(r); !kept.glyphIndexes().isEmpty())
                going = painted(std::move(kept));
            continue;
        }
        const uint32_t faceId = cache.faceId(face);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        visible.eachOf(r, [&](qsizetype g) {
            if (!going)
                return;
            // toDrawing.map(), in the same order of operations, without a call for each glyph.
            const QPointF& p = positions[g];
            const QPoint at = GlyphCache::placement(
                QPointF(toDrawing.m11() * p.x() + toDrawing.m21() * p.y() + toDrawing.dx(),
                        toDrawing.m12() * p.x() + toDrawing.m22() * p.y() + toDrawing.dy()));
            going = glyph(cache.mask(faceId, glyphs[g], f.record.escapement), at);
        });
    }
}

// The box of the pixels the masks of a line set, grown glyph by glyph with plain comparisons
// (a call into QRect for each glyph costs about as much as its blit).
class InkedBox {
public:
    void add(const GlyphMask& m, QPoint at)
    {
        if (m.right <= m.left || m.bottom <= m.top)
            return;
        m_left = std::min(m_left, at.x() + m.left);
        m_top = std::min(m_top, at.y() + m.top);
        m_right = std::max(m_right, at.x() + m.right);
        m_bottom = std::max(m_bottom, at.y() + m.bottom);
    }
    bool isEmpty() const { return m_right <= m_left || m_bottom <= m_top; }
    QRect rect() const { return isEmpty() ? QRect() : QRect(m_left, m_top, m_right - m_left, m_bottom - m_top); }

private:
    int m_left{std::numeric_limits<int>::max()};
    int m_top{std::numeric_limits<int>::max()};
    int m_right{std::numeric_limits<int>::min()};
    int m_bottom{std::numeric_limits<int>::min()};
};

// The window's clip rectangle in the surface's device pixels; the whole surface without one.
QRect clipOnSurface(const Canvas* canvas, const DrawingWindow& window)
{
    if (!window.clip)
        return canvas->bounds();
    const Rect& c = *window.clip;
    const QRect logical(farClamped(int64_t{c.left} - window.x), farClamped(int64_t{c.top} - window.y),
                        std::max(0, c.width()), std::max(0, c.height()));
    return deviceRect(logical, canvas->scale()) & canvas->bounds();
}

QTransform lineTransform(const FontEntry& f, QPointF origin)
{
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.rotate(-f.record.escapement / 10.0);
    return t;
}

// The logical pixels a line drawn from `surfacePoint` may touch, a cell's height wider on every
// side: the painter places a glyph whose bitmap starts left of or above the image it paints on a
// pixel off, so what is held or painted on reaches that far past the ink.
QRect lineRoom(const FontEntry& f, const LaidOutRun& run, QPointF surfacePoint)
{
    const int margin = f.ascent + f.descent;
    return lineBounds(f, run, lineTransform(f, surfacePoint)).adjusted(-margin, -margin, margin, margin);
}

void preparePainter(QPainter& p, const FontEntry& f, QPointF origin, QRgb ink)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(QColor::fromRgb(ink));
    p.translate(origin);
    p.rotate(-f.record.escapement / 10.0);
}

// Draws the glyphs of the runs through the glyph cache, each glyph's mask at the point
// `placeOf` gives for its position in the run: where the painter would put it. Glyphs of faces
// the cache does not take are left in `direct` for the painter.
template <class PlaceOf>
void blitRuns(const FontEntry& f, const QList<QGlyphRun>& runs, PlaceOf placeOf, Canvas& canvas, const QRect& clip,
              QRgb ink, QList<QGlyphRun>& direct)
{
    GlyphCache& cache = GlyphCache::instance();
    QImage& image = canvas.data();
    const QPoint imageOrigin = canvas.origin();
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        if (!GlyphCache::cacheable(face)) {
            direct.push_back(run);
            continue;
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const uint32_t faceId = cache.faceId(face);
        if (!glyphs.isEmpty())
            fastpath::taken(fastpath::Shortcut::GlyphMasks);
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            GlyphCache::blit(cache.mask(faceId, glyphs[i], f.record.escapement), placeOf(positions[i]), image,
                             imageOrigin, clip, ink);
    }
}

// The runs at the device scale: each glyph from its face at the scaled pixel size, at its pen
// position scaled, in the line's frame.
QList<QGlyphRun> scaledRuns(const QList<QGlyphRun>& runs, qreal scale)
{
    GlyphCache& cache = GlyphCache::instance();
    QList<QGlyphRun> out;
    out.reserve(runs.size());
    for (const QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& pos : positions)
            pos *= scale;
        QGlyphRun scaled;
        scaled.setRawFont(cache.scaledFace(run.rawFont(), scale));
        scaled.setGlyphIndexes(run.glyphIndexes());
        scaled.setPositions(positions);
        out.push_back(std::move(scaled));
    }
    return out;
}

// The line laid out in logical pixels and drawn at the canvas's scale: the surface point and
// the shaped glyphs' positions scaled, the glyphs from their faces at the scaled size, so
// that the device picture has the logical layout's proportions exactly.
void paintLineScaled(const FontEntry& f, const LaidOutRun& run, Canvas* canvas, const QRect& clip, QPoint surfacePoint,
                     QRgb ink)
{
    const qreal scale = canvas->scale();
    const QRect logical = lineRoom(f, run, QPointF(surfacePoint));
    const QRect area = canvas->ensure(deviceRect(logical, scale) & clip);
    if (area.isEmpty())
        return;
    const QPointF devicePoint = QPointF(surfacePoint) * scale;
    QTransform toSurface = lineTransform(f, devicePoint);
    toSurface.scale(scale, scale);
    // A glyph at the scaled size may reach a little past its logical ink, scaled.
    const QList<QGlyphRun> visible = visibleRuns(*run.shaped, toSurface, area, kInkMargin * scale);
    const QList<QGlyphRun> scaled = scaledRuns(visible, scale);
    QList<QGlyphRun> direct;
    const QTransform toDevice = lineTransform(f, devicePoint);
    blitRuns(
        f, scaled, [&](QPointF pos) { return GlyphCache::placement(toDevice.map(pos)); }, *canvas, area, ink, direct);
    if (direct.isEmpty() && !f.record.underline && !f.record.strikeOut)
        return;
    QPainter p(&canvas->data());
    p.setClipRect(area.translated(-canvas->origin()));
    preparePainter(p, f, devicePoint - QPointF(canvas->origin()), ink);
    paintRun(p, f, run, direct, scale);
}

// The plain way of drawing a line: every glyph of it, shaped afresh, painted by Qt's painter
// at the canvas's scale onto an image of its own, the line's room (lineRoom), and every pixel
// the painter touched set in the ink colour inside the clip (colour glyphs as their silhouettes).
void paintLinePlainly(const FontEntry& f, const LaidOutRun& run, QPoint surfacePoint, Canvas& canvas,
                      const QRect& clip, QRgb ink)
{
    const qreal scale = canvas.scale();
    const QRect logical = lineRoom(f, run, QPointF(surfacePoint));
    const QRect room = deviceRect(logical, scale);
    const QRect area = canvas.ensure(room & clip);
    if (area.isEmpty())
        return;
    QImage scratch = makeImage(room.size(), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
        QPainter p(&scratch);
        preparePainter(p, f, QPointF(surfacePoint) * scale - QPointF(room.topLeft()), ink);
        paintRun(p, f, run, scale == 1 ? run.shaped->runs : scaledRuns(run.shaped->runs, scale), scale);
    }
    QImage& image = canvas.data();
    const QPoint imageOrigin = canvas.origin();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(scratch.constScanLine(y - room.top()));
        QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y - imageOrigin.y()));
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(from[x - room.left()]) != 0)
                to[x - imageOrigin.x()] = ink;
    }
}

}  // namespace
}  // namespace platform

namespace {

// Painter::text of a line laid out in the font f, on the canvas.
void drawLine(platform::Canvas* canvas, FontEntry* f, const platform::LaidOutRun& run, TextAlign align, int32_t x,
              int32_t y, OleColor color, const DrawingWindow& window)
{
    const platform::DrawingPoint start = platform::lineStart(*f, align, run.width, x, y);
    // Into the surface's pixels; a point that far away puts nothing on a surface.
    const int64_t atX = start.x - window.x;
    const int64_t atY = start.y - window.y;
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    if (atX < kLow || atX > kHigh || atY < kLow || atY > kHigh)
        return;
    const auto sx = static_cast<int32_t>(atX);
    const auto sy = static_cast<int32_t>(atY);
    const QRgb ink = platform::toQRgb(color) | 0xFF000000u;
    if (!fastpath::on()) {
        platform::paintLinePlainly(*f, run, QPoint(sx, sy), *canvas, platform::clipOnSurface(canvas, window), ink);
        return;
    }
    if (canvas->scale() != 1) {
        platform::paintLineScaled(*f, run, canvas, platform::clipOnSurface(canvas, window), QPoint(sx, sy), ink);
        return;
    }
    const QTransform toSurface = platform::lineTransform(*f, QPointF(sx, sy));
    // Held, and marked as drawn on only where glyphs are put.
    const QRect area = canvas->hold(platform::lineRoom(*f, run, QPointF(sx, sy)) &
                                    platform::clipOnSurface(canvas, window));
    if (area.isEmpty())
        return;
    // Each glyph that can reach the held part goes through the glyph cache at the painter's
    // place of it when it draws the line from its start in the drawing; glyphs of faces the
    // cache does not take are left for the painter.
    const platform::Visibility visible(run.shaped, toSurface, area, platform::kInkMargin);
    const QPoint drawingOrigin(window.x, window.y);
    QImage& image = canvas->data();
    QList<QGlyphRun> direct;
    platform::InkedBox inked;
    platform::eachPlacedGlyph(
        *f, run, visible, platform::lineTransform(*f, QPointF(start.x, start.y)),
        [&](const platform::GlyphMask& mask, QPoint inDrawing) {
            const QPoint at = inDrawing - drawingOrigin;
            platform::GlyphCache::blit(mask, at, image, canvas->origin(), area, ink);
            inked.add(mask, at);
            return true;
        },
        [&](QGlyphRun kept) {
            direct.push_back(std::move(kept));
            return true;
        });
    if (!inked.isEmpty())
        fastpath::taken(fastpath::Shortcut::GlyphMasks);
    canvas->markDirty(inked.rect() & area);
    if (direct.isEmpty() && !f->record.underline && !f->record.strikeOut)
        return;
    canvas->markDirty(area);
    QPainter p(&canvas->data());
    p.setClipRect(area.translated(-canvas->origin()));
    platform::preparePainter(p, *f, QPointF(sx - canvas->origin().x(), sy - canvas->origin().y()), ink);
    platform::paintRun(p, *f, run, direct);
}

}  // namespace

void Painter::text(const TextFont& font, TextAlign align, int32_t x, int32_t y, std::u16string_view text,
                   OleColor color, const DrawingWindow& window)
{
    FontEntry* f = font.entry();
    if (!f || !m_impl->canvas || text.empty())
        return;
    drawLine(m_impl->canvas, f, platform::layOut(*f, text), align, x, y, color, window);
}

void Painter::text(const TextFont& font, TextAlign align, int32_t x, int32_t y, const ShapedText& line,
                   OleColor color, const DrawingWindow& window)
{
    if (!fastpath::on() || line.m_font.entry() != font.entry()) {
        text(font, align, x, y, line.text(), color, window);
        return;
    }
    FontEntry* f = font.entry();
    if (!f || !m_impl->canvas || !line.m_shaped)
        return;
    drawLine(m_impl->canvas, f, platform::laidOut(line.m_shaped), align, x, y, color, window);
}

bool TextFont::mayReach(TextAlign align, int32_t x, int32_t y, std::u16string_view text, const Rect& r) const
{
    return mayReach(align, x, y, shape(text), r);
}

ShapedText TextFont::shape(std::u16string_view text) const
{
    ShapedText line;
    line.m_font = *this;
    line.m_text = std::u16string(text);
    if (FontEntry* f = m_entry.get(); f && !text.empty())
        line.m_shaped = platform::shapeLine(*f, text);
    return line;
}

bool TextFont::mayReach(TextAlign align, int32_t x, int32_t y, const ShapedText& line, const Rect& r) const
{
    if (line.m_font.entry() != m_entry.get())
        return mayReach(align, x, y, shape(line.text()), r);
    FontEntry* f = m_entry.get();
    if (!f || !line.m_shaped || r.width() <= 0 || r.height() <= 0)
        return false;
    using platform::farClamped;
    const QRect keep(QPoint(farClamped(r.left), farClamped(r.top)),
                     QPoint(farClamped(int64_t{r.right} - 1), farClamped(int64_t{r.bottom} - 1)));
    // As the painter places every glyph, in the drawing's own coordinates.
    const platform::LaidOutRun run = platform::laidOut(line.m_shaped);
    const platform::DrawingPoint start = platform::lineStart(*f, align, run.width, x, y);
    const QTransform toDrawing = platform::lineTransform(*f, QPointF(start.x, start.y));
    // A decoration's bar, turned with the line, may fill a pixel whose centre it covers: it
    // reaches the rectangle when it meets it grown by the margin the glyphs are given.
    const QRectF around = QRectF(keep).adjusted(-platform::kInkMargin, -platform::kInkMargin, platform::kInkMargin,
                                                platform::kInkMargin);
    for (const QRectF& bar : platform::decorationBars(*f, run))
        if (platform::turnedRectMeets(toDrawing, bar, around))
            return true;
    const platform::Visibility visible(run.shaped, toDrawing, keep, platform::kInkMargin);
    bool reaches = false;
    platform::eachPlacedGlyph(
        *f, run, visible, toDrawing,
        [&](const platform::GlyphMask& mask, QPoint at) {
            reaches = mask.box().translated(at).intersects(keep);
            return !reaches;
        },
        [&](const QGlyphRun&) {
            reaches = true;
            return false;
        });
    return reaches;
}

bool Painter::edge(const Rect& rect, uint32_t edge, uint32_t flags)
{
    platform::Canvas* canvas = m_impl->canvas;
    if (!canvas)
        return false;
    const QRect r(rect.left, rect.top, rect.width(), rect.height());
    if (canvas->scale() != 1) {
        canvas->ensure(platform::deviceRect(r, canvas->scale()));
        platform::paintEdge(canvas->data(), r, edge, flags, canvas->scale(), canvas->origin());
        return true;
    }
    canvas->ensure(r);
    QImage& img = canvas->data();
    // The edge painter works in canvas coordinates on a fully held canvas.
    platform::paintEdge(img, r.translated(-canvas->origin()), edge, flags);
    return true;
}

Rect Painter::clientRect() const
{
    const platform::Canvas* c = m_impl->canvas;
    return c ? Rect{0, 0, c->width(), c->height()} : Rect{};
}

}  // namespace vm
