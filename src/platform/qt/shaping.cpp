// Shaping through Qt's text engine, as the painter's drawText uses it: the engine itemizes the
// line by script and direction, shapes each item with HarfBuzz in the face that has its
// characters (the selected one or a fallback), and the items are put in visual order. The
// glyph runs, the advances and the cluster map that measuring needs all come from the engine,
// so that every prefix is measured in one pass over the shaped glyphs; a text layout would
// add a line-breaking pass over every glyph that a single unbroken line does not need.
#include "platform/qt/shaping_p.h"

#include <QVarLengthArray>
#include <private/qfontengine_p.h>
#include <private/qrawfont_p.h>
#include <private/qtextengine_p.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "platform/limits.h"
#include "platform/qt/glyphcache_p.h"

namespace vm::platform {
namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLastC0Control = 0x1F;
constexpr char16_t kDelete = 0x7F;
constexpr char16_t kLastC1Control = 0x9F;
// A glyph of a face that falls back to others carries the number of its face in its top byte.
constexpr int kFaceShift = 24;
constexpr glyph_t kGlyphMask = 0xFFFFFFu;
constexpr qreal kChunkSlack = 1.0 / 64;  // pixels

ShapingCounters g_counters;

// The union of two rectangles as QRectF's operator| makes it (the same arithmetic, so the
// same bits), inline: a long line unites every glyph's ink twice.
inline void unite(QRectF& into, const QRectF& r)
{
    if (r.isNull())
        return;
    if (into.isNull()) {
        into = r;
        return;
    }
    qreal left = into.x();
    qreal right = into.x();
    if (into.width() < 0)
        left += into.width();
    else
        right += into.width();
    if (r.width() < 0) {
        left = qMin(left, r.x() + r.width());
        right = qMax(right, r.x());
    } else {
        left = qMin(left, r.x());
        right = qMax(right, r.x() + r.width());
    }
    qreal top = into.y();
    qreal bottom = into.y();
    if (into.height() < 0)
        top += into.height();
    else
        bottom += into.height();
    if (r.height() < 0) {
        top = qMin(top, r.y() + r.height());
        bottom = qMax(bottom, r.y());
    } else {
        top = qMin(top, r.y());
        bottom = qMax(bottom, r.y() + r.height());
    }
    into = QRectF(left, top, right - left, bottom - top);
}

struct Builder {
    FontEntry& f;
    ShapedLine& out;
    QFixed pen;  // where the next piece starts, from the visual left end

    // A run of one face, its glyphs at their places on the line.
    void addRun(const QRawFont& face, const QList<quint32>& glyphs, const QList<QPointF>& positions)
    {
        GlyphCache& cache = GlyphCache::instance();
        const uint32_t id = cache.faceId(face);
        std::vector<QRectF> inks;
        std::vector<QRectF> chunks;
        inks.reserve(static_cast<std::size_t>(glyphs.size()));
        chunks.reserve(static_cast<std::size_t>((glyphs.size() + ShapedLine::kInkChunk - 1) / ShapedLine::kInkChunk));
        // A chunk's box from the extremes of its glyphs' inks, a little larger than they are so
        // that no rounding can leave a glyph's ink outside it.
        qreal left = 0, top = 0, right = 0, bottom = 0;
        bool inked = false;
        auto closeChunk = [&] {
            chunks.push_back(inked ? QRectF(left, top, right - left, bottom - top)
                                         .adjusted(-kChunkSlack, -kChunkSlack, kChunkSlack, kChunkSlack)
                                   : QRectF());
            inked = false;
        };
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (i > 0 && i % ShapedLine::kInkChunk == 0)
                closeChunk();
            const QRectF ink = cache.ink(id, glyphs[i]).translated(positions[i]);
            inks.push_back(ink);
            if (ink.isEmpty())
                continue;
            unite(out.ink, ink);
            if (!inked) {
                left = ink.left();
                top = ink.top();
                right = ink.right();
                bottom = ink.bottom();
                inked = true;
            } else {
                left = qMin(left, ink.left());
                top = qMin(top, ink.top());
                right = qMax(right, ink.right());
                bottom = qMax(bottom, ink.bottom());
            }
        }
        if (!glyphs.isEmpty())
            closeChunk();
        out.glyphCount += static_cast<std::size_t>(glyphs.size());
        QGlyphRun run;
        run.setRawFont(face);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        out.runs.push_back(std::move(run));
        out.inks.push_back(std::move(inks));
        out.chunkInks.push_back(std::move(chunks));
    }

