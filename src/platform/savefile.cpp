#include "platform/savefile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/savefile_p.h"

namespace vm {

namespace {

constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kLockSuffix[] = ".lock";
// Names taken by other saves of this process before one is free.
constexpr int kMaxTemporaryAttempts = 100;
// As the kernel's own bound on a chain of symbolic links.
constexpr int kMaxLinkHops = 40;
// New files are readable and writable by everyone the umask allows.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

WriteFunction g_write = nullptr;
SyncFunction g_sync = nullptr;

ssize_t systemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int systemSync(int fd) { return ::fsync(fd); }

[[noreturn]] void saveFailed(const std::string& path, int e, const std::string& step)
{
    raise(fileErrorNumber(e), "Cannot save " + path + ": " + step + ": " + std::strerror(e));
}

// Past a file-size limit (ulimit -f) the kernel ends the process with SIGXFSZ unless the signal
// is ignored; ignored, the write fails with EFBIG and the save reports it. A handler the program
// installed itself is left alone.
void ignoreFileSizeSignal()
{
    static const bool ignored = [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// Writes all of `bytes`, checking every write. `failed(errno, step)` does not return.
template <class Failed>
void writeAll(int fd, std::string_view bytes, Failed&& failed)
{
    ignoreFileSizeSignal();
    const WriteFunction writeFn = g_write ? g_write : &systemWrite;
    auto progress = [&](std::size_t done) {
        return "after " + std::to_string(done) + " of " + std::to_string(bytes.size()) + " bytes";
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writeFn(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking pipe that is full
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, -1) >= 0 || errno == EINTR)
                    continue;
            }
            failed(errno, "writing failed " + progress(done));
        }
        if (n == 0)  // no progress: the device takes no more
            failed(ENOSPC, "writing stopped " + progress(done));
        done += static_cast<std::size_t>(n);
    }
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The file a path names once its symbolic links are followed: the path itself when it is no
// link, and a path that does not exist yet when a link dangles.
struct Resolved {
    std::string path;
    bool exists{false};
    struct stat st {};
};

Resolved resolveLinks(const std::string& path)
{
    Resolved r;
    r.path = path;
    for (int hop = 0;; ++hop) {
        if (::lstat(r.path.c_str(), &r.st) != 0) {
            if (errno == ENOENT)
                return r;
            saveFailed(path, errno, "cannot look at " + r.path);
        }
        if (!S_ISLNK(r.st.st_mode)) {
            r.exists = true;
            return r;
        }
        if (hop == kMaxLinkHops)
            saveFailed(path, ELOOP, "following its symbolic links");
        char link[PATH_MAX];
        const ssize_t n = ::readlink(r.path.c_str(), link, sizeof link);
        if (n < 0)
            saveFailed(path, errno, "cannot read the symbolic link " + r.path);
        if (static_cast<std::size_t>(n) == sizeof link)
            saveFailed(path, ENAMETOOLONG, "cannot read the symbolic link " + r.path);
        const std::string next(link, static_cast<std::size_t>(n));
        r.path = next.front() == '/' ? next : folderOf(r.path) + "/" + next;
    }
}

// The file a save replaces: a regular file, or a path that does not exist yet.
Resolved saveTarget(const std::string& path)
{
    if (path.empty())
        raise(err::kPathFileAccessError, "Cannot save: no file name was given");
    Resolved r = resolveLinks(path);
    if (r.exists && !S_ISREG(r.st.st_mode)) {
        const std::string what = r.path == path ? "it is " : "it leads to " + r.path + ", which is ";
        raise(err::kPathFileAccessError,
              "Cannot save " + path + ": " + what + kindOf(r.st.st_mode) + "; only a regular file is replaced");
    }
    if (nameOf(r.path).empty())
        raise(err::kPathFileAccessError, "Cannot save " + path + ": it names no file");
    return r;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ".NAME.PID.N.tmp", the name of a temporary of the target NAME.
bool isTemporaryOf(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    const std::size_t suffixSize = sizeof kTemporarySuffix - 1;
    if (entry.size() <= prefix.size() + suffixSize || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffixSize, suffixSize, kTemporarySuffix) != 0)
        return false;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffixSize);
    const auto dot = middle.find('.');
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    return dot != std::string::npos && digits(middle.substr(0, dot)) && digits(middle.substr(dot + 1));
}

// Removes the temporaries of the target that no writer holds: every writer keeps a lock on its
// own while it writes, so one whose lock can be taken was left by a save that was killed.
// Process ids say nothing, being reused. Tidying is no part of the save: what cannot be
// looked at here is left for the next one.
void removeStaleTemporaries(const std::string& dir, const std::string& name)
{
    std::vector<std::string> candidates;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (isTemporaryOf(e->d_name, name))
                candidates.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& entry : candidates) {
        const std::string path = dir + "/" + entry;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat locked {};
        struct stat named {};
        // The name must still be the file locked: a writer may have renamed it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::lstat(path.c_str(), &named) == 0 && sameFile(locked, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// The temporary file of one save, locked while it lives; removed unless the save renamed it.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        // Removed before the lock goes, so that no other save takes it for a stale one.
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void create(const std::string& pathForMessages, const std::string& dir, const std::string& name)
    {
        for (int attempt = 0; attempt < kMaxTemporaryAttempts; ++attempt) {
            const std::string candidate =
                dir + "/." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + kTemporarySuffix;
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                saveFailed(pathForMessages, errno, "cannot create a temporary file in " + dir);
            }
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    const int e = errno;
                    ::unlink(candidate.c_str());
                    ::close(fd);
                    saveFailed(pathForMessages, e, "cannot lock the temporary file " + candidate);
                }
            }
            // Between the creation and the lock another save may have taken the file for a
            // stale one and removed it; then take a new name.
            struct stat mine {};
            struct stat named {};
            if (::fstat(fd, &mine) == 0 && ::lstat(candidate.c_str(), &named) == 0 && sameFile(mine, named)) {
                m_fd = fd;
                m_path = candidate;
                return;
            }
            ::close(fd);
        }
        saveFailed(pathForMessages, EEXIST, "cannot create a temporary file in " + dir);
    }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // The file has its final name now: it is no longer removed.
    void release() { m_path.clear(); }

