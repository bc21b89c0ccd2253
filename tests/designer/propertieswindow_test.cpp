// The designer's properties window: what it lists for a label, several labels and the form,
// that its edits go through the one editing path as single undo steps, how it shows a refused
// value, and its editors driven as a user drives them.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/host_error.h"

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "host/designer/document.h"
#include "host/designer/propertieswindow.h"
#include "host/form.h"
#include "host/propertyedit.h"
#include "platform/color.h"
#include "platform/colordialog_p.h"
#include "platform/filedialog_p.h"
#include "platform/fontdialog_p.h"
#include "platform/messagebox_p.h"
#include "platform/qt/text_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"

// Found by argument-dependent lookup: QString lives in the global namespace.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vm::designer {
namespace {

using platform::toQString;

// Sends the press and its release straight to `target`, whether or not it has the focus or its
// window is active. sendEvent runs the handlers before it returns, so a test can check the result
// on its next line. The release goes to the same widget, which must therefore outlive the handling
// of the press.
void press(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    // The event may live on the stack because sendEvent does not take ownership of it; a posted
    // event would have to be on the heap.
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&target, &up);
}

// Gives each character as the text of a key event with no known key, so a line edit inserts the
// text and sees no editing command. The text goes in at the cursor and replaces a selection, which
// is why callers that mean to replace a value press Ctrl+A first.
void type(QWidget& target, const QString& text)
{
    for (const QChar c : text)
        press(target, Qt::Key_unknown, Qt::NoModifier, QString(c));
}

// A left click in the middle of the widget, sent without moving the real pointer. A Qt button
// reports a click on the release, and only when the press went to it before, so both events are
// needed in this order.
void click(QWidget& target)
{
    const QPointF centre = QRectF(target.rect()).center();
    const QPointF global = target.mapToGlobal(centre);
    QMouseEvent down(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &down);
    // The second button argument is the state after the event: the left button was held after the
    // press, and none is held after the release.
    QMouseEvent up(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &up);
}

// The message a fresh label gives for the same refused text: what the window must show.
std::string refusalOf(std::u16string_view name, std::u16string_view text)
{
    // The scratch form is apart from the test's document, so asking for the message leaves no
    // trace in that document's state or undo history. A value that is accepted gives no refusal to
    // compare with, so the caller checks that the message is not empty.
    Form scratch(Form::Mode::Design);
    Site& site = scratch.siteOf(scratch.addNew());
    return test_support::raisedBy([&] { propertyedit::setFromText(site, name, text); }).message;
}

// A new form with labels placed on it and the window beside it.
class PropertiesWindowTest : public ::testing::Test {
protected:
    // The record of shown messages outlives a test. Cleared here, a count of one in a test means
    // one message from that test.
    void SetUp() override { platform::clearMessagesShown(); }
    void TearDown() override
    {
        // The window is built on `*doc`, so it goes first. The scripts are emptied so that an
        // answer a test did not use cannot reach the next one, and the check for windows left
        // behind comes last, after both objects are gone and pending events have run.
        window.reset();
        doc.reset();
        platform::scriptColorDialog({});
        platform::scriptFontDialog({});
        platform::scriptFileDialog({});
        platform::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
    }

    // Places `count` labels; the history starts after them.
    void place(int count)
    {
        // Each label is added by an edit of its own, so the history holds `count` steps when the
        // loop ends.
        for (int i = 0; i < count; ++i)
            doc->edit([&] { doc->form().addNew(); });
        // The new document is built from the old one's state before the assignment destroys the
        // old one, and it has nothing to undo. Tests rely on this when they count steps. Call
        // place() before open(): a window or a Site taken earlier belongs to the document that
        // goes away here.
        doc = std::make_unique<Document>(doc->state(), std::string(), false);
    }
    // Looks the label up anew on each call, by its position in the form. Undo and redo put a new
    // form in the document, so a Site reference kept across them would point into the old one.
    Site& label(std::size_t i) { return doc->form().site(i); }
    // Reads from the label itself and not from the window, so a test can tell a value that was
    // applied from one that is merely shown.
    Variant read(std::size_t i, std::u16string_view name) { return propertyedit::value(label(i), name); }
    // Events are processed after show() so that the window is laid out before a test measures it
    // or clicks in it.
    void open()
    {
        window = std::make_unique<PropertiesWindow>(*doc);
        window->show();
        platform::processEvents();
    }
    // Selects first and opens afterwards, so the window has to take up a selection that is already
    // there and cannot depend on hearing of a change.
    void openOn(std::vector<std::size_t> labels)
    {
        std::vector<Site*> sites;
        for (std::size_t i : labels)
            sites.push_back(&label(i));
        doc->select(sites);
        open();
    }
    // Makes the property current, then finds its editor by the object name "editor." and the
    // property's name. selectProperty ignores case but findChild does not, so `name` has to be
    // spelled as the list spells it. Take the editor again after an undo or redo, because the
    // window rebuilds it.
    QWidget& editor(std::u16string_view name)
    {
        EXPECT_TRUE(window->selectProperty(name));
        auto* root = window->findChild<QWidget*>(QStringLiteral("editor.") + toQString(name));
        EXPECT_NE(root, nullptr) << "no editor for " << toUtf8(name);
        return *root;
    }
    // Searches below one property's editor, so that names such as "value" and "browse" can serve
    // in many editors. The type counts as well as the name: findChild gives null when the object
    // exists but is not a `W`.
    template <class W>
    W& part(std::u16string_view name, const char* objectName)
    {
        W* w = editor(name).findChild<W*>(QString::fromLatin1(objectName));
        EXPECT_NE(w, nullptr) << objectName << " of " << toUtf8(name);
        return *w;
    }
    // Undoes every step and redoes them again; the window rebuilds its editors on the way.
    std::size_t undoSteps()
    {
        // With the history empty after place(), the count is the number of steps the test itself
        // has made. Undoing n steps and redoing the same n leaves the document where it was, so a
        // test can go on editing afterwards.
        std::size_t n = 0;
        for (; doc->canUndo(); doc->undo())
            ++n;
        for (std::size_t i = 0; i < n; ++i)
            doc->redo();
        return n;
    }

    // Starts as a blank form without labels, which is enough for the tests that look only at the
    // form and never call place().
    std::unique_ptr<Document> doc{std::make_unique<Document>()};
    // Declared after `doc` so that it is destroyed before it, as members go in reverse order.
    std::unique_ptr<PropertiesWindow> window;
};

// --- what is listed ---

TEST_F(PropertiesWindowTest, ListsTheLabelsVisiblePropertiesAndTheExtendersSortedByName)
{
    // A selected label lists its own properties together with those the form adds to it, such as
    // Left, TabIndex and Tag.
    place(1);
    openOn({0});
    const std::vector<std::u16string> names = window->propertyNames();
    // The names are compared with their case folded, so a lower-case name would sort among the
    // capitals and not after them.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const auto& a, const auto& b) { return foldCase(a) < foldCase(b); }));
    for (const char16_t* listed : {u"Caption", u"LabelAngle", u"MousePointer", u"AlignHoriz", u"Font", u"Name", u"Left",
                                   u"Top", u"Width", u"Height", u"Tag", u"ToolTipText", u"TabIndex"})
        EXPECT_TRUE(window->isListed(listed)) << toUtf8(listed);
    // Alignment is hidden by the type library; Refresh and AboutBox are methods; Index is only an array's.
    for (const char16_t* absent : {u"Alignment", u"Refresh", u"AboutBox", u"Index"})
        EXPECT_FALSE(window->isListed(absent)) << toUtf8(absent);

    // The rows can be counted at the top level because the view is alphabetic here; in the
    // categorized view the top level holds the headings.
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(tree->topLevelItemCount()), names.size());
    EXPECT_EQ(tree->topLevelItem(0)->text(PropertiesWindow::kNameColumn), toQString(names.front()));
    EXPECT_EQ(window->valueText(u"Caption"), read(0, u"Caption").toString());
    EXPECT_EQ(window->valueText(u"Name"), u"Vellumark1");
}

