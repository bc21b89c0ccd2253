// The control's frame: eight border styles drawn with the 3-D edge over the client area.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace vm {

// Draws the border of the style (0..7) inside rect; other values draw nothing.
void PaintFrame(Painter& painter, const Rect& rect, int32_t borderStyle);

// How many pixels the border of the style covers on each side (0 for other values).
int32_t frameThickness(int32_t borderStyle);

}  // namespace vm
