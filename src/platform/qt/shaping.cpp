// Shaping through Qt's text engine: QTextLayout itemizes the line by script and direction,
// shapes each item with HarfBuzz in the face that has its characters (the selected one or a
// fallback), and orders the items visually. The glyph runs come from the public layout; the
// advances and the cluster map that measuring needs come from the engine behind it, so that
// every prefix is measured in one pass over the shaped glyphs.
#include "platform/qt/shaping_p.h"

#include <QTextLayout>
#include <QTextOption>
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
// A line is laid out on one line of the layout however long it is.
constexpr qreal kUnboundedLineWidth = 1e9;

ShapingCounters g_counters;

struct Builder {
    FontEntry& f;
    ShapedLine& out;
    QFixed pen;  // where the next piece starts, from the visual left end

    void addGlyphs(const QGlyphRun& run, QPointF shift)
    {
        QGlyphRun moved = run;
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p += shift;
        moved.setPositions(positions);
        GlyphCache& cache = GlyphCache::instance();
        const uint32_t face = cache.faceId(run.rawFont());
        const QList<quint32> glyphs = run.glyphIndexes();
        std::vector<QRectF> inks;
        inks.reserve(static_cast<std::size_t>(glyphs.size()));
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF ink = cache.ink(face, glyphs[i]).translated(positions[i]);
            inks.push_back(ink);
            if (!ink.isEmpty())
                out.ink |= ink;
        }
        out.glyphCount += static_cast<std::size_t>(glyphs.size());
        out.runs.push_back(std::move(moved));
        out.inks.push_back(std::move(inks));
    }

    // A control character: the selected face's glyph for it, at its advance.
    void addControl(char16_t c, std::size_t at)
    {
        const auto [glyph, advance] = f.glyph(c);
        QGlyphRun run;
        run.setRawFont(f.raw);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        addGlyphs(run, QPointF(pen.toReal(), f.ascent));
        pen += advance;
        out.extents[at] = pen.round().toInt();
    }

    // A stretch of ordinary characters, shaped and ordered as one paragraph.
    void addSegment(std::u16string_view text, std::size_t at)
    {
        ++g_counters.lines;
        g_counters.units += text.size();
        const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        QTextLayout layout(s, f.font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(Qt::LayoutDirectionAuto);
        layout.setTextOption(option);
        // Without the cache the layout drops its shaped glyphs when the line is laid out.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return;
        }
        line.setLineWidth(kUnboundedLineWidth);
        layout.endLayout();

        // The advances of the clusters in logical order, item by item.
        QTextEngine* engine = layout.engine();
        QFixed running;
        std::vector<int> starts;
        for (int k = 0; k < engine->layoutData->items.size(); ++k) {
            const QScriptItem& si = engine->layoutData->items.at(k);
            if (!si.num_glyphs)
                engine->shape(k);
            const QGlyphLayout glyphs = engine->shapedGlyphs(&si);
            const unsigned short* clusters = engine->logClusters(&si);
            const int length = engine->length(k);
            // The first glyph of each cluster; a cluster's glyphs run to the next one's first.
            starts.assign(clusters, clusters + length);
            if (!std::is_sorted(starts.begin(), starts.end()))
                std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            auto advanceOf = [&](int first) {
                const auto next = std::upper_bound(starts.begin(), starts.end(), first);
                const int end = next == starts.end() ? si.num_glyphs : *next;
                QFixed sum;
                for (int g = first; g < end; ++g)
                    sum += glyphs.effectiveAdvance(g);
                return sum;
            };
            for (int c = 0; c < length; ++c) {
                const std::size_t unit = at + static_cast<std::size_t>(si.position + c);
                const bool endsCluster = c + 1 == length || clusters[c + 1] != clusters[c];
                if (endsCluster)
                    running += advanceOf(clusters[c]);
                out.extents[unit] = (pen + running).round().toInt();
            }
        }

        // The visual left end of the line goes to the pen, whatever the paragraph's direction
        // (a left-to-right one starts there already).
        const qreal left = engine->isRightToLeft()
                               ? std::min(line.cursorToX(0), line.cursorToX(static_cast<int>(s.size())))
                               : 0;
        const QPointF shift(pen.toReal() - left, f.ascent - line.ascent());
        for (const QGlyphRun& run : line.glyphRuns())
            addGlyphs(run, shift);
        pen += running;
    }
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
    Builder b{f, *shaped, QFixed()};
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
