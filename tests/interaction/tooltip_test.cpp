// The shared tooltip window in the platform's test mode: the rest delay, the placement at the
// screen's edges, hiding, and the window's lifetime.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "control/vellumark.h"
#include "host/form.h"
#include "interaction/frmtooltip.h"
#include "interaction/tooltip.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/pointer.h"

using namespace vm;

namespace {

constexpr double kTwips = 15;
// The tip shows after the pointer has rested for 80 ticks of a 10 ms timer: 0.8 s.
constexpr int kTickMs = 10;
constexpr int kRestMs = 800;
// The count stops at 32000 ticks.
constexpr int kMaxTicks = 32000;
// The tip's top is 315 twips below the pointer; it is 30 twips wider than its text on each side.
constexpr double kBelowPointerTwips = 315;
constexpr double kMarginTwips = 30;

class ToolTip : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<Form>(Form::Mode::Run);
        form->resize(300, 200);
        form->widget()->move(100, 100);
        form->widget()->show();
        label = &form->addNew({}, 20 * kTwips, 30 * kTwips);
        label->surface().setHeight(60 * kTwips);  // tall enough to touch a tip below the pointer
        form->siteOf(*label).toolTipText = u"Hello tip";
    }
    void TearDown() override
    {
        form.reset();
    }
    // The pointer moves to (x, y) relative to the label and the surface reports it.
    void pointAt(Vellumark& c, int x, int y)
    {
        const Rect r = windowScreenRect(c.surface().window());
        platform::setTestCursorPos(r.left + x, r.top + y);
        c.surface().UserControl_MouseMove(0, 0, static_cast<float>(x * kTwips), static_cast<float>(y * kTwips));
    }
    frmToolTip& tip() { return *SharedToolTip(); }

    std::unique_ptr<Form> form;
    Vellumark* label{nullptr};
};

TEST_F(ToolTip, ShowsEightyTicksAfterMonitoringStartsEvenWhileThePointerMoves)
{
    pointAt(*label, 10, 5);
    constexpr int kStep = 70;
    int elapsed = 0;
    for (int i = 0; elapsed + kStep < kRestMs; ++i) {
        platform::advanceTime(kStep);
        elapsed += kStep;
        pointAt(*label, 11 + i, 5);
    }
    platform::advanceTime(kRestMs - kTickMs - elapsed);
    EXPECT_FALSE(tip().window().visible()) << "not before the 80th tick";
    platform::advanceTime(kTickMs);
    EXPECT_TRUE(tip().window().visible());
    EXPECT_EQ(tip().window().labelCaption(), u"Hello tip");
    const ScreenPoint p = pointerPosition();
    EXPECT_NEAR(tip().window().top(), p.y * kTwips + kBelowPointerTwips, kTwips);
    EXPECT_NEAR(tip().window().left() + tip().window().width() / 2, p.x * kTwips, kTwips);
    EXPECT_EQ(tip().window().width(), tip().window().labelWidth() + 2 * kMarginTwips);
}

// The shared window watching the label directly, without the mouse tracking that would also
// let go of it when the pointer leaves the label's window.
void watch(frmToolTip& t, Vellumark& c)
{
    t.MonitorControl(false);
    t.TipText = u"Watched";
    t.TargetWindow = c.surface().window();
    t.MonitorControl(true);
}

TEST_F(ToolTip, CountsOneTickEveryTenMillisecondsAndShowsOnTheEightieth)
{
    const Rect r = windowScreenRect(label->surface().window());
    platform::setTestCursorPos(r.left + 10, r.top + 5);
    watch(tip(), *label);
    platform::advanceTime(kTickMs);
    EXPECT_EQ(tip().ticks(), 1);
    platform::advanceTime(4 * kTickMs);
    EXPECT_EQ(tip().ticks(), 5);
    platform::advanceTime(kRestMs - 6 * kTickMs);
    EXPECT_EQ(tip().ticks(), 79);
    EXPECT_FALSE(tip().window().visible());
    platform::advanceTime(kTickMs);
    EXPECT_EQ(tip().ticks(), 80);
    EXPECT_TRUE(tip().window().visible());
}

