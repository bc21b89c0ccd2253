// OLE colours: 0x00BBGGRR, or a system colour (high bit set, index in the low byte).
#pragma once

#include <cstdint>

namespace vm {

using OleColor = uint32_t;

inline constexpr OleColor kSystemColorFlag = 0x80000000u;

// System colour indexes used by the library.
namespace syscolor {
inline constexpr int kScrollBar = 0;
inline constexpr int kDesktop = 1;
inline constexpr int kActiveCaption = 2;
inline constexpr int kInactiveCaption = 3;
inline constexpr int kMenu = 4;
inline constexpr int kWindow = 5;
inline constexpr int kWindowFrame = 6;
inline constexpr int kMenuText = 7;
inline constexpr int kWindowText = 8;
inline constexpr int kCaptionText = 9;
inline constexpr int kActiveBorder = 10;
inline constexpr int kInactiveBorder = 11;
inline constexpr int kAppWorkspace = 12;
inline constexpr int kHighlight = 13;
inline constexpr int kHighlightText = 14;
inline constexpr int kButtonFace = 15;
inline constexpr int kButtonShadow = 16;
inline constexpr int kGrayText = 17;
inline constexpr int kButtonText = 18;
inline constexpr int kInactiveCaptionText = 19;
inline constexpr int kButtonHighlight = 20;
inline constexpr int k3DDarkShadow = 21;
inline constexpr int k3DLight = 22;
inline constexpr int kInfoText = 23;
inline constexpr int kInfoBackground = 24;
inline constexpr int kCount = 25;
}  // namespace syscolor

constexpr OleColor systemColor(int index) { return kSystemColorFlag | static_cast<uint32_t>(index); }
constexpr bool isSystemColor(OleColor c) { return (c & kSystemColorFlag) != 0; }

constexpr OleColor rgb(int r, int g, int b)
{
    return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int redOf(OleColor c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(OleColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(OleColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// The RGB value (0x00BBGGRR) a colour is drawn with: system colours come from the classic
// table or from the desktop's palette (see below); an out-of-range index resolves to black.
OleColor resolveColor(OleColor c);

// The classic 3-D scheme's value of a system colour, whatever the palette in use.
OleColor classicSystemColor(int index);

// Where system colours come from. The desktop's palette is the application's (or, while a
// surface draws, its window's inherited palette); the classic table keeps pixels the same on
// every machine. Until a program chooses, the desktop's palette is used when the program runs
// on a display, unless VELLUMARK_PALETTE says "classic" (or "desktop" to force it), and the
// classic table on the offscreen and minimal platforms and without an application.
inline constexpr char kPaletteVariable[] = "VELLUMARK_PALETTE";
void useDesktopPalette(bool on);
bool desktopPaletteInUse();

}  // namespace vm
