// The drawing's shortcuts, each beside the plain way of drawing the same pixels.
//
// A shortcut may change how a picture is made, never what it holds: every one of them must
// draw exactly what the plain path draws. The plain path stays reachable: with the shortcuts
// off, every surface holds all of its pixels, lines are laid out afresh by QTextLayout and
// painted by Qt's painter onto a scratch surface that holds the whole block, and the block is
// copied pixel by pixel. The differential test draws a table of captions both ways and
// compares them (tests/render/fast_path_test.cpp).
//
// A shortcut asks `fastpath::on()` before it is taken and calls `fastpath::taken(...)` where
// it is taken, so that a run with the shortcuts off can prove that it took none. A new
// shortcut gets its row here and passes the differential test before it lands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vm::fastpath {

enum class Shortcut : std::size_t {
    StraightIntoPicture,  // lines drawn into the picture, clipped to the block, without a scratch surface
    HeldParts,            // a surface holds only the pixels drawn on or read; a shrunk block drawn part by part
    KeptPictures,         // a new picture takes a dropped one's pixels, clearing only what was drawn
    ShapingCache,         // lines shaped once and kept for the next measure or drawing
    DirectShaping,        // lines shaped with HarfBuzz on our own faces instead of laid out by QTextLayout
    GlyphMasks,           // glyphs set from cached one-bit masks instead of painted
    OutlineMasks,         // turned glyph masks rendered from FreeType outlines instead of painted
    GlyphCulling,         // glyphs that cannot reach the pixels drawn on are left out
    SkippedOverhangBand,  // the overhang band is not drawn when no glyph of the line can reach it
    RowCopies,            // an unstretched copy moves whole rows
    BlankParts,           // the pieces of a shrunk part that no glyph reaches are not drawn: they are background
    ChunkSpans,           // a long line's glyphs are looked for only among its chunks within the pixels' extent along it
    Count
};

inline constexpr std::size_t kShortcutCount = static_cast<std::size_t>(Shortcut::Count);

// Whether shortcuts may be taken (they may unless a test turned them off).
bool on();
// Marks a shortcut taken.
void taken(Shortcut s);

// For tests: turn every shortcut on or off at once; how often each was taken since the last
// reset. Not for production code: the plain path is the slow one.
void setOn(bool allowed);
using Counts = std::array<std::uint64_t, kShortcutCount>;
Counts counts();
void resetCounts();
const char* nameOf(Shortcut s);

}  // namespace vm::fastpath