// The pointer rests on the control only strictly inside its rectangle (right and bottom one
// past its last pixel): its own first column and row do not count, its last ones do.
TEST_F(ToolTip, TheControlsEdgePixelsCountByTheStrictRule)
{
    const Rect r = windowScreenRect(label->surface().window());
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    struct Case {
        const char* name;
        int x;
        int y;
        bool inside;
    };
    const Case cases[] = {
        {"the first column", r.left, midY, false},  {"the second column", r.left + 1, midY, true},
        {"the last column", r.right - 1, midY, true}, {"the column past it", r.right, midY, false},
        {"the first row", midX, r.top, false},       {"the second row", midX, r.top + 1, true},
        {"the last row", midX, r.bottom - 1, true},  {"the row past it", midX, r.bottom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setTestCursorPos(c.x, c.y);
        watch(tip(), *label);
        platform::advanceTime(kTickMs);
        EXPECT_EQ(tip().monitoring(), c.inside);
        EXPECT_EQ(tip().ticks(), c.inside ? 1 : 0);
    }
    tip().MonitorControl(false);
}

// The pointer touches the tip only strictly inside it: Left / TwipsPerPixelX < x <
// (Left + Width) / TwipsPerPixelX, and the same for y, with the window's edges in twips.
TEST_F(ToolTip, TheTipsEdgePixelsCountByTheStrictRule)
{
    // Wide and tall enough that the whole tip lies on the label.
    label->surface().setWidth(200 * kTwips);
    label->surface().setHeight(120 * kTwips);
    const Rect r = windowScreenRect(label->surface().window());
    const int restX = r.left + 100;
    const int restY = r.top + 5;
    auto show = [&] {
        platform::setTestCursorPos(restX, restY);
        platform::advanceTime(kRestMs);
    };
    platform::setTestCursorPos(restX, restY);
    watch(tip(), *label);
    show();
    ASSERT_TRUE(tip().window().visible());
    const auto& w = tip().window();
    const double left = w.left() / kTwips;
    const double right = (w.left() + w.width()) / kTwips;
    const double top = w.top() / kTwips;
    const double bottom = (w.top() + w.height()) / kTwips;
    // The last pixel at or before an edge, and the first one past it.
    const int atLeft = static_cast<int>(std::floor(left));
    const int atRight = static_cast<int>(std::ceil(right));
    const int atTop = static_cast<int>(std::floor(top));
    const int atBottom = static_cast<int>(std::ceil(bottom));
    const int midX = static_cast<int>((left + right) / 2);
    const int midY = static_cast<int>((top + bottom) / 2);
    ASSERT_LT(atBottom, r.bottom) << "the tip must lie on the label";
    ASSERT_GT(atLeft, r.left);
    ASSERT_LT(atRight, r.right);

    struct Case {
        const char* name;
        int x;
        int y;
        bool touches;
    };
    const Case cases[] = {
        {"on the left edge", atLeft, midY, false},      {"just inside the left edge", atLeft + 1, midY, true},
        {"just inside the right edge", atRight - 1, midY, true}, {"on the right edge", atRight, midY, false},
        {"on the top edge", midX, atTop, false},        {"just inside the top edge", midX, atTop + 1, true},
        {"just inside the bottom edge", midX, atBottom - 1, true}, {"on the bottom edge", midX, atBottom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setTestCursorPos(c.x, c.y);
        platform::advanceTime(kTickMs);
        EXPECT_EQ(tip().window().visible(), !c.touches);
        if (!tip().window().visible()) {
            show();
            ASSERT_TRUE(tip().window().visible());
            ASSERT_EQ(tip().window().left(), left * kTwips) << "shown again where it was";
        }
    }
}

TEST_F(ToolTip, MovingStraightToAnotherControlHidesAndStartsAgain)
{
    Vellumark& other = form->addNew({}, 160 * kTwips, 30 * kTwips);
    form->siteOf(other).toolTipText = u"Other";
    pointAt(*label, 10, 5);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    // The pointer goes over the other control: the first one's exit poll lets go of it, then
    // the other one's surface reports the move.
    const Rect r = windowScreenRect(other.surface().window());
    platform::setTestCursorPos(r.left + 10, r.top + 5);
    platform::advanceTime(1);
    EXPECT_FALSE(label->mouseOver());
    pointAt(other, 10, 5);
    EXPECT_FALSE(tip().window().visible());
    platform::advanceTime(kRestMs - kTickMs);
    EXPECT_FALSE(tip().window().visible());
    platform::advanceTime(kTickMs);
    EXPECT_TRUE(tip().window().visible());
    EXPECT_EQ(tip().window().labelCaption(), u"Other");
}

TEST_F(ToolTip, TouchingTheTipHidesItAndItComesBackAfterAnotherRest)
{
    pointAt(*label, 10, 2);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    // The tip starts 21 px below the pointer; the label is 60 px tall, so this is on both.
    const Rect r = windowScreenRect(label->surface().window());
    platform::setTestCursorPos(r.left + 10, r.top + 2 + 21 + 3);
    platform::advanceTime(kTickMs);
    EXPECT_FALSE(tip().window().visible());
    platform::advanceTime(kRestMs - kTickMs);
    EXPECT_TRUE(tip().window().visible());
}

TEST_F(ToolTip, TextChangedWhileShownKeepsTheOldTextUntilTheNextShow)
{
    pointAt(*label, 10, 5);
    platform::advanceTime(kRestMs);
    form->siteOf(*label).toolTipText = u"Changed";
    // A further move over the same control does not refresh the caption either.
    pointAt(*label, 11, 5);
    platform::advanceTime(100);
    EXPECT_EQ(tip().window().labelCaption(), u"Hello tip");
}

TEST_F(ToolTip, CountSaturatesAtThirtyTwoThousand)
{
    pointAt(*label, 10, 5);
    platform::advanceTime((kMaxTicks + 50) * kTickMs);
    EXPECT_EQ(tip().ticks(), kMaxTicks);
    EXPECT_TRUE(tip().window().visible());
}

TEST_F(ToolTip, LeavingTheControlHidesTheTip)
{
    pointAt(*label, 10, 5);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    const Rect r = windowScreenRect(label->surface().window());
    platform::setTestCursorPos(r.left - 3, r.top + 5);
    platform::advanceTime(kTickMs);
    EXPECT_FALSE(tip().window().visible());
    EXPECT_FALSE(tip().monitoring());
}

TEST_F(ToolTip, DisabledControlOrEmptyTextNeverStartsMonitoring)
{
    label->setEnabled(false);
    pointAt(*label, 10, 5);
    EXPECT_FALSE(tip().monitoring());
    label->setEnabled(true);
    form->siteOf(*label).toolTipText.clear();
    pointAt(*label, 12, 5);
    EXPECT_FALSE(tip().monitoring());
}

// Placement at the screen's edges: the label sits where the pointer must be.
struct EdgeCase {
    const char* name;
    // Ignored when fromRight is set; formY is likewise ignored when fromBottom is set.
    int formX;   // where the form is put, pixels
    int formY;
    bool fromRight;   // measured from the screen's right edge
    bool fromBottom;
};

class ToolTipPlacement : public ToolTip, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ToolTipPlacement, StaysOnTheScreen)
{
    const EdgeCase& c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int x = c.fromRight ? screen.width() - 60 : c.formX;
    const int y = c.fromBottom ? screen.height() - 25 : c.formY;  // the tip would not fit below
    form->widget()->move(x, y);
    label->surface().move(0, 0);
    pointAt(*label, 3, 3);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    const auto& w = tip().window();
    const ScreenPoint p = pointerPosition();
    EXPECT_GE(w.left(), 0);
    EXPECT_LE(w.left() + w.width(), Screen::width() + kTwips);
    if (c.fromBottom) {
        EXPECT_NEAR(w.top() + w.height(), p.y * kTwips, kTwips) << "above the pointer";
    } else {
        EXPECT_NEAR(w.top(), p.y * kTwips + kBelowPointerTwips, kTwips);
    }
    if (!c.fromRight && c.formX == 0) {
        EXPECT_EQ(w.left(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, ToolTipPlacement,
                         ::testing::Values(EdgeCase{"left", 0, 100, false, false}, EdgeCase{"right", 0, 100, true, false},
                                           EdgeCase{"bottom", 200, 0, false, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ToolTipLifetime, SharedWindowGoesWithTheLastControlAndComesBackWithTheNext)
{
    // Counted relative to the start, since controls outside this test may already be using the
    // window.
    const int before = ToolTipUserCount();
    {
        Form form(Form::Mode::Run);
        Vellumark& a = form.addNew();
        form.addNew();
        EXPECT_EQ(ToolTipUserCount(), before + 2);
        ASSERT_NE(SharedToolTip(), nullptr);
        // One of the two users is left, so the window has to stay.
        form.remove(a);
        EXPECT_NE(SharedToolTip(), nullptr);
    }
    EXPECT_EQ(ToolTipUserCount(), before);
    // The window can only be expected to go if nothing else was using it before.
    if (before == 0) {
        EXPECT_EQ(SharedToolTip(), nullptr);
        Form again(Form::Mode::Run);
        again.addNew();
        EXPECT_NE(SharedToolTip(), nullptr);
    }
}

}  // namespace
