// The form designer driven as a person drives it: the pointer and the keyboard on the form's
// overlay, the window's actions, the questions it asks answered by a script, and the form file
// it leaves behind.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "host/designer/designerwindow.h"
#include "host/designer/document.h"
#include "host/designer/editing.h"
#include "host/designer/formoverlay.h"
#include "host/designer/propertieswindow.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/propertydialog.h"
#include "host/propertyedit.h"
#include "platform/filedialog_p.h"
#include "platform/messagebox_p.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::designer {
namespace {

using test_support::readAll;
using test_support::writeAll;

// Twips per pixel come from the running screen, so expectations written with tpp() scale with it.
// The literal ones do not: 17 px read as 255 twips, or 120 twips read as 8 px, hold at 15 twips a
// pixel.
double tpp() { return Screen::twipsPerPixelX(); }

// The event is delivered inside sendEvent, so its effect is in place when this returns. `held` is
// the button state after the event: a press passes LeftButton, a release NoButton. A move names no
// button of its own, because none changed, and carries the drag only in `held`.
void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is derived from the local one, so code that reads either of them sees
    // the same point.
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(&w, &e);
}

// A press, moves on the way and a release, as a hand drags.
void drag(QWidget& w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
{
    // The middle move makes the drag arrive in two steps, so a result that added up offsets from
    // the press would come out wrong. From 17, 9 to 130, 50 half the way is 56.5, 20.5, rounded to
    // 57, 21, and the move lands at 74, 30.
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseMove, from + (to - from) / 2, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseMove, to, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
}

// Press and release at one point with no move between: the overlay has to take this as a click,
// not as a drag of no size. With the label tool armed it places a label of the standard size.
void clickAt(QWidget& w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
}

// The key goes straight to the widget and does not pass through Qt's shortcut handling. Keys the
// overlay handles itself are sent this way; menu shortcuts are tested with shortcut() instead.
void key(QWidget& w, int k, Qt::KeyboardModifiers mods = {})
{
    QKeyEvent down(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(&w, &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(&w, &up);
}

// The window's action for a shortcut, triggered as the shortcut triggers it.
void shortcut(QWidget& window, QKeySequence keys)
{
    // The search covers the window's whole object tree and takes the first enabled action that
    // lists the sequence among its shortcuts. A disabled action with the same keys is passed over,
    // so a command that should be available but is not shows up as a failure.
    for (QAction* a : window.findChildren<QAction*>())
        if (a->shortcuts().contains(keys) && a->isEnabled()) {
            a->trigger();
            return;
        }
    // FAIL() returns from this helper only. The calling test goes on after it, and its later
    // expectations may fail as a consequence.
    FAIL() << "no enabled action for " << keys.toString().toStdString();
}

// Reads the value by property name through propertyedit, so a check sees what the properties
// window and the dialog work with, not the pixel rectangle on the overlay.
double twips(Site& s, std::u16string_view name) { return propertyedit::value(s, name).toDouble(); }

// GoogleTest makes a new fixture for each test, so each one starts with its own window, an
// untitled form and an empty folder. The scripted answers, the messages shown and the clipboard
// belong to the process and carry over unless they are reset.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The question script and the message record outlive a test. They are cleared before the
        // window is made, so that nothing left by the previous test answers a question or is
        // reported by place().
        platform::scriptQuestions({});
        platform::clearMessagesShown();
        window = std::make_unique<DesignerWindow>();
        window->resize(900, 600);
        window->show();
        // Lets the resize and the show take effect before a test turns label rectangles into
        // pointer positions.
        platform::processEvents();
    }
    // In the question about unsaved changes answer 1 is Discard, between 0 for Save and 2 for
    // Cancel. The window is destroyed here, while that answer is scripted, and not later by the
    // member's destructor.
    void TearDown() override
    {
        // Nothing asks on the way out.
        platform::scriptQuestions({1});
        window.reset();
    }

    Document& doc() { return window->document(); }
    FormOverlay& overlay() { return window->overlay(); }
    // Looks the label up by name on each call. Undo makes the form anew, so a Site reference taken
    // before an undo must not be used after it; call this again instead. The result of find() is
    // dereferenced at once, so the name has to exist. Tests for a missing label call find()
    // themselves.
    Site& site(std::u16string_view name) { return doc().form().siteOf(*doc().form().find(name)); }
    // A point in the overlay's pixels, inside the label and away from the handles on its border,
    // so a press there picks or moves the label and does not resize it.
    QPoint centreOf(Site& s) { return overlay().labelRect(s).center(); }

    // A label placed as the tool places it: the tool, then a drag on the form.
    Site& place(QPoint from, QPoint to)
    {
        // Arms the tool through its action, as the toolbar does. One placement puts it down again,
        // so it is triggered for each label.
        window->findChild<QAction*>("placeLabel")->trigger();
        drag(overlay(), from, to);
        // Any message recorded since the last clear counts as a failure here, including one an
        // earlier step caused on purpose. Call clearMessagesShown() before placing a label if a
        // message was expected.
        for (const auto& m : platform::messagesShown()) ADD_FAILURE() << toUtf8(m.text);
        // ASSERT macros need a function that returns void, so the state is reported with
        // ADD_FAILURE. The at(0) that follows then throws on an empty selection, and the message
        // before it says why.
        if (doc().selection().empty()) ADD_FAILURE() << "placing " << overlay().placing() << " count " << doc().form().count();
        return *doc().selection().at(0);
    }

    // Names a file in the test's own folder without creating it. Several tests depend on the file
    // being absent until the first save.
    std::string path(const char* name) const { return (std::filesystem::path(dir.path().toStdString()) / name).string(); }

    // Removes the folder and everything in it when the fixture is destroyed. It is declared before
    // the window, so it outlives the window.
    QTemporaryDir dir;
    std::unique_ptr<DesignerWindow> window;
};

// Each edge of the drawn rectangle is rounded to the nearest multiple of 120 twips, and the size
// is the difference of the rounded edges: 1920 - 240 gives a width of 1680.
TEST_F(DesignerTest, PlacingByDragSnapsToTheGridAndNamesByTheSiteRule)
{
    Site& a = place({17, 9}, {130, 50});
    EXPECT_EQ(a.name(), u"Vellumark1");
    // 17 px = 255 twips -> 240; 130 px = 1950 -> 1920; 9 px = 135 -> 120; 50 px = 750 -> 720.
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 240);
    EXPECT_DOUBLE_EQ(twips(a, u"Top"), 120);
    EXPECT_DOUBLE_EQ(twips(a, u"Width"), 1920 - 240);
    EXPECT_DOUBLE_EQ(twips(a, u"Height"), 720 - 120);
    // The tool is good for one label; its button pops up again once the label is placed.
    EXPECT_FALSE(window->findChild<QAction*>("placeLabel")->isChecked());

    // A click places a label of the standard size at the grid point.
    window->findChild<QAction*>("placeLabel")->trigger();
    // 200 px is 3000 twips, which is 25 grid steps exactly, so the left edge needs no rounding
    // here.
    clickAt(overlay(), {200, 150});
    Site& b = *doc().selection().at(0);
    EXPECT_EQ(b.name(), u"Vellumark2");
    EXPECT_DOUBLE_EQ(twips(b, u"Left"), 3000);
    EXPECT_DOUBLE_EQ(twips(b, u"Width"), Vellumark::kStandardWidthTwips);
    EXPECT_TRUE(doc().modified());
    EXPECT_NE(window->windowTitle().toStdString().find("Untitled"), std::string::npos);
    // Qt's modified flag on the window has to follow the document's own, since the title bar takes
    // its mark from it.
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(DesignerTest, TheLabelToolsButtonShowsWhetherTheToolIsArmed)
{
    // The action has no button of its own; the toolbar makes one for it. The cast yields null if
    // the toolbar made some other kind of widget, and the assertion stops the test there.
    auto* tool = qobject_cast<QToolButton*>(
        window->findChild<QToolBar*>("tools")->widgetForAction(window->findChild<QAction*>("placeLabel")));
    ASSERT_NE(tool, nullptr);
    struct Case {
        const char* what;
        std::function<void()> putDown;
    };
    // The three ways the tool can be put down: cancelling, using it, and toggling its button. The
    // action's checked state, the button and the overlay's placing() must agree after each.
    const Case cases[] = {
        {"Escape on the form", [&] { QTest::keyClick(&overlay(), Qt::Key_Escape); }},
        {"a label placed", [&] { QTest::mouseClick(&overlay(), Qt::LeftButton, {}, QPoint(40, 40)); }},
        {"the button clicked again", [&] { QTest::mouseClick(tool, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The click toggles the tool, so it arms it only if the case before left it down. If one
        // did not, this click would disarm it and the next assertion would name the case that
        // starts.
        QTest::mouseClick(tool, Qt::LeftButton);
        ASSERT_TRUE(overlay().placing()) << "one click arms the tool";
        EXPECT_TRUE(tool->isChecked());
        c.putDown();
        EXPECT_FALSE(overlay().placing());
        EXPECT_FALSE(tool->isChecked()) << "the button is not left pressed";
    }

    // The strip of the form's handles beyond its edge is no place for a label.
    const std::size_t labels = doc().form().count();
    QTest::mouseClick(tool, Qt::LeftButton);
    const QRect form = overlay().formRect();
    // QRect::right() is the last pixel inside the rectangle, so right() + 2 is the second pixel
    // beyond the form. A click there places nothing and leaves the tool armed for another try.
    QTest::mouseClick(&overlay(), Qt::LeftButton, {}, QPoint(form.right() + 2, form.top() + 10));
    EXPECT_EQ(doc().form().count(), labels);
    EXPECT_TRUE(overlay().placing());
}

// In a move the corner of the first label is snapped and the resulting offset is applied to the
// whole selection. In a resize it is the dragged edges that are snapped, and the opposite edges
// stay.
TEST_F(DesignerTest, DraggingMovesTheSelectionOntoTheGridAndHandlesResize)
{
    Site& a = place({16, 16}, {136, 56});  // 240,240 - 2040,840 twips
    Site& b = place({16, 96}, {136, 136});
    clickAt(overlay(), centreOf(a));
    // Ctrl adds the label to the selection. The plain click before it replaced the selection, so
    // the order is a, then b, and a is the label whose corner is snapped.
    clickAt(overlay(), centreOf(b), Qt::ControlModifier);
    ASSERT_EQ(doc().selection().size(), 2u);

    // 37 px right, 22 px down: the first label's corner goes from 240 + 555 to 840, 240 + 330
    // to 600, and the other label by the same offset.
    const QPoint start = centreOf(a);
    drag(overlay(), start, start + QPoint(37, 22));
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 840);
    EXPECT_DOUBLE_EQ(twips(a, u"Top"), 600);
    EXPECT_DOUBLE_EQ(twips(b, u"Left"), 840);
    // The label was placed at 96 px, which is 1440 twips. It moves by the first label's snapped
    // offset of 600 - 240 = 360, so the distance between the two is kept.
    EXPECT_DOUBLE_EQ(twips(b, u"Top"), 1440 + 360);

    // The bottom right handle of the first label: its right and bottom edges onto the grid.
    clickAt(overlay(), centreOf(a));
    // A plain click on one label of a multiple selection narrows the selection to it. Otherwise
    // the handle drag below would not be about this label alone.
    ASSERT_EQ(doc().selection().size(), 1u);
    const QRect r = overlay().labelRect(a);
    // The last pixel inside the label, at its bottom right corner, where the handle is grabbed.
    // The drag is measured from there, so the edges move by the full 30 and 10 px before they are
    // snapped.
    const QPoint corner(r.left() + r.width() - 1, r.top() + r.height() - 1);
    drag(overlay(), corner, corner + QPoint(30, 10));
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 840);
    EXPECT_DOUBLE_EQ(twips(a, u"Width"), 3120 - 840);  // 2640 + 450 -> 3120
    EXPECT_DOUBLE_EQ(twips(a, u"Height"), 1320 - 600);  // 1200 + 150 -> 1320

    // The status bar shows the selection in twips.
    EXPECT_EQ(window->findChild<QLabel*>("selectionStatus")->text().toStdString(),
              "Vellumark1: 840, 600 - 2280 x 720 twips");

    // Without snapping, the offset is taken as it is.
    window->grid().snap = false;
    drag(overlay(), centreOf(a), centreOf(a) + QPoint(13, 7));
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 840 + 13 * tpp());
    EXPECT_DOUBLE_EQ(twips(a, u"Top"), 600 + 7 * tpp());
}

// A label from 1200, 1200 to 3000, 1800 twips (80, 80 to 200, 120 px) sized by one handle.
struct HandleCase {
    const char* what;
    int handle;  // of FormOverlay::handles(), clockwise from the top left corner; -1: a move
    QPoint by;   // pixels
    bool snap;
    TwipsRect expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's text when it fails, in
// place of the struct's raw bytes.
void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.what; }

class DesignerHandleTest : public DesignerTest, public ::testing::WithParamInterface<HandleCase> {};

// The side opposite the handle is the anchor. With the bottom handle dragged up 64 px, the edge
// goes from 1800 to 1800 - 960 = 840; the old top at 1200 becomes the bottom, and the label is 360
// high from 840. An edge that lands on its anchor leaves one grid step, or one pixel without the
// grid.
TEST_P(DesignerHandleTest, TheStatusBarFollowsTheDragAndAnEdgePastTheOtherTurnsTheLabelOver)
{
    const HandleCase& c = GetParam();
    Site& a = place({80, 80}, {200, 120});
    // The expected rectangles are worked out from this starting size, so nothing after it means
    // anything if the label was placed otherwise.
    ASSERT_DOUBLE_EQ(twips(a, u"Width"), 1800);
    // Set after placing, so the label starts on the grid in the cases without snapping too.
    window->grid().snap = c.snap;
    const QRect r = overlay().labelRect(a);
    // A handle of -1 grabs the label's middle, which makes the drag a move. The sign has to be
    // tested before the cast, since -1 as a size would index far outside the handles.
    const QPoint from = c.handle < 0 ? r.center() : FormOverlay::handles(r)[static_cast<std::size_t>(c.handle)].center();
    auto* status = window->findChild<QLabel*>("selectionStatus");
    const auto shown = [](const TwipsRect& box) {
        return QStringLiteral("Vellumark1: %1, %2 - %3 x %4 twips").arg(box.left).arg(box.top).arg(box.width).arg(box.height);
    };

    // The steps are sent one by one, and not through drag(), because the test looks at the status
    // bar between the last move and the release.
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&overlay(), from + c.by / 2);
    QTest::mouseMove(&overlay(), from + c.by);
    EXPECT_EQ(status->text(), shown(c.expected)) << "the rectangle while it is dragged";
    // While the button is down only the preview and the status text follow the pointer. The
    // label's properties keep their old values until the release.
    EXPECT_DOUBLE_EQ(twips(a, u"Width"), 1800) << "nothing is changed before the release";
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, from + c.by);
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), c.expected.left);
    EXPECT_DOUBLE_EQ(twips(a, u"Top"), c.expected.top);
    EXPECT_DOUBLE_EQ(twips(a, u"Width"), c.expected.width);
    EXPECT_DOUBLE_EQ(twips(a, u"Height"), c.expected.height);
    EXPECT_EQ(status->text(), shown(c.expected));
}

