#include "platform/savefile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/limits.h"
#include "platform/savefile_p.h"

namespace vm {

namespace {

constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kLockSuffix[] = ".lock";
constexpr char kOpenMarkSuffix[] = ".open";
// Names taken by other saves of this process before one is free.
constexpr int kMaxTemporaryAttempts = 100;
// As the kernel's own bound on a chain of symbolic links.
constexpr int kMaxLinkHops = 40;
// A new form or picture is readable and writable by everyone the umask allows...
constexpr mode_t kNewFileMode = 0666;
// ...but a temporary is its owner's alone until it has its final mode: a reader who opened it
// before would keep a descriptor to whatever is written into it.
constexpr mode_t kTemporaryMode = 0600;
// Anyone who may edit the form opens the lock file, for reading (flock needs no more).
constexpr mode_t kLockFileMode = 0644;
constexpr mode_t kPermissionBits = 07777;
// A held update lock is tried again when its holder closes the lock file or removes it, and
// at the latest after this long (where the system cannot tell, or misses a holder on another
// machine's share).
constexpr int kLockRetryMs = 50;
// The umask a process starts with where the system cannot tell the current one.
constexpr mode_t kUsualUmask = 022;
// The first extended-attribute buffers; they grow to what the file needs.
constexpr std::size_t kAttributeBufferBytes = 1024;
// Room for one entry of the user database where the system suggests no size.
constexpr std::size_t kUserEntryBytes = 16384;

WriteFunction g_write = nullptr;
SyncFunction g_sync = nullptr;
int g_lockWaitMs = -1;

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

std::string userName(uid_t uid)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : kUserEntryBytes);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return "user " + std::to_string(uid) + " (" + found->pw_name + ")";
    return "user " + std::to_string(uid);
}

// Refuses to follow the link `link` (its lstat `st`) when another user planted it in a shared
// folder. The program follows a path's last link itself, so the kernel's own rule on links in
// sticky folders never sees it; this is that rule.
void checkLinkMayBeFollowed(const std::string& path, const std::string& link, const struct stat& st)
{
    const std::string folder = folderOf(link);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        saveFailed(path, errno, "cannot look at the folder " + folder);
    if (linkMayBeFollowed(st.st_uid, dir, ::geteuid()))
        return;
    raise(err::kPermissionDenied,
          "Cannot save " + path + ": " + (link == path ? std::string("it") : link) + " is a symbolic link that " +
              userName(st.st_uid) + " made in the shared folder " + folder +
              "; in a sticky folder only a link of your own or of the folder's owner is followed, so nothing was "
              "written");
}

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
        checkLinkMayBeFollowed(path, r.path, r.st);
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
            // O_EXCL makes a fresh file or fails: it follows no link that stands in the way.
            const int fd =
                ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTemporaryMode);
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

// The new file gets the old one's owner and group: a save by root must not hand a user's file
// to root.
void keepOwner(int fd, const struct stat& old, const std::string& path, const std::string& temporary)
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
}

void setMode(int fd, mode_t mode, const std::string& path, const std::string& temporary)
{
    if (::fchmod(fd, mode & kPermissionBits) != 0)
        saveFailed(path, errno, "cannot set the permissions of " + temporary);
}

// The process's umask, read without changing it (another thread may be creating a file).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    constexpr char kField[] = "Umask:";
    while (std::getline(status, line))
        if (line.compare(0, sizeof kField - 1, kField) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + sizeof kField - 1, nullptr, 8)) & kPermissionBits;
    return kUsualUmask;
}

// The names of the extended attributes of `file`, or none where the file system keeps none.
std::vector<std::string> attributeNames(const std::string& path, const std::string& file)
{
    std::vector<char> list(kAttributeBufferBytes);
    for (;;) {
        const ssize_t n = ::llistxattr(file.c_str(), list.data(), list.size());
        if (n >= 0) {
            std::vector<std::string> names;
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                names.emplace_back(list.data() + at);
                at += names.back().size() + 1;
            }
            return names;
        }
        if (errno == ENOTSUP)
            return {};
        if (errno != ERANGE)
            saveFailed(path, errno, "cannot list the extended attributes of " + file);
        const ssize_t needed = ::llistxattr(file.c_str(), nullptr, 0);
        if (needed < 0)
            saveFailed(path, errno, "cannot list the extended attributes of " + file);
        list.resize(static_cast<std::size_t>(needed) + 1);
    }
}

