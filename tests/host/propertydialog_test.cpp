// The property dialog around a page: its title and selection, Apply's enabled state, what OK,
// Cancel, Escape, Return and closing the window apply, and a failure of the host's save.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "control/vellumark.h"
#include "host/captionpage.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/propertydialog.h"
#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "support/host_error.h"
#include "platform/services.h"
#include "platform/text.h"
#include "propertypage/ppgeneral.h"
#include "support/files.h"

namespace vm {

// The page's fields, as the user types into them.
struct ppGeneralAccess {
    // Returns a reference into the page, so it is valid only while the dialog that owns the page
    // exists.
    static QLineEdit& name(ppGeneral& p) { return *p.txtName; }
    static QLineEdit& index(ppGeneral& p) { return *p.txtIndex; }
};

namespace {

using test_support::CaptionPage;

constexpr char16_t kOriginal[] = u"Original";

// Both events are delivered synchronously and straight to the target, so it needs no focus. The
// target must survive the press, because the release follows even when the press has closed the
// window.
void press(QWidget& target, Qt::Key key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &up);
}

// A label on a design-time form, and its property dialog shown with the caption page.
struct Rig {
    Rig() : label(form.addNew())
    {
        // The caption is set before the dialog is built, so the page loads "Original" as its
        // starting value.
        label.setCaption(kOriginal);
        dialog = std::make_unique<PropertyDialog>(
            [this](PropertyPageSite& site) {
                auto made = std::make_unique<CaptionPage>(site);
                // The raw pointer is kept before ownership passes to the dialog; it is valid only
                // until the dialog is reset.
                page = made.get();
                return made;
            },
            std::vector<Vellumark*>{&label}, form.siteOf(label).name());
        dialog->window().show();
        platform::processEvents();
    }
    ~Rig()
    {
        // The dialog goes first because it refers to the label as its selection. Then the label
        // leaves the form, and the remaining events are run so that nothing pending outlives the
        // rig.
        dialog.reset();
        form.remove(label);
        platform::processEvents();
    }

    // As a user types: key by key into the caption box.
    void type(const QString& text)
    {
        // The key code is irrelevant here: a line edit inserts the text the event carries.
        for (const QChar c : text)
            press(page->captionWidget(), Qt::Key_unknown, QString(c));
    }
    bool open() const { return dialog->window().isVisible(); }
    // A QDialog's result is also not Accepted while it is still open, so the tests check open()
    // alongside this.
    bool accepted() const { return dialog->window().result() == QDialog::Accepted; }

