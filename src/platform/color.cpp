#include "platform/color.h"

#include <array>
#include <optional>

#include "platform/color_p.h"

namespace vm {

namespace {
// The classic 3-D desktop scheme; fixed so that pictures are the same on every machine.
constexpr std::array<OleColor, syscolor::kCount> kSystemColors{
    rgb(0xC8, 0xC8, 0xC8),  // scroll bar
    rgb(0x00, 0x80, 0x80),  // desktop
    rgb(0x00, 0x00, 0x80),  // active caption
    rgb(0x80, 0x80, 0x80),  // inactive caption
    rgb(0xC0, 0xC0, 0xC0),  // menu
    rgb(0xFF, 0xFF, 0xFF),  // window
    rgb(0x00, 0x00, 0x00),  // window frame
    rgb(0x00, 0x00, 0x00),  // menu text
    rgb(0x00, 0x00, 0x00),  // window text
    rgb(0xFF, 0xFF, 0xFF),  // caption text
    rgb(0xC0, 0xC0, 0xC0),  // active border
    rgb(0xC0, 0xC0, 0xC0),  // inactive border
    rgb(0x80, 0x80, 0x80),  // application workspace
    rgb(0x00, 0x00, 0x80),  // highlight
    rgb(0xFF, 0xFF, 0xFF),  // highlight text
    rgb(0xC0, 0xC0, 0xC0),  // button face
    rgb(0x80, 0x80, 0x80),  // button shadow
    rgb(0x80, 0x80, 0x80),  // grey text
    rgb(0x00, 0x00, 0x00),  // button text
    rgb(0xC0, 0xC0, 0xC0),  // inactive caption text
    rgb(0xFF, 0xFF, 0xFF),  // button highlight
    rgb(0x00, 0x00, 0x00),  // 3-D dark shadow
    rgb(0xDF, 0xDF, 0xDF),  // 3-D light
    rgb(0x00, 0x00, 0x00),  // tooltip text
    rgb(0xFF, 0xFF, 0xE1),  // tooltip background
};
}  // namespace

OleColor classicSystemColor(int index)
{
    return index >= 0 && index < syscolor::kCount ? kSystemColors[static_cast<std::size_t>(index)] : rgb(0, 0, 0);
}

namespace {
// The program's choice; until it makes one, the platform's default.
std::optional<bool> g_desktopChosen;
}  // namespace

void useDesktopPalette(bool on) { g_desktopChosen = on; }
bool desktopPaletteInUse() { return g_desktopChosen ? *g_desktopChosen : platform::desktopPaletteByDefault(); }

OleColor resolveColor(OleColor c)
{
    if (!isSystemColor(c))
        return c & 0x00FFFFFFu;
    const uint32_t index = c & 0xFFu;
    if (index >= kSystemColors.size())
        return rgb(0, 0, 0);
    const int i = static_cast<int>(index);
    return desktopPaletteInUse() ? platform::desktopSystemColor(i) : classicSystemColor(i);
}

}  // namespace vm