TEST_F(PropertiesWindowTest, ShowsTheHelpOfTheCurrentProperty)
{
    place(1);
    openOn({0});
    ASSERT_TRUE(window->selectProperty(u"BackColor"));
    EXPECT_EQ(window->helpText(), u"Returns/sets the background color used to display text and graphics in an object.");
    auto* help = window->findChild<QLabel*>(QStringLiteral("propertyHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), toQString(window->helpText()));
    // The case-blind lookup has to move the current row as well as succeed, which the changed help
    // text on the next line shows.
    ASSERT_TRUE(window->selectProperty(u"tag")) << "names are found whatever their case";
    EXPECT_NE(window->helpText(), u"Returns/sets the background color used to display text and graphics in an object.");
    EXPECT_FALSE(window->selectProperty(u"NoSuchProperty"));
}

// --- values, defaults, reset ---

TEST_F(PropertiesWindowTest, NonDefaultValuesAreBoldAndResetSetsTheDefault)
{
    place(1);
    openOn({0});
    EXPECT_FALSE(window->isBold(u"LabelAngle"));
    EXPECT_FALSE(window->canReset(u"LabelAngle"));
    EXPECT_FALSE(window->canReset(u"Name")) << "a name has no default";

    window->commitText(u"LabelAngle", u"45");
    EXPECT_TRUE(window->isBold(u"LabelAngle"));
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    // These row pointers are used again after the reset, so an edit and a reset have to refresh
    // the rows in place. They are not used after undoSteps(), which replaces the form.
    const QList<QTreeWidgetItem*> rows = tree->findItems(QStringLiteral("LabelAngle"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.front()->font(PropertiesWindow::kNameColumn).bold());

    // Called for its effect of making LabelAngle current: the reset button belongs to the window,
    // not to one editor, and acts on the current property.
    editor(u"LabelAngle");
    auto* resetButton = window->findChild<QPushButton*>(QStringLiteral("resetProperty"));
    ASSERT_NE(resetButton, nullptr);
    ASSERT_TRUE(resetButton->isEnabled());
    click(*resetButton);
    EXPECT_EQ(read(0, u"LabelAngle").toLong(), 0);
    EXPECT_FALSE(window->isBold(u"LabelAngle"));
    EXPECT_FALSE(rows.front()->font(PropertiesWindow::kNameColumn).bold());
    EXPECT_FALSE(resetButton->isEnabled());
    EXPECT_EQ(undoSteps(), 2u) << "the edit and the reset, one step each";
}

TEST_F(PropertiesWindowTest, ResetOfAFontGivesTheLabelItsOwnCopyOfTheDefault)
{
    // Two labels are selected because sharing is the danger: if both were given the same default
    // font object, a later change to one label's font would change the other's too.
    place(2);
    openOn({0, 1});
    // One scripted answer serves both labels: the dialog is asked once for the whole selection,
    // and the choice is then applied to each label.
    platform::scriptFontDialog({platform::FontChoice{u"DejaVu Sans", 20}});
    window->chooseFont(u"Font");
    ASSERT_EQ(read(0, u"Font").toFont()->name(), u"DejaVu Sans");
    ASSERT_EQ(read(1, u"Font").toFont()->name(), u"DejaVu Sans");
    ASSERT_NE(read(0, u"Font").toFont(), read(1, u"Font").toFont()) << "each label has its own font object";
    ASSERT_TRUE(window->isBold(u"Font"));
    window->reset(u"Font");
    EXPECT_FALSE(window->isBold(u"Font"));
    const auto first = read(0, u"Font").toFont();
    const auto second = read(1, u"Font").toFont();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "two labels never share one font object";
    // Different pointers alone would not show that the fonts are independent. Setting one to 30
    // and finding the other's size different does.
    first->setSize(Currency::fromDouble(30));
    EXPECT_NE(second->size(), first->size());
}

// --- edits ---

struct EditCase {
    // One edit and the two texts it leads to. `shown` is the window's own form of the value and
    // `held` is what displayText makes of the label's value. They differ for a colour: "&HFF&"
    // typed is listed as "&HFF", while displayText gives "&H000000FF&".
    const char16_t* property;
    const char16_t* text;
    const char16_t* shown;  // what the list shows afterwards
    const char16_t* held = nullptr;  // what `form get` shows of the label's value; none: the same
};

// WithParamInterface is added to the fixture because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class PropertiesWindowEditTest : public PropertiesWindowTest, public ::testing::WithParamInterface<EditCase> {};

// Checks the edit in the three places that have to agree: the window's text, the label's value and
// the document's state. Then one undo has to take all of it back.
TEST_P(PropertiesWindowEditTest, AnEditGoesThroughDispatchAsOneUndoStep)
{
    const EditCase& c = GetParam();
    place(1);
    openOn({0});
    const std::string before = doc->state();
    const std::u16string oldText = window->valueText(c.property);

    window->commitText(c.property, c.text);
    // front() is evaluated only when the check fails, and then there is a message for it to
    // return.
    EXPECT_TRUE(platform::messagesShown().empty()) << toUtf8(platform::messagesShown().front().text);
    EXPECT_EQ(window->valueText(c.property), c.shown);
    // The list is kept in a variable of its own because `info` is a pointer found in it and is
    // used further down.
    const std::vector<propertyedit::PropertyInfo> list = propertyedit::labelProperties(label(0));
    const propertyedit::PropertyInfo* info = propertyedit::findProperty(list, c.property);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(propertyedit::displayText(*info, read(0, c.property)), c.held ? c.held : c.shown) << "the label holds the value";
    EXPECT_NE(doc->state(), before) << "the form file has it";
    EXPECT_TRUE(doc->modified());

    // The history was empty before the edit, so after one undo nothing may be left to undo. An
    // edit recorded as two steps would fail here even if the final value were right.
    doc->undo();
    EXPECT_FALSE(doc->canUndo()) << "one step";
    EXPECT_EQ(doc->state(), before);
    EXPECT_EQ(window->valueText(c.property), oldText) << "the window shows the form that undo made";
}

// An enumeration takes its number or its member's name: "2" for AlignHoriz is listed as "2 -
// Center", and "Middle" for AlignVert as "2 - Middle".
INSTANTIATE_TEST_SUITE_P(Kinds, PropertiesWindowEditTest,
                         ::testing::Values(EditCase{u"Caption", u"Hello", u"Hello"},
                                           EditCase{u"LabelAngle", u"90", u"90"},
                                           EditCase{u"AutoSize", u"True", u"True"},
                                           EditCase{u"BackColor", u"&HFF&", u"&HFF", u"&H000000FF&"},
                                           EditCase{u"AlignHoriz", u"2", u"2 - Center"},
                                           EditCase{u"AlignVert", u"Middle", u"2 - Middle"},
                                           EditCase{u"Tag", u"note", u"note"},
                                           EditCase{u"Left", u"240", u"240"}));

// After undo the selected label is another object, in the form that undo made. A window that kept
// its old Site would write the second angle there, and read(0), which looks in the present form,
// would not find 60.
TEST_F(PropertiesWindowTest, EditsAfterAnUndoReachTheNewForm)
{
    place(1);
    openOn({0});
    window->commitText(u"LabelAngle", u"30");
    doc->undo();
    window->commitText(u"LabelAngle", u"60");
    EXPECT_EQ(read(0, u"LabelAngle").toLong(), 60);
    EXPECT_EQ(window->valueText(u"LabelAngle"), u"60");
}

// The name is how a user knows the label, but a rename must not lose the selection. The caption
// edit that follows has to reach the same label, which read(0) confirms.
TEST_F(PropertiesWindowTest, RenamingTheLabelKeepsItSelected)
{
    place(1);
    openOn({0});
    window->commitText(u"Name", u"Title");
    EXPECT_EQ(label(0).name(), u"Title");
    EXPECT_EQ(window->valueText(u"Name"), u"Title");
    window->commitText(u"Caption", u"Still here");
    EXPECT_EQ(read(0, u"Caption").toString(), u"Still here");
}

TEST_F(PropertiesWindowTest, ACaptionWithLineBreaksIsKeptAsItIs)
{
    place(1);
    openOn({0});
    window->commitText(u"Caption", u"one\ntwo");
    EXPECT_EQ(read(0, u"Caption").toString(), u"one\ntwo");
    // Enter in its editor without a change gives the same caption back, not an escaped one.
    auto& edit = part<QLineEdit>(u"Caption", "value");
    // The text box has one line while the caption has two, so it cannot show the caption exactly
    // as it is. Enter without typing must not write the box's version back; the count of one step
    // below shows that no second edit was recorded.
    press(edit, Qt::Key_Return);
    EXPECT_EQ(read(0, u"Caption").toString(), u"one\ntwo");
    EXPECT_EQ(undoSteps(), 1u);
}

// --- refused values ---

struct RefusalCase {
    const char16_t* property;
    const char16_t* text;
};

class PropertiesWindowRefusalTest : public PropertiesWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

// Takes the expected message from a scratch label before the window is touched, so the test
// follows the control's own wording and holds no copy of it. The refused value must leave both the
// list and the label as they were.
TEST_P(PropertiesWindowRefusalTest, ShowsTheControlsMessageAndTheValueReadBack)
{
    const RefusalCase& c = GetParam();
    place(1);
    openOn({0});
    const std::string expected = refusalOf(c.property, c.text);
    ASSERT_FALSE(expected.empty()) << "the value is refused";
    const std::u16string before = window->valueText(c.property);

    window->commitText(c.property, c.text);
    ASSERT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_EQ(platform::messagesShown().front().text, fromUtf8(expected));
    EXPECT_EQ(platform::messagesShown().front().icon, MessageIcon::Warning);
    EXPECT_EQ(window->valueText(c.property), before);
    const std::vector<propertyedit::PropertyInfo> list = propertyedit::labelProperties(label(0));
    const propertyedit::PropertyInfo* info = propertyedit::findProperty(list, c.property);
    ASSERT_NE(info, nullptr);
    // Compares the list with a fresh reading of the label. Restoring the old text in the list
    // would not be enough if the label had kept part of the refused value.
    EXPECT_EQ(window->valueText(c.property), propertyedit::displayText(*info, read(0, c.property)));
}

// Each value here must be one that a fresh label refuses; otherwise the test stops at its check
// that the expected message is not empty.
INSTANTIATE_TEST_SUITE_P(Values, PropertiesWindowRefusalTest,
                         ::testing::Values(RefusalCase{u"LabelAngle", u"abc"}, RefusalCase{u"Width", u"999999"},
                                           RefusalCase{u"Name", u"1st"}, RefusalCase{u"BorderStyle", u"70000"}));

// The same refusal by way of the keyboard. `edit` is read again after Enter, so the refusal has to
// correct the text in that same box and not leave "abc" standing.
TEST_F(PropertiesWindowTest, ARefusedValueInTheEditorShowsTheValueReadBack)
{
    place(1);
    openOn({0});
    auto& edit = part<QLineEdit>(u"LabelAngle", "value");
    press(edit, Qt::Key_A, Qt::ControlModifier);
    type(edit, QStringLiteral("abc"));
    press(edit, Qt::Key_Return);
    EXPECT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_EQ(edit.text(), QStringLiteral("0")) << "the editor shows what the label reads back";
}

// --- several labels ---

TEST_F(PropertiesWindowTest, SeveralLabelsShareTheirPropertiesAndAnEditIsOneStepForAll)
{
    // Label 1 is given 45 before the window opens, so the selection disagrees on LabelAngle and
    // agrees on the rest that is checked, except the name. Label 2 stays unselected to show that
    // edits stop at the selection.
    place(3);
    doc->edit([&] { propertyedit::setFromText(label(1), u"LabelAngle", u"45"); });
    openOn({0, 1});
    EXPECT_TRUE(window->isListed(u"LabelAngle"));
    EXPECT_TRUE(window->isListed(u"Caption"));
    EXPECT_EQ(window->valueText(u"LabelAngle"), u"") << "the labels disagree";
    EXPECT_EQ(window->valueText(u"Name"), u"");
    EXPECT_NE(window->valueText(u"BackColor"), u"") << "they agree";
    EXPECT_TRUE(window->isBold(u"LabelAngle")) << "one of them is not the default";
    EXPECT_GE(part<QComboBox>(u"AlignHoriz", "value").currentIndex(), 0) << "an agreed member is chosen";

    // One step at this point, the 45 set above, and two after the edit of both labels. undoSteps()
    // undoes and redoes that first step, so the selection of labels 0 and 1 also has to survive a
    // change of form before the next commit.
    const std::size_t steps = undoSteps();
    window->commitText(u"LabelAngle", u"10");
    EXPECT_EQ(read(0, u"LabelAngle").toLong(), 10);
    EXPECT_EQ(read(1, u"LabelAngle").toLong(), 10);
    EXPECT_EQ(read(2, u"LabelAngle").toLong(), 0) << "not selected";
    EXPECT_EQ(window->valueText(u"LabelAngle"), u"10");
    EXPECT_EQ(undoSteps(), steps + 1);

    // Undo gives each label its own earlier value, 0 and 45, so the one step must remember them
    // separately.
    doc->undo();
    EXPECT_EQ(read(0, u"LabelAngle").toLong(), 0);
    EXPECT_EQ(read(1, u"LabelAngle").toLong(), 45);
    EXPECT_EQ(window->valueText(u"LabelAngle"), u"");
}

TEST_F(PropertiesWindowTest, AValueSeveralLabelsRefuseGivesOneMessage)
{
    // The value fails for both labels, but the user made one edit and gets one message. The list
    // still shows "0", which means that the labels still agree and neither was changed.
    place(2);
    openOn({0, 1});
    window->commitText(u"LabelAngle", u"abc");
    EXPECT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_EQ(window->valueText(u"LabelAngle"), u"0");
}

// --- the form ---

TEST_F(PropertiesWindowTest, TheFormSelectedListsAndEditsTheFormsProperties)
{
    // The form has a property list of its own. Caption and Font are in both lists, so their
    // presence proves little; the absence of LabelAngle and Left shows that the label's list is
    // gone.
    place(1);
    doc->selectForm();
    open();
    for (const char16_t* listed : {u"BackColor", u"Caption", u"Font", u"Height", u"Width"})
        EXPECT_TRUE(window->isListed(listed)) << toUtf8(listed);
    EXPECT_FALSE(window->isListed(u"LabelAngle"));
    EXPECT_FALSE(window->isListed(u"Left"));

    window->commitText(u"Caption", u"Designer");
    // The sides are typed in twips, 15 a pixel here, as the form file keeps them in pixels.
    window->commitText(u"Width", u"6000");
    window->commitText(u"Height", u"4500");
    window->commitText(u"BackColor", u"&H00FFFFFF&");
    EXPECT_TRUE(platform::messagesShown().empty());
    EXPECT_EQ(doc->form().caption(), u"Designer");
    EXPECT_EQ(doc->form().width(), 400);
    EXPECT_EQ(doc->form().height(), 300);
    EXPECT_EQ(doc->form().backColor(), rgb(255, 255, 255));
    EXPECT_TRUE(window->isBold(u"Caption"));
    // The four commits above, one step each. The reset and the refused width come later and are
    // not in this count.
    EXPECT_EQ(undoSteps(), 4u);

    // The sign is what the form refuses here: -75 twips would be -5 pixels. The width stays at 400
    // pixels, which is listed as 6000 twips.
    window->commitText(u"Width", u"-75");
    EXPECT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_EQ(window->valueText(u"Width"), u"6000 (400 px)");

    window->reset(u"Caption");
    EXPECT_EQ(doc->form().caption(), Document().form().caption());
}

// What is typed for the form's Width and the whole number of pixels it has to become.
struct SideCase {
    const char16_t* typed;
    int pixels;  // the form's Width, as the form file and `form get` give it
};

TEST_F(PropertiesWindowTest, TheFormsSidesAreShownInTwipsWithThePixelsBeside)
{
    // The twips in the table below rest on 15 to a pixel, so the test stops here on a screen with
    // another scale: 6000 / 15 = 400 would no longer hold.
    ASSERT_EQ(Screen::twipsPerPixelX(), 15);
    ASSERT_EQ(Screen::twipsPerPixelY(), 15);
    place(1);
    doc->selectForm();
    open();
    const SideCase cases[] = {
        {u"6000", 400},
        {u"4807", 320},           // to the nearest pixel
        {u"330 px", 330},         // pixels, when said so
        {u"331px", 331},
        {u"4800 (999 px)", 320},  // the shown text: its twips
    };
    // The number is twips unless "px" follows it directly or after a space. 4807 / 15 is 320.47
    // and gives 320; "330 px" is taken as it stands. In "4800 (999 px)" the leading twips decide,
    // 4800 / 15 = 320, so committing a shown text unchanged cannot alter the side.
    for (const SideCase& c : cases) {
        SCOPED_TRACE(toUtf8(c.typed));
        // Looks back at the case before. A message from the last case would be caught after the
        // loop, where exactly one message is expected.
        EXPECT_TRUE(platform::messagesShown().empty());
        window->commitText(u"Width", c.typed);
        EXPECT_EQ(doc->form().width(), c.pixels);
        EXPECT_EQ(propertyedit::value(doc->form(), u"Width").toLong(), c.pixels);
        // The shown twips are worked out from the pixels kept and not from the text typed: after
        // 4807 the list reads "4800 (320 px)".
        EXPECT_EQ(toQString(window->valueText(u"Width")), QStringLiteral("%1 (%2 px)").arg(c.pixels * 15).arg(c.pixels));
    }
    EXPECT_EQ(toQString(window->valueText(u"Height")),
              QStringLiteral("%1 (%2 px)").arg(doc->form().height() * 15).arg(doc->form().height()));
    window->commitText(u"Height", u"tall");
    EXPECT_EQ(platform::messagesShown().size(), 1u) << "a text that is no number is the form's to refuse";

    // A label's sides are twips already, and shown so.
    doc->select({&label(0)});
    EXPECT_EQ(window->valueText(u"Width"), read(0, u"Width").toString());
}

// --- the editors ---

TEST_F(PropertiesWindowTest, TheTextEditorCommitsOnEnterAndCancelsOnEscape)
{
    // The same QLineEdit is used through the whole test, so a commit has to leave the open editor
    // in place with its cursor, ready for more typing.
    place(1);
    openOn({0});
    auto& edit = part<QLineEdit>(u"Caption", "value");
    press(edit, Qt::Key_A, Qt::ControlModifier);
    type(edit, QStringLiteral("Typed"));
    EXPECT_NE(read(0, u"Caption").toString(), u"Typed") << "nothing before Enter";
    press(edit, Qt::Key_Return);
    EXPECT_EQ(read(0, u"Caption").toString(), u"Typed");

    // Typed after the commit without selecting, so it adds to "Typed". Escape goes back to the
    // last committed text, not to the caption the editor opened with, and adds no undo step.
    type(edit, QStringLiteral(" more"));
    press(edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), QStringLiteral("Typed"));
    EXPECT_EQ(read(0, u"Caption").toString(), u"Typed");
    EXPECT_EQ(undoSteps(), 1u);
}

// One way to begin editing a text row from the list. `start` is a plain function pointer, so the
// lambdas given for it capture nothing and get the tree and the row as arguments.
struct StartCase {
    const char* what;
    const char16_t* property;
    // Done on the list with the property's row not current yet (clicks) or current (keys).
    void (*start)(QTreeWidget& tree, QTreeWidgetItem& row);
    const char* typed;  // what the text box then holds in place of the value; null: the value, selected
};

// Without this the test library would print the struct as raw bytes, mostly pointer values, which
// tell a reader nothing.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class PropertiesWindowStartTest : public PropertiesWindowTest, public ::testing::WithParamInterface<StartCase> {};

// Starts with the keyboard on the list and another row current, begins the edit in the way the
// case gives, and then types on wherever the focus has gone. It never names the text box to type
// into, so an editor that opens without taking the focus fails.
TEST_P(PropertiesWindowStartTest, ATextRowStartsEditingAsInEveryPropertyBrowser)
{
    const StartCase& c = GetParam();
    place(1);
    openOn({0});
    // Focus belongs to the active window. Until the window is active, QApplication::focusWidget()
    // may be null, so the test waits before it relies on it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    const QList<QTreeWidgetItem*> rows = tree->findItems(toQString(c.property), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    const QString value = toQString(window->valueText(c.property));
    // Puts the current row on Tag, so that a click on Caption or LabelAngle has to make its own
    // row current. The key cases set their row themselves.
    ASSERT_TRUE(window->selectProperty(u"Tag"));
    tree->setFocus();
    c.start(*tree, *rows.front());
    ASSERT_EQ(window->currentProperty(), c.property);

    // The cast gives null if the focus stayed on the list or went to another kind of editor.
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr) << "the keyboard is in a text box";
    EXPECT_EQ(edit->parentWidget()->objectName(), QStringLiteral("editor.") + toQString(c.property));
    if (c.typed) {
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    } else {
        EXPECT_EQ(edit->text(), value);
        EXPECT_EQ(edit->selectedText(), value) << "typing replaces the value";
    }
    // The rest of the typing goes where the first key went, and Enter applies it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // With the value selected, "7" replaces it and the result is "7". Where a key began the edit,
    // that key stays in front: "Q" gives "Q7" and "4" gives "47". The first key must be neither
    // lost nor applied by itself, hence the one undo step below.
    EXPECT_EQ(toQString(window->valueText(c.property)), QString::fromUtf8(c.typed ? c.typed : "") + QStringLiteral("7"));
    EXPECT_EQ(undoSteps(), 1u);
}

// Scrolls first, since a row out of view has no place that can be clicked. The point is in the
// viewport's coordinates, so the clicks are sent to tree.viewport() and not to the tree.
QPoint cellOf(QTreeWidget& tree, QTreeWidgetItem& row, int column)
{
    tree.scrollToItem(&row);
    return tree.visualRect(tree.indexFromItem(&row, column)).center();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, PropertiesWindowStartTest,
    ::testing::Values(
        StartCase{"a click on the value", u"Caption",
                  [](QTreeWidget& tree, QTreeWidgetItem& row) {
                      QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cellOf(tree, row, PropertiesWindow::kValueColumn));
                  },
                  nullptr},
        StartCase{"a click on the name", u"LabelAngle",
                  [](QTreeWidget& tree, QTreeWidgetItem& row) {
                      QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cellOf(tree, row, PropertiesWindow::kNameColumn));
                  },
                  nullptr},
        StartCase{"F2", u"Caption",
                  [](QTreeWidget& tree, QTreeWidgetItem& row) {
                      tree.setCurrentItem(&row);
                      QTest::keyClick(&tree, Qt::Key_F2);
                  },
                  nullptr},
        StartCase{"Enter", u"Tag",
                  [](QTreeWidget& tree, QTreeWidgetItem& row) {
                      tree.setCurrentItem(&row);
                      QTest::keyClick(&tree, Qt::Key_Return);
                  },
                  nullptr},
        StartCase{"typing", u"Caption",
                  [](QTreeWidget& tree, QTreeWidgetItem& row) {
                      tree.setCurrentItem(&row);
                      QTest::keyClicks(&tree, QStringLiteral("Q"));
                  },
                  "Q"},
        StartCase{"typing a number", u"LabelAngle",
                  [](QTreeWidget& tree, QTreeWidgetItem& row) {
                      tree.setCurrentItem(&row);
                      QTest::keyClicks(&tree, QStringLiteral("4"));
                  },
                  "4"}),
    [](const auto& tc) {
        // Test names may hold only letters, digits and underscores, so "a click on the value"
        // becomes "a_click_on_the_value". The `what` texts have to differ from one another,
        // because they are the test names.
        std::string name = tc.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Starts in Caption's text box, ahead of the L names, so the first key press must find the first
// of them and each later press the next. The search past the last L name is not covered.
TEST_F(PropertiesWindowTest, CtrlShiftAndALetterGoesToTheNextPropertyOfThatLetter)
{
    place(1);
    openOn({0});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto& edit = part<QLineEdit>(u"Caption", "value");
    edit.setFocus();
    // Gathered from the window's own list and in its order, so a new property that begins with L
    // needs no change here. At least two are required, or the step from one to the next would go
    // untested.
    std::vector<std::u16string> ls;
    for (const std::u16string& n : window->propertyNames())
        if (n.front() == u'L')
            ls.push_back(n);
    ASSERT_GE(ls.size(), 2u);
    for (const std::u16string& expected : ls) {
        // Sent to whatever has the focus: the text box the first time and the list after that. The
        // shortcut has to work from both.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(window->currentProperty(), expected);
        EXPECT_EQ(QApplication::focusWidget(), window->findChild<QTreeWidget*>(QStringLiteral("properties")))
            << "the keyboard is on the list, where typing edits the row found";
    }
}

// An editor lies over the value's cell. If it changed its row's height the rows below would jump
// under the pointer, and if the list still painted the value the two would show through each
// other.
TEST_F(PropertiesWindowTest, OpeningAnEditorMovesNoRowAndTheListDrawsNoValueUnderIt)
{
    place(1);
    openOn({0});
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    // Measures all rows and not just the current one, because one tall editor could stretch any of
    // them. The rows are visited by index, which holds while the view and the selection stay the
    // same.
    const auto heights = [&] {
        std::vector<int> all;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            all.push_back(tree->visualItemRect(tree->topLevelItem(i)).height());
        return all;
    };
    ASSERT_TRUE(window->selectProperty(u"Caption"));
    platform::processEvents();
    const std::vector<int> before = heights();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(std::count(before.begin(), before.end(), before.front()), static_cast<std::ptrdiff_t>(before.size()));
    // Every kind of editor: a list, a check box, a colour, a font, a picture, a text box.
    // AlignHoriz, a list, is the first row, whose height the list takes for every row.
    for (const char16_t* name : {u"AlignHoriz", u"MousePointer", u"Enabled", u"BackColor", u"Font", u"MouseIcon", u"Tag"}) {
        SCOPED_TRACE(toUtf8(name));
        QWidget& root = editor(name);
        // Layout may wait for the event loop, so a row that grows because of its editor would not
        // be seen without this.
        platform::processEvents();
        EXPECT_EQ(heights(), before) << "every row keeps its height";

        // With the editor out of the way, the cell under it shows no check box, swatch or text.
        const QTreeWidgetItem* row = tree->findItems(toQString(name), Qt::MatchExactly).front();
        const QRect cell = tree->visualRect(tree->indexFromItem(row, PropertiesWindow::kValueColumn));
        // Grabbing the viewport also draws the widgets inside it, so the editor is hidden for the
        // picture and shown again before the next case.
        root.hide();
        const QImage under = tree->viewport()->grab(cell).toImage();
        root.show();
        // An empty cell is one flat background colour. A letter, a box or a swatch would add at
        // least one more to the set.
        std::set<QRgb> colours;
        for (int y = 0; y < under.height(); ++y)
            for (int x = 0; x < under.width(); ++x)
                colours.insert(under.pixel(x, y));
        EXPECT_EQ(colours.size(), 1u) << "the list drew the value under its editor";
    }
}

TEST_F(PropertiesWindowTest, AValueIsReadWholeInItsToolTip)
{
    place(1);
    openOn({0});
    window->commitText(u"BackStyle", u"0");
    window->commitText(u"Caption", u"A caption far longer than the value column of the properties window is wide");
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    for (const char16_t* name : {u"BackStyle", u"Caption"}) {
        SCOPED_TRACE(toUtf8(name));
        const QTreeWidgetItem* row = tree->findItems(toQString(name), Qt::MatchExactly).front();
        EXPECT_EQ(row->toolTip(PropertiesWindow::kValueColumn), toQString(window->valueText(name)));
        // While the editor is open it covers the cell and gets the mouse, so the row's tool tip
        // would not appear there; the editor needs the same text itself.
        EXPECT_EQ(editor(name).toolTip(), toQString(window->valueText(name))) << "also while it is edited";
    }
    // The names are never cut: their column is as wide as the widest.
    int widest = 0;
    // Each row is measured with its own font, because values that are not the default have bold
    // names and bold is wider. The two commits above have made BackStyle and Caption bold.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tree->topLevelItem(i);
        widest = std::max(widest, QFontMetrics(row->font(PropertiesWindow::kNameColumn))
                                      .horizontalAdvance(row->text(PropertiesWindow::kNameColumn)));
    }
    EXPECT_GT(tree->columnWidth(PropertiesWindow::kNameColumn), widest);
    auto& combo = part<QComboBox>(u"BackStyle", "value");
    EXPECT_GE(combo.view()->minimumWidth(), combo.view()->sizeHintForColumn(0)) << "the members drop down whole";
}

