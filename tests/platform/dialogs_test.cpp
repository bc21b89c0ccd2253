// The question box, the file dialogs and the font dialog in test mode: each answers from its
// script and records what it would have shown.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/filedialog.h"
#include "platform/filedialog_p.h"
#include "platform/fontdialog.h"
#include "platform/fontdialog_p.h"
#include "platform/messagebox.h"
#include "platform/messagebox_p.h"
#include "platform/stdfont.h"

#include "support/host_error.h"

namespace vm {
namespace {

using platform::FontChoice;

// Zero is passed as the owner throughout these tests: the answers come from scripts, so no window
// has to exist.
constexpr WindowHandle kNoOwner = 0;

// ---- Questions ---------------------------------------------------------------------------

const std::vector<std::u16string> kSaveButtons{u"&Save", u"Do&n't Save", u"Cancel"};
// These index kSaveButtons, so reordering that list means changing both; index 1, Do&n't Save, is
// written as a number below.
constexpr std::size_t kSave = 0;
constexpr std::size_t kCancel = 2;

// The script {1, 0, 3} is consumed front to back. 3 is the button count, one past the last index,
// so it gives the escape index 2; the two calls after it find the script empty and get their
// escape index as well.
TEST(AskQuestion, ScriptedAnswersComeBackInOrderThenTheEscapeIndex)
{
    // Out of range stands for a box closed without a choice.
    platform::scriptQuestions({1, 0, kSaveButtons.size()});
    // The default is 0 and the escape index 2, so an answer of 1 can have come from nowhere but
    // the script.
    EXPECT_EQ(AskQuestion(kNoOwner, u"Save first?", kSaveButtons, kSave, kCancel), 1u);
    EXPECT_EQ(AskQuestion(kNoOwner, u"Again?", kSaveButtons, kSave, kCancel), 0u);
    EXPECT_EQ(AskQuestion(kNoOwner, u"Closed?", kSaveButtons, kSave, kCancel), kCancel);
    // Script used up: Escape, whatever the default.
    EXPECT_EQ(AskQuestion(kNoOwner, u"Left over?", kSaveButtons, kSave, kCancel), kCancel);
    // Default and escape are now 2 and 1: the result follows the escape argument of this call, not
    // the last button or the default.
    EXPECT_EQ(AskQuestion(kNoOwner, u"Left over?", kSaveButtons, kCancel, 1), 1u);
}

TEST(AskQuestion, RecordsTextAndButtonsAsGivenAndANewScriptClearsThem)
{
    // An empty script also empties the record of earlier questions, so the count of 2 below holds
    // whatever ran before. Both questions then return their escape index, which is not checked
    // here.
    platform::scriptQuestions({});
    const std::vector<std::u16string> yesNo{u"&Yes", u"&No"};
    AskQuestion(kNoOwner, u"Replace \"a.vmf\"?", kSaveButtons, kSave, kCancel, MessageIcon::Warning, u"Designer");
    AskQuestion(kNoOwner, u"Sure?", yesNo, 0, 1, MessageIcon::Information);
    const auto& asked = platform::questionsAsked();
    ASSERT_EQ(asked.size(), 2u);
    // The text and labels are compared with the quotes and ampersands as they were passed in.
    EXPECT_EQ(asked[0].text, u"Replace \"a.vmf\"?");
    EXPECT_EQ(asked[0].buttons, kSaveButtons);
    EXPECT_EQ(asked[1].text, u"Sure?");
    EXPECT_EQ(asked[1].buttons, yesNo);

    // A script that holds answers clears the record just as an empty one does: the size drops from
    // 2 to 0 before anything is asked.
    platform::scriptQuestions({0});
    EXPECT_TRUE(platform::questionsAsked().empty());
}

// Questions and message boxes keep separate records, so a test that expects no messages is not
// upset by a question.
TEST(AskQuestion, IsNotAMessageBox)
{
    // Cleared first, as a message left by an earlier test in the same process would fail the last
    // check.
    platform::clearMessagesShown();
    platform::scriptQuestions({0});
    AskQuestion(kNoOwner, u"Save?", kSaveButtons, kSave, kCancel);
    EXPECT_TRUE(platform::messagesShown().empty());
}

// ---- File dialogs ------------------------------------------------------------------------

constexpr char16_t kFormFilter[] = u"Forms (*.vmf);;All files (*)";

// Four answers serve five dialogs: a path, a cancel, a path, an empty path, then nothing left.
// Open and save draw from the same queue, so the order of the calls below decides which answer
// each one meets.
TEST(FileDialogs, OpenAndSaveTakeTheirAnswersFromOneScript)
{
    platform::scriptFileDialog({"/tmp/one.vmf", std::nullopt, "/tmp/three.vmf", ""});
    FileDialog dialog;
    dialog.setFilter(kFormFilter);
    // The name set before showing is the start path; after an accepted dialog the same property
    // holds the choice.
    dialog.setFileName("/tmp/start.vmf");

    EXPECT_TRUE(dialog.showOpen(kNoOwner));
    EXPECT_EQ(dialog.fileName(), "/tmp/one.vmf");
    // A cancelled save forgets the start path, as a cancelled open does.
    EXPECT_FALSE(dialog.showSave(kNoOwner));
    EXPECT_EQ(dialog.fileName(), "");
    dialog.setFileName("/tmp/again.vmf");
    EXPECT_TRUE(dialog.showSave(kNoOwner));
    EXPECT_EQ(dialog.fileName(), "/tmp/three.vmf");
    // An empty path is no choice, and nor is a dialog with no answer left.
    EXPECT_FALSE(dialog.showSave(kNoOwner));
    // A name is set again so that the empty result after the fifth dialog shows it being cleared,
    // rather than still being empty from the fourth.
    dialog.setFileName("/tmp/kept.vmf");
    EXPECT_FALSE(dialog.showSave(kNoOwner));
    EXPECT_EQ(dialog.fileName(), "");

    // One filter string is recorded per dialog shown, cancelled or not, hence five entries for
    // four answers.
    const auto& filters = platform::fileDialogOpenings();
    ASSERT_EQ(filters.size(), 5u);
    for (const auto& f : filters)
        EXPECT_EQ(f, kFormFilter);

    const auto& opened = platform::fileDialogsOpened();
    ASSERT_EQ(opened.size(), 5u);
    // The expected start paths follow the dialog's own state: entry 1 starts at /tmp/one.vmf
    // because the open before it chose that, and entry 3 at /tmp/three.vmf for the same reason.
    // Entries 2 and 4 start at names set by hand after a cancel.
    const std::vector<bool> saves{false, true, true, true, true};
    const std::vector<std::string> starts{"/tmp/start.vmf", "/tmp/one.vmf", "/tmp/again.vmf", "/tmp/three.vmf",
                                          "/tmp/kept.vmf"};
    for (std::size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened[i].save, saves[i]);
        EXPECT_EQ(opened[i].startPath, starts[i]);
    }
    EXPECT_EQ(opened[0].defaultSuffix, u"");  // an open appends nothing

