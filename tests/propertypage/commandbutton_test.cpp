// The command button adapter: caption and arrow, clicks, focus without a tab stop, keys.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "platform/commandbutton.h"
#include "platform/error.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

using namespace vm;

namespace {

// Exercises CommandButton through its own methods and through events sent to the QToolButton
// behind it, which widget() finds from the window handle. SetUp places a line edit and the button
// in a window and counts clicks; tests about focus or keys call activate() first. The fixture owns
// the button object, while the widget also goes when its parent window does. TearDown therefore
// drops the button before the window, and the last test takes the opposite order on purpose.
class CommandButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        edit = new QLineEdit(window.get());
        button = std::make_unique<CommandButton>(platform::handleOf(window.get()));
        button->move(100, 10, 40, 20);
        button->setOnClick([this] { ++clicks; });
    }
    void TearDown() override
    {
        button.reset();
        window.reset();
    }
    // Looks the widget up on each call, so it gives null once the widget is gone and no stale
    // pointer is kept.
    QToolButton* widget() { return static_cast<QToolButton*>(platform::widgetOf(button->hWnd())); }
    void activate()
    {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        platform::processEvents();
    }
    static void sendKey(QWidget* to, int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* edit{nullptr};
    std::unique_ptr<CommandButton> button;
    int clicks{0};
};

TEST_F(CommandButtonTest, NeedsALiveParent)
{
    try {
        // Handle 0 names no window, so the constructor has to throw. FAIL() catches the case where
        // it returns normally.
        CommandButton orphan(0);
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.number(), err::kObjectRequired);
    }
}

TEST_F(CommandButtonTest, CaptionArrowAndGeometry)
{
    ASSERT_NE(widget(), nullptr);
    // move() takes a position and a size, geometry() gives edges: 100 + 40 is 140 and 10 + 20 is
    // 30.
    EXPECT_EQ(button->geometry(), (Rect{100, 10, 140, 30}));
    button->setCaption(u"+");
    EXPECT_EQ(widget()->text(), QStringLiteral("+"));
    EXPECT_EQ(widget()->arrowType(), Qt::NoArrow);
    EXPECT_EQ(widget()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    button->setArrow(CommandButton::Arrow::Up);
    EXPECT_EQ(widget()->arrowType(), Qt::UpArrow);
    EXPECT_EQ(widget()->toolButtonStyle(), Qt::ToolButtonIconOnly) << "the arrow stands in for the caption";
    EXPECT_EQ(widget()->text(), QStringLiteral("+")) << "the caption stays as the accessible text";
    button->setAccessibleName(u"Increase");
    EXPECT_EQ(widget()->accessibleName(), QStringLiteral("Increase"));
    button->setVisible(false);
    EXPECT_FALSE(button->visible());
}

TEST_F(CommandButtonTest, MouseClickAndClickRunTheHandlerUnlessDisabled)
{
    const QPointF at(20, 10);
    QMouseEvent down(QEvent::MouseButtonPress, at, widget()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget(), &down);
    EXPECT_EQ(clicks, 0) << "a click is a press and a release";
    // The button is no longer held at the release, so the last button argument is NoButton.
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(widget(), &up);
    EXPECT_EQ(clicks, 1);
    button->click();
    EXPECT_EQ(clicks, 2);
    button->setEnabled(false);
    button->click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(CommandButtonTest, NoTabStopTakesTheFocusOnlyWhenTold)
{
    activate();
    button->setTabStop(false);
    edit->setFocus();
    sendKey(edit, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), widget()) << "Tab passes the button by";
    // Being left out of the tab order must not stop the focus from being set by code.
    button->setFocus();
    EXPECT_TRUE(button->hasFocus());
    // The same key from the same start now reaches the button, which shows that the tab stop made
    // the difference above.
    button->setTabStop(true);
    edit->setFocus();
    sendKey(edit, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(CommandButtonTest, KeyHandlerSeesKeysFirst)
{
    activate();
    button->setFocus();
    int16_t seen = key::kNone;
    button->setOnKeyDown([&](int16_t code, int16_t) {
        seen = code;
        return code == key::kSpace;  // the handler takes the space: no click
    });
    sendKey(widget(), Qt::Key_Space);
    EXPECT_EQ(seen, key::kSpace);
    // Qt clicks a button when Space is released, so a press that slipped through would be counted
    // here.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(widget(), &release);
    EXPECT_EQ(clicks, 0);
    sendKey(widget(), Qt::Key_PageDown);
    EXPECT_EQ(seen, key::kPageDown);
    sendKey(widget(), Qt::Key_Q);
    // Letter codes run on from kA, and Q is 16 letters after A.
    EXPECT_EQ(seen, key::kA + 16);
}

// The parent takes the button's widget with it; the object stays usable and does nothing more:
// it names no window, shows nothing, clicks nothing, and goes without touching the widget again.
TEST_F(CommandButtonTest, ParentGoingFirstLeavesTheButtonSafe)
{
    activate();
    button->setFocus();
    // Taken while the widget lives, because hWnd() gives 0 afterwards and the old handle is needed
    // to look the widget up.
    const WindowHandle before = button->hWnd();
    ASSERT_NE(platform::widgetOf(before), nullptr);
    // The line edit goes with the window too, so edit must not be used from here on.
    window.reset();
    EXPECT_EQ(platform::widgetOf(before), nullptr) << "the widget went with its parent";
    EXPECT_EQ(button->hWnd(), WindowHandle{0}) << "a window that is gone is not named";

    button->setCaption(u"gone");
    EXPECT_EQ(button->caption(), u"gone") << "the caption is still kept";
    // From here to click() the calls must return quietly without a widget to act on.
    button->setArrow(CommandButton::Arrow::Up);
    button->move(1, 2, 3, 4);
    button->setVisible(true);
    // Enabling has no widget to act on, so enabled() still answers false below.
    button->setEnabled(true);
    button->setTabStop(false);
    button->setAccessibleName(u"gone");
    button->setFocus();
    button->click();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->visible());
    EXPECT_FALSE(button->enabled());
    EXPECT_FALSE(button->hasFocus());
    const Rect none{};
    const Rect g = button->geometry();
    EXPECT_EQ(std::tuple(g.left, g.top, g.right, g.bottom), std::tuple(none.left, none.top, none.right, none.bottom));
    // Counted just before the button goes: an equal count afterwards shows that its destructor
    // removed no widget.
    const int widgets = static_cast<int>(QApplication::allWidgets().size());
    button.reset();
    EXPECT_EQ(static_cast<int>(QApplication::allWidgets().size()), widgets) << "nothing more to delete";
}

}  // namespace