// Takes the expected entries from the property's description and not from a list written here, and
// checks that there are as many of them, in the same order, each as number, dash and name.
TEST_F(PropertiesWindowTest, EnumerationsAreChosenByTheirMembers)
{
    place(1);
    openOn({0});
    auto& combo = part<QComboBox>(u"MousePointer", "value");
    const std::vector<propertyedit::PropertyInfo> list = propertyedit::labelProperties(label(0));
    const propertyedit::PropertyInfo* info = propertyedit::findProperty(list, u"MousePointer");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(combo.count()), info->members.size());
    for (int i = 0; i < combo.count(); ++i) {
        const propertyedit::EnumChoice& m = info->members[static_cast<std::size_t>(i)];
        EXPECT_EQ(combo.itemText(i), QString::number(m.value) + QStringLiteral(" - ") + toQString(m.name));
    }
    ASSERT_EQ(combo.currentIndex(), 0);

    // On a closed box the Down key picks the next member at once, and that alone has to commit the
    // value; there is no Enter as in a text box.
    press(combo, Qt::Key_Down);
    // Compared with the second member's value and not with 1, since a member's number need not be
    // its place in the list.
    EXPECT_EQ(read(0, u"MousePointer").toLong(), info->members[1].value);
    EXPECT_EQ(window->valueText(u"MousePointer"), propertyedit::displayText(*info, Variant(info->members[1].value)));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(PropertiesWindowTest, BooleansAreCheckBoxes)
{
    place(1);
    openOn({0});
    auto& check = part<QCheckBox>(u"Enabled", "value");
    ASSERT_TRUE(check.isChecked());
    // The click alone applies the value. The box is read again below, so it has to agree with the
    // label after the edit.
    click(check);
    EXPECT_FALSE(read(0, u"Enabled").toBool());
    EXPECT_EQ(window->valueText(u"Enabled"), u"False");
    EXPECT_FALSE(check.isChecked());
    EXPECT_TRUE(window->isBold(u"Enabled"));
}

