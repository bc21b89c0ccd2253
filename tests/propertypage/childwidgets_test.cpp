// The buttons the picker and the dial are built of: caption and arrow, clicks, no tab stop,
// keys offered to the control first, and a failing handler that ends only its click.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "platform/error.h"
#include "platform/keys.h"
#include "platform/services.h"
#include "propertypage/childwidgets.h"

using namespace vm;

namespace {

// Puts a tool button from childwidgets::button into a window and sends it Qt mouse and key events
// directly. SetUp gives each test a fresh, still hidden window holding a line edit and the button,
// with a handler that counts into clicks. Tests about focus or keys call activate() first, because
// Qt reports a focus widget only in an active window; the click tests work on the hidden one.
class ChildButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        edit = new QLineEdit(window.get());
        button = childwidgets::button(window.get(), "cmdNudgeUp", QStringLiteral("+"), Qt::RightArrow);
        button->setGeometry(100, 10, 40, 20);
        childwidgets::onClick(*button, [this] { ++clicks; });
    }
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
    // Both widgets are children of window and go with it, so these pointers must not be deleted.
    QLineEdit* edit{nullptr};
    QToolButton* button{nullptr};
    int clicks{0};
};

TEST_F(ChildButton, IsNamedAndShowsTheArrowWithTheCaptionAsItsText)
{
    EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("cmdNudgeUp")), button);
    EXPECT_EQ(button->arrowType(), Qt::RightArrow);
    EXPECT_EQ(button->text(), QStringLiteral("+")) << "the caption stays as the accessible text";
    QToolButton* plain = childwidgets::button(window.get(), "cmdFocus", QStringLiteral("OK"));
    EXPECT_EQ(plain->arrowType(), Qt::NoArrow);
    EXPECT_EQ(plain->text(), QStringLiteral("OK"));
}

TEST_F(ChildButton, MouseClickAndClickRunTheHandlerUnlessDisabled)
{
    const QPointF at(20, 10);
    QMouseEvent down(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and clicks can be
    // read right after.
    QApplication::sendEvent(button, &down);
    EXPECT_EQ(clicks, 0) << "a click is a press and a release";
    QMouseEvent up(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(button, &up);
    EXPECT_EQ(clicks, 1);
    button->click();
    EXPECT_EQ(clicks, 2);
    button->setEnabled(false);
    button->click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ChildButton, AHandlerThatFailsEndsOnlyItsClick)
{
    QToolButton* failing = childwidgets::button(window.get(), "cmdExpand", QStringLiteral("..."));
    int tries = 0;
    childwidgets::onClick(*failing, [&] {
        ++tries;
        // The error must not come out of click(): if it did, the second click() would not be
        // reached and tries would stop at 1.
        raise(err::kInvalidPropertyValue, "Invalid property value");
    });
    failing->click();
    failing->click();
    EXPECT_EQ(tries, 2) << "the next click runs the handler again";
}

TEST_F(ChildButton, TabPassesItByButItTakesTheFocusWhenTold)
{
    activate();
    edit->setFocus();
    sendKey(edit, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), button) << "Tab passes the button by";
    button->setFocus();
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(ChildButton, TheControlSeesItsKeysFirst)
{
    activate();
    button->setFocus();
    // Starting from kNone makes the check below fail if the callback is never called.
    int16_t seen = key::kNone;
    childwidgets::offerKeysFirst(*button, [&](int16_t code, int16_t) {
        seen = code;
        return code == key::kSpace;  // the control takes the space: no click
    });
    sendKey(button, Qt::Key_Space);
    EXPECT_EQ(seen, key::kSpace);
    // A Qt button clicks on the release of Space, so the release is sent too; without it clicks
    // would stay 0 even if the key had reached the button.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(clicks, 0);
    // The callback answers false for this key, yet it still sees it.
    sendKey(button, Qt::Key_PageDown);
    EXPECT_EQ(seen, key::kPageDown);
}

}  // namespace
