// vm::Label is the widget Qt's tools see: accessibility, focus, mouse and keys, the cursor and
// the children are the label object's own, as they are a QLabel's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/opener.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/pointer.h"
#include "platform/pointer_p.h"
#include "platform/qt/usercontrol_qt.h"
#include "vellumark/label.h"

using namespace Qt::StringLiterals;

namespace vm {
namespace {

constexpr QPoint kInside(5, 5);

void show(QWidget& window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    platform::processEvents();
}

// What a label tells assistive technology, by what it is.
TEST(LabelIsTheWidget, AssistiveTechnologyAsksTheLabelItself)
{
    struct Case {
        const char* what;
        Label::HyperlinkType link;
        QString caption;
        QAccessible::Role role;
        QString name;
        bool pressable;
    };
    const Case cases[] = {
        {"plain text", Label::LinkNone, u"Two\r\nlines"_qs, QAccessible::StaticText, u"Two lines"_qs, false},
        {"a web link", Label::Https, u"Open"_qs, QAccessible::Link, u"Open"_qs, true},
        {"a mail link", Label::Email, u"Write\nto us"_qs, QAccessible::Link, u"Write to us"_qs, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        QWidget window;
        Label label(tc.caption, &window);
        label.setHyperlink(tc.link);
        label.setToolTip(u"What it is"_qs);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->object(), &label);
        EXPECT_EQ(a->role(), tc.role);
        EXPECT_EQ(a->text(QAccessible::Name), tc.name);
        EXPECT_EQ(a->text(QAccessible::Description), u"What it is"_qs);
        EXPECT_EQ(a->state().linked, tc.pressable);
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_EQ(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()), tc.pressable);
    }
}

// The focus policy says what Tab does: a link takes the focus from it, plain text none.
TEST(LabelIsTheWidget, TheFocusPolicyTellsTheTruthAndTabReachesTheLabel)
{
    QWidget window;
    auto* before = new QPushButton(u"before"_qs, &window);
    auto* plain = new Label(u"plain"_qs, &window);
    auto* link = new Label(u"link"_qs, &window);
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(link->focusPolicy(), Qt::NoFocus) << "no link yet";
    link->setHyperlink(Label::Http);
    EXPECT_EQ(link->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(link->focusProxy(), nullptr);
    show(window);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), link);
    link->setHyperlink(Label::LinkNone);
    EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(link->hasFocus()) << "plain text gives the focus up";
}

// A shown link label, and what it signals, in order.
class LinkLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::clearOpenedAddresses();
        label.setHyperlink(Label::Email);
        label.setHyperUrl(u"a@x"_qs);
        show(window);
        QObject::connect(&label, &Label::linkActivated, [&](const QString& a) { heard.push_back("link " + a.toStdString()); });
        QObject::connect(&label, &Label::clicked, [&] { heard.push_back("clicked"); });
    }
    const std::vector<std::string> kFollowed{"link Mailto:a@x", "clicked"};
    QWidget window;
    Label label{u"Write"_qs, &window};
    std::vector<std::string> heard;
};

TEST_F(LinkLabel, AScreenReadersPressFollowsTheLink)
{
    QAccessible::queryAccessibleInterface(&label)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(heard, kFollowed);
    EXPECT_EQ(platform::openedAddresses(), std::vector<std::u16string>{u"Mailto:a@x"});
}

// QTest's clicks and keys on the label raise its signals, the link first.
TEST_F(LinkLabel, QTestClicksAndKeysOnTheLabelRaiseItsSignals)
{
    QObject::connect(&label, &Label::mouseDown,
                     [&](Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& at) { EXPECT_EQ(at, kInside); });
    QTest::mouseClick(&label, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(heard, kFollowed);
    heard.clear();
    label.setFocus();
    QTest::keyClick(&label, Qt::Key_Space);
    EXPECT_EQ(heard, kFollowed);
    EXPECT_EQ(platform::openedAddresses().size(), 2u);
}

// The label has no widget of its own inside: what findChildren finds is what the program put
// there. Only while the pointer is over it, an invisible child of no size holds the mouse grab.
TEST(LabelIsTheWidget, ItsChildrenAreThoseTheProgramAdded)
{
    QWidget window;
    window.resize(300, 100);
    Label label(u"Hover"_qs, &window);
    show(window);
    EXPECT_TRUE(label.findChildren<QWidget*>().isEmpty());
    auto* added = new QWidget(&label);
    EXPECT_EQ(label.findChildren<QWidget*>(), QList<QWidget*>{added});
    delete added;

    const QPoint inside = label.mapToGlobal(kInside);
    platform::setTestCursorPos(inside.x(), inside.y());
    QTest::mouseMove(&label, kInside);
    ASSERT_NE(QWidget::mouseGrabber(), nullptr) << "over the label";
    EXPECT_EQ(QWidget::mouseGrabber()->parentWidget(), &label);
    EXPECT_EQ(QWidget::mouseGrabber()->size(), QSize(0, 0));

    const QPoint outside = window.mapToGlobal(QPoint(window.width() - 1, window.height() - 1));
    platform::setTestCursorPos(outside.x(), outside.y());
    platform::advanceTime(2);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(label.findChildren<QWidget*>().isEmpty()) << "the grab's child goes with the grab";
}

// The label hears the pointer moves of its parent widget, whichever that is now; the parent's
// mouse tracking is on while it has labels and as it was after.
TEST(LabelIsTheWidget, ItHearsTheMovesOfItsParent)
{
    QWidget window;
    QWidget other;
    window.resize(300, 100);
    show(window);
    const WindowHandle windowHandle = platform::handleOf(&window);
    auto* label = new Label(u"Hover"_qs, &window);
    label->move(20, 10);
    EXPECT_EQ(ContainerWatchAccess::filtersOn(windowHandle), 1);
    EXPECT_TRUE(window.hasMouseTracking());
    EXPECT_EQ(window.children(), QObjectList{label}) << "the parent has only the children its program gave it";
    int entered = 0;
    QObject::connect(label, &Label::mouseEntered, [&] { ++entered; });
    const QPoint inside(label->x() + 3, label->y() + 3);
    QMouseEvent move(QEvent::MouseMove, QPointF(inside), window.mapToGlobal(QPointF(inside)), Qt::NoButton, {}, {});
    QApplication::sendEvent(&window, &move);
    EXPECT_EQ(entered, 1) << "a move over the parent strictly inside the label";

    label->setParent(&other);
    EXPECT_EQ(ContainerWatchAccess::filtersOn(windowHandle), 0);
    EXPECT_FALSE(window.hasMouseTracking()) << "the old parent is as it was";
    EXPECT_EQ(ContainerWatchAccess::watchesOn(platform::handleOf(&other)), 1);
    delete label;
    EXPECT_EQ(ContainerWatchAccess::filtersOn(platform::handleOf(&other)), 0);
    EXPECT_FALSE(other.hasMouseTracking());
}

// The pointer shape is the label's QWidget cursor.
TEST(LabelIsTheWidget, ThePointerIsTheLabelsCursor)
{
    QWidget window;
    Label label(&window);
    EXPECT_FALSE(label.testAttribute(Qt::WA_SetCursor));
    label.setMousePointer(Label::CrosshairPointer);
    EXPECT_EQ(label.cursor().shape(), Qt::CrossCursor);
}

}  // namespace
}  // namespace vm
