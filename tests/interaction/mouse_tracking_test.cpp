// Mouse tracking in the platform's test mode: the container's pointer moves, the exit poll, the
// capture window's events, and the mouse-over effects.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "platform/pointer.h"
#include "platform/pointer_p.h"

using namespace vm;

namespace {

// The fixture puts one control on a run-mode form, and the tests feed it pointer input in three
// ways: moves sent to the container, events sent to the control's capture window, and a simulated
// cursor that the exit poll looks at when test time is advanced. Results are read from the form's
// event log, the mouse-over state, the current capture and the number of render passes. A test
// that needs the pointer to stay over the control places the cursor inside it before advancing
// time, because the poll goes by that cursor and not by the last message.
constexpr double kTwips = 15;

// A pointer move over the widget at its pixel (x, y), without a button held.
void moveOver(QWidget* w, int x, int y)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class MouseTracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<Form>(Form::Mode::Run);
        form->resize(400, 200);
        form->widget()->move(100, 100);
        form->widget()->show();
        label = &form->addNew({}, 20 * kTwips, 30 * kTwips);  // at (20, 30) px, 121 x 33 px
        form->clearEvents();
        platform::setTestCursorPos(0, 0);
    }
    void TearDown() override
    {
        form.reset();
    }
    std::vector<std::u16string> eventNames() const
    {
        std::vector<std::u16string> names;
        for (const auto& e : form->events())
            names.push_back(e.event);
        return names;
    }
    // A pointer move over the container at client pixel (x, y), without a button held.
    void containerMove(int x, int y) { moveOver(form->widget(), x, y); }
    // A mouse event delivered to the capture window, as the platform delivers it while it holds
    // the capture; (x, y) in pixels from the control's top-left corner.
    void captureEvent(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* w = platform::widgetOf(label->captureWindow());
        ASSERT_NE(w, nullptr);
        QMouseEvent e(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    Rect labelRect() const { return windowScreenRect(label->surface().window()); }

    std::unique_ptr<Form> form;
    // Refers to a control created by the form, so it must not be used after form.reset().
    Vellumark* label{nullptr};
};

std::vector<std::u16string> names(std::initializer_list<const char16_t*> list)
{
    return std::vector<std::u16string>(list.begin(), list.end());
}

TEST_F(MouseTracking, ContainerMoveStrictlyInsideEntersAndEdgeDoesNot)
{
    // The control's client rectangle in the container runs from (20, 30) to (141, 63).
    containerMove(20, 40);  // on the left edge
    containerMove(80, 30);  // on the top edge
    containerMove(141, 40);  // on the right edge (exclusive corner)
    EXPECT_FALSE(label->mouseOver());
    EXPECT_TRUE(form->events().empty());
    containerMove(21, 31);
    EXPECT_TRUE(label->mouseOver());
    EXPECT_EQ(eventNames(), names({u"MouseEnter"}));
    EXPECT_EQ(platform::handleOf(QWidget::mouseGrabber()), label->captureWindow());
}

TEST_F(MouseTracking, ANegativeContainerCoordinateNeverEnters)
{
    // A label that hangs over the container's left and top edges: (-5, 40) and (40, -5) lie
    // inside it, yet the container's coordinates count as unsigned, far to the right or below.
    Vellumark& hanging = form->addNew({}, -50 * kTwips, -20 * kTwips);
    containerMove(-5, 40);
    containerMove(40, -5);
    EXPECT_FALSE(hanging.mouseOver());
    containerMove(5, 5);
    EXPECT_TRUE(hanging.mouseOver()) << "a point inside it that is not negative enters";
}

TEST_F(MouseTracking, SurfaceAndHookAtOnceRaiseOneEnterAndNoMoveEvent)
{
    // The surface reports in twips, so (150, 150) is (10, 10) px. Whichever path reports second
    // must find the control already entered and raise nothing.
    label->surface().UserControl_MouseMove(0, 0, 150, 150);
    containerMove(50, 40);
    label->surface().UserControl_MouseMove(0, 0, 300, 150);
    EXPECT_EQ(eventNames(), names({u"MouseEnter"}));
}

TEST_F(MouseTracking, ExitPollLeavesOnTheEdgeAndRestoresCapture)
{
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    platform::advanceTime(10);
    EXPECT_TRUE(label->mouseOver()) << "inside: the poll keeps the state";
    platform::setTestCursorPos(r.left, r.top + 5);  // exactly on the edge counts as outside
    platform::advanceTime(2);
    EXPECT_FALSE(label->mouseOver());
    EXPECT_EQ(eventNames(), names({u"MouseEnter", u"MouseExit"}));
    EXPECT_EQ(platform::handleOf(QWidget::mouseGrabber()), WindowHandle{0});
}

TEST_F(MouseTracking, CaptureMovesRaiseMouseMoveExceptAtNegativeCoordinates)
{
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    // Drops the MouseEnter, so that the log can be checked for being empty.
    form->clearEvents();
    // Each of these two moves has one negative and one valid coordinate, which shows that either
    // one alone suppresses the event.
    captureEvent(QEvent::MouseMove, -3, 10, Qt::NoButton, Qt::NoButton);
    captureEvent(QEvent::MouseMove, 10, -1, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(form->events().empty());
    // The control is 121 px wide, yet x = 200 is still reported because the capture window
    // receives it. The simulated cursor stays inside, so no exit interferes.
    captureEvent(QEvent::MouseMove, 200, 10, Qt::NoButton, Qt::NoButton);  // beyond the right edge
    ASSERT_EQ(eventNames(), names({u"MouseMove"}));
    // Arguments 2 and 3 are the position in twips: 200 px gives 3000 and 10 px gives 150.
    EXPECT_FLOAT_EQ(form->events()[0].args[2].toSingle(), 200 * kTwips);
    EXPECT_FLOAT_EQ(form->events()[0].args[3].toSingle(), 10 * kTwips);
}

TEST_F(MouseTracking, RightButtonReleaseGivesMouseUpThenClick)
{
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    form->clearEvents();
    captureEvent(QEvent::MouseButtonPress, 5, 5, Qt::RightButton, Qt::RightButton);
    captureEvent(QEvent::MouseButtonRelease, 5, 5, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(eventNames(), names({u"MouseDown", u"MouseUp", u"Click"}));
    EXPECT_EQ(form->events()[1].args[0].toInteger(), 2) << "Button";
    EXPECT_EQ(platform::handleOf(QWidget::mouseGrabber()), label->captureWindow()) << "the capture is taken again after a release";
}

// One filter serves the container's labels; it turns the container's mouse tracking on only
// where it was off, and the last label to go leaves the container as it found it.
TEST(MouseTrackingContainer, TwoControlsShareOneFilterAndTheLastRestoresTheContainer)
{
    for (const bool trackingBefore : {false, true}) {
        SCOPED_TRACE(trackingBefore ? "tracking on before" : "tracking off before");
        Form form(Form::Mode::Run);
        form.resize(400, 200);
        form.widget()->show();
        form.widget()->setMouseTracking(trackingBefore);
        Vellumark& first = form.addNew({}, 20 * kTwips, 30 * kTwips);
        Vellumark& second = form.addNew({}, 200 * kTwips, 30 * kTwips);
        EXPECT_EQ(ContainerWatchAccess::filtersOn(form.window()), 1);
        EXPECT_EQ(ContainerWatchAccess::watchesOn(form.window()), 2);
        EXPECT_TRUE(form.widget()->hasMouseTracking());
        form.remove(first);
        EXPECT_EQ(ContainerWatchAccess::filtersOn(form.window()), 1) << "the second control still listens";
        EXPECT_TRUE(form.widget()->hasMouseTracking());
        moveOver(form.widget(), 205, 35);
        EXPECT_TRUE(second.mouseOver());
        form.remove(second);
        EXPECT_EQ(ContainerWatchAccess::filtersOn(form.window()), 0);
        EXPECT_EQ(form.widget()->hasMouseTracking(), trackingBefore);
    }
}

// The filter hears the container's moves and takes none: a filter installed on the container
// before the labels came (Qt asks it after theirs) sees every one.
TEST(MouseTrackingContainer, TheContainerStillGetsEveryMove)
{
    struct Counter final : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            moves += e->type() == QEvent::MouseMove;
            return false;
        }
        int moves{0};
    } counter;
    Form form(Form::Mode::Run);
    form.resize(400, 200);
    form.widget()->show();
    form.widget()->installEventFilter(&counter);
    Vellumark& first = form.addNew({}, 20 * kTwips, 30 * kTwips);
    Vellumark& second = form.addNew({}, 200 * kTwips, 30 * kTwips);
    moveOver(form.widget(), 25, 35);
    moveOver(form.widget(), 205, 35);
    moveOver(form.widget(), 5, 5);
    EXPECT_EQ(counter.moves, 3);
    EXPECT_TRUE(first.mouseOver());
    EXPECT_TRUE(second.mouseOver());
    form.widget()->removeEventFilter(&counter);
}

TEST(MouseTrackingDesign, DesignTimeInstallsNoFilter)
{
    Form form(Form::Mode::Design);
    const bool tracking = form.widget()->hasMouseTracking();
    form.addNew();
    EXPECT_EQ(ContainerWatchAccess::filtersOn(form.window()), 0);
    EXPECT_EQ(ContainerWatchAccess::watchesOn(form.window()), 0);
    EXPECT_EQ(form.widget()->hasMouseTracking(), tracking);
}

// The pointer leaving the surface may start the exit test at once; it is the poll's own test, so
// a pointer that is still inside (on the edge it is outside) keeps the state.
TEST_F(MouseTracking, LeavingTheSurfaceRunsTheExitTestAtOnce)
{
    struct Case {
        const char* where;
        int dx, dy;  // from the label's top-left corner
        bool staysOver;
    };
    const Rect r = labelRect();
    const Case cases[] = {
        {"inside", 5, 5, true},
        {"on the left edge", 0, 5, false},
        {"beyond the right edge", r.width() + 3, 5, false},
    };
    QWidget* surface = platform::surfaceWidget(label->surface());
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.where);
        platform::setTestCursorPos(r.left + 5, r.top + 5);
        containerMove(25, 35);
        ASSERT_TRUE(label->mouseOver());
        form->clearEvents();
        platform::setTestCursorPos(r.left + tc.dx, r.top + tc.dy);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(surface, &leave);
        EXPECT_EQ(label->mouseOver(), tc.staysOver) << "before any tick";
        EXPECT_EQ(eventNames(), tc.staysOver ? names({}) : names({u"MouseExit"}));
        platform::setTestCursorPos(r.left - 5, r.top + 5);
        platform::advanceTime(2);
        EXPECT_FALSE(label->mouseOver()) << "the poll still decides";
    }
}

