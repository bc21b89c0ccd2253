// Writing the files the program makes (forms, pictures) so that a failure never leaves a
// half-written file and is never reported as a success.
#pragma once

#include <string>
#include <string_view>

namespace vm {

// The host error number of a failed file operation's errno (disk full, path not found, ...).
int fileErrorNumber(int errnoValue);

// Replaces `path` with `bytes` whole or not at all. The bytes go to a temporary file
// `.NAME.PID.N.tmp` in the same folder, locked while it is written; every write is checked,
// the file is flushed to the disk, given the old file's mode, owner and group, and renamed
// over `path`. A symbolic link is followed and the file it names is replaced; a path that names
// anything but a regular file (a folder, a device, a FIFO, a socket) is refused. Temporaries of
// the same target left by a save that was killed are removed on the way.
// On failure the temporary file is removed, `path` is as it was, and a HostError names the file
// and the reason (errno's text).
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Writes `bytes` to standard output, checking every write; a failure raises a HostError with
// the reason.
void writeStandardOutput(std::string_view bytes);

// Serialises commands that read a file, change it and save it: an exclusive advisory lock
// (flock) on `.NAME.lock` beside the file, held for the life of the object. The file itself
// cannot carry the lock, since every save renames a new inode into its place. The lock file is
// empty and stays. Raises a HostError when the lock file cannot be created.
class FileUpdateLock {
public:
    explicit FileUpdateLock(const std::string& path);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

private:
    int m_fd{-1};
};

}  // namespace vm
