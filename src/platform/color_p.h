// What the colour resolution asks of the windowing side: the desktop palette's value of a
// system colour, and whether a program that chose nothing runs on a desktop.
#pragma once

#include "platform/color.h"

namespace vm::platform {

// The system colour (index below syscolor::kCount) in the palette of the surface drawing now,
// or the application's palette outside of any; the classic value without an application.
OleColor desktopSystemColor(int index);
bool desktopPaletteByDefault();

}  // namespace vm::platform