// 15 twips a pixel; the grid is 120 twips.
INSTANTIATE_TEST_SUITE_P(
    Handles, DesignerHandleTest,
    ::testing::Values(
        // The right edge from 3000 by -160 px (-2400) to 600: the left edge stays at 1200 as the right.
        HandleCase{"right past left", 3, {-160, 0}, true, {600, 1200, 600, 600}},
        HandleCase{"bottom past top", 5, {0, -64}, true, {1200, 840, 1800, 360}},
        // Top left by 160, 64 px to 3600, 2160: past the right and bottom edges, 3000 and 1800.
        HandleCase{"corner past both", 0, {160, 64}, true, {3000, 1800, 600, 360}},
        // Right onto the left edge: one grid step is the least, on the side it started on.
        HandleCase{"right onto left", 3, {-120, 0}, true, {1200, 1200, 120, 600}},
        HandleCase{"left onto right", 7, {120, 0}, true, {2880, 1200, 120, 600}},
        HandleCase{"right onto left, no grid", 3, {-120, 0}, false, {1200, 1200, 15, 600}},
        // Without the grid an edge is where the pointer is: 3000 - 150 * 15 = 750.
        HandleCase{"right past left, no grid", 3, {-150, 0}, false, {750, 1200, 450, 600}},
        HandleCase{"a move", -1, {37, 22}, true, {1800, 1560, 1800, 600}}),
    [](const auto& tc) {
        // GoogleTest accepts only letters, digits and underscores in a test name, and the names
        // must differ. "right past left, no grid" becomes right_past_left__no_grid, apart from
        // right_past_left. The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = tc.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct FormEdgeCase {
    const char* what;
    // The place is a function of the form's rectangle because that is known only once a window
    // exists, long after the table is built. The lambdas capture nothing, so a plain function
    // pointer holds them. In the table formHandles() is used with 0 for the right side, 1 for the
    // corner and 2 for the bottom.
    QPoint (*grab)(const QRect& form);  // where the press is
    QPoint by;
    // A handle in the middle of a side changes one dimension only: the right handle dragged by
    // -50, 30 gains -50, 0. The form's size is not snapped either; -50 is no multiple of the 8 px
    // grid step.
    QSize grows;  // what the form's sides gain, in pixels
};

void PrintTo(const FormEdgeCase& c, std::ostream* os) { *os << c.what; }

class DesignerFormEdgeTest : public DesignerTest, public ::testing::WithParamInterface<FormEdgeCase> {};

TEST_P(DesignerFormEdgeTest, TheFormIsSizedByItsHandlesAndEdges)
{
    const FormEdgeCase& c = GetParam();
    Site& a = place({16, 16}, {80, 40});
    // Placing left the label selected. This makes the later check that the form is selected a
    // result of the press on its edge.
    ASSERT_FALSE(doc().formSelected());
    const QRect form = overlay().formRect();
    const QSize expected = form.size() + c.grows;
    const std::string before = doc().state();
    auto* status = window->findChild<QLabel*>("selectionStatus");
    const QString caption = QString::fromStdU16String(doc().form().caption());

    const QPoint from = c.grab(form);
    QTest::mouseMove(&overlay(), from);
    // The pointer hovers before any press; the changed cursor is the only sign that an edge
    // without a visible handle can be dragged.
    EXPECT_NE(overlay().cursor().shape(), Qt::ArrowCursor) << "the pointer shows the edge can be dragged";
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, from);
    EXPECT_TRUE(doc().formSelected()) << "the form's handle selects the form";
    QTest::mouseMove(&overlay(), from + c.by / 2);
    QTest::mouseMove(&overlay(), from + c.by);
    // The form is stored in pixels but shown in twips, so the expected text multiplies by tpp().
    // The same string must be there during the drag and after the release.
    const QString live = QStringLiteral("%1: %2 x %3 twips").arg(caption).arg(expected.width() * tpp()).arg(expected.height() * tpp());
    EXPECT_EQ(status->text(), live) << "the size while it is dragged";
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, from + c.by);

    EXPECT_EQ(doc().form().width(), expected.width());
    EXPECT_EQ(doc().form().height(), expected.height());
    // The form's Width property is in pixels, unlike a label's, which is in twips.
    EXPECT_EQ(propertyedit::value(doc().form(), u"Width").toLong(), expected.width()) << "the file keeps pixels";
    EXPECT_EQ(overlay().formRect().size(), expected);
    EXPECT_EQ(status->text(), live);
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 240) << "the labels stay where they are";
    // The label is read before this, since undo replaces the form and its labels. One undo has to
    // take back the whole drag, both dimensions and all its moves.
    doc().undo();
    EXPECT_EQ(doc().state(), before) << "one step";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DesignerFormEdgeTest,
    ::testing::Values(
        FormEdgeCase{"corner handle", [](const QRect& f) { return FormOverlay::formHandles(f)[1].center(); }, {40, 20}, {40, 20}},
        FormEdgeCase{"right handle", [](const QRect& f) { return FormOverlay::formHandles(f)[0].center(); }, {-50, 30}, {-50, 0}},
        FormEdgeCase{"bottom handle", [](const QRect& f) { return FormOverlay::formHandles(f)[2].center(); }, {25, 35}, {0, 35}},
        // Anywhere along the edge, not only on its handle.
        FormEdgeCase{"right edge", [](const QRect& f) { return QPoint(f.right() + 2, f.top() + 10); }, {30, 0}, {30, 0}},
        FormEdgeCase{"bottom edge", [](const QRect& f) { return QPoint(f.left() + 10, f.bottom() + 2); }, {0, -20}, {0, -20}}),
    [](const auto& tc) {
        // These names hold nothing but letters and spaces, so replacing the spaces is enough to
        // make them valid test names.
        std::string name = tc.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Touching is enough, a label need not be enclosed. The selection comes back in the form's order.
TEST_F(DesignerTest, RubberBandSelectsEveryLabelItTouches)
{
    Site& a = place({16, 16}, {80, 40});
    Site& b = place({120, 16}, {200, 40});
    place({16, 160}, {80, 200});
    // Placing the third label left it selected; Escape goes back to the form, so the rubber band
    // starts with no label selected.
    key(overlay(), Qt::Key_Escape);
    EXPECT_TRUE(doc().formSelected());
    // The press at 5, 5 is on the bare form, as the nearest label starts at 16, 16; on a label it
    // would begin a move. The band ends 10 px into b, which starts at 120, and far above the third
    // label at 160.
    drag(overlay(), {5, 5}, {130, 30});  // touches a and the left end of b
    const std::vector<Site*> sel = doc().selection();
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0], &a);
    EXPECT_EQ(sel[1], &b);
    shortcut(*window, QKeySequence::SelectAll);
    EXPECT_EQ(doc().selection().size(), 3u);
}