// The value of one attribute; none when it went meanwhile.
std::optional<std::string> attributeValue(const std::string& path, const std::string& file, const std::string& name)
{
    std::string value(kAttributeBufferBytes, '\0');
    for (;;) {
        const ssize_t n = ::lgetxattr(file.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return value;
        }
        if (errno == ENODATA)
            return std::nullopt;
        if (errno != ERANGE)
            saveFailed(path, errno, "cannot read the extended attribute " + name + " of " + file);
        const ssize_t needed = ::lgetxattr(file.c_str(), name.c_str(), nullptr, 0);
        if (needed < 0)
            saveFailed(path, errno, "cannot read the extended attribute " + name + " of " + file);
        value.resize(static_cast<std::size_t>(needed) + 1);
    }
}

// The new file takes every extended attribute of the old one: its ACL (system.posix_acl_access),
// the user's own attributes and the rest. One the new file has already with the same value (a
// security label the system gave it) is left as it is; any other that cannot be set fails the
// save, so that a file never loses what guards it without a word.
void keepAttributes(int fd, const std::string& old, const std::string& path, const std::string& temporary)
{
    for (const std::string& name : attributeNames(path, old)) {
        const std::optional<std::string> value = attributeValue(path, old, name);
        if (!value)
            continue;
        std::string now(value->size() + 1, '\0');
        const ssize_t n = ::fgetxattr(fd, name.c_str(), now.data(), now.size());
        if (n >= 0 && std::string_view(now.data(), static_cast<std::size_t>(n)) == *value)
            continue;
        if (::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0) != 0)
            saveFailed(path, errno, "cannot give " + temporary + " the extended attribute " + name + " of the old file");
    }
}

// The new file may replace the old one only as the one file of its name: a file with more than
// one hard link is one file under several names, and a new file would leave the others behind
// with the old contents.
void checkSingleLink(const std::string& path, const Resolved& target)
{
    if (target.exists && target.st.st_nlink > 1)
        raise(err::kPathFileAccessError,
              "Cannot save " + path + ": the file has " + std::to_string(target.st.st_nlink) +
                  " hard links (it is one file under several names); a save writes a new file, which would part "
                  "the names, so nothing was written. Save to a file of one name, or copy it first");
}

// Flushes the temporary, renames it over `entry` and flushes the folder.
void commit(TemporaryFile& tmp, const std::string& path, const std::string& entry, const std::string& dir)
{
    const SyncFunction syncFn = g_sync ? g_sync : &systemSync;
    if (syncFn(tmp.fd()) != 0)
        saveFailed(path, errno, "flushing to disk failed");
    // Renamed while still locked, so that no other save removes it first.
    if (::rename(tmp.path().c_str(), entry.c_str()) != 0)
        saveFailed(path, errno, "cannot replace the file");
    tmp.release();
    // The rename reaches the disk with the folder. The new file is in place and whole by now,
    // so a folder that cannot be flushed does not turn the save into a failure.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

void setWriteFunctionForTesting(WriteFunction write) { g_write = write; }
void setSyncFunctionForTesting(SyncFunction sync) { g_sync = sync; }
void setLockWaitForTesting(int milliseconds) { g_lockWaitMs = milliseconds; }

bool linkMayBeFollowed(uid_t linkOwner, const struct stat& folder, uid_t user)
{
    return !(folder.st_mode & S_ISVTX) || linkOwner == user || linkOwner == folder.st_uid;
}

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
    checkSingleLink(path, target);
    const std::string dir = folderOf(target.path);
    const std::string name = nameOf(target.path);

    removeStaleTemporaries(dir, name);
    TemporaryFile tmp;
    tmp.create(path, dir, name);
    // The bytes go into a file that no one else can open; what guards the old file comes after
    // them, since a write clears the set-id bits and a file capability. The owner first:
    // changing it clears the set-id bits too, which the mode then gives back.
    writeAll(tmp.fd(), bytes, [&](int e, const std::string& step) { saveFailed(path, e, step); });
    if (target.exists) {
        keepOwner(tmp.fd(), target.st, path, tmp.path());
        keepAttributes(tmp.fd(), target.path, path, tmp.path());
        setMode(tmp.fd(), target.st.st_mode, path, tmp.path());
    } else {
        setMode(tmp.fd(), kNewFileMode & ~currentUmask(), path, tmp.path());
    }
    commit(tmp, path, target.path, dir);
}