TEST_F(PropertiesWindowTest, ColoursAreTypedOrChosenInTheColourDialog)
{
    place(1);
    openOn({0});
    const OleColor before = static_cast<OleColor>(read(0, u"BackColor").toLong());
    auto& browse = part<QAbstractButton>(u"BackColor", "browse");

    // An empty answer stands for Cancel. The click must then leave the colour as it was and put
    // nothing in the undo history.
    platform::scriptColorDialog({std::nullopt});
    click(browse);
    EXPECT_EQ(static_cast<OleColor>(read(0, u"BackColor").toLong()), before) << "cancel changes nothing";
    EXPECT_EQ(doc->canUndo(), false);

    platform::scriptColorDialog({rgb(255, 0, 0)});
    click(browse);
    // The cancelled dialog has opened before, yet one opening is expected: giving a new script
    // starts the record afresh.
    ASSERT_EQ(platform::colorDialogOpenings().size(), 1u);
    // A colour property can hold a system colour, which is not itself red, green and blue, so the
    // dialog is expected to get the resolved one.
    EXPECT_EQ(platform::colorDialogOpenings().front(), resolveColor(before)) << "it opens on the colour shown";
    EXPECT_EQ(static_cast<OleColor>(read(0, u"BackColor").toLong()), rgb(255, 0, 0));
    // As the colour picker writes it: "&H", the digits without leading zeros.
    EXPECT_EQ(window->valueText(u"BackColor"), u"&HFF");
    EXPECT_EQ(undoSteps(), 1u);

    // Taken after undoSteps(), which rebuilds the editors; a text box found earlier could be gone.
    auto& text = part<QLineEdit>(u"BackColor", "value");
    EXPECT_EQ(text.text(), QStringLiteral("&HFF"));
    press(text, Qt::Key_A, Qt::ControlModifier);
    // Red is the low byte of these numbers: &HFF was red above, and &H0000FF00& has its middle
    // byte full, which is green.
    type(text, QStringLiteral("&H0000FF00&"));
    press(text, Qt::Key_Return);
    EXPECT_EQ(static_cast<OleColor>(read(0, u"BackColor").toLong()), rgb(0, 255, 0));
    const QImage swatch = part<QLabel>(u"BackColor", "swatch").pixmap().toImage();
    ASSERT_FALSE(swatch.isNull());
    // The corner pixel is the one read, so the swatch has to be filled to its edge, without a
    // border.
    EXPECT_EQ(swatch.pixelColor(0, 0), QColor(0, 255, 0));
}

