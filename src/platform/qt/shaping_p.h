// A line of text shaped as a whole: glyphs from the selected face and the fallback faces
// that have the characters it lacks, in bidirectional visual order, with the running extent
// of every prefix in logical order.
#pragma once

#include <QGlyphRun>
#include <QList>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/qt/gdi_p.h"

namespace vm::platform {

struct ShapedLine {
    // Glyph runs with the line's visual left end at x = 0 and the baseline at the selected
    // font's ascent (fallback glyphs may reach outside that cell).
    QList<QGlyphRun> runs;
    // Each glyph's ink in the same coordinates, run by run and glyph by glyph.
    std::vector<std::vector<QRectF>> inks;
    // The ink of every kInkChunk glyphs together, run by run: a long line's glyphs that cannot
    // show are passed over a chunk at a time.
    static constexpr qsizetype kInkChunk = 32;
    std::vector<std::vector<QRectF>> chunkInks;
    // The same for every kInkChunk chunks together (kInkChunk squared glyphs): a reach test of
    // a very long line passes over most of it a group at a time.
    std::vector<std::vector<QRectF>> groupInks;
    QRectF ink;  // all of them together
    // Per UTF-16 unit: the advance of the clusters up to and including the one it ends; a
    // unit inside a cluster carries the extent before that cluster.
    std::vector<int32_t> extents;
    int32_t width{0};  // the advance width of the whole line
    std::size_t glyphCount{0};
};

// The shaped line, from a small cache of recent lines (a pass shapes the same line to
// measure it, to look for its overhang and to draw it with its shadow).
std::shared_ptr<const ShapedLine> shapeLine(FontEntry& f, std::u16string_view text);

// The same line laid out by QTextLayout, as the painter's drawText lays out a string, and not
// kept: the line of a font that needs what only QTextLayout does, the line drawn when the fast
// paths are off, and what the tests hold shapeLine to.
std::shared_ptr<const ShapedLine> shapeLineThroughTextLayout(FontEntry& f, std::u16string_view text);

// The same line shaped on public interfaces only (HarfBuzz through hb-ft on our own FreeType
// faces, ICU's bidi, fontconfig's fallbacks), for a font that needs nothing only Qt's text
// engine does (letter or word spacing, a change of case, no shaping): the line shapeLine gives
// such a font, held to QTextLayout by its test; null where a face cannot be shaped this way.
std::shared_ptr<const ShapedLine> shapeLineOnPublicInterfaces(FontEntry& f, std::u16string_view text);

// Characters that never reach the shaper: they are drawn as the selected face's own glyph
// for the code point, so that a tab has no tab stop and U+2028 breaks no line.
bool isOrdinaryControl(char16_t c);

// How many lines have been shaped, and how many UTF-16 units went through the shaper: a
// measure of the work done, for tests that check it grows linearly.
struct ShapingCounters {
    std::size_t lines{0};
    std::size_t units{0};
};
ShapingCounters shapingCounters();
// Forget the cached lines and let the faces kept ready go (tests that count work start from a
// cold cache).
void clearShapingCache();

}  // namespace vm::platform
