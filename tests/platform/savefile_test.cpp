#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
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
    explicit Fd(int f) : fd{f} {}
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
    const Fd f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    return f.fd >= 0 && ::flock(f.fd, LOCK_EX | LOCK_NB) == 0;
}

// A folder with one good file in it.
class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vm-savefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "form.vmf";
        writeAll(file, kOriginal);
    }
    void TearDown() override
    {
        setWriteFunctionForTesting(nullptr);
        setSyncFunctionForTesting(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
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
constexpr std::size_t kRoom = 1000;

ssize_t fillThen(int fd, const void* data, std::size_t size, int error)
{
    if (g_written >= kRoom) {
        errno = error;
        return -1;
    }
    const std::size_t n = std::min(size, kRoom - g_written) / 2 + 1;  // short writes on the way
    g_written += n;
    return ::write(fd, data, n);
}

struct WriteFailure {
    const char* name;
    WriteFunction write;
    int number;       // the host error the save raises
    int reason;       // the errno whose text the message gives
};

TEST_F(SaveFileTest, AFailingWriteRaisesTheReasonAndKeepsTheOldFile)
{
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
        g_written = 0;
        setWriteFunctionForTesting(c.write);
        const Raised r = raisedBy([&] { writeFileAtomically(file.string(), bigText); });
        setWriteFunctionForTesting(nullptr);
        EXPECT_EQ(r.number, c.number);
        EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(std::strerror(c.reason)), std::string::npos) << r.message;
        expectOldFileWhole();
    }
}

TEST_F(SaveFileTest, InterruptedAndShortWritesThatGoOnComplete)
{
    setWriteFunctionForTesting(test_support::interruptedShortWrite);
    writeFileAtomically(file.string(), bigText);
    EXPECT_EQ(readAll(file), bigText);
    EXPECT_EQ(names(), std::vector<std::string>{"form.vmf"});
}

// The real limit, not the seam: past it the kernel would end the process with SIGXFSZ.
TEST_F(SaveFileTest, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram)
{
    constexpr rlim_t kLimit = 1024;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Raised r = raisedBy([&] { writeFileAtomically(file.string(), bigText); });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(r.number, err::kDiskFull);
    EXPECT_NE(r.message.find(std::strerror(EFBIG)), std::string::npos) << r.message;
    expectOldFileWhole();
}

TEST_F(SaveFileTest, AFullStandardOutputRaisesTheReason)
{
    const Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (full.fd < 0)
        GTEST_SKIP() << "no /dev/full";
    std::fflush(stdout);
    const Fd saved(::dup(STDOUT_FILENO));
    ASSERT_GE(saved.fd, 0);
    ASSERT_GE(::dup2(full.fd, STDOUT_FILENO), 0);
    const Raised r = raisedBy([&] { writeStandardOutput(bigText); });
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
    static int s_reason = 0;
    const SyncFailure cases[] = {
        {"a device error", EIO, err::kDeviceIoError},
        {"a full disk", ENOSPC, err::kDiskFull},
        {"a quota", EDQUOT, err::kDiskFull},
    };
    for (const SyncFailure& c : cases) {
        SCOPED_TRACE(c.name);
        s_reason = c.reason;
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
    struct Flush {
        std::string flushed;       // what the file being flushed holds
        std::string underTheName;  // what the target's name leads to meanwhile
    };
    static std::vector<Flush> s_flushes;
    static fs::path s_file;
    s_flushes.clear();
    s_file = file;
    setSyncFunctionForTesting([](int fd) {
        const fs::path open = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        s_flushes.push_back({readAll(open), readAll(s_file)});
        return ::fsync(fd);
    });
    writeFileAtomically(file.string(), bigText);
    setSyncFunctionForTesting(nullptr);
    ASSERT_FALSE(s_flushes.empty()) << "the new file was never flushed";
    for (const Flush& f : s_flushes) {
        EXPECT_TRUE(f.flushed == bigText) << "flushed before all of it was written";
        EXPECT_TRUE(f.underTheName == kOriginal) << "flushed after the rename";
    }
    EXPECT_TRUE(readAll(file) == bigText);
    EXPECT_EQ(names(), std::vector<std::string>{"form.vmf"});
}

// ---- what a save replaces ------------------------------------------------------------------

TEST_F(SaveFileTest, AnythingButARegularFileIsRefusedAndLeftAsItIs)
{
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    fs::create_symlink(fifo, dir / "link-to-fifo");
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
        EXPECT_NE(r.message.find(c.path.string()), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.kind), std::string::npos) << r.message;
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link-to-fifo")));
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "form.vmf", "link-to-fifo", "link-to-link"}));
}