TEST_F(PropertiesWindowTest, FontsAreChosenInTheFontDialog)
{
    place(1);
    openOn({0});
    const std::string before = doc->state();
    platform::scriptFontDialog({platform::FontChoice{u"DejaVu Serif", 12, true, false, false, false}});
    click(part<QAbstractButton>(u"Font", "browse"));
    ASSERT_EQ(platform::fontDialogOpenings().size(), 1u);
    // The dialog has to open on the font the label has now, so that a user who wants a small
    // change does not start from nothing.
    EXPECT_EQ(platform::fontDialogOpenings().front(), kDefaultFontName);
    const auto font = read(0, u"Font").toFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name(), u"DejaVu Serif");
    EXPECT_EQ(font->size(), Currency::fromDouble(12));
    EXPECT_TRUE(font->bold());
    EXPECT_EQ(window->valueText(u"Font"), u"DejaVu Serif");
    EXPECT_TRUE(window->isBold(u"Font"));
    EXPECT_EQ(undoSteps(), 1u);
    // The dialog sets name, size and weight together, so a single undo has to bring back the whole
    // font, and the state with it.
    doc->undo();
    EXPECT_EQ(doc->state(), before);
    EXPECT_EQ(window->valueText(u"Font"), kDefaultFontName);
}

TEST_F(PropertiesWindowTest, TheFormsFontIsChosenInTheFontDialog)
{
    // No labels are placed: the form is the one object there is, and its font goes through the
    // same editor and dialog.
    doc->selectForm();
    open();
    platform::scriptFontDialog({platform::FontChoice{u"DejaVu Sans", 10}});
    click(part<QAbstractButton>(u"Font", "browse"));
    EXPECT_EQ(doc->form().font()->name(), u"DejaVu Sans");
    EXPECT_EQ(window->valueText(u"Font"), u"DejaVu Sans");
    EXPECT_TRUE(window->isBold(u"Font"));
}