// MouseEnter comes before the capture, the pointer swap and the effect; MouseExit before the
// release, the pointer coming back and the effect undone.
TEST_F(MouseTracking, EnterAndExitComeBeforeTheirSteps)
{
    label->setMousePointer(2);
    label->setMouseOverEffect(vmToggleBold);
    form->setMousePointer(11);
    struct Seen {
        bool captured;
        int16_t formPointer;
        bool bold;
    };
    std::vector<std::pair<std::u16string, Seen>> seen;
    form->setEventHandler([&](const std::u16string&, std::u16string_view event, std::span<Variant>) {
        seen.emplace_back(std::u16string(event),
                          Seen{QWidget::mouseGrabber() != nullptr, form->mousePointer(), label->Font()->bold()});
    });
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    EXPECT_NE(QWidget::mouseGrabber(), nullptr);
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    form->setEventHandler(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, u"MouseEnter");
    EXPECT_FALSE(seen[0].second.captured);
    EXPECT_EQ(seen[0].second.formPointer, 11);
    EXPECT_FALSE(seen[0].second.bold);
    EXPECT_EQ(seen[1].first, u"MouseExit");
    EXPECT_TRUE(seen[1].second.captured);
    EXPECT_EQ(seen[1].second.formPointer, 2);
    EXPECT_TRUE(seen[1].second.bold);
}

