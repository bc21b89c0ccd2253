// The shared tooltip window in the platform's test mode: the rest delay, the placement at the
// screen's edges, hiding, and the window's lifetime.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "control/vellumark.h"
#include "host/form.h"
#include "interaction/frmtooltip.h"
#include "interaction/tooltip.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/window.h"
#include "platform/windowproc.h"

using namespace vm;

namespace {

// Moves a simulated pointer over a control and advances test time to see when the shared tip
// appears, where it is placed and what hides it. A reported move starts the monitoring; from then
// on the tip's timer counts ticks and checks the cursor by itself, so a test has to set both the
// cursor and the reported position. The tip exists only while some control uses it, so it is
// looked up anew each time instead of being kept.
constexpr double kTwips = 15;
// The tip appears on the tick that completes this time, so the checks for "not yet" stop one tick
// interval earlier.
constexpr int kRestMs = frmToolTip::kShowAfterTicks * frmToolTip::kTickIntervalMs;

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
        // Done while the form's windows still exist, since a test may end with the pointer over
        // the label and the capture held.
        ReleaseCapture();
        form.reset();
    }
    // The pointer moves to (x, y) relative to the label and the surface reports it.
    void pointAt(Vellumark& c, int x, int y)
    {
        const Rect r = GetWindowRect(c.surface().hWnd());
        // The same point goes out in two units: screen pixels for the cursor that the timers read,
        // and twips relative to the control for the surface.
        platform::setTestCursorPos(r.left + x, r.top + y);
        c.surface().UserControl_MouseMove(0, 0, static_cast<float>(x * kTwips), static_cast<float>(y * kTwips));
    }
    // Needs a live control, because the shared pointer is null when there is none.
    frmToolTip& tip() { return *SharedToolTip(); }

    std::unique_ptr<Form> form;
    Vellumark* label{nullptr};
};

TEST_F(ToolTip, ShowsEightyTicksAfterMonitoringStartsEvenWhileThePointerMoves)
{
    pointAt(*label, 10, 5);
    constexpr int kStep = 70;
    int elapsed = 0;
    // Stops while less than the full rest time has passed. Each step reports a new x, from 11
    // upwards, so a count that restarted on movement would never reach its end in time.
    for (int i = 0; elapsed + kStep < kRestMs; ++i) {
        platform::advanceTime(kStep);
        elapsed += kStep;
        pointAt(*label, 11 + i, 5);
    }
    // Tops the elapsed time up to exactly one tick short of the rest time.
    platform::advanceTime(kRestMs - frmToolTip::kTickIntervalMs - elapsed);
    EXPECT_FALSE(tip().window().visible()) << "not before the 80th tick";
    platform::advanceTime(frmToolTip::kTickIntervalMs);
    EXPECT_TRUE(tip().window().visible());
    EXPECT_EQ(tip().window().labelCaption(), u"Hello tip");
    const ScreenPoint p = GetCursorPos();
    // The tolerance of one pixel, 15 twips, absorbs rounding between pixels and twips.
    EXPECT_NEAR(tip().window().top(), p.y * kTwips + frmToolTip::kBelowPointerTwips, kTwips);
    // The tip is centred on the pointer horizontally.
    EXPECT_NEAR(tip().window().left() + tip().window().width() / 2, p.x * kTwips, kTwips);
    EXPECT_EQ(tip().window().width(), tip().window().labelWidth() + 2 * frmToolTip::kMarginTwips);
}

TEST_F(ToolTip, MovingStraightToAnotherControlHidesAndStartsAgain)
{
    // Starts at x = 160 px, while the first label ends at 20 + 121 = 141, so the pointer is never
    // over both.
    Vellumark& other = form->addNew({}, 160 * kTwips, 30 * kTwips);
    form->siteOf(other).toolTipText = u"Other";
    pointAt(*label, 10, 5);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    // The pointer goes over the other control: the first one's exit poll lets go of it, then
    // the other one's surface reports the move.
    const Rect r = GetWindowRect(other.surface().hWnd());
    platform::setTestCursorPos(r.left + 10, r.top + 5);
    // Lets the first control's exit poll run before the other control reports its move.
    platform::advanceTime(1);
    EXPECT_FALSE(label->mouseOver());
    pointAt(other, 10, 5);
    EXPECT_FALSE(tip().window().visible());
    // The count starts from zero for the new control; ticks gathered over the first one do not
    // carry over.
    platform::advanceTime(kRestMs - frmToolTip::kTickIntervalMs);
    EXPECT_FALSE(tip().window().visible());
    platform::advanceTime(frmToolTip::kTickIntervalMs);
    EXPECT_TRUE(tip().window().visible());
    EXPECT_EQ(tip().window().labelCaption(), u"Other");
}

TEST_F(ToolTip, TouchingTheTipHidesItAndItComesBackAfterAnotherRest)
{
    pointAt(*label, 10, 2);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    // The tip starts 21 px below the pointer; the label is 60 px tall, so this is on both.
    const Rect r = GetWindowRect(label->surface().hWnd());
    // The pointer was at y = 2, so the tip begins at y = 23. This point, y = 26, is 3 px inside
    // the tip and still within the label's 60 px, so the control itself is not left.
    platform::setTestCursorPos(r.left + 10, r.top + 2 + 21 + 3);
    platform::advanceTime(frmToolTip::kTickIntervalMs);
    EXPECT_FALSE(tip().window().visible());
    // One tick less than a full rest is enough, so the tick that hid the tip already counts
    // towards the next showing.
    platform::advanceTime(kRestMs - frmToolTip::kTickIntervalMs);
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
    // Runs 50 ticks past the limit: the count stays at the limit instead of growing or wrapping,
    // and the tip stays up.
    platform::advanceTime((frmToolTip::kMaxTicks + 50) * frmToolTip::kTickIntervalMs);
    EXPECT_EQ(tip().ticks(), frmToolTip::kMaxTicks);
    EXPECT_TRUE(tip().window().visible());
}

TEST_F(ToolTip, LeavingTheControlHidesTheTip)
{
    pointAt(*label, 10, 5);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    const Rect r = GetWindowRect(label->surface().hWnd());
    platform::setTestCursorPos(r.left - 3, r.top + 5);
    platform::advanceTime(frmToolTip::kTickIntervalMs);
    EXPECT_FALSE(tip().window().visible());
    // Leaving also ends the monitoring, so the tip cannot come back without a new move over a
    // control.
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
    // With the label in the form's corner, the form's position alone decides where on the screen
    // the pointer lands.
    label->surface().move(0, 0);
    pointAt(*label, 3, 3);
    platform::advanceTime(kRestMs);
    ASSERT_TRUE(tip().window().visible());
    const auto& w = tip().window();
    const ScreenPoint p = GetCursorPos();
    EXPECT_GE(w.left(), 0);
    EXPECT_LE(w.left() + w.width(), Screen::width() + kTwips);
    if (c.fromBottom) {
        // Below the pointer there are only about 20 px left, so the tip flips and its lower edge
        // meets the pointer.
        EXPECT_NEAR(w.top() + w.height(), p.y * kTwips, kTwips) << "above the pointer";
    } else {
        EXPECT_NEAR(w.top(), p.y * kTwips + frmToolTip::kBelowPointerTwips, kTwips);
    }
    // The pointer is about 3 px from the left edge, so a centred tip would begin off the screen;
    // it is pushed back to exactly 0.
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