    // Must stay above label: members are initialised in order of declaration, and label is bound
    // to what form.addNew() returns.
    Form form{Form::Mode::Design};
    Vellumark& label;
    CaptionPage* page{nullptr};
    std::unique_ptr<PropertyDialog> dialog;
};

class PropertyDialogTest : public ::testing::Test {
protected:
    // Runs after the test body's rig is gone. topLevelWidgets lists hidden windows too, so a
    // dialog that was merely hidden and never destroyed is also caught.
    void TearDown() override
    {
        platform::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
    }
};

TEST_F(PropertyDialogTest, IsTitledAfterTheControlAndLoadsThePageOnceWithItsSelection)
{
    Rig rig;
    EXPECT_EQ(rig.dialog->window().windowTitle(), QStringLiteral("Vellumark1 Properties"));
    EXPECT_EQ(rig.dialog->SelectedCount(), 1u);
    EXPECT_EQ(rig.dialog->SelectedControl(0), &rig.label);
    // An index past the end of the selection yields null rather than an error.
    EXPECT_EQ(rig.dialog->SelectedControl(1), nullptr);
    EXPECT_EQ(rig.page->loads, 1) << "SelectionChanged is sent once, before the dialog shows";
    EXPECT_EQ(rig.page->captionText(), kOriginal);
    // The default button is the one a dialog clicks on Return.
    EXPECT_TRUE(rig.dialog->okButton().isDefault());
    // The page's surface has to sit inside the dialog's window, not in a top-level window of its
    // own.
    EXPECT_EQ(platform::surfaceWidget(rig.page->surface())->window(), &rig.dialog->window());
}

TEST_F(PropertyDialogTest, ApplyIsEnabledOnlyWhileThePageHasChanges)
{
    Rig rig;
    int saves = 0;
    rig.dialog->setOnApplied([&] { ++saves; });
    EXPECT_FALSE(rig.dialog->applyEnabled()) << "loading is no change";
    rig.type("!");
    EXPECT_TRUE(rig.dialog->applyEnabled()) << "the first edit after the load enables Apply";

    // click() runs its handlers before returning, so the results can be checked without processing
    // events.
    rig.dialog->applyButton().click();
    EXPECT_EQ(rig.page->applies, 1);
    EXPECT_EQ(saves, 1) << "the host saves on Apply too";
    EXPECT_EQ(rig.label.Caption(), u"Original!");
    EXPECT_FALSE(rig.dialog->applyEnabled()) << "an apply clears Changed";
    EXPECT_TRUE(rig.open()) << "Apply keeps the dialog open";

    // Typing after an apply must raise the changed state again, not only the first edit after
    // loading.
    rig.type("?");
    EXPECT_TRUE(rig.dialog->applyEnabled());
}

TEST_F(PropertyDialogTest, OkAppliesWhenChangedAndCloses)
{
    Rig rig;
    int saves = 0;
    rig.dialog->setOnApplied([&] {
        ++saves;
        // Checked inside the callback, because once OK has returned the order of clearing and
        // saving can no longer be seen. The count of saves below proves that this ran.
        EXPECT_FALSE(rig.dialog->applyEnabled()) << "the host saves after Changed was cleared";
    });
    rig.type("!");
    rig.dialog->okButton().click();
    EXPECT_FALSE(rig.open());
    EXPECT_TRUE(rig.accepted());
    EXPECT_EQ(rig.page->applies, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(rig.label.Caption(), u"Original!");
}

TEST_F(PropertyDialogTest, OkWithoutChangesAppliesNothing)
{
    Rig rig;
    rig.dialog->okButton().click();
    EXPECT_FALSE(rig.open());
    // OK means accepted even when there was nothing to apply.
    EXPECT_TRUE(rig.accepted());
    EXPECT_EQ(rig.page->applies, 0);
}

// Every way of leaving but OK: what was not applied is dropped, an earlier Apply stays.
struct Dismissal {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing and get the rig
    // as an argument.
    void (*dismiss)(Rig& rig);
};

// Escape is sent to the text box rather than the window, so it dismisses the dialog only if the
// box lets the key through.
const Dismissal kDismissals[] = {
    {"the Cancel button", [](Rig& rig) { rig.dialog->cancelButton().click(); }},
    {"Escape in the text box", [](Rig& rig) { press(rig.page->captionWidget(), Qt::Key_Escape); }},
    {"closing the window", [](Rig& rig) { rig.dialog->window().close(); }},
};

TEST_F(PropertyDialogTest, CancelEscapeAndClosingApplyNothing)
{
    for (const Dismissal& way : kDismissals) {
        SCOPED_TRACE(way.name);
        // Each way of leaving needs its own rig, as the previous one has closed its dialog.
        Rig rig;
        int saves = 0;
        rig.dialog->setOnApplied([&] { ++saves; });
        rig.type("!");
        way.dismiss(rig);
        EXPECT_FALSE(rig.open());
        EXPECT_FALSE(rig.accepted());
        EXPECT_EQ(rig.page->applies, 0);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(rig.label.Caption(), kOriginal);
    }
}

TEST_F(PropertyDialogTest, CancelKeepsWhatAnEarlierApplyWrote)
{
    for (const Dismissal& way : kDismissals) {
        SCOPED_TRACE(way.name);
        Rig rig;
        rig.type("!");
        rig.dialog->applyButton().click();
        // From here the page holds "Original!?" and the label "Original!". Dismissing must drop
        // only the question mark, and the apply count must stay at 1.
        rig.type("?");
        way.dismiss(rig);
        EXPECT_FALSE(rig.open());
        EXPECT_EQ(rig.page->applies, 1);
        EXPECT_EQ(rig.label.Caption(), u"Original!");
    }
}

TEST_F(PropertyDialogTest, ReturnPressesOkExceptInAMultiLineBox)
{
    {
        SCOPED_TRACE("in the one-line caption box");
        Rig rig;
        rig.type("!");
        press(rig.page->captionWidget(), Qt::Key_Return);
        EXPECT_FALSE(rig.open());
        EXPECT_TRUE(rig.accepted());
        EXPECT_EQ(rig.label.Caption(), u"Original!");
    }
    {
        SCOPED_TRACE("in the multi-line box");
        Rig rig;
        // Leaves a change pending, so if Return did reach OK the apply count would show it.
        rig.type("!");
        rig.page->notes().setText(u"a");
        press(rig.page->notesWidget(), Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_TRUE(rig.open()) << "the box keeps its Return";
        EXPECT_EQ(rig.page->applies, 0);
        // One Return adds the pair CR LF, so "a" becomes "a\r\n".
        EXPECT_EQ(rig.page->notes().text(), u"a\r\n");
    }
}

TEST_F(PropertyDialogTest, AFailedSaveClosesTheDialogAndComesOutOfIt)
{
    Rig rig;
    rig.dialog->setOnApplied([] { raise(err::kDiskFull, "Disk full"); });
    rig.type("!");
    // The click must return normally although the save raises: an exception must not pass through
    // Qt's event handling, so the dialog holds it for takeFailure.
    rig.dialog->okButton().click();
    EXPECT_FALSE(rig.open());
    EXPECT_FALSE(rig.accepted()) << "nothing was saved: the dialog did not end with OK";
    const std::exception_ptr failure = rig.dialog->takeFailure();
    // Rethrowing a null exception_ptr is undefined, so the test stops here if no failure was kept.
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const HostError& e) {
        EXPECT_EQ(e.number(), err::kDiskFull);
    }
}

// The label page on a member of a control array, its OK saving the form: a value the host
// refuses keeps the property as it was, one message over the dialog names it, and the saved
// file reads back.
TEST_F(PropertyDialogTest, ValuesTheHostRefusesAreNamedOnceAndTheSavedFileReadsBack)
{
    namespace fs = std::filesystem;
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a modifiable
    // string; it then holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "vm-dialog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::string file = (folder / "array.vmf").string();
    // Two members of one array, Arr(0) and Arr(1). The tests edit the second, so index 0 is taken
    // and 5 is free.
    const std::string text = R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "Arr", "Index": 0}},
        {"type": "Vellumark", "extender": {"Name": "Arr", "Index": 1}}]})";
    enum class Field { Name, Index };
    struct Case {
        const char* what;
        Field field;
        const char16_t* typed;
        const char* refused;  // the property the message names; nullptr: taken
    };
    const Case cases[] = {
        {"an index that is not a number", Field::Index, u"abc", "Index"},
        {"a negative index", Field::Index, u"-3", "Index"},
        {"an empty index box", Field::Index, u"", "Index"},
        {"the other member's index", Field::Index, u"0", "Index"},
        {"a name that starts with a digit", Field::Name, u"9bad", "Name"},
        {"a free index", Field::Index, u"5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because OK saves over the file and the next case must start
        // from indexes 0 and 1 again.
        test_support::writeAll(file, text);
        // Declared before the dialog and so destroyed after it; both the dialog's selection and
        // its save callback refer to this form.
        auto form = formfile::load(file, Form::Mode::Design);
        Site& member = form->site(1);
        ppGeneral* page = nullptr;
        PropertyDialog dialog(
            [&](PropertyPageSite& site) {
                auto made = std::make_unique<ppGeneral>(site);
                page = made.get();
                return made;
            },
            {&member.control()}, member.name());
        dialog.setOnApplied([&] { formfile::save(*form, file); });
        dialog.window().show();
        platform::processEvents();
        QLineEdit& box = c.field == Field::Index ? ppGeneralAccess::index(*page) : ppGeneralAccess::name(*page);
        ppgeneral::setTextOf(box, c.typed);
        dialog.okButton().click();
        platform::processEvents();

        // Fetched after the click has returned: the message does not block, so the test can look
        // at it while it is still open.
        QMessageBox* message = dialog.refusalMessage();
        if (c.refused) {
            ASSERT_NE(message, nullptr) << "the refusal is told";
            EXPECT_TRUE(message->isVisible());
            // The newline before and the space after the name require a line that begins with the
            // property, so a mention of it elsewhere does not count.
            EXPECT_NE(message->text().toStdString().find(std::string("\n") + c.refused + " "), std::string::npos)
                << message->text().toStdString();
            EXPECT_EQ(message->text().count('\n'), 1) << "one line for the one refused value";
            EXPECT_TRUE(dialog.window().isVisible()) << "OK closes once the message is read";
            // Reading the message is what lets OK finish: the dialog then closes as accepted,
            // although one value was refused.
            message->button(QMessageBox::Ok)->click();
            platform::processEvents();
        } else {
            EXPECT_EQ(message, nullptr);
        }
        EXPECT_FALSE(dialog.window().isVisible());
        EXPECT_EQ(dialog.window().result(), QDialog::Accepted);
        // The new name is expected only for an accepted name. No case has one, so the member stays
        // "Arr" throughout.
        EXPECT_EQ(member.name(), c.field == Field::Name && !c.refused ? std::u16string(c.typed) : u"Arr");
        // Only the free index is taken, giving 5; a refused index or an edit of the name leaves
        // the member at 1.
        EXPECT_EQ(member.index, c.refused || c.field != Field::Index ? int16_t{1} : int16_t{5});

        // A number of 0 means nothing was raised: the file saved after a refusal must still be a
        // readable form.
        const test_support::Raised read = test_support::raisedBy([&] { formfile::read(file); });
        EXPECT_EQ(read.number, 0) << read.message;
    }
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace vm
