/*
 * Exercises the saving code on real files in a throwaway folder and checks after each save what
 * stands on the disk: contents, names, mode, owner and attributes. The fixture makes the folder
 * with one known file and, when a test ends, clears the process-wide hooks through which tests
 * replace writing, flushing and the lock wait. A raised error is caught as a value, so a test can
 * compare its number and message and then look at the files. Update locks are probed from inside
 * the same process, through fresh descriptors. The last tests cover picture encoding and need no
 * folder.
 */
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/imagefile.h"
#include "platform/qt/picture_qt.h"
#include "platform/savefile.h"
#include "platform/savefile_p.h"

#include "support/files.h"
#include "support/host_error.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

using test_support::readAll;
using test_support::writeAll;

using test_support::Raised;
using test_support::raisedBy;

// An open file that closes itself.
struct Fd {
    int fd{-1};
    // Takes over the descriptor. The -1 of a failed open is accepted too, so callers test fd
    // themselves before using it.
    explicit Fd(int f) : fd{f} {}
    // A copy would close the same number twice, and by then that number could belong to another
    // file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether another holder could take the flock of the file now.
bool lockIsFree(const fs::path& p)
{
    // A flock belongs to the open file description, so this fresh open competes even with a lock
    // that the same process holds. LOCK_NB makes a held lock fail at once instead of waiting, and
    // a lock won here goes again when f closes. The result is also false when the file cannot be
    // opened, so a caller that expects false must make sure separately that the file exists.
    const Fd f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    return f.fd >= 0 && ::flock(f.fd, LOCK_EX | LOCK_NB) == 0;
}

// A folder with one good file in it.
class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters in place, so the pattern has to
        // be a string that may be changed.
        std::string pattern = (fs::temp_directory_path() / "vm-savefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "form.vmf";
        writeAll(file, kOriginal);
    }
    void TearDown() override
    {
        // Needed even though some tests clear their hook themselves: others leave it set, and a
        // fatal assertion returns from a test early. The hooks outlive the fixture, so one left
        // behind would act on the next test's saves.
        setWriteFunctionForTesting(nullptr);
        setSyncFunctionForTesting(nullptr);
        setLockWaitForTesting(-1);
        // With an error code given, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> names() const
    {
        // Hidden names are listed too, which is how a leftover temporary or lock file shows.
        // Subfolders appear by name only; their contents are not listed.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // The order in which a folder is read is unspecified, so lists are compared sorted.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Fits only tests that add nothing to the folder themselves, since any second name counts as a
    // leftover.
    void expectOldFileWhole()
    {
        EXPECT_EQ(readAll(file), kOriginal);
        EXPECT_EQ(names(), std::vector<std::string>{"form.vmf"}) << "a temporary file was left behind";
    }

    static constexpr char kOriginal[] = "the old contents, which a failed save must keep\n";
    // Larger than any single write the cases below let through.
    const std::string bigText = std::string(64 * 1024, 'n');
    fs::path dir;
    fs::path file;
};

// ---- writes that fail ----------------------------------------------------------------------

// How much the fake disk has taken, reset before every case.
std::size_t g_written = 0;
// Bytes the fake disk accepts in one case. It must stay well below the size of bigText, or the
// save would complete before the error comes.
constexpr std::size_t kRoom = 1000;

// Stands in for write(2) and keeps its contract: a count of bytes taken, or -1 with errno set. The
// bytes taken really reach the file, so a failing save leaves a partly written temporary to clean
// up.
ssize_t fillThen(int fd, const void* data, std::size_t size, int error)
{
    if (g_written >= kRoom) {
        errno = error;
        return -1;
    }
    // Takes half of what fits plus one. With 64 KiB offered the calls take 501, 250, 125, 63, 31,
    // 16, 8, 4 and 2 bytes, 1000 in all, and the next call fails. Without the added one, a single
    // byte of room would give a count of 0, which is a different case in the table below.
    const std::size_t n = std::min(size, kRoom - g_written) / 2 + 1;  // short writes on the way
    g_written += n;
    return ::write(fd, data, n);
}

// One way for a write to fail and what the save must make of it. Several reasons share one host
// error number, so the message is checked for the reason's text as well.
struct WriteFailure {
    const char* name;
    WriteFunction write;
    int number;       // the host error the save raises
    int reason;       // the errno whose text the message gives
};

TEST_F(SaveFileTest, AFailingWriteRaisesTheReasonAndKeepsTheOldFile)
{
    // The lambdas capture nothing and carry their errno as a constant. The last one returns 0 and
    // sets no errno, so the expected ENOSPC text has to come from the save itself; a save that
    // simply tried again would never end.
    const WriteFailure cases[] = {
        {"a full disk after short writes", [](int fd, const void* d, std::size_t n) { return fillThen(fd, d, n, ENOSPC); },
         err::kDiskFull, ENOSPC},
        {"a file-size limit", [](int fd, const void* d, std::size_t n) { return fillThen(fd, d, n, EFBIG); },
         err::kDiskFull, EFBIG},
        {"a quota", [](int fd, const void* d, std::size_t n) { return fillThen(fd, d, n, EDQUOT); }, err::kDiskFull,
         EDQUOT},
        {"a device error", [](int fd, const void* d, std::size_t n) { return fillThen(fd, d, n, EIO); },
         err::kDeviceIoError, EIO},
        {"a write that makes no progress", [](int, const void*, std::size_t) -> ssize_t { return 0; }, err::kDiskFull,
         ENOSPC},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the second case would find the disk full at its first call and never
        // go through the short writes.
        g_written = 0;
        setWriteFunctionForTesting(c.write);
        const Raised r = raisedBy([&] { writeFileAtomically(file.string(), bigText); });
        // The hook is in place for the save alone and is gone before the results are checked.
        setWriteFunctionForTesting(nullptr);
        EXPECT_EQ(r.number, c.number);
        EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(std::strerror(c.reason)), std::string::npos) << r.message;
        expectOldFileWhole();
    }
}

TEST_F(SaveFileTest, InterruptedAndShortWritesThatGoOnComplete)
{
    // After each interruption or short count the save has to go on exactly where the last write
    // stopped. The text is one letter repeated, so bytes skipped or written twice would show as a
    // wrong length.
    setWriteFunctionForTesting(test_support::interruptedShortWrite);
    writeFileAtomically(file.string(), bigText);
    EXPECT_EQ(readAll(file), bigText);
    EXPECT_EQ(names(), std::vector<std::string>{"form.vmf"});
}

// The real limit, not the seam: past it the kernel would end the process with SIGXFSZ.
TEST_F(SaveFileTest, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram)
{
    // In bytes, far below the 65536 of bigText, so the save is certain to run into it.
    constexpr rlim_t kLimit = 1024;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without privilege.
    rlimit small = old;
    small.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Raised r = raisedBy([&] { writeFileAtomically(file.string(), bigText); });
    // Restored before any check, because the limit holds for the whole process, including test
    // output that is sent to a file.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(r.number, err::kDiskFull);
    EXPECT_NE(r.message.find(std::strerror(EFBIG)), std::string::npos) << r.message;
    expectOldFileWhole();
}

TEST_F(SaveFileTest, AFullStandardOutputRaisesTheReason)
{
    // Every write to this device fails with ENOSPC, which gives a full disk without a hook.
    const Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (full.fd < 0)
        GTEST_SKIP() << "no /dev/full";
    // Text still in the stdio buffer would otherwise be flushed later, while descriptor 1 leads to
    // the full device, and be lost.
    std::fflush(stdout);
    // Keeps a second descriptor on the real output, the only way back once dup2 has replaced
    // descriptor 1.
    const Fd saved(::dup(STDOUT_FILENO));
    ASSERT_GE(saved.fd, 0);
    ASSERT_GE(::dup2(full.fd, STDOUT_FILENO), 0);
    const Raised r = raisedBy([&] { writeStandardOutput(bigText); });
    // Comes before the checks, whose failure reports go to standard output themselves.
    ASSERT_GE(::dup2(saved.fd, STDOUT_FILENO), 0);
    EXPECT_EQ(r.number, err::kDiskFull);
    EXPECT_NE(r.message.find("standard output"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(std::strerror(ENOSPC)), std::string::npos) << r.message;
}

// ---- the flush to the disk -----------------------------------------------------------------

struct SyncFailure {
    const char* name;
    int reason;  // the errno of the failing flush
    int number;  // the host error the save raises
};

TEST_F(SaveFileTest, AFailingFlushRaisesTheReasonAndKeepsTheOldFile)
{
    // A lambda without captures can still use a static, so the errno of the current case reaches
    // the hook this way.
    static int s_reason = 0;
    const SyncFailure cases[] = {
        {"a device error", EIO, err::kDeviceIoError},
        {"a full disk", ENOSPC, err::kDiskFull},
        {"a quota", EDQUOT, err::kDiskFull},
    };
    for (const SyncFailure& c : cases) {
        SCOPED_TRACE(c.name);
        s_reason = c.reason;
        // The flush fails without doing anything, at a point where the writes have succeeded. The
        // old file can then survive only if the rename waits for the result of the flush.
        setSyncFunctionForTesting([](int) {
            errno = s_reason;
            return -1;
        });
        const Raised r = raisedBy([&] { writeFileAtomically(file.string(), bigText); });
        setSyncFunctionForTesting(nullptr);
        EXPECT_EQ(r.number, c.number);
        EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(std::strerror(c.reason)), std::string::npos) << r.message;
        expectOldFileWhole();
    }
}

// A crash after the rename must find the new bytes on the disk: they are flushed while the old
// file still holds the name.
TEST_F(SaveFileTest, TheNewBytesAreFlushedBeforeTheyTakeTheOldFilesName)
{
    // One record for each call of the flush hook, taken while the flush is under way, so that the
    // order of write, flush and rename can be judged afterwards.
    struct Flush {
        std::string flushed;       // what the file being flushed holds
        std::string underTheName;  // what the target's name leads to meanwhile
    };
    static std::vector<Flush> s_flushes;
    static fs::path s_file;
    // Statics keep their contents when the test is repeated in one process, so old records are
    // dropped first.
    s_flushes.clear();
    s_file = file;
    setSyncFunctionForTesting([](int fd) {
        // The hook is given only a descriptor; the link under /proc/self/fd turns it back into the
        // path of the open file.
        const fs::path open = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        s_flushes.push_back({readAll(open), readAll(s_file)});
        // The real flush still runs, so the save goes on as it would without the hook.
        return ::fsync(fd);
    });
    writeFileAtomically(file.string(), bigText);
    setSyncFunctionForTesting(nullptr);
    // Without this check, a save that never flushes would pass, since the loop below would have
    // nothing to look at.
    ASSERT_FALSE(s_flushes.empty()) << "the new file was never flushed";
    for (const Flush& f : s_flushes) {
        // Compared inside EXPECT_TRUE, so a failure prints the short message and not two texts of
        // 64 KiB.
        EXPECT_TRUE(f.flushed == bigText) << "flushed before all of it was written";
        EXPECT_TRUE(f.underTheName == kOriginal) << "flushed after the rename";
    }
    EXPECT_TRUE(readAll(file) == bigText);
    EXPECT_EQ(names(), std::vector<std::string>{"form.vmf"});
}

// ---- what a save replaces ------------------------------------------------------------------

TEST_F(SaveFileTest, AnythingButARegularFileIsRefusedAndLeftAsItIs)
{
    // Opening a FIFO for writing waits until a reader comes, so a save that opened its target
    // before looking at its type would hang here.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    fs::create_symlink(fifo, dir / "link-to-fifo");
    // A relative link to another link: two steps must be followed before the FIFO is found.
    fs::create_symlink("link-to-fifo", dir / "link-to-link");
    struct Case {
        fs::path path;
        fs::path node;  // what the path leads to
        const char* kind;
    };
    const Case cases[] = {
        {fifo, fifo, "FIFO"},
        {folder, folder, "folder"},
        {dir / "link-to-fifo", fifo, "FIFO"},
        {dir / "link-to-link", fifo, "FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Raised r = raisedBy([&] { writeFileAtomically(c.path.string(), "new"); });
        EXPECT_EQ(r.number, err::kPathFileAccessError);
        // The message must give the path as the caller wrote it, but the kind of what it leads to:
        // for link-to-link that is the link's own path together with the word FIFO.
        EXPECT_NE(r.message.find(c.path.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.kind), std::string::npos) << r.message;
    }
    // symlink_status does not follow links, so a link or node that had been replaced by a regular
    // file would show here.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link-to-fifo")));
    // The exact list also proves that the refused saves left no temporary behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "form.vmf", "link-to-fifo", "link-to-link"}));
}

TEST_F(SaveFileTest, ASymbolicLinkIsFollowedAndTheFileItNamesReplaced)
{
    // The target lies in another folder than the links, so replacing a link and replacing the file
    // it names give visibly different results.
    fs::create_directory(dir / "sub");
    const fs::path target = dir / "sub" / "target.vmf";
    writeAll(target, "old");
    ::chmod(target.c_str(), 0640);
    struct Case {
        const char* link;
        fs::path to;
    };
    // The relative link counts from the folder that holds it, not from the working directory of
    // the process. The chain goes through the link named absolute to the same target.
    const Case cases[] = {
        {"absolute", target},
        {"relative", "sub/target.vmf"},
        {"chain", "absolute"},
    };
    for (const Case& c : cases)
        fs::create_symlink(c.to, dir / c.link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Each link writes a text of its own, so a save that did nothing cannot pass on what the
        // previous case left.
        const std::string text = std::string("through ") + c.link;
        writeFileAtomically((dir / c.link).string(), text);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link)));
        EXPECT_EQ(readAll(target), text);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask keeps the permission and special bits and drops the file type. The mode has to
        // survive each save, although each save puts a new file under the name.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(fs::directory_iterator(dir / "sub")->path().filename(), "target.vmf");
    // A link that dangles makes the file it names.
    fs::create_symlink("sub/new.vmf", dir / "dangling");
    // The missing file must appear in sub, where the link points, while the link itself stays a
    // link.
    writeFileAtomically((dir / "dangling").string(), "made");
    EXPECT_EQ(readAll(dir / "sub" / "new.vmf"), "made");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dangling")));
}