// An arrow alone moves by a grid step, Ctrl with an arrow by one pixel, and Shift with an arrow
// resizes by the right or bottom edge while the left and top stay.
TEST_F(DesignerTest, KeyboardMovesResizesAndWalksTheSelection)
{
    Site& a = place({16, 16}, {136, 56});
    Site& b = place({16, 96}, {136, 136});
    clickAt(overlay(), centreOf(a));
    key(overlay(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 240 + 120);
    key(overlay(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(twips(a, u"Top"), 240 + tpp());
    key(overlay(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(twips(a, u"Width"), 1800 - 120);
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 360);
    // Shift+Left stops at a side of one pixel: a nudge never turns the label over.
    for (int i = 0; i < 20; ++i)
        key(overlay(), Qt::Key_Left, Qt::ShiftModifier);
    // The width was 1680, so the fourteenth step of 120 would bring it to 0. The remaining presses
    // must leave it at one pixel and must not push the left edge, unlike a handle drag, which
    // turns the label over.
    EXPECT_DOUBLE_EQ(twips(a, u"Width"), tpp());
    EXPECT_DOUBLE_EQ(twips(a, u"Left"), 360);

    // Tab goes through the labels in the form's order and wraps at the end; with two labels the
    // second Tab is back at a. Backtab from the first label wraps to the last.
    key(overlay(), Qt::Key_Tab);
    EXPECT_EQ(doc().selection(), std::vector<Site*>{&b});
    key(overlay(), Qt::Key_Tab);
    EXPECT_EQ(doc().selection(), std::vector<Site*>{&a});
    key(overlay(), Qt::Key_Backtab);
    EXPECT_EQ(doc().selection(), std::vector<Site*>{&b});
    key(overlay(), Qt::Key_Escape);
    EXPECT_TRUE(doc().formSelected());
}

// Picking goes by the label's rectangle and not by what it paints. Otherwise a transparent label
// with a short caption could hardly be clicked.
TEST_F(DesignerTest, SeeThroughLabelIsPickedByItsRectangle)
{
    Site& s = place({40, 40}, {240, 120});
    doc().edit([&] {
        propertyedit::setFromText(s, u"BackStyle", u"0");
        propertyedit::setFromText(s, u"Caption", u"i");
        propertyedit::setFromText(s, u"Alignment", u"0");
    });
    // The label is still selected from placing. Without this the check below would pass even if
    // the click hit nothing.
    key(overlay(), Qt::Key_Escape);
    // Far from the one letter, on the label's transparent part.
    clickAt(overlay(), overlay().labelRect(s).bottomRight() - QPoint(4, 4));
    EXPECT_EQ(doc().selection(), std::vector<Site*>{&s});
}

// At design time a disabled label keeps its ForeColor (at run time it is grey).
TEST_F(DesignerTest, DisabledLabelKeepsItsForeColor)
{
    Site& s = place({16, 16}, {200, 80});
    doc().edit([&] {
        propertyedit::setFromText(s, u"Caption", u"MMMM");
        propertyedit::setFromText(s, u"Font.Size", u"24");
        // The colour has red in its lowest byte, as OLE colours do, so FF there is pure red and is
        // compared with qRgb(255, 0, 0) below.
        propertyedit::setFromText(s, u"ForeColor", u"&H000000FF&");
        propertyedit::setFromText(s, u"Enabled", u"False");
    });
    // The form's own snapshot is used, so the overlay's handles are not in the picture. RGB32
    // gives each pixel a full alpha, which the exact comparison with qRgb() needs.
    const QImage shot = pictureImage(*doc().form().snapshot()).convertToFormat(QImage::Format_RGB32);
    const QRect r = overlay().labelRect(s);
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            red += shot.pixel(x, y) == qRgb(255, 0, 0);
    // Only pixels of the exact colour count; smoothed edges of the letters do not. Four wide
    // capitals at 24 points have enough solid strokes to pass 50, while a greyed caption would
    // give none.
    EXPECT_GT(red, 50);
}

TEST_F(DesignerTest, AutoSizeLabelSizesItselfBack)
{
    Site& s = place({16, 16}, {200, 100});
    doc().edit([&] {
        propertyedit::setFromText(s, u"Caption", u"Auto");
        propertyedit::setFromText(s, u"AutoSize", u"True");
    });
    // Read after AutoSize was turned on, so this is the size the caption asks for and not the 184
    // x 84 px or so that was drawn.
    const double width = twips(s, u"Width");
    const double height = twips(s, u"Height");
    const QRect r = overlay().labelRect(s);
    const QPoint corner(r.left() + r.width() - 1, r.top() + r.height() - 1);
    // The drag asks for 80 x 40 px more. The label works its size out from its caption again, so
    // the handle has no lasting effect.
    drag(overlay(), corner, corner + QPoint(80, 40));
    EXPECT_DOUBLE_EQ(twips(s, u"Width"), width);
    EXPECT_DOUBLE_EQ(twips(s, u"Height"), height);
}

TEST_F(DesignerTest, ClipboardCarriesFormFileTextAndPasteRenamesTakenNames)
{
    Site& a = place({16, 16}, {136, 56});
    doc().edit([&] { propertyedit::setFromText(a, u"Caption", u"Copied"); });
    place({16, 96}, {136, 136});
    clickAt(overlay(), centreOf(a));
    shortcut(*window, QKeySequence::Copy);
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    // The text on the clipboard is parsed by the same reader as a file. The second argument is the
    // name the source has in error messages; the failed paste at the end of this test looks for
    // it.
    const formfile::FormRecord record = formfile::parse(text, "the clipboard");
    ASSERT_EQ(record.controls.size(), 1u);
    EXPECT_EQ(record.controls[0].properties.find(u"Caption")->toString(), u"Copied");

    shortcut(*window, QKeySequence::Paste);
    ASSERT_EQ(doc().selection().size(), 1u);
    Site& pasted = *doc().selection()[0];
    // Vellumark1 and Vellumark2 are on the form, so the pasted label gets the next free name and
    // keeps its other values.
    EXPECT_EQ(pasted.name(), u"Vellumark3");
    EXPECT_EQ(pasted.control().Caption(), u"Copied");

    shortcut(*window, QKeySequence(Qt::CTRL | Qt::Key_D));
    Site& duplicate = *doc().selection().at(0);
    EXPECT_EQ(duplicate.name(), u"Vellumark4");
    EXPECT_DOUBLE_EQ(twips(duplicate, u"Left"), twips(pasted, u"Left") + Grid::kDefaultTwips);

    // Deleting frees a name for the next label; a second window takes the label by its name.
    clickAt(overlay(), centreOf(site(u"Vellumark2")));
    shortcut(*window, QKeySequence::Delete);
    EXPECT_EQ(doc().form().find(u"Vellumark2"), nullptr);
    // The lowest free number is used, not one above the highest: with 1, 3 and 4 on the form the
    // new label is 2.
    EXPECT_EQ(place({300, 16}, {400, 40}).name(), u"Vellumark2");

    // On an empty form the copied name is free, so the label keeps it. Renaming happens only where
    // a name is taken.
    DesignerWindow other;
    paste(other.document(), text);
    EXPECT_EQ(other.document().selection().at(0)->name(), u"Vellumark1");

    // Text that is not a form file changes nothing and says why.
    QGuiApplication::clipboard()->setText("not a form");
    // The state is the form as it would be saved. Comparing it whole shows that a paste that
    // failed left no part of itself behind.
    const std::string before = doc().state();
    shortcut(*window, QKeySequence::Paste);
    EXPECT_EQ(doc().state(), before);
    ASSERT_FALSE(platform::messagesShown().empty());
    EXPECT_NE(toUtf8(platform::messagesShown().back().text).find("the clipboard"), std::string::npos);
}

// A paste shows as a new label: a grid step (120 twips) off the original, one more for each
// paste already there; the context menu's paste puts the copied rectangle's corner at the
// pointer, on the grid.
TEST_F(DesignerTest, PasteLandsAGridStepOffTheOriginalOrAtThePointer)
{
    Site& a = place({16, 16}, {136, 56});   // 240, 240 twips
    Site& b = place({16, 96}, {136, 136});  // 240, 1440 twips
    // The pairs are compared exactly and not with a tolerance. That works because the positions
    // are whole numbers of twips.
    const auto leftTop = [](Site& s) { return std::pair(twips(s, u"Left"), twips(s, u"Top")); };
    const std::pair<double, double> aAt = leftTop(a), bAt = leftTop(b);
    doc().select({&a});
    shortcut(*window, QKeySequence::Copy);
    const std::string one = QGuiApplication::clipboard()->text().toStdString();
    doc().select({&a, &b});
    // The same form-file text the Copy command puts on the clipboard, obtained without replacing
    // what is there, so the two Ctrl+V cases still paste the single label.
    const std::string two = copySelection(doc());
    struct Case {
        const char* what;
        std::function<void()> paste;
        std::vector<std::pair<double, double>> at;  // of each pasted label, in the form's order
    };
    const std::vector<Case> cases{
        {"Ctrl+V", [&] { shortcut(*window, QKeySequence::Paste); }, {{aAt.first + 120, aAt.second + 120}}},
        {"Ctrl+V again", [&] { shortcut(*window, QKeySequence::Paste); }, {{aAt.first + 240, aAt.second + 240}}},
        // The first label's places one and two steps off are taken by the pastes before.
        {"two labels", [&] { pasteShifted(doc(), two, window->grid()); },
         {{aAt.first + 360, aAt.second + 360}, {bAt.first + 360, bAt.second + 360}}},
        // 203, 101 px = 3045, 1515 twips: the nearest grid lines are 3000 and 1560.
        {"at the pointer", [&] { pasteAt(doc(), one, 3045, 1515, window->grid()); }, {{3000, 1560}}},
        {"two at the pointer", [&] { pasteAt(doc(), two, 3045, 1515, window->grid()); },
         {{3000, 1560}, {3000, 1560 + bAt.second - aAt.second}}},
    };
    // The cases share one form and depend on their order: how far a shifted paste goes depends on
    // the pastes before it. A paste at the pointer is not shifted, so the last case lands on the
    // 3000, 1560 the case before it used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pasted labels are added at the end of the form's order, so the count before the paste is
        // the index of the first new one.
        const std::size_t before = doc().form().count();
        c.paste();
        ASSERT_EQ(doc().form().count(), before + c.at.size());
        for (std::size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(leftTop(doc().form().site(before + i)), c.at[i]) << "label " << i;
    }
}

// The dialog edits the first selected label; what an apply changed on it goes to the other
// selected labels, but never their name, index or place, and the whole apply is one undo step.
TEST_F(DesignerTest, PropertyDialogOnSeveralLabelsCopiesWhatTheApplyChanged)
{
    Site& a = place({16, 16}, {136, 56});
    Site& b = place({16, 96}, {200, 150});
    doc().edit([&] {
        propertyedit::setFromText(a, u"Caption", u"First");
        propertyedit::setFromText(b, u"Caption", u"Second");
        // Label b differs from a in angle and face, and the page shows a's values. Copying the
        // whole page instead of the changes would overwrite both, and the checks below would see
        // it.
        propertyedit::setFromText(b, u"LabelAngle", u"10");
        propertyedit::setFromText(b, u"Font.Name", u"DejaVu Serif");
    });
    // Returns the label's place and size, the four values an apply must not carry over to the
    // other labels.
    const auto unchanged = [](Site& s) {
        std::vector<double> v;
        for (const char16_t* n : {u"Left", u"Top", u"Width", u"Height"})
            v.push_back(twips(s, n));
        return v;
    };
    const std::vector<double> bPlace = unchanged(b);
    const std::u16string bFace = b.control().Font()->name();
    const std::string before = doc().state();

    // The order counts: the first label is the one the dialog shows and edits, and the others
    // receive its changes.
    doc().select({&a, &b});
    shortcut(*window, QKeySequence(Qt::SHIFT | Qt::Key_F4));
    PropertyDialog* dialog = window->propertyDialog();
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* caption = nullptr;
    // The page's fields are found by accessible name, so the test does not depend on their order
    // on the page.
    for (QPlainTextEdit* e : dialog->window().findChildren<QPlainTextEdit*>())
        if (e->accessibleName() == "Caption")
            caption = e;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->toPlainText(), "First") << "the page shows the first selected label";
    caption->setPlainText("Both");
    dialog->applyButton().click();
    platform::processEvents();

    EXPECT_EQ(a.control().Caption(), u"Both");
    EXPECT_EQ(b.control().Caption(), u"Both");
    EXPECT_EQ(b.name(), u"Vellumark2");
    EXPECT_EQ(unchanged(b), bPlace) << "the page wrote the first label's place and size, unchanged";
    EXPECT_EQ(propertyedit::value(b, u"LabelAngle").toDouble(), 10) << "not changed by the apply";
    EXPECT_EQ(b.control().Font()->name(), bFace);
    // The change is already applied; Cancel only closes the dialog and takes nothing back. The
    // events are processed so that it is closed before the undo.
    dialog->cancelButton().click();
    platform::processEvents();

    shortcut(*window, QKeySequence::Undo);
    EXPECT_EQ(doc().state(), before) << "one step for the apply and the copies";

    // A font goes by the attributes that changed: the other label keeps its face.
    Site& a2 = site(u"Vellumark1");
    Site& b2 = site(u"Vellumark2");
    // Copying needs the values from before the edit: copyChangedProperties() compares the label
    // with them and passes on what differs. Here size and left differ, and only the size may reach
    // the other label.
    const PropertyValues was = propertyValues(a2);
    doc().edit([&] {
        propertyedit::setFromText(a2, u"Font.Size", u"14");
        propertyedit::setFromText(a2, u"Left", u"3000");
        copyChangedProperties(a2, was, {&a2, &b2});
    });
    EXPECT_EQ(b2.control().Font()->size().toDouble(), 14);
    EXPECT_EQ(b2.control().Font()->name(), bFace);
    // If the two shared one font object, a later change of one label's font would show on the
    // other as well.
    EXPECT_NE(b2.control().Font(), a2.control().Font()) << "each label keeps a font object of its own";
    EXPECT_EQ(unchanged(b2), bPlace);
}

// Each way of lining up, on three labels with the first selected as the key, on a form of
// 600 x 400 pixels (9000 x 6000 twips).
TEST_F(DesignerTest, AlignLinesUpSizesAndSpacesTheSelection)
{
    using Rect = std::array<double, 4>;  // left, top, width, height in twips
    const std::array<Rect, 3> start{{{600, 600, 1200, 600}, {2400, 1500, 600, 300}, {4500, 3000, 900, 900}}};
    struct Case {
        // Results are not rounded to the grid, although the grid is passed in: 750 and 450 are no
        // multiples of 120.
        Align how;
        std::array<Rect, 3> expected;
    };
    const std::vector<Case> cases{
        {Align::Lefts, {{{600, 600, 1200, 600}, {600, 1500, 600, 300}, {600, 3000, 900, 900}}}},
        // The key's middle across is at 1200.
        {Align::Centres, {{{600, 600, 1200, 600}, {900, 1500, 600, 300}, {750, 3000, 900, 900}}}},
        {Align::Rights, {{{600, 600, 1200, 600}, {1200, 1500, 600, 300}, {900, 3000, 900, 900}}}},
        {Align::Tops, {{{600, 600, 1200, 600}, {2400, 600, 600, 300}, {4500, 600, 900, 900}}}},
        // The key's middle down is at 900.
        {Align::Middles, {{{600, 600, 1200, 600}, {2400, 750, 600, 300}, {4500, 450, 900, 900}}}},
        {Align::Bottoms, {{{600, 600, 1200, 600}, {2400, 900, 600, 300}, {4500, 300, 900, 900}}}},
        {Align::SameWidth, {{{600, 600, 1200, 600}, {2400, 1500, 1200, 300}, {4500, 3000, 1200, 900}}}},
        {Align::SameHeight, {{{600, 600, 1200, 600}, {2400, 1500, 600, 600}, {4500, 3000, 900, 600}}}},
        {Align::SameSize, {{{600, 600, 1200, 600}, {2400, 1500, 1200, 600}, {4500, 3000, 1200, 600}}}},
        // From 600 to 5400 with 2700 of labels: two gaps of 1050.
        {Align::SpaceAcross, {{{600, 600, 1200, 600}, {2850, 1500, 600, 300}, {4500, 3000, 900, 900}}}},
        // From 600 to 3900 with 1800 of labels: two gaps of 750.
        {Align::SpaceDown, {{{600, 600, 1200, 600}, {2400, 1950, 600, 300}, {4500, 3000, 900, 900}}}},
        // The selection spans 600 to 5400: 4800 wide, it starts at (9000 - 4800) / 2 = 2100.
        {Align::CentreAcrossForm, {{{2100, 600, 1200, 600}, {3900, 1500, 600, 300}, {6000, 3000, 900, 900}}}},
        // 600 to 3900: 3300 high, it starts at (6000 - 3300) / 2 = 1350.
        {Align::CentreDownForm, {{{600, 1350, 1200, 600}, {2400, 2250, 600, 300}, {4500, 3750, 900, 900}}}},
    };
    // Only three labels are needed here; where they land does not matter, since each case writes
    // its own starting rectangles.
    for (int i = 0; i < 3; ++i)
        place({16 + 100 * i, 16}, {80 + 100 * i, 56});
    // The form's sides are in pixels, so 600 x 400 stands for the 9000 x 6000 twips the centring
    // cases are worked out from.
    doc().edit([&] {
        propertyedit::setValue(doc().form(), u"Width", Variant(int32_t{600}));
        propertyedit::setValue(doc().form(), u"Height", Variant(int32_t{400}));
    });
    const auto rectOfLabel = [&](Site& s) { return Rect{twips(s, u"Left"), twips(s, u"Top"), twips(s, u"Width"), twips(s, u"Height")}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.how));
        // Undo makes the form anew: its labels are found again.
        const std::vector<Site*> labels{&site(u"Vellumark1"), &site(u"Vellumark2"), &site(u"Vellumark3")};
        doc().edit([&] {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                // The names are in the order of the Rect array's fields, so the index k picks the
                // name and the value together.
                const char16_t* names[] = {u"Left", u"Top", u"Width", u"Height"};
                for (std::size_t k = 0; k < 4; ++k)
                    formfile::setExtenderProperty(*labels[i], names[k], Variant(start[i][k]));
            }
        });
        doc().select(labels);
        // Taken after the rectangles were reset. The undo must come back to exactly this point; a
        // second step in alignSelection() would leave the labels half way.
        const std::string before = doc().state();
        alignSelection(doc(), c.how, window->grid());
        for (std::size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(rectOfLabel(*labels[i]), c.expected[i]) << "label " << i;
        shortcut(*window, QKeySequence::Undo);
        EXPECT_EQ(doc().state(), before) << "one step";
    }
}

// The grid lies under the labels: an opaque label hides it, the bare form shows it.
TEST_F(DesignerTest, GridIsDrawnUnderTheLabels)
{
    Site& a = place({16, 16}, {136, 56});
    // Without a caption the label is one plain colour, so two neighbouring pixels under it can be
    // compared for equality.
    doc().edit([&] { propertyedit::setFromText(a, u"Caption", u""); });
    platform::processEvents();
    const QImage shot = window->findChild<QWidget*>("formCanvas")->grab().toImage();
    // The default grid of 120 twips has a dot every 8 pixels.
    EXPECT_EQ(shot.pixel(8, 8) | 0xFF000000u, 0xFF000000u) << "a grid dot on the bare form";
    EXPECT_NE(shot.pixel(9, 9), shot.pixel(8, 8));
    // 40, 40 is a multiple of the 8 px step and 41, 41 is not. If the grid were drawn over the
    // label, the first would be a dot and they would differ.
    EXPECT_EQ(shot.pixel(40, 40), shot.pixel(41, 41)) << "a grid point under the opaque label shows the label";
}

// The first window fits the screen's free area with room for a frame (the test screen is
// 800 x 600, smaller than the window's usual first size).
TEST(DesignerWindowTest, FirstWindowFitsTheScreen)
{
    DesignerWindow fresh;
    const QSize free = fresh.screen()->availableGeometry().size();
    EXPECT_LT(fresh.width(), free.width());
    EXPECT_LT(fresh.height(), free.height());
    EXPECT_GT(fresh.width(), free.width() / 2) << "and uses the room there is";
}

// Each kind of change is one step, and undo and redo give back the exact saved state.
TEST_F(DesignerTest, UndoAndRedoRestoreTheSavedStateOfEveryKindOfChange)
{
    Site& first = place({16, 16}, {136, 56});
    place({16, 96}, {136, 136});
    struct Change {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Change> changes{
        {"add", [&] { place({200, 16}, {260, 40}); }},
        {"move", [&] { drag(overlay(), centreOf(site(u"Vellumark1")), centreOf(site(u"Vellumark1")) + QPoint(40, 24)); }},
        {"resize",
         [&] {
             // The click selects the label first, since its handles can be dragged only while it
             // is selected. The handle is then taken at the middle of the right edge and pulled 41
             // px outwards.
             clickAt(overlay(), centreOf(site(u"Vellumark1")));
             const QRect r = overlay().labelRect(site(u"Vellumark1"));
             drag(overlay(), QPoint(r.left() + r.width() - 1, r.center().y()), QPoint(r.left() + r.width() + 40, r.center().y()));
         }},
        {"align",
         [&] {
             // Vellumark2 is clicked first and is the key. Vellumark1 was moved 40 px to the right
             // by an earlier change, so lining up the left edges does alter the form.
             clickAt(overlay(), centreOf(site(u"Vellumark2")));
             clickAt(overlay(), centreOf(site(u"Vellumark1")), Qt::ControlModifier);
             alignSelection(doc(), Align::Lefts, window->grid());
         }},
        {"property", [&] { doc().edit([&] { propertyedit::setFromText(site(u"Vellumark1"), u"LabelAngle", u"30"); }); }},
        {"delete",
         [&] {
             clickAt(overlay(), centreOf(site(u"Vellumark2")));
             shortcut(*window, QKeySequence::Delete);
         }},
        {"paste",
         [&] {
             clickAt(overlay(), centreOf(site(u"Vellumark1")));
             shortcut(*window, QKeySequence::Copy);
             shortcut(*window, QKeySequence::Paste);
         }},
        {"back",
         [&] {
             doc().select({&site(u"Vellumark3")});
             sendSelectionToBack(doc());
         }},
        {"front", [&] { bringSelectionToFront(doc()); }},
        {"dialog apply",
         [&] {
             doc().select({&site(u"Vellumark1")});
             shortcut(*window, QKeySequence(Qt::SHIFT | Qt::Key_F4));
             PropertyDialog* dialog = window->propertyDialog();
             // A failed ASSERT inside a lambda leaves the lambda only. The loop then finds the
             // state unchanged and stops the test there.
             ASSERT_NE(dialog, nullptr);
             QPlainTextEdit* caption = nullptr;
             for (QPlainTextEdit* e : dialog->window().findChildren<QPlainTextEdit*>())
                 if (e->accessibleName() == "Caption")
                     caption = e;
             ASSERT_NE(caption, nullptr);
             caption->setPlainText("From the page");
             ASSERT_TRUE(dialog->applyEnabled());
             dialog->applyButton().click();
             dialog->cancelButton().click();
             platform::processEvents();
             // Cancel closes the dialog and the window forgets it; a dialog left open would still
             // be tied to a label that the undo replaces.
             EXPECT_EQ(window->propertyDialog(), nullptr);
             EXPECT_EQ(site(u"Vellumark1").control().Caption(), u"From the page");
         }},
    };
    (void)first;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string before = doc().state();
        c.run();
        const std::string after = doc().state();
        // Guards the rest of the loop: a change that did nothing would make the undo check pass
        // and prove nothing.
        ASSERT_NE(after, before);
        shortcut(*window, QKeySequence::Undo);
        EXPECT_EQ(doc().state(), before);
        shortcut(*window, QKeySequence(Qt::CTRL | Qt::Key_Y));
        EXPECT_EQ(doc().state(), after);
        shortcut(*window, QKeySequence::Undo);
        // Redo has two shortcuts, Ctrl+Y and Ctrl+Shift+Z. The second undo only sets up the test
        // of the other one, and the form ends with the change in place for the next entry.
        shortcut(*window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        EXPECT_EQ(doc().state(), after);
    }
}

TEST_F(DesignerTest, SaveWritesTheStateAndTheTitleFollows)
{
    const std::string file = path("form.vmf");
    // Opening a path that does not exist succeeds and binds the form to it; nothing is written
    // until the first save. Many tests here begin this way.
    ASSERT_TRUE(window->openFile(file));  // a new file, made by the first save
    place({16, 16}, {136, 56});
    shortcut(*window, QKeySequence::Save);
    // The document's state is byte for byte what a save writes, which is why the tests can compare
    // it with a file's contents.
    EXPECT_EQ(readAll(file), doc().state());
    EXPECT_FALSE(doc().modified());
    // windowTitle() returns the [*] placeholder as it was set. Qt shows a mark there while the
    // window is modified and nothing otherwise.
    EXPECT_EQ(window->windowTitle().toStdString(), "form.vmf[*] - Vellumark Designer");
    EXPECT_FALSE(window->isWindowModified());
    const auto loaded = formfile::load(file, Form::Mode::Design);
    EXPECT_NE(loaded->find(u"Vellumark1"), nullptr);
}

// Every way the designer saves, read back as the commands read a form: the values typed in the
// properties window (its one path, propertyedit) come back from the file, and the file is what
// the reloaded form would save again.
struct SavedValue {
    std::u16string target;  // a label's name, or empty for the form
    std::u16string property;
    std::u16string text;    // as typed
    std::string readBack;   // as form get prints it
};
// The rows are applied from top to bottom, and the label is looked up by name for each. The Name
// row therefore has to be the last of the label's rows. Left and Width are in twips on the label,
// while the form's Width of 360 is in pixels.
const std::vector<SavedValue> kSavedValues = {
    {u"Vellumark1", u"Caption", u"Saved\r\ncaption", "Saved\r\ncaption"},
    {u"Vellumark1", u"LabelAngle", u"-22.5", "-22.5"},
    {u"Vellumark1", u"BackStyle", u"Transparent Text", "2"},
    {u"Vellumark1", u"BorderStyle", u"Etched", "6"},
    {u"Vellumark1", u"ForeColor", u"&H000000FF", "255"},
    {u"Vellumark1", u"ShadowX", u"2", "2"},
    {u"Vellumark1", u"Hyperlink", u"HTTPS", "2"},
    {u"Vellumark1", u"HyperUrl", u"example.org", "example.org"},
    {u"Vellumark1", u"Font.Size", u"14", "14"},
    {u"Vellumark1", u"Font.Bold", u"True", "True"},
    {u"Vellumark1", u"Enabled", u"False", "False"},
    {u"Vellumark1", u"Left", u"600", "600"},
    {u"Vellumark1", u"Width", u"2400", "2400"},
    {u"Vellumark1", u"Tag", u"tagged", "tagged"},
    {u"Vellumark1", u"ToolTipText", u"A tip", "A tip"},
    {u"Vellumark1", u"Visible", u"False", "False"},
    {u"Vellumark1", u"HelpContextID", u"77", "77"},
    {u"Vellumark1", u"Name", u"Saved", "Saved"},
    {{}, u"Caption", u"Saved form", "Saved form"},
    {{}, u"Width", u"360", "360"},
    {{}, u"BackColor", u"&H00FFFFFF", "16777215"},
    {{}, u"Font.Name", u"Liberation Serif", "Liberation Serif"},
};

enum class SavePath { Save, SaveAs, SaveOnClose };

// The same values go through each way of saving, so one that wrote the file differently would fail
// by its own name.
class DesignerSaveTest : public DesignerTest, public ::testing::WithParamInterface<SavePath> {};

TEST_P(DesignerSaveTest, WritesWhatTheCommandsReadBack)
{
    const std::string file = path("saved.vmf");
    // Save and close need a path beforehand. For Save As the form stays untitled, and the path
    // comes from the scripted file dialog.
    if (GetParam() != SavePath::SaveAs) {
        ASSERT_TRUE(window->openFile(file));  // a new file, made by the first save
    }
    place({16, 16}, {136, 56});
    for (const SavedValue& v : kSavedValues) {
        // Each value is its own edit, as when typing them one after another. The label is looked
        // up inside, so no reference is held from one edit to the next.
        doc().edit([&] {
            if (v.target.empty())
                propertyedit::setFromText(doc().form(), v.property, v.text);
            else
                propertyedit::setFromText(site(v.target), v.property, v.text);
        });
    }
    switch (GetParam()) {
    case SavePath::Save: shortcut(*window, QKeySequence::Save); break;
    case SavePath::SaveAs:
        platform::scriptFileDialog({file});
        ASSERT_TRUE(window->saveAs());  // File > Save As (no shortcut on every desktop)
        break;
    case SavePath::SaveOnClose:
        platform::scriptQuestions({0});  // Save
        ASSERT_TRUE(window->close());
        break;
    }
    for (const auto& m : platform::messagesShown()) {
        ADD_FAILURE() << toUtf8(m.text);
    }
    ASSERT_TRUE(std::filesystem::exists(file));

    // As every command loads a form: read, made at design time, settled, every label drawn.
    const auto loaded = formfile::load(file, Form::Mode::Design);
    loaded->settle();
    loaded->checkDrawn();
    // The last label row renamed the label.
    Vellumark* label = loaded->find(u"Saved");
    ASSERT_NE(label, nullptr) << "the renamed label is not in the file";
    // The rows still name the label Vellumark1, but it is called Saved by now. An empty target is
    // used only to tell the form's rows from the label's.
    for (const SavedValue& v : kSavedValues) {
        const Variant value = v.target.empty() ? propertyedit::value(*loaded, v.property)
                                               : propertyedit::value(loaded->siteOf(*label), v.property);
        EXPECT_EQ(toUtf8(dispatch::valueToText(value)), v.readBack) << toUtf8(v.property);
    }
    // Capturing the loaded form and writing it again must give the same bytes. This also covers
    // properties not in the table, and would show any value that changes in a round trip.
    EXPECT_EQ(formfile::toJson(formfile::capture(*loaded)), readAll(file)) << "the reloaded form saves another file";
}

INSTANTIATE_TEST_SUITE_P(EveryWay, DesignerSaveTest,
                         ::testing::Values(SavePath::Save, SavePath::SaveAs, SavePath::SaveOnClose),
                         [](const ::testing::TestParamInfo<SavePath>& saving) {
                             switch (saving.param) {
                             case SavePath::Save: return "Save";
                             case SavePath::SaveAs: return "SaveAs";
                             case SavePath::SaveOnClose: return "SaveOnClose";
                             }
                             return "";
                         });

// The buttons are 0 for Save, 1 for Discard and 2 for Cancel. Scripting new answers also starts
// the record of asked questions anew, so each count covers only what was asked since.
TEST_F(DesignerTest, UnsavedChangesAskSaveDiscardOrCancel)
{
    const std::string file = path("ask.vmf");
    ASSERT_TRUE(window->openFile(file));
    place({16, 16}, {136, 56});

    platform::scriptQuestions({2});  // Cancel
    // Cancel makes close() return false, and the work stays unsaved in the window.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(platform::questionsAsked().size(), 1u);
    EXPECT_EQ(platform::questionsAsked()[0].buttons.size(), 3u);
    EXPECT_TRUE(doc().modified());

    platform::scriptQuestions({0});  // Save
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readAll(file), doc().state());

    // The fixture owns the window, so closing does not destroy it. It is shown again and goes on
    // with the same document.
    window->show();
    place({16, 96}, {136, 136});
    const std::string saved = readAll(file);
    platform::scriptQuestions({1});  // Discard
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readAll(file), saved);
}

