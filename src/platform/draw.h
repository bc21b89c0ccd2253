// Lines, boxes and pixels on a surface's painter, for controls that draw their own
// face. Coordinates are pixels of the surface; nothing is anti-aliased, so drawn pixels carry
// exactly the resolved colour and can be read back with GetPixel.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/gdi.h"

namespace vm {

// A line from (x1, y1) towards (x2, y2). A line one pixel wide leaves out its end point, so
// that lines drawn end to end meet without overlapping; a wider line is a pen of that width
// with round ends and reaches past both points by half its width.
void DrawLine(Painter& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor color, int32_t width);
// Fills the box with the corners (x1, y1) and (x2, y2), both included, in either order.
void FillBox(Painter& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor color);
// The dotted rectangle that shows the keyboard focus, just inside the rectangle's edges.
void DrawFocusRect(Painter& dc, const Rect& rect, OleColor color);
// The colour (0x00BBGGRR) of a pixel, or -1 outside the surface.
int64_t GetPixel(const Painter& dc, int32_t x, int32_t y);

}  // namespace vm
