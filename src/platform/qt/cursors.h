// Mouse-pointer shapes as real cursors.
#pragma once

#include <QCursor>

#include <memory>

namespace vm {
class Picture;
namespace platform {

// The largest side of a cursor made from a picture; a larger picture is scaled down to it.
// 256 is the largest image a cursor file holds (its directory keeps a side in one byte) and
// the largest hardware cursor of current graphics chips; as ARGB it is 256 KiB, well inside the
// X request limit (16 MiB with BIG-REQUESTS) that a picture of some 2050 pixels a side passes,
// after which the server closes the connection and the program ends.
inline constexpr int kMaxCursorSide = 256;

// The standard shape numbers (0 default ... 15 size all) and 99 for the custom icon, which
// keeps a cursor file's hot spot. A custom picture that cannot be made a cursor gives the arrow.
QCursor cursorForShape(int shape, const std::shared_ptr<Picture>& icon);
void applyCursor(class ::QWidget* widget, int shape, const std::shared_ptr<Picture>& icon);
}  // namespace platform
}  // namespace vm