TEST_F(DesignerTest, FileChangedOnDiskIsNeverOverwrittenSilently)
{
    const std::string file = path("shared.vmf");
    ASSERT_TRUE(window->openFile(file));
    place({16, 16}, {136, 56});
    shortcut(*window, QKeySequence::Save);
    place({16, 96}, {136, 136});

    // Someone else saves the file meanwhile.
    Document theirs(file);
    theirs.edit([&] { theirs.form().setCaption(u"Theirs"); });
    theirs.save();
    const std::string theirBytes = readAll(file);

    // In this question 0 is Reload, 1 is Overwrite and 2 is Cancel. Cancel must leave both sides
    // alone: their bytes on disk and our changes in the window.
    platform::scriptQuestions({2});  // Cancel
    shortcut(*window, QKeySequence::Save);
    EXPECT_EQ(readAll(file), theirBytes);
    EXPECT_TRUE(doc().modified());

    platform::scriptQuestions({1});  // Overwrite
    shortcut(*window, QKeySequence::Save);
    EXPECT_EQ(readAll(file), doc().state());

    // It works the other way round too: after our overwrite the first Document finds that its file
    // has changed. A new Document is used for the next foreign save, as it starts from what is on
    // disk now.
    EXPECT_TRUE(theirs.changedOnDisk());
    Document later(file);
    later.edit([&] { later.form().setCaption(u"Theirs again"); });
    later.save();
    place({200, 16}, {260, 40});
    platform::scriptQuestions({0});  // Reload: the file as it is now, our work one undo away
    shortcut(*window, QKeySequence::Save);
    EXPECT_EQ(doc().form().caption(), u"Theirs again");
    EXPECT_FALSE(doc().modified());
    // Reloading is an undo step like any other, so our third label comes back with one undo even
    // though the document counted as unmodified.
    shortcut(*window, QKeySequence::Undo);
    EXPECT_NE(doc().form().find(u"Vellumark3"), nullptr);
}

