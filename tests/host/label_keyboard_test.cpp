// A link label from the keyboard and for screen readers: who takes the focus, the Tab order,
// Enter and Space, the focus frame, and the accessible role, name, description and press.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/label/label_p.h"
#include "platform/opener.h"
#include "platform/picture.h"
#include "platform/qt/accessible_qt.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "platform/text.h"
#include "vellumark/label.h"

namespace vm {
namespace {

// Focus, key events, masks and accessible interfaces in the tests below are all asked of this
// widget, the one platform::surfaceWidget() gives for the control's surface.
QWidget* surfaceOf(Vellumark& c) { return platform::surfaceWidget(c.surface()); }

// A widget reports the focus only while its window is the active one, so showing is not enough:
// the window is made active and the pending events are run before a test looks at the focus.
void show(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    platform::processEvents();
}

// Sends the key press alone and straight to the target, so the handler has run when this returns.
// A test that cares about the release sends it itself.
void press(QWidget* target, int key, bool autoRepeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(target, &e);
}

// Starts from whichever widget has the focus now, so successive calls walk along the order.
// Backwards is Key_Backtab with Shift held, the form in which Qt delivers Shift+Tab. The ASSERT
// leaves only this helper, not the calling test.
void tab(bool forward = true)
{
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    press(at, forward ? Qt::Key_Tab : Qt::Key_Backtab, false, forward ? Qt::NoModifier : Qt::ShiftModifier);
}

// A run-time form with labels that open recorded addresses.
class KeyboardForm : public ::testing::Test {
protected:
    // The record of opened addresses belongs to the platform, not to the fixture, and the tests
    // compare it as a whole, so each starts with it empty.
    void SetUp() override { platform::clearOpenedAddresses(); }
    Vellumark& add(std::u16string name, int32_t hyperlink, int16_t tabIndex, bool tabStop, Form& on)
    {
        Vellumark& c = on.addNew(name);
        c.setHyperlink(hyperlink);
        c.setHyperUrl(u"https://example.org/" + name);
        Site& s = on.siteOf(c);
        s.tabIndex = tabIndex;
        s.tabStop = tabStop;
        return c;
    }
    // Labels added with the defaults all share TabIndex 0 and are tab stops; a test of the order
    // has to pass its own indexes.
    Vellumark& add(std::u16string name, int32_t hyperlink, int16_t tabIndex = 0, bool tabStop = true)
    {
        return add(std::move(name), hyperlink, tabIndex, tabStop, form);
    }
    // Each event becomes one string such as "Link Click", so a single comparison checks the
    // senders, the order and the number of events.
    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        for (const EventRecord& e : form.events())
            out.push_back(toUtf8(e.control) + " " + toUtf8(e.event));
        return out;
    }
    Form form;
};

// Three things must hold together: run mode, a hyperlink and TabStop. Each refusing row drops
// exactly one of them, so a failing row names the condition that was lost.
TEST_F(KeyboardForm, OnlyARunTimeLinkThatIsATabStopTakesTheFocus)
{
    Form design(Form::Mode::Design);
    const struct {
        const char* what;
        Form& on;
        int32_t hyperlink;
        bool tabStop;
        bool takes;
    } cases[] = {
        {"a link", form, vmHTTPS, true, true},
        {"plain text", form, vmLinkNone, true, false},
        {"a link that is no tab stop", form, vmHTTP, false, false},
        {"a link at design time", design, vmHTTP, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        Vellumark& label = add(u"L" + fromUtf8(std::to_string(++n)), c.hyperlink, 0, c.tabStop, c.on);
        // TabStop was assigned to the site after the label was made, so the order is applied
        // before the focus policy is read.
        c.on.applyTabOrder();
        EXPECT_EQ(surfaceOf(label)->focusPolicy(), c.takes ? Qt::TabFocus : Qt::NoFocus) << c.what;
    }
    // Losing the link gives the focus up.
    Vellumark& link = add(u"Loses", vmHTTP);
    form.applyTabOrder();
    show(form.widget());
    surfaceOf(link)->setFocus();
    // Without this the check after the link is removed could pass on a label that never had the
    // focus.
    ASSERT_TRUE(link.surface().hasFocus());
    link.setHyperlink(vmLinkNone);
    EXPECT_FALSE(link.surface().hasFocus());
    EXPECT_EQ(surfaceOf(link)->focusPolicy(), Qt::NoFocus);
}

// C is added after B but has the lower TabIndex, so the order of creation would give A, B, C and
// fail. Plain and Off share TabIndex 1 with C, which puts the labels to be skipped right where the
// walk passes.
TEST_F(KeyboardForm, TabFollowsTabIndexAndSkipsWhatTakesNoFocus)
{
    // Placed A, Plain, B, Off, C: the order of TabIndex is A, C, B.
    Vellumark& a = add(u"A", vmHTTP, 0);
    add(u"Plain", vmLinkNone, 1);
    Vellumark& b = add(u"B", vmHTTP, 2);
    add(u"Off", vmHTTP, 1, false);
    Vellumark& c = add(u"C", vmEMAIL, 1);
    show(form.widget());
    EXPECT_EQ(QApplication::focusWidget(), surfaceOf(a)) << "the window's activation gives the first stop the focus";
    surfaceOf(a)->setFocus();
    // The third step wraps round: B has the highest index among the stops, and Tab from it comes
    // back to A.
    for (Vellumark* next : {&c, &b, &a}) {
        tab();
        EXPECT_EQ(QApplication::focusWidget(), surfaceOf(*next));
    }
    // From A, the first stop, going back wraps to B, the last.
    tab(false);
    EXPECT_EQ(QApplication::focusWidget(), surfaceOf(b)) << "Shift+Tab goes back";
    // A TabIndex changed while the form runs counts from the next Tab on: C, B, A.
    form.siteOf(a).tabIndex = 3;
    // Nothing here calls applyTabOrder(), so the Tab key itself has to take up the new value. The
    // indexes are now C 1, B 2 and A 3, and the walk restarts from C.
    surfaceOf(c)->setFocus();
    tab();
    EXPECT_EQ(QApplication::focusWidget(), surfaceOf(b));
    tab();
    EXPECT_EQ(QApplication::focusWidget(), surfaceOf(a));
}

TEST_F(KeyboardForm, EnterAndSpaceOpenTheLinkThenClickAndNothingElse)
{
    Vellumark& link = add(u"Link", vmHTTPS);
    show(form.widget());
    surfaceOf(link)->setFocus();
    form.clearEvents();
    const struct {
        const char* what;
        int key;
        bool autoRepeat;
        bool acts;
    } cases[] = {
        {"Return", Qt::Key_Return, false, true},
        {"Enter", Qt::Key_Enter, false, true},
        {"Space", Qt::Key_Space, false, true},
        {"a held Space", Qt::Key_Space, true, false},
        {"another key", Qt::Key_A, false, false},
    };
    for (const auto& c : cases) {
        // Both records are emptied for each row, so a key that should do nothing is not judged by
        // what the row before it left.
        platform::clearOpenedAddresses();
        form.clearEvents();
        press(surfaceOf(link), c.key, c.autoRepeat);
        // The release carries the same repeat flag as the press. Acting on both would show as a
        // second address and a second Click, because the lists are compared whole.
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString(), c.autoRepeat);
        QApplication::sendEvent(surfaceOf(link), &release);
        if (c.acts) {
            EXPECT_EQ(platform::openedAddresses(), std::vector<std::u16string>{u"https://example.org/Link"}) << c.what;
            EXPECT_EQ(events(), std::vector<std::string>{"Link Click"}) << c.what;
        } else {
            EXPECT_TRUE(platform::openedAddresses().empty()) << c.what;
            EXPECT_TRUE(events().empty()) << c.what;
        }
    }
    EXPECT_FALSE(link.mouseOver()) << "the keyboard is no hover";
    EXPECT_EQ(QApplication::focusWidget(), surfaceOf(link));
}

TEST_F(KeyboardForm, TheFocusFrameIsOnTheScreenOnlyAndShowsOverSeeThroughParts)
{
    Vellumark& glass = add(u"Glass", vmHTTP);
    glass.setBackStyle(0);
    glass.setCaption(u"Glass");
    form.settle();
    show(form.widget());
    QWidget* w = surfaceOf(glass);
    w->clearFocus();  // the window's activation gave the first stop the focus
    platform::processEvents();
    // Property changes made while the label was set up and shown are dropped, so the count at the
    // end covers just the arrival of the focus.
    form.clearPropertyChanges();
    // Two baselines are taken: the control's picture, which the focus must leave alone, and the
    // widget as grabbed, which it must alter.
    const QImage pictureBefore = pictureImage(*glass.surface().snapshot());
    // If the corner were in the mask already, finding it there later would prove nothing about the
    // frame.
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0))) << "the corner is see-through";
    const QImage shownBefore = w->grab().toImage();

    w->setFocus();
    platform::processEvents();
    ASSERT_TRUE(glass.surface().hasFocus());
    EXPECT_TRUE(w->mask().contains(QPoint(0, 0))) << "the frame shows over the see-through corner";
    EXPECT_TRUE(w->mask().contains(QPoint(w->width() - 1, w->height() - 1)));
    // One pixel in from the corner the mask must still agree with the label's own hit test, so the
    // frame adds no more than the outermost pixels there.
    EXPECT_EQ(w->mask().contains(QPoint(1, 1)), glass.surface().hitTest(1, 1)) << "only the frame joins the mask";
    EXPECT_NE(w->grab().toImage(), shownBefore) << "the frame is shown";
    EXPECT_EQ(pictureImage(*glass.surface().snapshot()), pictureBefore) << "and is not in the picture";
    EXPECT_FALSE(glass.surface().hitTest(0, 0)) << "nor in what counts as the label";
    EXPECT_EQ(form.propertyChanges().size(), 0u);

    surfaceOf(add(u"Next", vmHTTP))->setFocus();
    platform::processEvents();
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0))) << "the frame goes with the focus";
}