TEST_F(PropertiesWindowTest, PicturesAreLoadedInTheFileDialogAndCleared)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picturePath = dir.filePath(QStringLiteral("pointer.png"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picturePath));
    const QString junkPath = dir.filePath(QStringLiteral("junk.png"));
    {
        // The name ends in .png but the content is no picture, so the file passes the dialog's
        // filter and has to be refused when it is read. The block closes the file, which gets its
        // 13 bytes written out before the window opens it.
        QFile junk(junkPath);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        ASSERT_EQ(junk.write("not a picture"), 13);
    }

    place(1);
    openOn({0});
    EXPECT_EQ(window->valueText(u"MouseIcon"), u"(None)");
    platform::scriptFileDialog({picturePath.toStdString()});
    click(part<QAbstractButton>(u"MouseIcon", "browse"));
    ASSERT_EQ(platform::fileDialogOpenings().size(), 1u);
    EXPECT_NE(platform::fileDialogOpenings().front().find(u"*.png"), std::u16string::npos);
    EXPECT_TRUE(read(0, u"MouseIcon").toPicture());
    EXPECT_EQ(window->valueText(u"MouseIcon"), u"(Picture)");
    EXPECT_TRUE(window->isBold(u"MouseIcon"));

    platform::scriptFileDialog({junkPath.toStdString()});
    click(part<QAbstractButton>(u"MouseIcon", "browse"));
    // A failed load gives one message and changes nothing. The picture loaded before stays, and
    // the load leaves no undo step.
    ASSERT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_NE(platform::messagesShown().front().text.find(u"junk.png"), std::u16string::npos) << "it names the file";
    EXPECT_EQ(window->valueText(u"MouseIcon"), u"(Picture)") << "the picture before stays";

    click(part<QAbstractButton>(u"MouseIcon", "clear"));
    EXPECT_FALSE(read(0, u"MouseIcon").toPicture());
    EXPECT_EQ(window->valueText(u"MouseIcon"), u"(None)");
    // The good load and the clear. The junk file in between adds none.
    EXPECT_EQ(undoSteps(), 2u);
}