void writeOwnFileAtomically(const std::string& path, std::string_view bytes, mode_t mode)
{
    if (path.empty() || nameOf(path).empty())
        raise(err::kPathFileAccessError, "Cannot save " + path + ": it names no file");
    const std::string dir = folderOf(path);
    const std::string name = nameOf(path);
    removeStaleTemporaries(dir, name);
    TemporaryFile tmp;
    tmp.create(path, dir, name);
    writeAll(tmp.fd(), bytes, [&](int e, const std::string& step) { saveFailed(path, e, step); });
    if ((mode & kPermissionBits) != kTemporaryMode)
        setMode(tmp.fd(), mode, path, tmp.path());
    commit(tmp, path, path, dir);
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

namespace {

void printWaiting(const std::string& lockFile)
{
    std::fprintf(stderr, "vellumark: waiting for %s (another program is changing the form)\n", lockFile.c_str());
    std::fflush(stderr);
}

// Wakes a waiter when a lock file is let go: closed by a holder or removed.
class LockFileWatch {
public:
    explicit LockFileWatch(const std::string& lockPath)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, lockPath.c_str(), IN_CLOSE | IN_ATTRIB | IN_DELETE_SELF | IN_DONT_FOLLOW) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockFileWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LockFileWatch(const LockFileWatch&) = delete;
    LockFileWatch& operator=(const LockFileWatch&) = delete;

    // Until something happened to the file, or `ms` passed.
    void wait(int ms)
    {
        if (m_fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) > 0) {
            alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
            while (::read(m_fd, events, sizeof events) > 0) {
            }
        }
    }

private:
    int m_fd{-1};
};

// Opens the lock file as it is, or makes it when there is none. An existing one is opened
// without O_CREAT: in a shared folder the kernel refuses O_CREAT on a file of another user
// (protected_regular) even when the file exists.
int openLockFile(const std::string& lockPath)
{
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (;;) {
        const int fd = ::open(lockPath.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = ::open(lockPath.c_str(), kFlags | O_CREAT | O_EXCL, kLockFileMode);
        if (made >= 0 || errno != EEXIST)
            return made;
    }
}

}  // namespace

