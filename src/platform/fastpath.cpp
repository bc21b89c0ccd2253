/*
 * Keeps one switch and one tally per shortcut, independent of each other: taken() counts even
 * while the switch is off, and setOn() leaves old counts standing, so a run that must show zeros
 * calls resetCounts() first.
 */
#include "platform/fastpath.h"

namespace vm::fastpath {

namespace {
// The user-interface thread draws; nothing else reads these.
bool g_on = true;
Counts g_counts{};
}  // namespace

bool on() { return g_on; }
// The enumerator's value is the index: HeldParts, second in the list, adds to g_counts[1].
void taken(Shortcut s) { ++g_counts[static_cast<std::size_t>(s)]; }
void setOn(bool allowed) { g_on = allowed; }
Counts counts() { return g_counts; }
void resetCounts() { g_counts = {}; }

const char* nameOf(Shortcut s)
{
    switch (s) {
    case Shortcut::StraightIntoPicture: return "StraightIntoPicture";
    case Shortcut::HeldParts: return "HeldParts";
    case Shortcut::KeptPictures: return "KeptPictures";
    case Shortcut::ShapingCache: return "ShapingCache";
    case Shortcut::DirectShaping: return "DirectShaping";
    case Shortcut::GlyphMasks: return "GlyphMasks";
    case Shortcut::OutlineMasks: return "OutlineMasks";
    case Shortcut::GlyphCulling: return "GlyphCulling";
    case Shortcut::SkippedOverhangBand: return "SkippedOverhangBand";
    case Shortcut::RowCopies: return "RowCopies";
    case Shortcut::BlankParts: return "BlankParts";
    case Shortcut::ChunkSpans: return "ChunkSpans";
    // With no default label, compilers can warn when a new enumerator lacks its name here.
    case Shortcut::Count: break;
    }
    return "?";
}

}  // namespace vm::fastpath