TEST_F(DesignerTest, UnreadableFileIsRefusedWithItsPlaceAndNothingIsLost)
{
    place({16, 16}, {136, 56});
    const std::string before = doc().state();
    const std::string bad = path("bad.vmf");
    // The stray word is on the third line of the text, and the message has to give that line along
    // with the file's name and a column.
    writeAll(bad, "{\n  \"format\": \"vellumark-form\",\n  oops\n}\n");
    EXPECT_FALSE(window->openFile(bad));
    ASSERT_FALSE(platform::messagesShown().empty());
    const std::string message = toUtf8(platform::messagesShown().back().text);
    EXPECT_NE(message.find("bad.vmf"), std::string::npos) << message;
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    EXPECT_NE(message.find("column"), std::string::npos) << message;
    // The bad file was read without touching the open document, which keeps its label and still
    // counts as unsaved.
    EXPECT_EQ(doc().state(), before);
    EXPECT_TRUE(doc().modified());
}

// What the overlay shows over a label.
QImage shownOver(FormOverlay& overlay, Site& site)
{
    platform::processEvents();
    return overlay.grab(overlay.labelRect(site)).toImage();
}

// ShadowX holds the largest signed 32-bit number, and drawing label A ends in an overflow. The
// form opens all the same without a message; only the status bar and the overlay tell of it.
TEST_F(DesignerTest, ALabelThatCannotBeDrawnOpensHatchedWithItsReasonAndSavesAsItIs)
{
    const std::string file = path("undrawable.vmf");
    writeAll(file, R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "A", "Left": 240, "Top": 240}, "properties": {"Caption": "Hi", "ShadowX": 2147483647}},
        {"type": "Vellumark", "extender": {"Name": "B", "Left": 240, "Top": 1200}, "properties": {"Caption": "Bee"}}]})");
    ASSERT_TRUE(window->openFile(file));
    for (const auto& m : platform::messagesShown()) ADD_FAILURE() << toUtf8(m.text);
    ASSERT_EQ(doc().form().count(), 2u);
    const QLabel& status = *window->findChild<QLabel*>("selectionStatus");
    // The form is selected: the status names the label that cannot be drawn and why.
    EXPECT_TRUE(status.text().contains(u"A cannot be drawn"_qs) && status.text().contains(u"ShadowX"_qs))
        << status.text().toStdString();

    // The two labels have the same size on the same grid: the overlay marks the one that
    // cannot be drawn (a hatched box), so it shows otherwise than over the one that draws.
    EXPECT_NE(shownOver(overlay(), site(u"A")), shownOver(overlay(), site(u"B")));

    // Selected, it says why.
    clickAt(overlay(), centreOf(site(u"A")));
    ASSERT_EQ(doc().selection(), std::vector<Site*>{&site(u"A")});
    EXPECT_TRUE(status.text().startsWith(u"A: "_qs) && status.text().contains(u"Overflow"_qs)) << status.text().toStdString();
    clickAt(overlay(), centreOf(site(u"B")));
    EXPECT_FALSE(status.text().contains(u"cannot be drawn"_qs)) << status.text().toStdString();

    // An edit elsewhere and a save keep its values.
    doc().edit([&] { propertyedit::setFromText(site(u"B"), u"Caption", u"Bees"); });
    shortcut(*window, QKeySequence::Save);
    for (const auto& m : platform::messagesShown()) ADD_FAILURE() << toUtf8(m.text);
    EXPECT_FALSE(doc().modified());
    // The file's record is read without making a form from it, so this is the stored number
    // itself. A save must not replace a value just because it cannot be drawn.
    EXPECT_EQ(formfile::read(file).controls.at(0).properties.find(u"ShadowX")->toLong(), 2147483647);

    // A value that lets it draw clears the hatching and the reason.
    clickAt(overlay(), centreOf(site(u"A")));
    doc().edit([&] { propertyedit::setFromText(site(u"A"), u"ShadowX", u"0"); });
    platform::processEvents();
    EXPECT_FALSE(status.text().contains(u"cannot be drawn"_qs)) << status.text().toStdString();
    EXPECT_TRUE(doc().form().undrawable().empty());
    // Selects the form, since the selection handles around A would otherwise make the two pictures
    // differ.
    doc().selectForm();
    EXPECT_EQ(shownOver(overlay(), site(u"A")), shownOver(overlay(), site(u"B")));
}