// --- the object selector ---

// The selector's entries as a user reads them: the form, then each label's name and kind.
TEST_F(PropertiesWindowTest, ObjectSelectorListsTheFormAndTheLabelsAndShowsTheSelection)
{
    // Label 0 is renamed before the window opens, so the entries must follow the present names and
    // not the order in which the labels were made or the names they began with.
    place(3);
    doc->edit([&] { propertyedit::setFromText(label(0), u"Name", u"Title"); });
    openOn({1});
    const std::vector<std::u16string> listed{u"Form", u"Title Vellumark", u"Vellumark2 Vellumark",
                                             u"Vellumark3 Vellumark"};
    EXPECT_EQ(window->objectEntries(), listed) << "the form first, then the labels by name";
    EXPECT_EQ(window->shownObject(), u"Vellumark2 Vellumark");
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("objects"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Vellumark2 Vellumark"));

    // Two labels have no single entry to show, so the box has no current item (-1) and the window
    // gives "(several)" in its place.
    doc->select({&label(0), &label(2)});
    EXPECT_EQ(window->shownObject(), u"(several)");
    EXPECT_EQ(combo->currentIndex(), -1);
    doc->selectForm();
    EXPECT_EQ(window->shownObject(), u"Form");
}

TEST_F(PropertiesWindowTest, ObjectSelectorNamesAControlArraysMembersByTheirIndex)
{
    place(2);
    // The two labels as members 10 and 2 of the array Item, as a form file holds them.
    std::string state = doc->state();
    // Rewrites the document's text to turn the two labels into one array. The quotes and the comma
    // belong to the search text, so it matches the whole name as a value and leaves valid text
    // behind; the check on `at` stops the test if the format ever changes.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"Vellumark1\",", "\"Item\", \"Index\": 10,"},
                                   std::pair<std::string, std::string>{"\"Vellumark2\",", "\"Item\", \"Index\": 2,"}}) {
        const std::size_t at = state.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        state.replace(at, from.size(), to);
    }
    doc = std::make_unique<Document>(state, std::string(), false);
    open();
    // By number, 2 comes before 10; compared as text, "Item(10)" would come first.
    EXPECT_EQ(window->objectEntries(),
              (std::vector<std::u16string>{u"Form", u"Item(2) Vellumark", u"Item(10) Vellumark"}))
        << "members of one name by their index";
    ASSERT_TRUE(window->pickObject(u"Item(10) Vellumark"));
    // Only the names were replaced, so the labels keep their order in the form: the member with
    // index 10 is still label 0, although it is the last entry in the selector.
    EXPECT_EQ(doc->selection(), std::vector<Site*>{&label(0)});
}

TEST_F(PropertiesWindowTest, PickingInTheObjectSelectorSelectsThroughTheDocument)
{
    // Nothing is selected after place(), which counts as the form being selected. The selector
    // therefore starts on its first entry, and one Down reaches the first label.
    place(2);
    open();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("objects"));
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(doc->formSelected());
    // The arrow key on the closed box picks the next entry, as a user does.
    press(*combo, Qt::Key_Down);
    ASSERT_EQ(doc->selection(), std::vector<Site*>{&label(0)});
    EXPECT_EQ(window->valueText(u"Name"), u"Vellumark1") << "the list shows the picked label";
    EXPECT_EQ(window->shownObject(), u"Vellumark1 Vellumark");

    EXPECT_TRUE(window->pickObject(u"Vellumark2 Vellumark"));
    EXPECT_EQ(doc->selection(), std::vector<Site*>{&label(1)});
    EXPECT_TRUE(window->pickObject(u"Form"));
    EXPECT_TRUE(doc->formSelected());
    EXPECT_TRUE(window->isListed(u"Icon")) << "the form's own properties";
    // An entry that does not exist is reported by the result and not by a message.
    EXPECT_FALSE(window->pickObject(u"Vellumark9 Vellumark"));
    EXPECT_FALSE(doc->canUndo()) << "selecting is no change of the form";
}

TEST_F(PropertiesWindowTest, ObjectSelectorFollowsRenamesAdditionsDeletionsAndUndo)
{
    place(2);
    openOn({1});
    // Renamed in the window itself: the entry takes the new name and its place by name.
    window->commitText(u"Name", u"Alpha");
    // Alpha sorts before Form, so this also shows that the form is first by rule and not by its
    // name.
    EXPECT_EQ(window->objectEntries(), (std::vector<std::u16string>{u"Form", u"Alpha Vellumark", u"Vellumark1 Vellumark"}));
    EXPECT_EQ(window->shownObject(), u"Alpha Vellumark");

    doc->edit([&] { doc->form().addNew(u"Beta"); });
    EXPECT_EQ(window->objectEntries(), (std::vector<std::u16string>{u"Form", u"Alpha Vellumark", u"Beta Vellumark",
                                                                    u"Vellumark1 Vellumark"}));

    // The label to be removed is label 0, Vellumark1; Alpha and Beta stay. Picking Beta afterwards
    // shows that the entries still lead to the right labels once the positions have moved up.
    doc->selectForm();
    doc->edit([&] { doc->form().remove(doc->form().control(0)); });
    EXPECT_EQ(window->objectEntries(), (std::vector<std::u16string>{u"Form", u"Alpha Vellumark", u"Beta Vellumark"}));
    ASSERT_TRUE(window->pickObject(u"Beta Vellumark")) << "the entries name the labels that are there";
    EXPECT_EQ(doc->selection().front()->name(), u"Beta");

    // Takes back the deletion and then the addition. The rename, the oldest step, stays, so Alpha
    // is still listed.
    doc->undo();
    doc->undo();
    EXPECT_EQ(window->objectEntries(), (std::vector<std::u16string>{u"Form", u"Alpha Vellumark", u"Vellumark1 Vellumark"}));
    ASSERT_TRUE(window->pickObject(u"Vellumark1 Vellumark")) << "a new form after undo: the entries are its labels";
    EXPECT_EQ(doc->selection().front()->name(), u"Vellumark1");
}