    // A control character: the selected face's glyph for it, at its advance.
    void addControl(char16_t c, std::size_t at)
    {
        const auto [glyph, advance] = f.glyph(c);
        addRun(f.raw, {glyph}, {QPointF(pen.toReal(), f.ascent)});
        pen += advance;
        out.extents[at] = pen.round().toInt();
    }

    // A stretch of ordinary characters, shaped and ordered as one paragraph, as the painter
    // draws a string: itemized and shaped by the engine, the items in bidirectional order,
    // each item's glyphs split by the face (selected or fallback) they come from.
    void addSegment(std::u16string_view text, std::size_t at)
    {
        ++g_counters.lines;
        g_counters.units += text.size();
        const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        QStackTextEngine engine(s, f.font);
        engine.option.setTextDirection(Qt::LayoutDirectionAuto);
        engine.itemize();
        const int count = static_cast<int>(engine.layoutData->items.size());

        // The advances of the clusters in logical order, item by item.
        QFixed running;
        std::vector<int>& starts = m_starts;
        for (int k = 0; k < count; ++k) {
            engine.shape(k);
            const QScriptItem& si = engine.layoutData->items.at(k);
            const QGlyphLayout glyphs = engine.shapedGlyphs(&si);
            const unsigned short* clusters = engine.logClusters(&si);
            const int length = engine.length(k);
            // The first glyph of each cluster; a cluster's glyphs run to the next one's first,
            // which in the usual order of the map is the next unit's.
            const bool ordered = std::is_sorted(clusters, clusters + length);
            if (!ordered) {
                starts.assign(clusters, clusters + length);
                std::sort(starts.begin(), starts.end());
                starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            }
            auto advanceOf = [&](int c) {
                const int first = clusters[c];
                int end = si.num_glyphs;
                if (ordered) {
                    if (c + 1 < length)
                        end = clusters[c + 1];
                } else if (const auto next = std::upper_bound(starts.begin(), starts.end(), first);
                           next != starts.end()) {
                    end = *next;
                }
                QFixed sum;
                for (int g = first; g < end; ++g)
                    sum += glyphs.effectiveAdvance(g);
                return sum;
            };
            for (int c = 0; c < length; ++c) {
                const std::size_t unit = at + static_cast<std::size_t>(si.position + c);
                const bool endsCluster = c + 1 == length || clusters[c + 1] != clusters[c];
                if (endsCluster)
                    running += advanceOf(c);
                out.extents[unit] = (pen + running).round().toInt();
            }
        }

        // The items from the visual left end, which goes to the pen whatever the paragraph's
        // direction; the baseline at the selected font's ascent.
        QVarLengthArray<quint8> levels(count);
        QVarLengthArray<int> order(count);
        for (int k = 0; k < count; ++k)
            levels[k] = static_cast<quint8>(engine.layoutData->items.at(k).analysis.bidiLevel);
        QTextEngine::bidiReorder(count, levels.data(), order.data());
        const QPointF origin(pen.toReal(), f.ascent);
        QFixed x;
        for (int v = 0; v < count; ++v) {
            const QScriptItem& si = engine.layoutData->items.at(order[v]);
            const QGlyphLayout glyphs = engine.shapedGlyphs(&si);
            const bool rightToLeft = si.analysis.bidiLevel % 2 != 0;
            QFontEngine* itemEngine = engine.fontEngine(si);
            if (itemEngine->type() != QFontEngine::Multi) {
                addPiece(itemEngine, glyphs, rightToLeft, origin + QPointF(x.toReal(), 0));
            } else {
                // Each face's stretch of glyphs in turn, from the item's left end for a
                // left-to-right item, from its right end for a right-to-left one.
                auto* multi = static_cast<QFontEngineMulti*>(itemEngine);
                QFixed pieceX = rightToLeft ? x + si.width : x;
                int first = 0;
                while (first < glyphs.numGlyphs) {
                    const int face = static_cast<int>(glyphs.glyphs[first] >> kFaceShift);
                    int end = first + 1;
                    while (end < glyphs.numGlyphs && static_cast<int>(glyphs.glyphs[end] >> kFaceShift) == face)
                        ++end;
                    const QGlyphLayout piece = glyphs.mid(first, end - first);
                    QFixed width;
                    for (int g = 0; g < piece.numGlyphs; ++g)
                        width += piece.effectiveAdvance(g);
                    if (rightToLeft)
                        pieceX -= width;
                    multi->ensureEngineAt(face);
                    addPiece(multi->engine(face), piece, rightToLeft, origin + QPointF(pieceX.toReal(), 0));
                    if (!rightToLeft)
                        pieceX += width;
                    first = end;
                }
            }
            x += si.width;
        }
        pen += running;
    }

