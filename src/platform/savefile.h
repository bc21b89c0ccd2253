// Writing the files the program makes (forms, pictures) so that a failure never leaves a
// half-written file and is never reported as a success.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vm {

// The host error number of a failed file operation's errno (disk full, path not found, ...).
int fileErrorNumber(int errnoValue);

// Replaces `path` with `bytes` whole or not at all. The bytes go to a temporary file
// `.NAME.PID.N.tmp` in the same folder, created readable by its owner alone and locked while it
// is written; every write is checked, the file is flushed to the disk, given the old file's
// owner, group, extended attributes (its ACL among them) and mode, and renamed over `path`. A
// new file gets the mode the umask leaves of rw-rw-rw-.
// A symbolic link is followed and the file it names is replaced, unless the link lies in a
// sticky folder and belongs neither to the user nor to the folder's owner (another user's link
// in a shared folder such as /tmp): that is refused, as the kernel's protected_symlinks rule
// refuses it. A path that names anything but a regular file (a folder, a device, a FIFO, a
// socket) is refused, and so is a file with more than one hard link, which a new file would
// split in two. Temporaries of the same target left by a save that was killed are removed on
// the way.
// On failure the temporary file is removed, `path` is as it was, and a HostError names the file
// and the reason (errno's text).
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Replaces the entry `path` itself with a new file of `bytes` and permissions `mode`, whole or
// not at all, for the program's own files beside a form (the designer's recovery file). Nothing
// at `path` is followed or kept: a symbolic link there is replaced, never written through. The
// new file is made in the same way as above (a fresh temporary that `open` neither follows nor
// shares, with `mode` from the start) and renamed over the entry.
void writeOwnFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// Writes `bytes` to standard output, checking every write; a failure raises a HostError with
// the reason.
void writeStandardOutput(std::string_view bytes);

// Serialises commands that read a file, change it and save it: an exclusive advisory lock
// (flock) on `.NAME.lock` beside the file, held for the life of the object. The file itself
// cannot carry the lock, since every save renames a new inode into its place; the lock file
// lies beside the form, where every user who edits the form finds it.
// The lock file is opened without blocking and without following a link, and must be a
// regular file. A lock someone else holds is waited for at most limits::kMaxLockWaitMs:
// `waiting` is told once (by default a line "waiting for LOCKFILE" on standard error), and past
// the bound a HostError names the lock file. The holder removes the lock file when it leaves,
// while it still holds the lock; so whoever takes a lock checks that the file it locked is still
// the one the name leads to, and starts again when it is not.
class FileUpdateLock {
public:
    using WaitNotice = std::function<void(const std::string& lockFile)>;
    explicit FileUpdateLock(const std::string& path, const WaitNotice& waiting = {});
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

    // The lock file; empty when the folder does not exist (there is nothing to guard).
    const std::string& lockFile() const { return m_lockPath; }

private:
    int m_fd{-1};
    std::string m_lockPath;
};

// Marks a file as open in a program for the life of the object (a form open in the designer):
// an exclusive advisory lock (flock) on `.NAME.open` beside the file, taken without waiting.
// When another program holds it, heldElsewhere() says so and this object holds nothing. The mark
// file is opened as the update lock's is (never through a link, a regular file only) and removed
// by its holder when it leaves; one left by a program that was killed holds no lock and marks
// nothing. A folder that does not exist marks nothing; other failures raise a HostError naming
// the mark file.
class FileOpenMark {
public:
    explicit FileOpenMark(const std::string& path);
    ~FileOpenMark();
    FileOpenMark(const FileOpenMark&) = delete;
    FileOpenMark& operator=(const FileOpenMark&) = delete;

    bool heldElsewhere() const { return m_heldElsewhere; }
    const std::string& markFile() const { return m_markPath; }

private:
    int m_fd{-1};
    std::string m_markPath;
    bool m_heldElsewhere{false};
};

}  // namespace vm