// --- the alphabetic and the categorized view ---

class PropertiesWindowViewTest : public PropertiesWindowTest {
protected:
    // Has to run before the base class destroys the window, since the view is switched back
    // through it. A test that stopped before it opened a window has not changed the view.
    void TearDown() override
    {
        // The view is the session's: the next test starts alphabetic.
        if (window)
            window->setCategorized(false);
        PropertiesWindowTest::TearDown();
    }
    // Switches the view by its button, as a user does, and checks that the button stays pressed to
    // show which view is on. It returns nothing, which ASSERT_NE needs in order to leave early.
    void clickView(const char* objectName)
    {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr) << objectName;
        click(*button);
        EXPECT_TRUE(button->isChecked()) << objectName;
    }
};

// A property and the heading it must appear under.
struct HeadingCase {
    const char16_t* property;
    const char16_t* heading;
};

// The headings docs/designer.md gives; a property no category names is under Misc.
constexpr HeadingCase kLabelHeadings[] = {
    {u"Caption", u"Appearance"},  {u"BackColor", u"Appearance"}, {u"LabelAngle", u"Appearance"},
    {u"ShadowX", u"Appearance"},  {u"AutoSize", u"Behaviour"},   {u"Enabled", u"Behaviour"},
    {u"Visible", u"Behaviour"},   {u"TabIndex", u"Behaviour"},   {u"Font", u"Font"},
    {u"Hyperlink", u"Hyperlink"}, {u"HyperUrl", u"Hyperlink"},   {u"HyperBody", u"Hyperlink"},
    {u"Left", u"Position"},       {u"Height", u"Position"},      {u"Name", u"Misc"},
    {u"Tag", u"Misc"},            {u"MousePointer", u"Misc"},    {u"HelpContextID", u"Misc"},
};

TEST_F(PropertiesWindowViewTest, CategorizedViewListsEveryPropertyUnderItsHeading)
{
    place(1);
    openOn({0});
    const std::vector<std::u16string> alphabetic = window->propertyNames();
    EXPECT_TRUE(window->headings().empty());
    clickView("categorized");
    ASSERT_TRUE(window->categorized());
    // The headings are in order of name too, so Misc stands before Position and not at the end.
    EXPECT_EQ(window->headings(), (std::vector<std::u16string>{u"Appearance", u"Behaviour", u"Font", u"Hyperlink",
                                                               u"Misc", u"Position"}));
    for (const HeadingCase& c : kLabelHeadings)
        EXPECT_EQ(window->headingOf(c.property), c.heading) << toUtf8(c.property);

    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    ASSERT_NE(tree, nullptr);
    std::size_t rows = 0;
    // The properties are now one level down, as children of the headings. Their counts are added
    // up to compare with the alphabetic list: a property left out or listed under two headings
    // would change the total.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* heading = tree->topLevelItem(i);
        EXPECT_TRUE(heading->isExpanded());
        std::vector<QString> names;
        for (int j = 0; j < heading->childCount(); ++j)
            names.push_back(heading->child(j)->text(PropertiesWindow::kNameColumn));
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        })) << "by name under " << heading->text(0).toStdString();
        rows += names.size();
    }
    EXPECT_EQ(rows, alphabetic.size()) << "every property once";

    // The form's sides are its position too.
    doc->selectForm();
    EXPECT_EQ(window->headingOf(u"Width"), u"Position");
    EXPECT_EQ(window->headingOf(u"Icon"), u"Appearance");
    EXPECT_EQ(window->headingOf(u"MouseIcon"), u"Misc");

    clickView("alphabetic");
    EXPECT_FALSE(window->categorized());
    EXPECT_TRUE(window->headings().empty());
    EXPECT_EQ(window->headingOf(u"Width"), u"");
    // Back in the alphabetic view the headings are gone from the tree, and the top level holds one
    // row for each property again.
    EXPECT_EQ(static_cast<std::size_t>(tree->topLevelItemCount()), window->propertyNames().size());
}

// Makes the same edits as in the alphabetic view, by text box and by check box, on two labels. The
// row sits below a heading here, so finding it, marking it bold and keeping it current all have to
// work one level down.
TEST_F(PropertiesWindowViewTest, AnEditInTheCategorizedViewAppliesAsInTheAlphabeticOne)
{
    place(2);
    openOn({0, 1});
    clickView("categorized");
    auto& edit = part<QLineEdit>(u"LabelAngle", "value");
    edit.setFocus();
    edit.selectAll();
    type(edit, QStringLiteral("30"));
    press(edit, Qt::Key_Return);
    EXPECT_EQ(read(0, u"LabelAngle").toLong(), 30);
    EXPECT_EQ(read(1, u"LabelAngle").toLong(), 30);
    EXPECT_EQ(window->valueText(u"LabelAngle"), u"30");
    EXPECT_TRUE(window->isBold(u"LabelAngle"));
    EXPECT_EQ(window->headingOf(u"LabelAngle"), u"Appearance");
    EXPECT_EQ(window->currentProperty(), u"LabelAngle") << "the row stays current";

    click(part<QCheckBox>(u"AutoSize", "value"));
    EXPECT_TRUE(read(0, u"AutoSize").toBool());
    EXPECT_EQ(undoSteps(), 2u) << "one step each";
}

TEST_F(PropertiesWindowViewTest, TheViewHoldsForTheSessionAndAFoldedHeadingStaysFolded)
{
    place(2);
    openOn({0});
    clickView("categorized");
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("properties"));
    ASSERT_NE(tree, nullptr);
    // findItems looks at the top level unless told to go deeper, so this finds the Hyperlink
    // heading and not the property of the same name below it.
    const QList<QTreeWidgetItem*> hyperlink = tree->findItems(QStringLiteral("Hyperlink"), Qt::MatchExactly);
    ASSERT_EQ(hyperlink.size(), 1);
    tree->collapseItem(hyperlink.front());
    // Another selection fills the list anew. The heading is looked up again because the item found
    // before may be gone, and its folded state has to be remembered apart from the item.
    doc->select({&label(1)});
    const QList<QTreeWidgetItem*> after = tree->findItems(QStringLiteral("Hyperlink"), Qt::MatchExactly);
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after.front()->isExpanded());
    EXPECT_TRUE(tree->findItems(QStringLiteral("Position"), Qt::MatchExactly).front()->isExpanded());

    // Another window, as the next designer window opens one, starts in the same view.
    window.reset();
    // The document is the same but the window is new, so the categorized view cannot have been
    // kept in the window that was closed. The button has to show it as well.
    open();
    EXPECT_TRUE(window->categorized());
    EXPECT_FALSE(window->headings().empty());
    auto* categorizedButton = window->findChild<QAbstractButton*>(QStringLiteral("categorized"));
    ASSERT_NE(categorizedButton, nullptr);
    EXPECT_TRUE(categorizedButton->isChecked());
}

}  // namespace
}  // namespace vm::designer