// vm::Label in Qt's own tab order of its parent.
TEST(LabelKeyboard, QtsTabOrderReachesALinkLabelAndItsKeys)
{
    // This test has no fixture to empty the record for it.
    platform::clearOpenedAddresses();
    QWidget window;
    auto* first = new QPushButton(QStringLiteral("first"), &window);
    auto* plain = new Label(QStringLiteral("plain"), &window);
    auto* link = new Label(QStringLiteral("link"), &window);
    auto* last = new QPushButton(QStringLiteral("last"), &window);
    link->setHyperlink(Label::Https);
    // The address has no scheme, and the same text is expected unchanged both in the signal and in
    // the record of opened addresses.
    link->setHyperUrl(QStringLiteral("example.org"));
    // The two calls chain first, last, link, which differs from the order of creation, where link
    // comes before last.
    QWidget::setTabOrder(first, last);
    QWidget::setTabOrder(last, link);
    show(&window);
    first->setFocus();
    tab();
    EXPECT_EQ(QApplication::focusWidget(), last);
    tab();
    EXPECT_EQ(QApplication::focusWidget(), link) << "the order set with setTabOrder()";
    EXPECT_TRUE(link->hasFocus());
    EXPECT_FALSE(plain->hasFocus());

    // Both listeners append to one list, which is what checks that linkActivated comes before
    // clicked. The trailing underscore keeps clear of Qt's signals macro.
    std::vector<QString> signals_;
    QObject::connect(link, &Label::linkActivated, [&](const QString& a) { signals_.push_back(a); });
    QObject::connect(link, &Label::clicked, [&] { signals_.push_back(QStringLiteral("clicked")); });
    press(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(signals_, (std::vector<QString>{QStringLiteral("example.org"), QStringLiteral("clicked")}));
    EXPECT_EQ(platform::openedAddresses(), std::vector<std::u16string>{u"example.org"});

    auto* designed = new Label(Label::Mode::Design, &window);
    designed->setHyperlink(Label::Http);
    EXPECT_EQ(designed->focusPolicy(), Qt::NoFocus) << "a designer's label takes no focus";
}

// ---- screen readers ----------------------------------------------------------------------

std::vector<std::pair<QObject*, QAccessible::Event>> g_seen;
// The function carries no state, so it writes to the global g_seen. That list outlives a test and
// must be cleared before it is used.
void recordEvent(QObject* object, QAccessible::Event type) { g_seen.emplace_back(object, type); }

TEST_F(KeyboardForm, AScreenReaderHearsTheRoleNameDescriptionAndCanPress)
{
    Vellumark& plain = add(u"Plain", vmLinkNone);
    plain.setCaption(u"Two\r\nlines\nhere");
    form.siteOf(plain).toolTipText = u"About the two lines";
    Vellumark& link = add(u"Link", vmHTTP);
    link.setCaption(u"Open");

    QAccessibleInterface* p = QAccessible::queryAccessibleInterface(surfaceOf(plain));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->role(), QAccessible::StaticText);
    // A carriage return with its line feed counts as one break and gives one space, not two.
    EXPECT_EQ(p->text(QAccessible::Name), QStringLiteral("Two lines here"));
    EXPECT_EQ(p->text(QAccessible::Description), QStringLiteral("About the two lines"));
    // Plain text still has an action interface; it just does not list the press among its actions.
    ASSERT_NE(p->actionInterface(), nullptr);
    EXPECT_FALSE(p->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    QAccessibleInterface* l = QAccessible::queryAccessibleInterface(surfaceOf(link));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->role(), QAccessible::Link);
    EXPECT_EQ(l->text(QAccessible::Name), QStringLiteral("Open"));
    // No tooltip was given to this label, so it has nothing to describe itself with.
    EXPECT_TRUE(l->text(QAccessible::Description).isEmpty());
    ASSERT_TRUE(l->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    form.clearEvents();
    l->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(platform::openedAddresses(), std::vector<std::u16string>{u"https://example.org/Link"});
    EXPECT_EQ(events(), std::vector<std::string>{"Link Click"});

    // The role follows the Hyperlink property.
    link.setHyperlink(vmLinkNone);
    // The interface obtained before the change is asked again, so the role has to be worked out
    // when asked and not kept from creation.
    EXPECT_EQ(l->role(), QAccessible::StaticText);
}

TEST_F(KeyboardForm, ANewCaptionIsAnnounced)
{
    Vellumark& label = add(u"Said", vmLinkNone);
    g_seen.clear();
    // Qt hands the event on only while a screen reader listens; the platform's own record of
    // what it announced stands in for one.
    platform::observeAnnouncements(recordEvent);
    label.setCaption(u"New words");
    // The observer is taken off right after the change, so announcements made later are not added
    // to the list.
    platform::observeAnnouncements(nullptr);
    const std::pair<QObject*, QAccessible::Event> named{surfaceOf(label), QAccessible::NameChanged};
    // Other events may be recorded beside it, but the change of name must appear exactly once for
    // this widget.
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), named), 1);
}

}  // namespace
}  // namespace vm