    // A new script clears both records, the filters and the details of the openings.
    platform::scriptFileDialog({});
    EXPECT_TRUE(platform::fileDialogOpenings().empty());
    EXPECT_TRUE(platform::fileDialogsOpened().empty());
}

// The suffix is the first pattern of the first filter without its leading "*.": "Archives (
// *.tar.gz)" gives "tar.gz", both parts kept and the spaces skipped. A pattern with a wildcard
// left in that rest, or without "*." in front, gives an empty suffix.
TEST(FileDialogs, SaveTakesItsDefaultSuffixFromTheFirstFiltersFirstPattern)
{
    struct Case {
        std::u16string filter;
        std::u16string suffix;
    };
    const std::vector<Case> cases{
        {kFormFilter, u"vmf"},
        {u"Forms (*.vmf *.frm);;All files (*)", u"vmf"},
        {u"Images (*.png);;Forms (*.vmf)", u"png"},
        {u"Archives (  *.tar.gz)", u"tar.gz"},
        {u"*.vmf *.frm", u"vmf"},                 // a bare pattern list
        {u"Forms (v1) (*.vmf)", u"vmf"},           // the patterns are in the last parentheses
        {u"Forms (*.vmf)\nAll files (*)", u"vmf"},  // line breaks separate a list without ";;"
        {u"All files (*)", u""},
        {u"All files (*.*)", u""},
        {u"Forms (*.v?f)", u""},
        {u"Makefiles (Makefile)", u""},
        {u"Nothing ()", u""},
        {u"", u""},
    };
    // A cancel for each case is enough, since an opening is recorded with its suffix whatever the
    // answer.
    std::vector<std::optional<std::string>> answers(cases.size(), std::nullopt);
    platform::scriptFileDialog(answers);
    for (const Case& c : cases) {
        // A new dialog per case keeps a name or filter from carrying over to the next.
        FileDialog dialog;
        dialog.setFilter(c.filter);
        dialog.showSave(kNoOwner);
    }
    const auto& opened = platform::fileDialogsOpened();
    // This stops the test if the counts differ, as the loop indexes both lists with the same i.
    ASSERT_EQ(opened.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(opened[i].defaultSuffix, cases[i].suffix) << "filter " << i;
}

// ---- Font dialog -------------------------------------------------------------------------

// A font whose every attribute differs from a new font's, with its notifications counted.
struct FontDialogTest : ::testing::Test {
    // 600 already counts as bold, so a choice that is bold too must leave it at 600; a test can
    // then tell a kept weight from one reset to kWeightBold.
    static constexpr int16_t kSemibold = 600;
    // A font choice carries no charset, so finding this value in the new font shows that it was
    // copied from the original.
    static constexpr int16_t kSymbolCharset = 2;

    // The pointer is kept so tests can compare identity: a choice must give another object, a
    // cancel this same one.
    std::shared_ptr<StdFont> original = StdFont::create();
    int notifications{0};
    FontDialog dialog;

    void SetUp() override
    {
        original->setName(u"DejaVu Serif");
        // Sizes are scaled by 10000, so 120000 is 12 points.
        original->setSize(Currency{120000});
        original->setWeight(kSemibold);
        original->setItalic(true);
        original->setCharset(kSymbolCharset);
        // Subscribed after the setters above, so the count starts at 0 and a later notification
        // comes from what the dialog did.
        original->subscribe([this](std::u16string_view) { ++notifications; });
        dialog.setFont(original);
    }

    // The font the dialog opened on, as it was and unnotified, chosen from or not.
    void expectOriginalUnchanged()
    {
        EXPECT_EQ(original->name(), u"DejaVu Serif");
        EXPECT_EQ(original->size().scaled, 120000);
        EXPECT_EQ(original->weight(), kSemibold);
        EXPECT_TRUE(original->italic());
        EXPECT_EQ(notifications, 0);
    }
};

TEST_F(FontDialogTest, ChoiceGivesANewFontWithTheChosenAttributesAndTheRestCopied)
{
    // The fields are name, size, bold, italic, underline and strikethrough. The size 10.123456
    // scales to 101234.56 and is rounded to 101235, where cutting it off would give 101234.
    platform::scriptFontDialog({FontChoice{u"Liberation Mono", 10.123456, true, false, true, true}});
    ASSERT_TRUE(dialog.show(kNoOwner));
    const auto chosen = dialog.font();
    ASSERT_NE(chosen.get(), original.get());
    EXPECT_EQ(chosen->name(), u"Liberation Mono");
    EXPECT_EQ(chosen->size().scaled, 101235);  // four decimals, rounded
    EXPECT_TRUE(chosen->bold());
    EXPECT_EQ(chosen->weight(), kSemibold);  // still bold: the weight stays
    EXPECT_FALSE(chosen->italic());
    EXPECT_TRUE(chosen->underline());
    EXPECT_TRUE(chosen->strikethrough());
    EXPECT_EQ(chosen->charset(), kSymbolCharset);
    expectOriginalUnchanged();
    // The record holds the face the dialog opened on, the original's, not the one chosen.
    EXPECT_EQ(platform::fontDialogOpenings(), std::vector<std::u16string>{u"DejaVu Serif"});
}

TEST_F(FontDialogTest, ChangingBoldSetsTheMatchingWeight)
{
    // The original weighs 600. Choosing not bold changes its boldness and gives the normal weight;
    // choosing bold next changes it back and gives kWeightBold, not the 600 it once had.
    platform::scriptFontDialog({FontChoice{u"DejaVu Serif", 12, false}, FontChoice{u"DejaVu Serif", 12, true}});
    ASSERT_TRUE(dialog.show(kNoOwner));
    EXPECT_FALSE(dialog.font()->bold());
    EXPECT_EQ(dialog.font()->weight(), StdFont::kWeightNormal);
    // The second dialog opens on the font the first one chose.
    ASSERT_TRUE(dialog.show(kNoOwner));
    EXPECT_EQ(dialog.font()->weight(), StdFont::kWeightBold);
    EXPECT_EQ(platform::fontDialogOpenings().size(), 2u);
}

TEST_F(FontDialogTest, CancelAndAnEmptyScriptLeaveTheSameObjectAlone)
{
    // One cancel is scripted and two dialogs are shown, so the second runs with the script used
    // up.
    platform::scriptFontDialog({std::nullopt});
    EXPECT_FALSE(dialog.show(kNoOwner));
    EXPECT_EQ(dialog.font().get(), original.get());
    expectOriginalUnchanged();
    EXPECT_FALSE(dialog.show(kNoOwner));  // nothing left: a cancel
    EXPECT_EQ(dialog.font().get(), original.get());
    expectOriginalUnchanged();
    // Cancelled dialogs are recorded as openings too.
    EXPECT_EQ(platform::fontDialogOpenings().size(), 2u);

    platform::scriptFontDialog({});
    EXPECT_TRUE(platform::fontDialogOpenings().empty());
}

TEST_F(FontDialogTest, ASizeTheFontCannotKeepRaisesAndChangesNothing)
{
    // Neither size fits a font: the first is not a number, and the second is finite but far too
    // large. Both errors must come before the dialog swaps its font.
    platform::scriptFontDialog({FontChoice{u"Liberation Mono", std::numeric_limits<double>::quiet_NaN()},
                                FontChoice{u"Liberation Mono", 1e300}});
    // For the first size, whichever error is raised will do; 0 stands for none.
    EXPECT_NE(test_support::errorOf([&] { dialog.show(kNoOwner); }), 0);
    EXPECT_EQ(dialog.font().get(), original.get());
    EXPECT_EQ(test_support::errorOf([&] { dialog.show(kNoOwner); }), err::kOverflow);
    EXPECT_EQ(dialog.font().get(), original.get());
    expectOriginalUnchanged();
}

TEST(FontDialog, WithoutAFontOpensOnANewFontsFace)
{
    // The size 9 becomes 90000 when scaled. The bold field is left out, and the weight stays that
    // of a new font.
    platform::scriptFontDialog({FontChoice{u"Liberation Serif", 9}});
    FontDialog dialog;
    ASSERT_TRUE(dialog.show(kNoOwner));
    EXPECT_EQ(platform::fontDialogOpenings(), std::vector<std::u16string>{kDefaultFontName});
    ASSERT_NE(dialog.font().get(), nullptr);
    EXPECT_EQ(dialog.font()->name(), u"Liberation Serif");
    EXPECT_EQ(dialog.font()->size().scaled, 90000);
    EXPECT_EQ(dialog.font()->weight(), StdFont::kWeightNormal);
}

}  // namespace
}  // namespace vm
