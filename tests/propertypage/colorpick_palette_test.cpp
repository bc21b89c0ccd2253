// The picker's system list in the desktop's colours: each swatch as its colour resolves, again
// after the palette changes.
#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/color.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "propertypage/colorpick/colorpick.h"
#include "propertypage/colorpick/colorpick_p.h"
#include "support/desktop_palette.h"

namespace vm {
namespace {

using test_support::darkPalette;
using test_support::DesktopPalette;
using test_support::opaque;

// The middle of the system list's swatch for the colour (inside its outline).
QRgb swatchOf(ColorPick& pick, int index)
{
    auto* view = static_cast<QAbstractItemView*>(ColorPickAccess::systemList(pick));
    const QIcon icon = view->model()->index(index, 0).data(Qt::DecorationRole).value<QIcon>();
    const QImage img = icon.pixmap(icon.availableSizes().value(0)).toImage();
    return opaque(img.pixel(img.width() / 2, img.height() / 2));
}

QRgb qRgbOf(OleColor c) { return qRgb(redOf(c), greenOf(c), blueOf(c)); }

TEST(PickerSystemList, SwatchesShowTheColoursAsTheyResolve)
{
    {
        ColorPick classic;
        EXPECT_EQ(swatchOf(classic, syscolor::kButtonFace), qRgb(0xC0, 0xC0, 0xC0));
    }
    DesktopPalette desktop;
    ColorPick pick;
    const int cases[] = {syscolor::kButtonFace, syscolor::kWindow, syscolor::kButtonText, syscolor::kGrayText};
    for (const int i : cases)
        EXPECT_EQ(swatchOf(pick, i), qRgbOf(resolveColor(systemColor(i)))) << i;
    QApplication::setPalette(darkPalette());
    platform::processEvents();
    EXPECT_EQ(swatchOf(pick, syscolor::kButtonFace), opaque(darkPalette().color(QPalette::Button).rgb()));
    EXPECT_EQ(swatchOf(pick, syscolor::kWindow), opaque(darkPalette().color(QPalette::Base).rgb()));
}

}  // namespace
}  // namespace vm
