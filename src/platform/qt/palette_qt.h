// The desktop's palette as the source of system colours: the one table from system colour to
// palette role and group, and the palette of the surface that is drawing.
#pragma once

#include <QPalette>

#include <array>

#include "platform/color.h"

namespace vm::platform {

struct PaletteSlot {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
// Indexed by system colour.
const std::array<PaletteSlot, syscolor::kCount>& systemColorSlots();

// Every system colour as it resolves now: from the current palette, or the classic table.
using SystemColorTable = std::array<OleColor, syscolor::kCount>;
SystemColorTable resolvedSystemColors();

// While one lives, system colours resolve from its palette; the outer scope's comes back after.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette);
    ~PaletteScope();
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

private:
    QPalette m_palette;
    const QPalette* m_outer{nullptr};
};

}  // namespace vm::platform