TEST_F(DesignerTest, RecoveryFileKeepsUnsavedWorkUntilSavedOrDiscarded)
{
    const std::string file = path("crash.vmf");
    ASSERT_TRUE(window->openFile(file));
    // Saves the empty form first, so the file on disk is older than the recovery file made from
    // the label placed next.
    shortcut(*window, QKeySequence::Save);
    place({16, 16}, {136, 56});
    const std::string unsaved = doc().state();
    const std::string recovery = doc().recoveryPath();
    EXPECT_FALSE(std::filesystem::exists(recovery));
    // Moves the platform's clock forward by the delay, which makes the recovery timer due without
    // waiting for it.
    platform::advanceTime(DesignerWindow::kRecoveryDelayMs);
    ASSERT_TRUE(std::filesystem::exists(recovery));
    EXPECT_EQ(readAll(recovery), unsaved);

    // A designer that opens the form next offers the work back (after the warning that the
    // first designer has the form open still).
    DesignerWindow next;
    // The answers are used in the order the questions come: first that the form is open in another
    // designer, then whether to restore the unsaved work.
    platform::scriptQuestions({0, 0});  // Open Anyway, Restore
    ASSERT_TRUE(next.openFile(file));
    ASSERT_EQ(platform::questionsAsked().size(), 2u);
    EXPECT_EQ(next.document().state(), unsaved);
    // Restored work is not in the form's file yet, so it has to count as unsaved. The save that
    // follows writes it and removes the recovery file.
    EXPECT_TRUE(next.document().modified());
    next.save();
    EXPECT_FALSE(std::filesystem::exists(recovery));
    EXPECT_EQ(readAll(file), unsaved);

    // A discard removes it too.
    place({16, 96}, {136, 136});
    platform::advanceTime(DesignerWindow::kRecoveryDelayMs);
    ASSERT_TRUE(std::filesystem::exists(recovery));
    platform::scriptQuestions({1});  // Discard
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(std::filesystem::exists(recovery));
    // The second window is destroyed at the end of this scope, before TearDown() sets its answer,
    // so the answer is set here.
    platform::scriptQuestions({1});
}

