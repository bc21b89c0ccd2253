/*
 * Gives the primary screen's size in twips and the twips per pixel, asking Qt anew on each call;
 * without a screen the size is zero.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vm {

namespace {
int twipsPerPixel(double dpi)
{
    // At 96 dots per inch, 1440 / 96 gives 15, the same as the fallback.
    return dpi > 0 ? static_cast<int>(std::lround(kTwipsPerInch / dpi)) : 15;
}
const QScreen* primary() { return QGuiApplication::primaryScreen(); }
}  // namespace

int Screen::twipsPerPixelX() { return twipsPerPixel(primary() ? primary()->logicalDotsPerInchX() : 96); }
int Screen::twipsPerPixelY() { return twipsPerPixel(primary() ? primary()->logicalDotsPerInchY() : 96); }
double Screen::width() { return (primary() ? primary()->geometry().width() : 0) * double(twipsPerPixelX()); }
double Screen::height() { return (primary() ? primary()->geometry().height() : 0) * double(twipsPerPixelY()); }

}  // namespace vm
