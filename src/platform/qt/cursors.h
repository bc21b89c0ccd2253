// Mouse-pointer shapes as real cursors.
#pragma once

#include <QCursor>

#include <memory>

namespace vm {
class Picture;
namespace platform {
// The standard shape numbers (0 default ... 15 size all) and 99 for the custom icon, which
// keeps a cursor file's hot spot.
QCursor cursorForShape(int shape, const std::shared_ptr<Picture>& icon);
void applyCursor(class ::QWidget* widget, int shape, const std::shared_ptr<Picture>& icon);
}  // namespace platform
}  // namespace vm
