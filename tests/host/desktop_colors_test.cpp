// Labels in the desktop's colours: a palette change redraws them at once and reports nothing;
// the Qt class takes its parent's palette, in every pass; the mask keeps the colours it was
// drawn with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <set>

#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "host/label/label_p.h"
#include "platform/picture.h"
#include "platform/qt/palette_qt.h"
#include "platform/qt/picture_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "support/desktop_palette.h"
#include "vellumark/label.h"

namespace vm {
namespace {

using test_support::darkPalette;
using test_support::DesktopPalette;
using test_support::opaque;

constexpr int kSettleMs = 50;

// The colours a label shows: every distinct opaque pixel of its picture.
std::set<QRgb> colorsOf(UserControl& surface)
{
    const QImage img = pictureImage(*surface.snapshot());
    std::set<QRgb> colors;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colors.insert(opaque(img.pixel(x, y)));
    return colors;
}

std::set<QRgb> buttonColorsOf(const QPalette& p)
{
    return {opaque(p.color(QPalette::Button).rgb()), opaque(p.color(QPalette::ButtonText).rgb())};
}

TEST(DesktopColors, AnApplicationPaletteChangeRedrawsAtOnceAndReportsNothing)
{
    DesktopPalette desktop;
    Form form;
    Vellumark& label = form.addNew(u"Plain");
    form.settle();
    ASSERT_EQ(colorsOf(label.surface()), buttonColorsOf(QApplication::palette()))
        << "the default colours are the palette's";
    form.clearPropertyChanges();
    form.clearEvents();
    const int passes = VellumarkAccess::renderPassCount(label);

    QApplication::setPalette(darkPalette());
    // At once: Qt delivers the change through the event queue, and no tick of the label's
    // timers runs before the picture is there.
    platform::processEvents();
    EXPECT_EQ(colorsOf(label.surface()), buttonColorsOf(darkPalette()));
    EXPECT_EQ(VellumarkAccess::renderPassCount(label), passes + 1) << "one full redraw for one change";
    EXPECT_TRUE(form.propertyChanges().empty()) << "nothing of the label changed";
    EXPECT_TRUE(form.events().empty()) << "no Change event";

    // A change that leaves every system colour as it was draws nothing.
    QPalette same = darkPalette();
    same.setColor(QPalette::Link, Qt::red);
    QApplication::setPalette(same);
    platform::processEvents();
    EXPECT_EQ(VellumarkAccess::renderPassCount(label), passes + 1);
}

TEST(DesktopColors, ExplicitColoursStayAsTheyAre)
{
    DesktopPalette desktop;
    Form form;
    Vellumark& label = form.addNew(u"Fixed");
    label.setBackColor(rgb(0xFF, 0xFF, 0xFF));
    label.setForeColor(rgb(0, 0, 0));
    form.settle();
    QApplication::setPalette(darkPalette());
    platform::processEvents();
    EXPECT_EQ(colorsOf(label.surface()), (std::set<QRgb>{qRgb(0xFF, 0xFF, 0xFF), qRgb(0, 0, 0)}));
}

TEST(DesktopColors, TheQtClassDrawsInItsParentsPaletteInEveryPass)
{
    DesktopPalette desktop;
    QWidget parent;
    parent.setPalette(darkPalette());
    Label label(QStringLiteral("Parent's colours"), &parent);
    UserControl& surface = LabelAccess::control(label).surface();
    EXPECT_EQ(colorsOf(surface), buttonColorsOf(darkPalette()));
    // A resize renders on the deferred timer's tick, away from any call of the label's.
    parent.show();
    const int passes = VellumarkAccess::renderPassCount(LabelAccess::control(label));
    label.resize(label.width() + 40, label.height() + 10);
    platform::advanceTime(kSettleMs);
    ASSERT_GT(VellumarkAccess::renderPassCount(LabelAccess::control(label)), passes) << "the deferred pass ran";
    EXPECT_EQ(colorsOf(surface), buttonColorsOf(darkPalette()));
    // The parent's palette changing is a change of the label's.
    QPalette other = darkPalette();
    other.setColor(QPalette::Button, QColor(0x40, 0x10, 0x10));
    parent.setPalette(other);
    EXPECT_EQ(colorsOf(surface), buttonColorsOf(other));
}

TEST(DesktopColors, TheMaskIsTestedInTheColoursThatDrewIt)
{
    DesktopPalette desktop;
    Form form;
    Vellumark& label = form.addNew(u"Glass");
    label.setBackStyle(0);
    label.setCaption(u"Glass");
    form.settle();
    UserControl& surface = label.surface();
    const int w = static_cast<int>(surface.width() / Screen::twipsPerPixelX());
    const int h = static_cast<int>(surface.height() / Screen::twipsPerPixelY());
    const auto belonging = [&] {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += surface.hitTest(x, y) ? 1 : 0;
        return n;
    };
    const int drawn = belonging();
    ASSERT_GT(drawn, 0);
    ASSERT_LT(drawn, w * h / 2) << "the background is see-through";
    // Asked while another palette applies, before any pass has drawn in it.
    const platform::PaletteScope other(darkPalette());
    EXPECT_EQ(belonging(), drawn);
}

}  // namespace
}  // namespace vm