    // The glyphs of one face placed as the painter places them from `at`.
    void addPiece(QFontEngine* face, const QGlyphLayout& glyphs, bool rightToLeft, QPointF at)
    {
        if (glyphs.numGlyphs == 0)
            return;
        QVarLengthArray<glyph_t> indexes;
        QVarLengthArray<QFixedPoint> fixedPositions;
        face->getGlyphPositions(glyphs, QTransform(), rightToLeft ? QTextItem::RightToLeft : QTextItem::RenderFlags(),
                                indexes, fixedPositions);
        if (indexes.isEmpty())
            return;
        QList<quint32> glyphIndexes;
        QList<QPointF> positions;
        glyphIndexes.reserve(indexes.size());
        positions.reserve(indexes.size());
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            glyphIndexes.push_back(indexes[i] & kGlyphMask);
            positions.push_back(fixedPositions[i].toPointF() + at);
        }
        QRawFont raw;
        QRawFontPrivate::get(raw)->setFontEngine(face);
        addRun(raw, glyphIndexes, positions);
    }

    std::vector<int> m_starts;
};

struct CachedLine {
    FaceKey face;
    std::size_t hash{0};  // of the text: lines that share a long prefix are told apart at once
    std::u16string text;
    std::shared_ptr<const ShapedLine> shaped;
};

std::vector<CachedLine>& cache()
{
    static std::vector<CachedLine> kept;
    return kept;
}

}  // namespace

bool isOrdinaryControl(char16_t c)
{
    return c <= kLastC0Control || (c >= kDelete && c <= kLastC1Control) || c == kLineSeparator ||
           c == kParagraphSeparator;
}

std::shared_ptr<const ShapedLine> shapeLine(FontEntry& f, std::u16string_view text)
{
    const FaceKey face = faceKeyOf(f.record);
    const std::size_t hash = std::hash<std::u16string_view>{}(text);
    auto& kept = cache();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->hash == hash && it->text == text && it->face == face) {
            // Most recent at the back.
            std::rotate(it, it + 1, kept.end());
            return kept.back().shaped;
        }

    auto shaped = std::make_shared<ShapedLine>();
    shaped->extents.assign(text.size(), 0);
    Builder b{f, *shaped, QFixed(), {}};
    std::size_t i = 0;
    while (i < text.size()) {
        if (isOrdinaryControl(text[i])) {
            b.addControl(text[i], i);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isOrdinaryControl(text[end]))
            ++end;
        b.addSegment(text.substr(i, end - i), i);
        i = end;
    }
    shaped->width = b.pen.round().toInt();

    std::size_t units = text.size();
    for (const CachedLine& c : kept)
        units += c.text.size();
    while (!kept.empty() && (kept.size() >= limits::kMaxShapedLines || units > limits::kMaxShapedUnits)) {
        units -= kept.front().text.size();
        kept.erase(kept.begin());
    }
    kept.push_back(CachedLine{face, hash, std::u16string(text), shaped});
    return shaped;
}

ShapingCounters shapingCounters() { return g_counters; }

void clearShapingCache() { cache().clear(); }

}  // namespace vm::platform