// ---- mouse-over effects -----------------------------------------------------------------

TEST_F(MouseTracking, ToggleUnderlineFlipsOnEntryAndBackOnExit)
{
    label->setMouseOverEffect(vmToggleUnderline);
    // Read after the effect is set, so that rendering caused by the setter is not mistaken for
    // rendering caused by the entry.
    const int passes = VellumarkAccess::renderPassCount(*label);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    EXPECT_TRUE(label->Font()->underline());
    EXPECT_GT(VellumarkAccess::renderPassCount(*label), passes);
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_FALSE(label->Font()->underline());
}

TEST_F(MouseTracking, EffectChangedWhileOverFlipsTheNewAttributeOnExit)
{
    label->setMouseOverEffect(vmToggleBold);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    // The exit flips the attribute the effect names at that moment: italic, off until now, goes
    // on, while bold has nothing left to turn it back.
    label->setMouseOverEffect(vmToggleItalic);
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_TRUE(label->Font()->bold()) << "the attribute flipped on entry stays flipped";
    EXPECT_TRUE(label->Font()->italic());
}

TEST_F(MouseTracking, DisabledWhileOverUndoesNothingOnExit)
{
    label->setMouseOverEffect(vmToggleStrikethrough);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    // Disabling between entry and exit makes the exit skip the effect, so the strikethrough set on
    // entry remains.
    label->setEnabled(false);
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_TRUE(label->Font()->strikethrough());
}