TEST_F(DesignerTest, RunStartsTheFormInAProcessOfItsOwnOnACopy)
{
    const std::string file = path("ran.vmf");
    ASSERT_TRUE(window->openFile(file));
    place({16, 16}, {136, 56});
    // A stand-in for the program: it keeps its arguments and the form it was given.
    const std::string program = path("fake-vellumark");
    const std::string seen = path("seen");
    // The script writes its first argument to one file and copies the form named by the second to
    // another. The copy comes last, so the arguments are already there once the form appears.
    writeAll(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + seen + ".args'\ncp \"$2\" '" + seen + ".vmf'\n");
    // Without the execute permission the program could not be started.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    window->setRunProgram(program);
    shortcut(*window, QKeySequence(Qt::Key_F5));
    // The program runs in another process, so real time has to pass: up to 200 rounds with a sleep
    // of 10 ms, ending early once the copy exists. advanceTime() keeps the platform's own timers
    // going meanwhile.
    for (int i = 0; i < 200 && !std::filesystem::exists(seen + ".vmf"); ++i)
        platform::advanceTime(10), QThread::msleep(10);
    ASSERT_TRUE(std::filesystem::exists(seen + ".vmf"));
    EXPECT_EQ(readAll(seen + ".args"), "run\n");
    // The program was given the form as it stands in the window, unsaved label included, while the
    // form's own path stays unwritten.
    EXPECT_EQ(readAll(seen + ".vmf"), doc().state());
    EXPECT_FALSE(std::filesystem::exists(file));  // the unsaved form stays unsaved
    EXPECT_TRUE(doc().modified());
}