TEST_F(SaveFileTest, ASymbolicLinkIsFollowedAndTheFileItNamesReplaced)
{
    fs::create_directory(dir / "sub");
    const fs::path target = dir / "sub" / "target.vmf";
    writeAll(target, "old");
    ::chmod(target.c_str(), 0640);
    struct Case {
        const char* link;
        fs::path to;
    };
    const Case cases[] = {
        {"absolute", target},
        {"relative", "sub/target.vmf"},
        {"chain", "absolute"},
    };
    for (const Case& c : cases)
        fs::create_symlink(c.to, dir / c.link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("through ") + c.link;
        writeFileAtomically((dir / c.link).string(), text);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link)));
        EXPECT_EQ(readAll(target), text);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(fs::directory_iterator(dir / "sub")->path().filename(), "target.vmf");
    // A link that dangles makes the file it names.
    fs::create_symlink("sub/new.vmf", dir / "dangling");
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
    expectOldFileWhole();
}

TEST_F(SaveFileTest, RootKeepsTheOwnerTheGroupAndTheModeOfTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another owner";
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
    EXPECT_EQ(st.st_mode & 07777, kMode);
    EXPECT_EQ(readAll(file), "saved by root");
}

// ---- temporaries left by a save that was killed -------------------------------------------

TEST_F(SaveFileTest, TheNextSaveRemovesStaleTemporariesButNotOneAWriterHolds)
{
    const std::vector<std::string> stale = {".form.vmf.4242.0.tmp", ".form.vmf." + std::to_string(::getpid()) + ".3.tmp"};
    for (const std::string& name : stale)
        writeAll(dir / name, "half a form");
    const std::string held = ".form.vmf.4343.0.tmp";
    writeAll(dir / held, "being written");
    const Fd writer(::open((dir / held).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.fd, LOCK_EX), 0);
    // Not temporaries of this target.
    const std::vector<std::string> others = {".form.vmf.lock", ".form.vmf.x.tmp", ".form.vmf.v2.1.2.tmp",
                                             ".other.vmf.4242.0.tmp", "form.vmf.4242.0.tmp"};
    for (const std::string& name : others)
        writeAll(dir / name, "");

    writeFileAtomically(file.string(), "new");
    EXPECT_EQ(readAll(file), "new");
    std::vector<std::string> expected = others;
    expected.push_back(held);
    expected.push_back("form.vmf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

TEST_F(SaveFileTest, TheTemporaryIsLockedWhileItIsWritten)
{
    static fs::path s_dir;
    static std::optional<bool> s_lockFree;
    s_dir = dir;
    s_lockFree.reset();
    setWriteFunctionForTesting([](int fd, const void* data, std::size_t size) -> ssize_t {
        if (!s_lockFree) {
            for (const auto& e : fs::directory_iterator(s_dir))
                if (e.path().extension() == ".tmp")
                    s_lockFree = lockIsFree(e.path());
        }
        return ::write(fd, data, size);
    });
    writeFileAtomically(file.string(), "new");
    ASSERT_TRUE(s_lockFree.has_value()) << "no temporary file was seen";
    EXPECT_FALSE(*s_lockFree);
}

// ---- the update lock ---------------------------------------------------------------------

// The descriptor this process has open on the path, or -1.
int openDescriptorOf(const fs::path& p)
{
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) == p)
            return std::atoi(e.path().filename().c_str());
    }
    return -1;
}

TEST_F(SaveFileTest, TheUpdateLockIsHeldOnAHiddenFileBesideTheTargetUntilItGoes)
{
    fs::create_symlink("form.vmf", dir / "link.vmf");
    const fs::path lockFile = dir / ".form.vmf.lock";
    {
        const FileUpdateLock lock((dir / "link.vmf").string());
        ASSERT_TRUE(fs::exists(lockFile));
        EXPECT_FALSE(lockIsFree(lockFile));
        // A save renames a new file into place; the lock is not on it and stays.
        writeFileAtomically(file.string(), "saved under the lock");
        EXPECT_FALSE(lockIsFree(lockFile));
        // Programs the process starts (the desktop opener) do not inherit it.
        const int fd = openDescriptorOf(lockFile);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_TRUE(lockIsFree(lockFile));
    EXPECT_EQ(fs::file_size(lockFile), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{".form.vmf.lock", "form.vmf", "link.vmf"}));
}

// ---- picture files -----------------------------------------------------------------------

std::shared_ptr<Picture> pictureOf(QRgb color)
{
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
    constexpr QRgb kOpaqueRed = 0xFFFF0000u;
    constexpr QRgb kHalfSeeThrough = 0x80FF0000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        const std::string opaque = encodeImageFile(*pictureOf(kOpaqueRed), c.format, "out");
        EXPECT_EQ(opaque.substr(0, c.magic.size()), c.magic);
        const QImage decoded = QImage::fromData(QByteArray(opaque.data(), static_cast<qsizetype>(opaque.size())));
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), QSize(4, 3));

        const Raised r = raisedBy([&] {
            const std::string bytes = encodeImageFile(*pictureOf(kHalfSeeThrough), c.format, "out.x");
            const QImage back = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
            EXPECT_EQ(back.pixel(0, 0), kHalfSeeThrough);
        });
        if (c.keepsAlpha) {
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
