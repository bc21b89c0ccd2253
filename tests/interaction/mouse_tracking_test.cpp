// Mouse tracking in the platform's test mode: container messages, the exit poll, the capture
// window's events, and the mouse-over effects.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "interaction/modsubclass.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "platform/windowproc.h"

using namespace vm;

namespace {

constexpr double kTwips = 15;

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
    // A pointer move reported to the container at client pixel (x, y).
    void containerMove(int x, int y) { SendMessage(form->hWnd(), WM_MOUSEMOVE, 0, MakePointParam(x, y)); }
    // A mouse event delivered to the capture window, as the platform delivers it while it holds
    // the capture; (x, y) in pixels from the control's top-left corner.
    void captureEvent(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* w = platform::widgetOf(label->captureWindow());
        ASSERT_NE(w, nullptr);
        QMouseEvent e(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    Rect labelRect() const { return GetWindowRect(label->surface().hWnd()); }

    std::unique_ptr<Form> form;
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

TEST_F(MouseTracking, NegativeContainerXNeverEnters)
{
    containerMove(-5, 40);  // arrives as a large unsigned x
    EXPECT_FALSE(label->mouseOver());
    EXPECT_EQ(LoWord(static_cast<int32_t>(MakePointParam(-5, 40))), 65531);
    EXPECT_EQ(HiWord(static_cast<int32_t>(MakePointParam(-5, 40))), 40);
}

TEST_F(MouseTracking, SurfaceAndHookAtOnceRaiseOneEnterAndNoMoveEvent)
{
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
    form->clearEvents();
    captureEvent(QEvent::MouseMove, -3, 10, Qt::NoButton, Qt::NoButton);
    captureEvent(QEvent::MouseMove, 10, -1, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(form->events().empty());
    captureEvent(QEvent::MouseMove, 200, 10, Qt::NoButton, Qt::NoButton);  // beyond the right edge
    ASSERT_EQ(eventNames(), names({u"MouseMove"}));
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

TEST_F(MouseTracking, TwoControlsReplaceTheContainerProcedureOnceAndRestoreAfterTheLast)
{
    EXPECT_EQ(GetWindowProc(form->hWnd()), &SubclassProc);
    Vellumark& second = form->addNew({}, 200 * kTwips, 30 * kTwips);
    EXPECT_EQ(CountWindowEntries(form->hWnd()), 2);
    EXPECT_EQ(GetWindowProc(form->hWnd()), &SubclassProc);
    form->remove(*label);
    EXPECT_EQ(GetWindowProc(form->hWnd()), &SubclassProc) << "the second control still listens";
    containerMove(205, 35);
    EXPECT_TRUE(second.mouseOver());
    form->remove(second);
    EXPECT_EQ(GetWindowProc(form->hWnd()), &DefWindowProc);
}

TEST(MouseTrackingDesign, DesignTimeInstallsNoHook)
{
    Form form(Form::Mode::Design);
    form.addNew();
    EXPECT_EQ(GetWindowProc(form.hWnd()), &DefWindowProc);
    EXPECT_EQ(CountWindowEntries(form.hWnd()), 0);
}

// ---- mouse-over effects -----------------------------------------------------------------

TEST_F(MouseTracking, ToggleUnderlineFlipsOnEntryAndBackOnExit)
{
    label->setMouseOverEffect(vmToggleUnderline);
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
    label->setEnabled(false);
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_TRUE(label->Font()->strikethrough());
}

TEST_F(MouseTracking, NoEffectMeansNoRedrawButThePointerSwaps)
{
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

TEST_F(MouseTracking, InvertColorsRendersInvertedAndRestoresTheScratchColours)
{
    label->setForeColor(rgb(0, 0, 255));
    label->setBackColor(rgb(255, 255, 0));
    label->setMouseOverEffect(vmInvertColors);
    const Rect r = labelRect();
    platform::setTestCursorPos(r.left + 5, r.top + 5);
    containerMove(25, 35);
    EXPECT_EQ(VellumarkAccess::croppedSurface(*label).backColor(), rgb(0, 0, 255)) << "inverted while over";
    EXPECT_EQ(VellumarkAccess::textSurface(*label).backColor(), rgb(255, 255, 0)) << "the scratch surface gets its colours back";
    platform::setTestCursorPos(r.left - 5, r.top + 5);
    platform::advanceTime(2);
    EXPECT_EQ(VellumarkAccess::croppedSurface(*label).backColor(), rgb(255, 255, 0));
}

}  // namespace