TEST_F(DesignerTest, ARenamedLabelStaysSelectedThroughTheDialogUndoAndRedo)
{
    place({16, 16}, {136, 56});
    place({16, 96}, {136, 136});
    // Names are collected and not Site pointers, because the labels are new objects after each
    // undo and redo.
    const auto selected = [&] {
        std::vector<std::u16string> names;
        for (Site* s : doc().selection())
            names.push_back(s->name());
        return names;
    };
    using Names = std::vector<std::u16string>;
    // The label placed last is the selected one, so this renames Vellumark2, in the way the
    // properties window commits typed text.
    window->properties().commitText(u"Name", u"Renamed");
    EXPECT_EQ(selected(), Names{u"Renamed"});
    // The dialog of the renamed label, and its apply.
    shortcut(*window, QKeySequence(Qt::SHIFT | Qt::Key_F4));
    PropertyDialog* dialog = window->propertyDialog();
    ASSERT_NE(dialog, nullptr);
    for (QPlainTextEdit* e : dialog->window().findChildren<QPlainTextEdit*>())
        if (e->accessibleName() == "Caption")
            e->setPlainText("Applied");
    dialog->applyButton().click();
    dialog->cancelButton().click();
    platform::processEvents();
    EXPECT_EQ(selected(), Names{u"Renamed"}) << "after the dialog's apply";
    shortcut(*window, QKeySequence::Undo);
    EXPECT_EQ(selected(), Names{u"Renamed"}) << "after undoing the apply";
    // The first undo took back the dialog's apply and this one takes back the rename. The
    // selection has to follow the label to its old name; looking for "Renamed" would find nothing.
    shortcut(*window, QKeySequence::Undo);
    EXPECT_EQ(selected(), Names{u"Vellumark2"}) << "after undoing the rename: the same label by its old name";
    shortcut(*window, QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(selected(), Names{u"Renamed"}) << "after redoing the rename";
}

TEST_F(DesignerTest, AFormThatCannotBeOpenedAtTheStartOffersAnotherANewFormOrQuit)
{
    const std::string corrupt = path("corrupt.vmf");
    writeAll(corrupt, "{ not a form");
    const std::string good = path("good.vmf");
    {
        // A valid form with one label, made without a window, for the cases that pick another
        // file.
        Document blank;
        blank.edit([&] { blank.form().addNew(u""); });
        blank.saveAs(good);
    }
    struct Case {
        const char* what;
        std::vector<std::size_t> answers;  // Open Another, New Form, Quit
        // What the file dialog returns each time it opens; nullopt is a cancelled dialog.
        std::vector<std::optional<std::string>> files;
        bool goesOn;
        std::string shows;  // the form's file; empty: untitled
        std::size_t errors;
    };
    // A cancelled dialog leads back to the question and is not an error, so the second case still
    // counts one message. Picking the corrupt file again is a second failed open, with a message
    // of its own and the question once more.
    const std::vector<Case> cases{
        {"Open Another", {0}, {good}, true, good, 1},
        {"Open Another, the dialog cancelled, then New Form", {0, 1}, {std::nullopt}, true, "", 1},
        {"Open Another, again the corrupt one, then Quit", {0, 2}, {corrupt}, false, "", 2},
        {"New Form", {1}, {}, true, "", 1},
        {"no answer: Escape quits", {}, {}, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clearMessagesShown();
        platform::scriptQuestions(c.answers);
        platform::scriptFileDialog(c.files);
        DesignerWindow w;
        EXPECT_EQ(w.openAtStart(corrupt), c.goesOn);
        EXPECT_EQ(platform::messagesShown().size(), c.errors) << "each failed open says why, once";
        ASSERT_FALSE(platform::questionsAsked().empty());
        const platform::AskedQuestion& q = platform::questionsAsked()[0];
        // Enter starts a new form, while Escape, which an empty script stands for, quits. The two
        // keys must not be mixed up here.
        EXPECT_EQ(q.buttons.at(q.defaultIndex), u"&New Form") << "Enter";
        if (c.goesOn) {
            EXPECT_EQ(w.document().path(), c.shows);
        }
        EXPECT_FALSE(w.document().modified());
    }
    platform::scriptQuestions({1});
}

TEST_F(DesignerTest, ASaveToAFolderThatIsGoneOffersSaveAs)
{
    // The folder is never created, so opening the path works as for any new file and only the save
    // fails.
    const std::string missing = path("gone/f.vmf");
    const std::string elsewhere = path("elsewhere.vmf");
    struct Case {
        const char* what;
        std::vector<std::size_t> answers;  // Save As, Cancel
        std::vector<std::optional<std::string>> files;
        bool saved;
    };
    for (const Case& c : {Case{"Save As", {0}, {elsewhere}, true}, Case{"Cancel (Escape)", {}, {}, false}}) {
        SCOPED_TRACE(c.what);
        // Removes the file left by the Save As case, or the Cancel case would find it and seem to
        // have saved.
        std::filesystem::remove(elsewhere);
        // Answers Discard should opening ask about the document from the round before. The case's
        // own answers are scripted only after the label is placed, so the count of one question is
        // about the save alone.
        platform::scriptQuestions({1});
        ASSERT_TRUE(window->openFile(missing));
        place({16, 16}, {136, 56});
        platform::clearMessagesShown();
        platform::scriptQuestions(c.answers);
        platform::scriptFileDialog(c.files);
        shortcut(*window, QKeySequence::Save);
        ASSERT_EQ(platform::questionsAsked().size(), 1u);
        const platform::AskedQuestion& q = platform::questionsAsked()[0];
        EXPECT_EQ(q.buttons.at(q.defaultIndex), u"Save &As...") << "Enter";
        EXPECT_NE(toUtf8(q.text).find(path("gone")), std::string::npos) << toUtf8(q.text);
        EXPECT_TRUE(platform::messagesShown().empty()) << "the reason is in the question";
        EXPECT_EQ(std::filesystem::exists(elsewhere), c.saved);
        EXPECT_EQ(doc().modified(), !c.saved);
        // After Save As the document belongs to the new file. After Cancel it keeps the path that
        // failed, and its changes stay unsaved.
        EXPECT_EQ(doc().path(), c.saved ? elsewhere : missing);
        if (c.saved) {
            EXPECT_EQ(readAll(elsewhere), doc().state());
        }
    }
    platform::scriptQuestions({1});
}

TEST_F(DesignerTest, ASecondDesignerOnAFormIsWarnedWhenItOpensIt)
{
    const std::string file = path("shared.vmf");
    ASSERT_TRUE(window->openFile(file));
    // Writes the file, so that the second window opens an existing form and its bytes can be
    // compared at the end.
    shortcut(*window, QKeySequence::Save);
    const std::string saved = readAll(file);
    struct Case {
        const char* what;
        std::vector<std::size_t> answers;  // Open Anyway, Cancel
        bool opens;
    };
    for (const Case& c : {Case{"Cancel (Enter)", {1}, false}, Case{"Open Anyway", {0}, true}}) {
        SCOPED_TRACE(c.what);
        platform::scriptQuestions(c.answers);
        DesignerWindow second;
        EXPECT_EQ(second.openFile(file), c.opens);
        ASSERT_EQ(platform::questionsAsked().size(), 1u);
        const platform::AskedQuestion& q = platform::questionsAsked()[0];
        EXPECT_NE(toUtf8(q.text).find(file), std::string::npos) << toUtf8(q.text);
        EXPECT_NE(toUtf8(q.text).find("another designer"), std::string::npos) << toUtf8(q.text);
        EXPECT_EQ(q.buttons.at(q.defaultIndex), u"&Cancel");
        // A cancelled open leaves the second window with its untitled form, so its path is empty.
        EXPECT_EQ(second.document().path(), c.opens ? file : std::string());
    }
    // At the start, Cancel starts a new form; nothing asks whether the form can be opened.
    platform::scriptQuestions({1});
    {
        DesignerWindow second;
        EXPECT_TRUE(second.openAtStart(file));
        EXPECT_EQ(platform::questionsAsked().size(), 1u);
        EXPECT_TRUE(second.document().path().empty());
    }
    // Opened again in the same window, or after the first designer let it go: no warning.
    platform::scriptQuestions({});
    // The window holds the form already; its own hold must not be taken for another designer's.
    ASSERT_TRUE(window->openFile(file));
    EXPECT_TRUE(platform::questionsAsked().empty());
    // Starting a new form gives up the hold on the old one, and a second window can open it
    // without a question.
    window->newForm();
    {
        DesignerWindow second;
        ASSERT_TRUE(second.openFile(file));
        EXPECT_TRUE(platform::questionsAsked().empty()) << "the first window let the form go";
    }
    // A mark left by a designer that was killed holds no lock: it warns nobody.
    test_support::writeAll(path(".shared.vmf.open"), "");
    ASSERT_TRUE(window->openFile(file));
    EXPECT_TRUE(platform::questionsAsked().empty());
    // All the opening, cancelling and warning above must not have written to the form's file.
    EXPECT_EQ(readAll(file), saved);
    platform::scriptQuestions({1});
}

TEST_F(DesignerTest, F1ShowsTheCurrentPropertysHelpStringAsItStands)
{
    Site& s = place({16, 16}, {136, 56});
    const std::vector<propertyedit::PropertyInfo> list = propertyedit::labelProperties(s);
    for (const char16_t* name : {u"Caption", u"LabelAngle", u"BackColor"}) {
        SCOPED_TRACE(toUtf8(name));
        const propertyedit::PropertyInfo* info = propertyedit::findProperty(list, name);
        ASSERT_NE(info, nullptr);
        ASSERT_FALSE(info->help.empty());
        ASSERT_TRUE(window->properties().selectProperty(name));
        // Clears the message of the property before, so that the count of one below is about this
        // key press.
        platform::clearMessagesShown();
        shortcut(*window, QKeySequence::HelpContents);
        ASSERT_EQ(platform::messagesShown().size(), 1u);
        const std::u16string& text = platform::messagesShown()[0].text;
        // The message starts with the property's name and holds the help text unaltered, found
        // here as one unbroken piece.
        EXPECT_EQ(text.substr(0, std::u16string_view(name).size()), name);
        EXPECT_NE(text.find(info->help), std::u16string::npos) << toUtf8(text);
    }
    QMenu* help = nullptr;
    // The menu is matched by its title with the ampersand, which marks the access key and is part
    // of the string title() returns.
    for (QMenu* m : window->findChildren<QMenu*>())
        if (m->title() == "&Help")
            help = m;
    ASSERT_NE(help, nullptr) << "a Help menu";
    EXPECT_GE(help->actions().size(), 2);
}

TEST_F(DesignerTest, OpenRecentListsTheLastFormsFirstAndDropsOnesThatAreGone)
{
    // The full path is kept in each action's data, so the test does not depend on how an entry's
    // text is written.
    const auto recent = [](DesignerWindow& w) {
        QStringList files;
        for (QAction* a : w.findChild<QMenu*>("recentFiles")->actions())
            files.append(a->data().toString());
        return files;
    };
    std::vector<std::string> forms;
    // Two more forms than the list holds, so f0 and f1 must drop off its end. Each one is saved,
    // because an entry without its file is treated as gone.
    for (int i = 0; i < DesignerWindow::kMaxRecentFiles + 2; ++i) {
        forms.push_back(path(("f" + std::to_string(i) + ".vmf").c_str()));
        ASSERT_TRUE(window->openFile(forms.back()));
        shortcut(*window, QKeySequence::Save);
    }
    QStringList expected;
    for (int i = 0; i < DesignerWindow::kMaxRecentFiles; ++i)
        expected.append(QString::fromStdString(forms[forms.size() - 1 - i]));
    EXPECT_EQ(recent(*window), expected) << "the last first, at most kMaxRecentFiles";

    // Kept for the next designer; an entry opens its form, and one opened again moves first.
    DesignerWindow next;
    EXPECT_EQ(recent(next), expected);
    // The third entry is chosen while the first window still has the newest form open. Triggering
    // that one would bring up the warning about another designer.
    next.findChild<QMenu*>("recentFiles")->actions().at(2)->trigger();
    EXPECT_EQ(next.document().path(), expected[2].toStdString());
    EXPECT_EQ(recent(next).front(), expected[2]);

    // A form that is gone is said and taken off.
    std::filesystem::remove(expected[1].toStdString());
    platform::clearMessagesShown();
    QAction* gone = nullptr;
    // Searched by path, since opening the third entry moved it to the front and shifted this one
    // down by a place.
    for (QAction* a : next.findChild<QMenu*>("recentFiles")->actions())
        if (a->data().toString() == expected[1])
            gone = a;
    ASSERT_NE(gone, nullptr);
    gone->trigger();
    ASSERT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_NE(toUtf8(platform::messagesShown()[0].text).find(expected[1].toStdString()), std::string::npos);
    EXPECT_FALSE(recent(next).contains(expected[1]));
    EXPECT_EQ(next.document().path(), expected[2].toStdString()) << "nothing else opened";
    // Opening a missing path elsewhere starts a new form under that name. From the recent list it
    // must not: the entry is reported and removed, and no file appears.
    EXPECT_FALSE(std::filesystem::exists(expected[1].toStdString())) << "not made again";
}

}  // namespace
}  // namespace vm::designer