private:
    int m_fd{-1};
    std::string m_path;
};

// The new file gets the old one's owner and group (a save by root must not hand a user's file
// to root), then its mode: changing the owner clears the set-id bits.
void keepOwnerAndMode(int fd, const struct stat& old, const std::string& path, const std::string& temporary)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        saveFailed(path, errno, "cannot look at " + temporary);
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root gives a file away; anyone else keeps at least a group of their own,
            // and otherwise the file becomes theirs, as with any editor that renames.
            if (errno != EPERM || ::geteuid() == 0)
                saveFailed(path, errno, "cannot give " + temporary + " the owner of the old file");
            if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
                saveFailed(path, errno, "cannot give " + temporary + " the group of the old file");
        }
    }
    if (::fchmod(fd, old.st_mode & kPermissionBits) != 0)
        saveFailed(path, errno, "cannot set the permissions of " + temporary);
}

}  // namespace

void setWriteFunctionForTesting(WriteFunction write) { g_write = write; }
void setSyncFunctionForTesting(SyncFunction sync) { g_sync = sync; }

int fileErrorNumber(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR: return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::kDiskFull;
    case EIO: return err::kDeviceIoError;
    default: return err::kPathFileAccessError;
    }
}

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    const Resolved target = saveTarget(path);
    const std::string dir = folderOf(target.path);
    const std::string name = nameOf(target.path);

    removeStaleTemporaries(dir, name);
    TemporaryFile tmp;
    tmp.create(path, dir, name);
    if (target.exists)
        keepOwnerAndMode(tmp.fd(), target.st, path, tmp.path());
    writeAll(tmp.fd(), bytes, [&](int e, const std::string& step) { saveFailed(path, e, step); });
    const SyncFunction syncFn = g_sync ? g_sync : &systemSync;
    if (syncFn(tmp.fd()) != 0)
        saveFailed(path, errno, "flushing to disk failed");
    // Renamed while still locked, so that no other save removes it first.
    if (::rename(tmp.path().c_str(), target.path.c_str()) != 0)
        saveFailed(path, errno, "cannot replace the file");
    tmp.release();
    // The rename reaches the disk with the folder. The new file is in place and whole by now,
    // so a folder that cannot be flushed does not turn the save into a failure.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void writeStandardOutput(std::string_view bytes)
{
    auto failed = [](int e, const std::string& step) {
        raise(fileErrorNumber(e), "Cannot write to standard output: " + step + ": " + std::strerror(e));
    };
    // What stdio holds goes first, to keep the order.
    if (std::fflush(stdout) != 0)
        failed(errno, "flushing failed");
    writeAll(STDOUT_FILENO, bytes, failed);
}

FileUpdateLock::FileUpdateLock(const std::string& path)
{
    const Resolved target = resolveLinks(path);
    const std::string lockPath = folderOf(target.path) + "/." + nameOf(target.path) + kLockSuffix;
    // Opened for reading: flock needs no more, and a lock file another user made still works.
    m_fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
    if (m_fd < 0) {
        // Without the folder there is nothing to guard: the read or the save that follows says so.
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            return;
        raise(fileErrorNumber(e), "Cannot lock " + path + " for the update: cannot open " + lockPath + ": " +
                                      std::strerror(e));
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int e = errno;
            ::close(m_fd);
            m_fd = -1;
            raise(fileErrorNumber(e), "Cannot lock " + path + " for the update: " + std::strerror(e));
        }
    }
}

FileUpdateLock::~FileUpdateLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace vm