TEST_F(SaveFileTest, ANewFileInAFolderThatDoesNotExistIsReported)
{
    const fs::path missing = dir / "no-such-folder" / "form.vmf";
    const Raised r = raisedBy([&] { writeFileAtomically(missing.string(), "x"); });
    EXPECT_EQ(r.number, err::kPathNotFound);
    EXPECT_NE(r.message.find(missing.string()), std::string::npos) << r.message;
    // The list of names also shows that the save did not create the missing folder.
    expectOldFileWhole();
}

TEST_F(SaveFileTest, RootKeepsTheOwnerTheGroupAndTheModeOfTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another owner";
    // The kernel takes any number as an owner, so no accounts with these ids need to exist.
    constexpr uid_t kOwner = 4321;
    constexpr gid_t kGroup = 8765;
    // The set-group-id bit shows the order: a change of owner after the mode would clear it.
    constexpr mode_t kMode = 02640;
    ASSERT_EQ(::chown(file.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), kMode), 0);
    writeFileAtomically(file.string(), "saved by root");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kGroup);
    // 07777 covers the set-group-id bit as well; a mask of 0777 would hide its loss.
    EXPECT_EQ(st.st_mode & 07777, kMode);
    EXPECT_EQ(readAll(file), "saved by root");
}

// ---- temporaries left by a save that was killed -------------------------------------------