FileUpdateLock::FileUpdateLock(const std::string& path, const WaitNotice& waiting)
{
    const Resolved target = resolveLinks(path);
    const std::string lockPath = folderOf(target.path) + "/." + nameOf(target.path) + kLockSuffix;
    auto failed = [&](int e, const std::string& why) {
        raise(fileErrorNumber(e), "Cannot lock " + path + " for the update: " + why);
    };
    const int waitMs = g_lockWaitMs >= 0 ? g_lockWaitMs : limits::kMaxLockWaitMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool toldWaiting = false;
    for (;;) {
        const int fd = openLockFile(lockPath);
        if (fd < 0) {
            // Without the folder there is nothing to guard: the read or the save that follows says so.
            const int e = errno;
            if (e == ENOENT || e == ENOTDIR)
                return;
            if (e == ELOOP)
                raise(err::kPathFileAccessError, "Cannot lock " + path + " for the update: the lock file " + lockPath +
                                                     " is a symbolic link; only a regular file is used (remove it)");
            failed(e, "cannot open " + lockPath + ": " + std::strerror(e));
        }
        struct stat locked {};
        if (::fstat(fd, &locked) != 0) {
            const int e = errno;
            ::close(fd);
            failed(e, "cannot look at " + lockPath + ": " + std::strerror(e));
        }
        if (!S_ISREG(locked.st_mode)) {
            ::close(fd);
            raise(err::kPathFileAccessError, "Cannot lock " + path + " for the update: the lock file " + lockPath +
                                                 " is " + kindOf(locked.st_mode) +
                                                 "; only a regular file is used (remove it)");
        }
        std::optional<LockFileWatch> watch;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if (e == EINTR)
                continue;
            if (e != EWOULDBLOCK) {
                ::close(fd);
                failed(e, std::string("cannot lock ") + lockPath + ": " + std::strerror(e));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                raise(err::kPathFileAccessError,
                      "Cannot lock " + path + " for the update: the lock file " + lockPath +
                          " is held by another program, which did not let go within " +
                          std::to_string(waitMs / 1000) + "." + std::to_string(waitMs % 1000 / 100) +
                          " s; nothing was changed");
            }
            if (!toldWaiting) {
                toldWaiting = true;
                (waiting ? waiting : WaitNotice(&printWaiting))(lockPath);
            }
            if (!watch) {
                // Watched from now on; a holder who left before is found by the next try.
                watch.emplace(lockPath);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            watch->wait(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, kLockRetryMs)));
        }
        // The holder before may have removed the file it held, or another made a new one at the
        // name meanwhile: only the file the name leads to now serialises anything.
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) == 0 && sameFile(locked, named)) {
            m_fd = fd;
            m_lockPath = lockPath;
            return;
        }
        ::close(fd);
    }
}

FileUpdateLock::~FileUpdateLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, and only when the name still leads to the file held. Whoever
    // waits on this file finds it gone once they hold it, and starts again on a new one. A
    // lock file that is not ours to remove (another user's in a shared folder) stays.
    struct stat held {};
    struct stat named {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_lockPath.c_str(), &named) == 0 && sameFile(held, named))
        ::unlink(m_lockPath.c_str());
    ::close(m_fd);
}

FileOpenMark::FileOpenMark(const std::string& path)
{
    const Resolved target = resolveLinks(path);
    m_markPath = folderOf(target.path) + "/." + nameOf(target.path) + kOpenMarkSuffix;
    auto failed = [&](int e, const std::string& why) {
        raise(fileErrorNumber(e), "Cannot mark " + path + " as open: " + why);
    };
    for (;;) {
        const int fd = openLockFile(m_markPath);
        if (fd < 0) {
            const int e = errno;
            if (e == ENOENT || e == ENOTDIR)
                return;
            if (e == ELOOP)
                failed(e, "the mark file " + m_markPath + " is a symbolic link; only a regular file is used (remove it)");
            failed(e, "cannot open " + m_markPath + ": " + std::strerror(e));
        }
        struct stat locked {};
        if (::fstat(fd, &locked) != 0) {
            const int e = errno;
            ::close(fd);
            failed(e, "cannot look at " + m_markPath + ": " + std::strerror(e));
        }
        if (!S_ISREG(locked.st_mode)) {
            ::close(fd);
            raise(err::kPathFileAccessError, "Cannot mark " + path + " as open: the mark file " + m_markPath + " is " +
                                                 kindOf(locked.st_mode) + "; only a regular file is used (remove it)");
        }
        int taken;
        do {
            taken = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (taken != 0 && errno == EINTR);
        if (taken != 0) {
            const int e = errno;
            ::close(fd);
            if (e != EWOULDBLOCK)
                failed(e, std::string("cannot lock ") + m_markPath + ": " + std::strerror(e));
            m_heldElsewhere = true;
            return;
        }
        // As for the update lock: only the file the name leads to now marks anything.
        struct stat named {};
        if (::lstat(m_markPath.c_str(), &named) == 0 && sameFile(locked, named)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileOpenMark::~FileOpenMark()
{
    if (m_fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_markPath.c_str(), &named) == 0 && sameFile(held, named))
        ::unlink(m_markPath.c_str());
    ::close(m_fd);
}

}  // namespace vm
