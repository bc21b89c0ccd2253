// System colours: the classic table, the desktop palette's roles, and the palette of the
// surface that is drawing.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/color.h"
#include "platform/qt/palette_qt.h"
#include "support/desktop_palette.h"

namespace vm {
namespace {

using test_support::darkPalette;
using test_support::DesktopPalette;

// Converts a Qt colour for comparison with resolveColor; the alpha is dropped.
OleColor oleOf(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }

TEST(SystemColors, TestsDrawWithTheClassicTableWhateverTheApplicationsPalette)
{
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(darkPalette());
    EXPECT_FALSE(desktopPaletteInUse()) << "the offscreen platform is no desktop";
    EXPECT_EQ(resolveColor(systemColor(syscolor::kButtonFace)), rgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(resolveColor(systemColor(syscolor::kInfoBackground)), rgb(0xFF, 0xFF, 0xE1));
    QApplication::setPalette(saved);
}

TEST(SystemColors, TheDesktopPaletteGivesEachColourItsRoleAndGroup)
{
    DesktopPalette desktop;
    QApplication::setPalette(darkPalette());
    const QPalette dark = darkPalette();
    // Each row pairs a system colour with the palette group and role it must come from. Grey text
    // is the one taken from the Disabled group; the others use Active.
    const struct {
        int index;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    } cases[] = {
        {syscolor::kButtonFace, QPalette::Active, QPalette::Button},
        {syscolor::kButtonText, QPalette::Active, QPalette::ButtonText},
        {syscolor::kWindow, QPalette::Active, QPalette::Base},
        {syscolor::kWindowText, QPalette::Active, QPalette::Text},
        {syscolor::kMenu, QPalette::Active, QPalette::Window},
        {syscolor::kGrayText, QPalette::Disabled, QPalette::WindowText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveColor(systemColor(c.index)), oleOf(dark.color(c.group, c.role))) << c.index;
    // Without this, a palette whose disabled text matched its normal text would let a wrong group
    // go unnoticed.
    EXPECT_NE(resolveColor(systemColor(syscolor::kGrayText)), resolveColor(systemColor(syscolor::kMenuText)))
        << "grey text is the disabled group's";
    // Every slot of the one table is answered, and past the table is black, as it is classically.
    EXPECT_EQ(resolveColor(systemColor(syscolor::kCount)), rgb(0, 0, 0));
    EXPECT_EQ(resolveColor(rgb(1, 2, 3)), rgb(1, 2, 3)) << "plain colours are never the palette's";
}

TEST(SystemColors, ASurfacesPaletteAppliesWhileItDrawsAndTheOuterOneAfter)
{
    DesktopPalette desktop;
    // Read before a scope is opened, so that the check after both have closed shows the
    // application's own colour coming back.
    const OleColor application = resolveColor(systemColor(syscolor::kButtonFace));
    QPalette inner = darkPalette();
    // The inner palette differs from the outer one in its button colour, so the two scopes cannot
    // be confused.
    inner.setColor(QPalette::Button, QColor(0x01, 0x02, 0x03));
    {
        const platform::PaletteScope outer(darkPalette());
        EXPECT_EQ(resolveColor(systemColor(syscolor::kButtonFace)), rgb(0x30, 0x32, 0x34));
        {
            const platform::PaletteScope nested(inner);
            // The innermost scope wins: 01 02 03 here, and 30 32 34 again once it closes.
            EXPECT_EQ(resolveColor(systemColor(syscolor::kButtonFace)), rgb(0x01, 0x02, 0x03));
        }
        EXPECT_EQ(resolveColor(systemColor(syscolor::kButtonFace)), rgb(0x30, 0x32, 0x34));
    }
    EXPECT_EQ(resolveColor(systemColor(syscolor::kButtonFace)), application);
    // Back on the classic table, the button face is C0 C0 C0 even while a scope with another
    // palette is open.
    useDesktopPalette(false);
    const platform::PaletteScope ignored(inner);
    EXPECT_EQ(resolveColor(systemColor(syscolor::kButtonFace)), rgb(0xC0, 0xC0, 0xC0))
        << "the classic table ignores palettes";
}

}  // namespace
}  // namespace vm