TEST_F(MouseTracking, NoEffectMeansNoRedrawButThePointerSwaps)
{
    // Two different values tell the pointers apart: entry puts the control's 2 on the form, and
    // exit brings the form's own 11 back.
    label->setMousePointer(2);
    form->setMousePointer(11);
    const int passes = VellumarkAccess::renderPassCount(*label);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    EXPECT_EQ(VellumarkAccess::renderPassCount(*label), passes);
    EXPECT_EQ(form->mousePointer(), 2);
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_EQ(form->mousePointer(), 11);
}

TEST_F(MouseTracking, AFailingEventHandlerLeavesTheStepsAfterItToRun)
{
    // The container's handlers of MouseEnter and MouseExit fail: each event is the first step of
    // its sequence, and the capture, the pointer swap and the effect after it still happen.
    form->setEventHandler([](const std::u16string&, std::u16string_view event, std::span<Variant>) {
        if (event == u"MouseEnter" || event == u"MouseExit")
            raise(err::kInvalidCall, "Invalid procedure call");
    });
    label->setMousePointer(2);
    label->setMouseOverEffect(vmToggleBold);
    form->setMousePointer(11);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    EXPECT_TRUE(label->mouseOver());
    EXPECT_EQ(platform::handleOf(QWidget::mouseGrabber()), label->captureWindow());
    EXPECT_EQ(form->mousePointer(), 2);
    EXPECT_TRUE(label->Font()->bold());

    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_FALSE(label->mouseOver());
    EXPECT_EQ(platform::handleOf(QWidget::mouseGrabber()), WindowHandle{0});
    EXPECT_EQ(form->mousePointer(), 11);
    EXPECT_FALSE(label->Font()->bold());
}

TEST_F(MouseTracking, InvertColorsRendersInvertedAndRestoresTheScratchColours)
{
    label->setForeColor(rgb(0, 0, 255));
    label->setBackColor(rgb(255, 255, 0));
    label->setMouseOverEffect(vmInvertColors);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    // Inverting swaps the two colours, so the blue foreground becomes the background of the
    // rendered result; after the exit it is yellow again.
    EXPECT_EQ(VellumarkAccess::croppedSurface(*label).backColor(), rgb(0, 0, 255)) << "inverted while over";
    EXPECT_EQ(VellumarkAccess::textSurface(*label).backColor(), rgb(255, 255, 0)) << "the scratch surface gets its colours back";
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_EQ(VellumarkAccess::croppedSurface(*label).backColor(), rgb(255, 255, 0));
}

}  // namespace