TEST_F(SaveFileTest, TheNextSaveRemovesStaleTemporariesButNotOneAWriterHolds)
{
    // Both have the shape of this target's temporaries: a dot, the target's name, two numbers and
    // the ending. The second carries the id of the running process, so an id that is alive does
    // not protect a file; only a held lock does.
    const std::vector<std::string> stale = {".form.vmf.4242.0.tmp", ".form.vmf." + std::to_string(::getpid()) + ".3.tmp"};
    for (const std::string& name : stale)
        writeAll(dir / name, "half a form");
    const std::string held = ".form.vmf.4343.0.tmp";
    writeAll(dir / held, "being written");
    // The lock lasts as long as this descriptor is open, so writer has to live until the folder
    // has been checked.
    const Fd writer(::open((dir / held).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.fd, LOCK_EX), 0);
    // Not temporaries of this target.
    const std::vector<std::string> others = {".form.vmf.lock", ".form.vmf.x.tmp", ".form.vmf.v2.1.2.tmp",
                                             ".other.vmf.4242.0.tmp", "form.vmf.4242.0.tmp"};
    // Each name misses the pattern in its own way: no numbers, a part that is no number, a longer
    // target name (form.vmf.v2), another target, and no leading dot. A loose match on the
    // beginning or the ending would delete some of them.
    for (const std::string& name : others)
        writeAll(dir / name, "");

    writeFileAtomically(file.string(), "new");
    EXPECT_EQ(readAll(file), "new");
    std::vector<std::string> expected = others;
    // It has the same shape as the stale ones and differs from them only in being locked.
    expected.push_back(held);
    expected.push_back("form.vmf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

TEST_F(SaveFileTest, TheTemporaryIsLockedWhileItIsWritten)
{
    // The hook captures nothing, so it gets the folder and hands back its finding through statics.
    static fs::path s_dir;
    static std::optional<bool> s_lockFree;
    s_dir = dir;
    s_lockFree.reset();
    setWriteFunctionForTesting([](int fd, const void* data, std::size_t size) -> ssize_t {
        // Only the first write that finds a temporary makes the probe. The value stays empty until
        // then, which keeps a temporary that was never seen apart from one that was not locked.
        if (!s_lockFree) {
            for (const auto& e : fs::directory_iterator(s_dir))
                if (e.path().extension() == ".tmp")
                    s_lockFree = lockIsFree(e.path());
        }
        return ::write(fd, data, size);
    });
    writeFileAtomically(file.string(), "new");
    // Must come first, as reading an empty optional in the next line would be undefined.
    ASSERT_TRUE(s_lockFree.has_value()) << "no temporary file was seen";
    EXPECT_FALSE(*s_lockFree);
}

// ---- the update lock ---------------------------------------------------------------------

// The descriptor this process has open on the path, or -1.
int openDescriptorOf(const fs::path& p)
{
    // The links here hold full paths, so p has to be absolute and free of symbolic links to match.
    // A descriptor that closes during the walk gives an empty path through the error code and is
    // passed over.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) == p)
            return std::atoi(e.path().filename().c_str());
    }
    return -1;
}

TEST_F(SaveFileTest, TheUpdateLockIsHeldOnAHiddenFileBesideTheTargetAndRemovedWhenItGoes)
{
    // The lock is asked for through this link but expected beside the file it names. Commands that
    // reach one file by different names therefore meet at one lock.
    fs::create_symlink("form.vmf", dir / "link.vmf");
    const fs::path lockFile = dir / ".form.vmf.lock";
    {
        const FileUpdateLock lock((dir / "link.vmf").string());
        // Checked before the probe, which would also answer false for a lock file that does not
        // exist.
        ASSERT_TRUE(fs::exists(lockFile));
        EXPECT_EQ(lock.lockFile(), lockFile.string());
        EXPECT_FALSE(lockIsFree(lockFile));
        // A save renames a new file into place; the lock is not on it and stays.
        writeFileAtomically(file.string(), "saved under the lock");
        EXPECT_FALSE(lockIsFree(lockFile));
        // The lock file only carries the lock; nothing is written into it.
        EXPECT_EQ(fs::file_size(lockFile), 0u);
        // Programs the process starts (the desktop opener) do not inherit it.
        const int fd = openDescriptorOf(lockFile);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"form.vmf", "link.vmf"})) << "the lock file stayed";
}

