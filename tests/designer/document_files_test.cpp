// The designer's files beside a form, as a user who shares the folder or the form meets them:
// the recovery file (private, never written through a link, never offered when someone else
// may have put it there) and Save beside other programs that change the form.
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"

#include "host/designer/designerwindow.h"
#include "host/designer/document.h"
#include "host/form.h"
#include "platform/messagebox_p.h"
#include "platform/savefile.h"
#include "platform/services.h"
#include "platform/text.h"

namespace vm::designer {
namespace {

namespace fs = std::filesystem;
using test_support::readAll;
using test_support::writeAll;

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

class DocumentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::scriptQuestions({});
        platform::clearMessagesShown();
        form = (fs::path(dir.path().toStdString()) / "f.vmf").string();
        Document blank;
        blank.edit([&] { blank.form().addNew(u""); });
        blank.saveAs(form);
        saved = readAll(form);
    }
    void TearDown() override { platform::scriptQuestions({}); }

    // A document of the form with one change not saved, and its recovery file's name.
    std::unique_ptr<Document> edited()
    {
        auto doc = std::make_unique<Document>(form);
        doc->edit([&] { doc->form().setCaption(u"Unsaved"); });
        return doc;
    }
    fs::path file(const char* name) const { return fs::path(dir.path().toStdString()) / name; }
    // Gives the entry at `p` (a link itself, not what it leads to) a time a day after the form's:
    // the clock may not have moved since the form was written.
    void laterThanTheForm(const std::string& p) const
    {
        struct stat st {};
        ASSERT_EQ(::stat(form.c_str(), &st), 0);
        const timespec times[2] = {{st.st_mtim.tv_sec + kDay, 0}, {st.st_mtim.tv_sec + kDay, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    static constexpr time_t kDay = 24 * 60 * 60;

    QTemporaryDir dir;
    std::string form;
    std::string saved;
};

// ---- the recovery file ----------------------------------------------------------------------

TEST_F(DocumentFilesTest, TheRecoveryFileIsANewPrivateFileAndReplacesALinkPlantedAtItsName)
{
    const fs::path victim = file("victim");
    writeAll(victim, "someone's file");
    struct Case {
        const char* name;
        mode_t formMode;
        std::function<void(const fs::path&)> plant;
        mode_t recoveryMode;
    };
    const Case cases[] = {
        {"a link to another file", 0644, [&](const fs::path& p) { fs::create_symlink(victim, p); }, 0600},
        {"a link that dangles", 0644, [&](const fs::path& p) { fs::create_symlink(file("made"), p); }, 0600},
        {"an old recovery file readable by all", 0644, [&](const fs::path& p) { writeAll(p, "old"), ::chmod(p.c_str(), 0666); },
         0600},
        {"a form stricter than the owner's read and write", 0400, [](const fs::path&) {}, 0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(form.c_str(), c.formMode), 0);
        auto doc = edited();
        const fs::path recovery = doc->recoveryPath();
        fs::remove(recovery);
        c.plant(recovery);
        doc->writeRecovery();
        EXPECT_TRUE(S_ISREG(modeOf(recovery)));
        EXPECT_EQ(modeOf(recovery) & 07777, c.recoveryMode);
        EXPECT_EQ(readAll(recovery), doc->state());
        EXPECT_EQ(readAll(victim), "someone's file");
        EXPECT_FALSE(fs::exists(file("made")));
    }
}

TEST_F(DocumentFilesTest, ARecoveryFileSomeoneElseMayHavePutThereIsNotOffered)
{
    constexpr uid_t kOtherUser = 4321;
    const std::string recovery = Document::recoveryPathOf(form);
    const std::string planted = edited()->state();
    const fs::path elsewhere = file("elsewhere");
    struct Case {
        const char* name;
        std::function<bool()> plant;  // false: cannot be made here
        const char* reason;
    };
    const Case cases[] = {
        {"readable by all", [&] { writeAll(recovery, planted); return ::chmod(recovery.c_str(), 0644) == 0; },
         "0644"},
        {"a link to a private file", [&] {
             writeAll(elsewhere, planted);
             ::chmod(elsewhere.c_str(), 0600);
             fs::create_symlink(elsewhere, recovery);
             return true;
         },
         "symbolic link"},
        {"another user's", [&] {
             writeAll(recovery, planted);
             ::chmod(recovery.c_str(), 0600);
             return ::geteuid() == 0 && ::chown(recovery.c_str(), kOtherUser, kOtherUser) == 0;
         },
         "user 4321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(recovery);
        if (!c.plant()) {
            std::printf("skipped: %s (only root makes another user's file)\n", c.name);
            continue;
        }
        laterThanTheForm(recovery);
        const Recovery found = Document::findRecovery(form);
        EXPECT_FALSE(found.offered);
        EXPECT_NE(found.refusal.find(recovery), std::string::npos) << found.refusal;
        EXPECT_NE(found.refusal.find(c.reason), std::string::npos) << found.refusal;

        platform::scriptQuestions({0});  // Restore, were it asked
        platform::clearMessagesShown();
        DesignerWindow window;
        ASSERT_TRUE(window.openFile(form));
        EXPECT_TRUE(platform::questionsAsked().empty()) << "the planted file was offered";
        ASSERT_EQ(platform::messagesShown().size(), 1u);
        EXPECT_NE(toUtf8(platform::messagesShown()[0].text).find(recovery), std::string::npos);
        EXPECT_EQ(readAll(form), saved);
        EXPECT_FALSE(window.document().modified());
        platform::scriptQuestions({1});
    }
}

TEST_F(DocumentFilesTest, TheRestoreQuestionSaysWhenTheWorkWasWrittenAndEnterOpensTheSavedForm)
{
    auto doc = edited();
    doc->writeRecovery();
    const std::string recovery = doc->recoveryPath();
    laterThanTheForm(recovery);
    struct stat st {};
    ASSERT_EQ(::stat(form.c_str(), &st), 0);
    const std::string when =
        QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec + kDay).toString("yyyy-MM-dd HH:mm:ss").toStdString();

    DesignerWindow window;
    platform::scriptQuestions({});  // Enter: the default
    ASSERT_TRUE(window.openFile(form));
    ASSERT_EQ(platform::questionsAsked().size(), 1u);
    const platform::AskedQuestion& q = platform::questionsAsked()[0];
    EXPECT_NE(toUtf8(q.text).find(when), std::string::npos) << toUtf8(q.text);
    EXPECT_EQ(q.buttons.at(q.defaultIndex), u"&Open Saved");
    EXPECT_EQ(window.document().state(), Document(form).state());
    EXPECT_FALSE(window.document().modified());
    EXPECT_TRUE(fs::exists(recovery)) << "the work is kept for later";
    platform::scriptQuestions({1});
}

// ---- an untitled form's recovery file ---------------------------------------------------------

// The id of a process that has ended: what a designer killed with SIGKILL leaves in its file's name.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The name the file of a designer of process `pid` would have had.
fs::path asIfOf(pid_t pid, const fs::path& p)
{
    const std::string name = p.filename().string();
    const std::string rest = name.substr(name.find('.', name.find('.') + 1));
    return p.parent_path() / ("untitled." + std::to_string(pid) + rest);
}

TEST_F(DocumentFilesTest, AnUntitledFormsWorkIsKeptInTheDataFolderAndOfferedAfterItsDesignerWasKilled)
{
    // The killed designer: an untitled form with a label, and its recovery write.
    DesignerWindow killed;
    killed.document().edit([&] { killed.document().form().addNew(u""); });
    const std::string unsaved = killed.document().state();
    const fs::path own = killed.document().recoveryPath();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.parent_path(), fs::path(Document::untitledRecoveryFolder()));
    EXPECT_FALSE(fs::exists(own));
    platform::advanceTime(DesignerWindow::kRecoveryDelayMs);
    ASSERT_TRUE(fs::exists(own));
    EXPECT_EQ(readAll(own), unsaved);
    EXPECT_EQ(modeOf(own) & 07777, Document::kRecoveryMode);
    EXPECT_EQ(modeOf(own.parent_path()) & 077, 0u) << "the folder is the user's alone";
    EXPECT_NE(own.filename().string().find("." + std::to_string(::getpid()) + "."), std::string::npos) << own;

    // While its designer runs, the file is not offered to another.
    {
        DesignerWindow other;
        EXPECT_NE(other.document().recoveryPath(), own.string()) << "one file for each window";
        other.offerUntitledRecovery();
        EXPECT_TRUE(platform::questionsAsked().empty());
    }

    // Killed: the file stays under a process id that no longer runs.
    const fs::path left = asIfOf(endedProcess(), own);
    fs::rename(own, left);
    struct stat written {};
    ASSERT_EQ(::stat(left.c_str(), &written), 0);
    const std::string when = QDateTime::fromSecsSinceEpoch(written.st_mtim.tv_sec).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    struct Case {
        const char* what;
        std::size_t answer;  // Restore, Discard, Later
        bool restored;
        bool stays;
    };
    for (const Case& c : {Case{"Later (Enter)", 2, false, true}, Case{"Discard", 1, false, false},
                          Case{"Restore", 0, true, false}}) {
        SCOPED_TRACE(c.what);
        if (!fs::exists(left)) {
            writeAll(left, unsaved);
            ::chmod(left.c_str(), Document::kRecoveryMode);
            const timespec times[2] = {written.st_mtim, written.st_mtim};
            ::utimensat(AT_FDCWD, left.c_str(), times, 0);
        }
        platform::clearMessagesShown();
        platform::scriptQuestions({c.answer});
        DesignerWindow next;
        next.offerUntitledRecovery();
        ASSERT_EQ(platform::questionsAsked().size(), 1u);
        const platform::AskedQuestion& q = platform::questionsAsked()[0];
        EXPECT_NE(toUtf8(q.text).find(when), std::string::npos) << toUtf8(q.text);
        EXPECT_EQ(q.buttons.at(q.defaultIndex), u"&Later");
        EXPECT_EQ(fs::exists(left), c.stays);
        EXPECT_EQ(next.document().state() == unsaved, c.restored);
        EXPECT_EQ(next.document().modified(), c.restored);
        if (c.restored) {
            // Kept again, in the new window's own file.
            platform::advanceTime(DesignerWindow::kRecoveryDelayMs);
            EXPECT_EQ(readAll(next.document().recoveryPath()), unsaved);
            platform::scriptQuestions({1});  // Discard on the way out
        }
    }
}

TEST_F(DocumentFilesTest, AnUntitledRecoveryFileSomeoneElseMayHavePutThereIsNotOffered)
{
    DesignerWindow killed;
    killed.document().edit([&] { killed.document().form().addNew(u""); });
    platform::advanceTime(DesignerWindow::kRecoveryDelayMs);
    const fs::path left = asIfOf(endedProcess(), killed.document().recoveryPath());
    const fs::path elsewhere = file("elsewhere.vmf");
    writeAll(elsewhere, killed.document().state());
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    for (const Case& c : {Case{"readable by all", [&] { writeAll(left, saved), ::chmod(left.c_str(), 0644); }},
                          Case{"a link", [&] { fs::create_symlink(elsewhere, left); }}}) {
        SCOPED_TRACE(c.what);
        fs::remove(left);
        c.plant();
        platform::clearMessagesShown();
        platform::scriptQuestions({0});
        DesignerWindow next;
        next.offerUntitledRecovery();
        EXPECT_TRUE(platform::questionsAsked().empty()) << "the planted file was offered";
        ASSERT_EQ(platform::messagesShown().size(), 1u);
        EXPECT_NE(toUtf8(platform::messagesShown()[0].text).find(left.string()), std::string::npos);
        EXPECT_FALSE(next.document().modified());
    }
    fs::remove(left);
    platform::scriptQuestions({1});
}

// ---- Save beside other programs ---------------------------------------------------------------

// What `form set Form.Caption=...` does to the file, without a form: under the update lock, the
// caption the file holds now, and a save of the file with another.
int captionIn(const std::string& bytes)
{
    constexpr char kKey[] = "\"Caption\": \"";
    const auto at = bytes.find(kKey);
    return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + sizeof kKey - 1);
}

std::string withCaption(const std::string& bytes, int caption)
{
    constexpr char kKey[] = "\"Caption\": \"";
    const auto at = bytes.find(kKey) + sizeof kKey - 1;
    return bytes.substr(0, at) + std::to_string(caption) + bytes.substr(bytes.find('"', at));
}

TEST_F(DocumentFilesTest, ASaveNeverOverwritesAChangeMadeWhileItWaitedForTheLock)
{
    Document doc(form);
    doc.edit([&] { doc.form().addNew(u""); });
    std::atomic<bool> held{false};
    std::thread other([&] {
        const FileUpdateLock lock(form);
        held = true;
        // The designer's Save is waiting for the lock by now, or will be.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writeFileAtomically(form, withCaption(readAll(form), 1));
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_THROW(doc.save(), ChangedOnDisk);
    other.join();
    EXPECT_EQ(captionIn(readAll(form)), 1) << "the other program's change was overwritten";
    EXPECT_TRUE(doc.modified());
    doc.save(SaveOver::Anything);
    EXPECT_EQ(readAll(form), doc.state());
}

// A user who saves often while a script runs `form set` in a loop, and who reloads and does the
// change again whenever Save finds the file changed: every update the script made is there.
TEST_F(DocumentFilesTest, TheDesignersSaveBesideAFormSetLoopLosesNoUpdate)
{
    constexpr int kUpdates = 160;
    constexpr int kCommandStartMs = 3;
    constexpr int kUserPauseMs = 10;
    writeAll(form, withCaption(saved, 0));
    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int i = 0; i < kUpdates; ++i) {
            {
                const FileUpdateLock lock(form);
                writeFileAtomically(form, withCaption(readAll(form), captionIn(readAll(form)) + 1));
            }
            // A shell loop starts the next command meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(kCommandStartMs));
        }
        done = true;
    });
    Document doc(form);
    int saves = 0;
    int conflicts = 0;
    auto change = [&] { doc.edit([&] { doc.form().resize(doc.form().width() % 400 + 100, 240); }); };
    while (!done) {
        change();
        for (;;) {
            try {
                doc.save();
                ++saves;
                // The user's next change takes a moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(kUserPauseMs));
                break;
            } catch (const ChangedOnDisk&) {
                ++conflicts;
                doc.reload();
                change();
            }
        }
    }
    script.join();
    const int lost = kUpdates - captionIn(readAll(form));
    std::printf("designer saves %d, changes found on disk %d, form set updates %d, lost %d\n", saves, conflicts,
                kUpdates, lost);
    EXPECT_EQ(lost, 0);
    EXPECT_GT(saves, 0);
}

}  // namespace
}  // namespace vm::designer