TEST_F(SaveFileTest, ALockFileThatIsNoRegularFileIsRefusedAtOnce)
{
    const fs::path lockFile = dir / ".form.vmf.lock";
    // Makes the obstacle and says what the message must call it. make is a std::function because
    // the lambdas capture the path.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a FIFO, which a blocking open waits on for ever", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0644), 0); },
         "FIFO"},
        {"a folder", [&] { fs::create_directory(lockFile); }, "folder"},
        {"a symbolic link, even to a regular file", [&] { fs::create_symlink("form.vmf", lockFile); },
         "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal assertion inside make leaves only that lambda, not the test.
        c.make();
        const Raised r = raisedBy([&] { const FileUpdateLock lock(file.string()); });
        // A number of 0 means that nothing was raised, so this catches a lock that was granted.
        EXPECT_NE(r.number, 0);
        EXPECT_NE(r.message.find(lockFile.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.kind), std::string::npos) << r.message;
        // Matters most for the link, which leads to this very file: opening the lock through it
        // could have changed the contents.
        EXPECT_EQ(readAll(file), kOriginal);
        // Frees the name for the next case. For the link, this removes the link and not the file
        // it leads to.
        fs::remove(lockFile);
    }
}

TEST_F(SaveFileTest, AHeldLockIsWaitedForOnceAndBoundedThenRefusedNamingTheLockFile)
{
    constexpr int kShortWaitMs = 150;
    // Replaces the normal waiting time, so that giving up takes a fraction of a second.
    setLockWaitForTesting(kShortWaitMs);
    const fs::path lockFile = dir / ".form.vmf.lock";
    // Holder and waiter can share one process and even one thread, since each lock opens the file
    // for itself.
    const FileUpdateLock holder(file.string());
    std::vector<std::string> told;
    const auto started = std::chrono::steady_clock::now();
    const Raised r = raisedBy([&] {
        const FileUpdateLock lock(file.string(), [&](const std::string& f) { told.push_back(f); });
    });
    // Only the lower bound is checked; how much longer it takes depends on the load of the
    // machine.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kShortWaitMs));
    EXPECT_NE(r.number, 0);
    EXPECT_NE(r.message.find(lockFile.string()), std::string::npos) << r.message;
    // Comparing with a list of one element fails both when the callback never runs and when it
    // runs at every new try.
    EXPECT_EQ(told, std::vector<std::string>{lockFile.string()}) << "waiting is told once, naming the lock file";
    // The one who gave up leaves the holder's file alone.
    EXPECT_FALSE(lockIsFree(lockFile));
}

// A waiter holds the file the last holder removed: it must start again on the file the name
// leads to now, or two commands would each hold a lock of their own at once.
TEST_F(SaveFileTest, ALockLetGoWhileItIsWaitedForIsTakenOnTheFileTheNameLeadsTo)
{
    const fs::path lockFile = dir / ".form.vmf.lock";
    // On the heap, so that the lock can be let go at a chosen moment and not only at the end of
    // the scope.
    auto holder = std::make_unique<FileUpdateLock>(file.string());
    // Three signals between the threads: waiting says that the waiter has met the held lock, taken
    // that it has got the lock, and leave that it may let go. They are atomic because both threads
    // use them without a mutex.
    std::atomic<bool> waiting{false};
    std::atomic<bool> taken{false};
    std::atomic<bool> leave{false};
    std::thread waiter([&] {
        const FileUpdateLock lock(file.string(), [&](const std::string&) { waiting = true; });
        taken = true;
        // Keeps the lock held until the main thread has looked at the file.
        while (!leave)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Letting go any earlier could give the waiter a free lock at once, and the case of a removed
    // file would not arise.
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    holder.reset();  // removes the file the waiter has open
    while (!taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This check carries the test: the probe in the next line answers false for a missing file as
    // well and would not notice it.
    EXPECT_TRUE(fs::exists(lockFile)) << "the waiter holds a file no name leads to";
    EXPECT_FALSE(lockIsFree(lockFile)) << "a third command would take the lock beside the waiter";
    leave = true;
    waiter.join();
    // Only after the join is it certain that the waiter's lock has been destroyed and its file
    // removed.
    EXPECT_FALSE(fs::exists(lockFile));
}

// ---- files in a folder others share ------------------------------------------------------

TEST(LinkRuleTest, ALinkInAStickyFolderIsFollowedOnlyWhenTheUserOrTheFolderOwnerMadeIt)
{
    // The rule is a pure function of ids and a mode, so it can be tested with made-up users and
    // without root.
    constexpr uid_t kUser = 1000;
    constexpr uid_t kFolderOwner = 0;
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    };
    // With the sticky bit set, 65534 is neither the user 1000 nor the folder owner 0, so its link
    // is refused; without the bit the same link is followed. The folder with 01770 shows that the
    // sticky bit alone is enough and the folder need not be writable by everyone.
    const Case cases[] = {
        {"another user's link in a shared sticky folder", 01777, kOther, false},
        {"another user's link in a sticky folder of the group", 01770, kOther, false},
        {"the user's own link there", 01777, kUser, true},
        {"the folder owner's link there", 01777, kFolderOwner, true},
        {"another user's link in a folder without the sticky bit", 0777, kOther, true},
    };
    for (const Case& c : cases) {
        // The mode and the owner are filled in and the rest stays zero, so the rule may rest on
        // these two alone.
        struct stat folder {};
        folder.st_mode = S_IFDIR | c.folderMode;
        folder.st_uid = kFolderOwner;
        EXPECT_EQ(linkMayBeFollowed(c.linkOwner, folder, kUser), c.followed) << c.name;
    }
}

// As root, which follows every link the kernel allows: the folder and the link belong to two
// other users, as in /tmp.
TEST_F(SaveFileTest, AnotherUsersLinkInASharedFolderIsNeitherWrittenThroughNorLockedBeside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes files of other users";
    constexpr uid_t kFolderOwner = 4321;
    constexpr uid_t kOther = 4322;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
    // Sticky and writable by everyone. Set after the change of owner, so that this mode is the
    // final one.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The victim gets a folder of its own, where a temporary or lock file made beside it would be
    // visible.
    fs::create_directory(dir / "victim");
    const fs::path victim = dir / "victim" / "passwd";
    writeAll(victim, "the victim's own contents\n");
    const fs::path link = shared / "out.png";
    fs::create_symlink(victim, link);
    // lchown changes the owner of the link itself; chown would follow it and give the victim away.
    ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);

    const Raised save = raisedBy([&] { writeFileAtomically(link.string(), "a picture"); });
    EXPECT_EQ(save.number, err::kPermissionDenied);
    EXPECT_NE(save.message.find(link.string()), std::string::npos) << save.message;
    // The message names the owner of the link, which tells the user whose link was refused.
    EXPECT_NE(save.message.find("user 4322"), std::string::npos) << save.message;
    // The lock file would be made beside the file the link leads to, so taking a lock needs the
    // same refusal as a save.
    const Raised lock = raisedBy([&] { const FileUpdateLock l(link.string()); });
    EXPECT_EQ(lock.number, err::kPermissionDenied);
    EXPECT_EQ(readAll(victim), "the victim's own contents\n");
    EXPECT_EQ(fs::directory_iterator(dir / "victim")->path(), victim) << "a file was made beside the victim";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

    // The folder owner's link is followed.
    ASSERT_EQ(::lchown(link.c_str(), kFolderOwner, kFolderOwner), 0);
    // Same path and same victim as before; only the owner of the link has changed, so nothing else
    // can account for the different result.
    writeFileAtomically(link.string(), "through the owner's link");
    EXPECT_EQ(readAll(victim), "through the owner's link");
}

TEST_F(SaveFileTest, TheProgramsOwnFileReplacesWhatHoldsItsNameAndNeverWritesThroughALink)
{
    fs::create_directory(dir / "victim");
    const fs::path victim = dir / "victim" / "file";
    writeAll(victim, "not to be touched");
    struct Case {
        const char* name;
        // Puts something, or nothing, under the name before the save.
        std::function<void(const fs::path&)> plant;
        mode_t mode;
    };
    const Case cases[] = {
        {"a link to a file", [&](const fs::path& p) { fs::create_symlink(victim, p); }, 0600},
        {"a link that dangles", [&](const fs::path& p) { fs::create_symlink(dir / "victim" / "made", p); }, 0600},
        {"an old file of wider permissions", [&](const fs::path& p) { writeAll(p, "old"), fs::permissions(p, fs::perms::all); },
         0600},
        {"nothing, with a stricter mode", [](const fs::path&) {}, 0400},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, so nothing planted earlier is in the way.
        const fs::path own = dir / (".own" + std::to_string(n++));
        c.plant(own);
        writeOwnFileAtomically(own.string(), "the state", c.mode);
        struct stat st {};
        // lstat looks at the name itself. stat would follow a link that was still there and report
        // a regular file.
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mode comes from the call and not from the file that was there: the old file open to
        // everyone ends as 0600.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(readAll(own), "the state");
    }
    EXPECT_EQ(readAll(victim), "not to be touched");
    // Following the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(dir / "victim" / "made"));
}

// ---- what a save keeps -------------------------------------------------------------------

TEST_F(SaveFileTest, TheTemporaryIsItsOwnersAloneWhileItIsWrittenAndThenGetsTheFinalMode)
{
    static std::vector<mode_t> s_modes;
    setWriteFunctionForTesting([](int fd, const void* data, std::size_t size) -> ssize_t {
        // Asks the open descriptor, so the hook sees the mode the temporary has at each write,
        // whatever its name is.
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            s_modes.push_back(st.st_mode & 07777);
        return ::write(fd, data, size);
    });
    // For a new file, the final mode is 0666 without the bits of the umask; for an old file it is
    // the old mode, and the umask plays no part.
    struct Case {
        const char* name;
        std::optional<mode_t> old;  // none: a new file
        mode_t umask;
        mode_t final;
    };
    // For the new files: 0666 without 022 is 0644, without 077 it is 0600, and a umask of 0 leaves
    // 0666.
    const Case cases[] = {
        {"an old file readable by all", 0644, 022, 0644},
        {"an old private file, whatever the umask", 0600, 0, 0600},
        {"a new file under umask 022", std::nullopt, 022, 0644},
        {"a new file under umask 077", std::nullopt, 077, 0600},
        {"a new file under umask 0", std::nullopt, 0, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_modes.clear();
        const fs::path target = dir / "target.vmf";
        // The previous case left its result here, and the cases for a new file need the name free.
        // Removing a name that does not exist is no error.
        fs::remove(target);
        if (c.old) {
            writeAll(target, "old");
            // Set explicitly, because the mode of a file just created depends on the umask the
            // tests run under.
            ASSERT_EQ(::chmod(target.c_str(), *c.old), 0);
        }
        // The umask belongs to the whole process, so it is changed for the save alone and put back
        // right after.
        const mode_t before = ::umask(c.umask);
        writeFileAtomically(target.string(), "new");
        ::umask(before);
        // With no modes recorded the loop below would pass without having checked anything.
        ASSERT_FALSE(s_modes.empty());
        for (mode_t m : s_modes)
            EXPECT_EQ(m, 0600u) << "others could open the temporary while it was written";
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.final);
    }
}

// The ACL as the kernel keeps it in system.posix_acl_access: a version, then tagged entries.
std::string aclAttribute(const std::vector<posix_acl_xattr_entry>& entries)
{
    // The header takes 4 bytes and each entry 8, so the five entries used below give a value of 44
    // bytes.
    posix_acl_xattr_header header{};
    header.a_version = POSIX_ACL_XATTR_VERSION;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    for (const posix_acl_xattr_entry& e : entries)
        bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
    return bytes;
}

std::optional<std::string> attribute(const fs::path& p, const char* name)
{
    // Room for the values these tests set. A value longer than this makes getxattr fail and so
    // reads as absent.
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(p.c_str(), name, value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    // Cuts the buffer to the real length; the zero bytes left over would make every comparison
    // fail.
    value.resize(static_cast<std::size_t>(n));
    return value;
}

TEST_F(SaveFileTest, TheAclAndTheExtendedAttributesOfTheOldFileAreKept)
{
    constexpr __u32 kColleague = 4321;
    // For entries that stand for no particular user or group, such as the owner or the mask.
    constexpr __u32 kNoId = static_cast<__u32>(ACL_UNDEFINED_ID);
    // rw for the owner and one colleague, r for the group, nothing for others; the mask rw
    // shows as the group bits of the mode, 0660.
    const std::string acl = aclAttribute({
        {ACL_USER_OBJ, ACL_READ | ACL_WRITE, kNoId},
        {ACL_USER, ACL_READ | ACL_WRITE, kColleague},
        {ACL_GROUP_OBJ, ACL_READ, kNoId},
        {ACL_MASK, ACL_READ | ACL_WRITE, kNoId},
        {ACL_OTHER, 0, kNoId},
    });
    constexpr char kAclName[] = "system.posix_acl_access";
    constexpr char kNoteName[] = "user.vellumark.note";
    const std::string note = "reviewed";
    // The second call runs only if the first succeeded, so errno belongs to the one that failed.
    if (::setxattr(file.c_str(), kAclName, acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(file.c_str(), kNoteName, note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no ACL or user attribute: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // Makes sure of the starting point: the group bits show the mask's rw, although the group's
    // own entry grants only r. The mode alone therefore cannot tell whether the ACL was kept.
    ASSERT_EQ(before.st_mode & 07777, 0660u);

    writeFileAtomically(file.string(), "new");
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(attribute(file, kAclName), acl) << "the ACL was lost: the group would get the mask's rw";
    EXPECT_EQ(attribute(file, kNoteName), note);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
}

TEST_F(SaveFileTest, AFileWithSeveralHardLinksIsRefusedAndKeptWhole)
{
    // A second name for the same inode. Renaming a new file over one name would leave the other
    // with the old contents.
    const fs::path other = dir / "other-name.vmf";
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    const Raised r = raisedBy([&] { writeFileAtomically(file.string(), "new"); });
    EXPECT_EQ(r.number, err::kPathFileAccessError);
    EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("2 hard links"), std::string::npos) << r.message;
    EXPECT_EQ(readAll(file), kOriginal);
    // Compares device and inode, so it fails if form.vmf has become a new file, even one with the
    // same contents.
    EXPECT_TRUE(fs::equivalent(file, other)) << "the names were parted";
    EXPECT_EQ(names(), (std::vector<std::string>{"form.vmf", "other-name.vmf"}));
}

// ---- picture files -----------------------------------------------------------------------

std::shared_ptr<Picture> pictureOf(QRgb color)
{
    // A format with alpha, so a half-transparent colour stays as given. The sides differ, so a
    // picture with width and height swapped would be noticed.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(color);
    return pictureFromImage(image, PictureType::Bitmap);
}

TEST(ImageFileTest, TheExtensionChoosesTheFormatInAnyCase)
{
    struct Case {
        const char* path;
        std::optional<ImageFileFormat> format;
    };
    // Only what follows the last dot of the last path part counts: a.png.txt ends in txt, png has
    // no dot, and in dir.png/a the dot belongs to the folder.
    const Case cases[] = {
        {"a.png", ImageFileFormat::Png},   {"dir.x/A.PNG", ImageFileFormat::Png}, {"a.jpg", ImageFileFormat::Jpeg},
        {"a.JpEg", ImageFileFormat::Jpeg}, {"a.bmp", ImageFileFormat::Bmp},       {"a.gif", std::nullopt},
        {"a.png.txt", std::nullopt},       {"png", std::nullopt},                 {"dir.png/a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageFileFormatOf(c.path), c.format) << c.path;
}

TEST(ImageFileTest, EachFormatWritesItsOwnFileAndOnlyPngKeepsSeeThroughPixels)
{
    // magic holds the first bytes of the encoded file, which show that the format asked for was
    // really used.
    struct Case {
        ImageFileFormat format;
        std::string magic;
        bool keepsAlpha;
    };
    const Case cases[] = {
        {ImageFileFormat::Png, "\x89PNG", true},
        {ImageFileFormat::Jpeg, "\xFF\xD8\xFF", false},
        {ImageFileFormat::Bmp, "BM", false},
    };
    // A QRgb is 0xAARRGGBB: alpha FF is opaque, while 80 is 128 of 255. Both colours are the same
    // red, so only the alpha can decide the outcome.
    constexpr QRgb kOpaqueRed = 0xFFFF0000u;
    constexpr QRgb kHalfSeeThrough = 0x80FF0000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        const std::string opaque = encodeImageFile(*pictureOf(kOpaqueRed), c.format, "out");
        EXPECT_EQ(opaque.substr(0, c.magic.size()), c.magic);
        const QImage decoded = QImage::fromData(QByteArray(opaque.data(), static_cast<qsizetype>(opaque.size())));
        ASSERT_FALSE(decoded.isNull());
        // Only the size is compared, since JPEG does not keep colours exactly.
        EXPECT_EQ(decoded.size(), QSize(4, 3));

        // For the formats without alpha the encoder has to raise, so the decoding lines run for
        // PNG alone, where the pixel must come back unchanged, alpha included.
        const Raised r = raisedBy([&] {
            const std::string bytes = encodeImageFile(*pictureOf(kHalfSeeThrough), c.format, "out.x");
            const QImage back = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
            EXPECT_EQ(back.pixel(0, 0), kHalfSeeThrough);
        });
        if (c.keepsAlpha) {
            // 0 is the number when nothing was raised.
            EXPECT_EQ(r.number, 0) << r.message;
        } else {
            EXPECT_NE(r.number, 0);
            EXPECT_NE(r.message.find("out.x"), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("see-through"), std::string::npos) << r.message;
        }
    }
}

}  // namespace
}  // namespace vm
