/*
 * Reads a whole regular file into memory, up to a byte limit, and hands back either its bytes and
 * status or a fault with an error number and a readable reason. The path is opened once; type,
 * size and content then all come from that descriptor, so a file renamed or replaced meanwhile
 * cannot mix two files. The reported size only sets the first buffer, and the read loop enforces
 * the limit on what actually arrives.
 */
#include "platform/inputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{64} * 1024;
constexpr std::size_t kBytesPerMiB = std::size_t{1024} * 1024;

const char* whatItIs(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string sizeText(std::size_t bytes)
{
    // Only exact multiples are shortened, so no limit is rounded: 2097152 gives "2 MiB", 1500
    // gives "1500 bytes".
    return bytes % kBytesPerMiB == 0 ? std::to_string(bytes / kBytesPerMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

InputFile failure(InputFault fault, int error, std::string reason)
{
    InputFile out;
    out.fault = fault;
    out.error = error;
    out.reason = std::move(reason);
    return out;
}

// Sole owner of a descriptor, closing it on each return path. Copying is deleted because two
// owners would close the same number twice; a negative number from a failed open is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd{fd} {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd{-1};
};

}  // namespace

InputFile readInputFile(const std::string& path, std::size_t maxBytes, InputLinks links)
{
    // Without O_NONBLOCK opening a FIFO waits for a writer, for ever if none comes.
    const int noFollow = links == InputLinks::Refuse ? O_NOFOLLOW : 0;
    // O_NOFOLLOW concerns only the last component of the path; links among the folders before it
    // are still followed.
    const FileDescriptor fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow)};
    if (fd.get() < 0) {
        // Saved at once, since later library calls may overwrite errno.
        const int e = errno;
        if (e == ELOOP && noFollow)
            return failure(InputFault::CannotOpen, e, "it is a symbolic link, which is not followed");
        return failure(InputFault::CannotOpen, e, std::strerror(e));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        const int e = errno;
        return failure(InputFault::CannotRead, e, std::strerror(e));
    }
    if (!S_ISREG(st.st_mode))
        return failure(InputFault::NotARegularFile, 0, std::string("it is ") + whatItIs(st.st_mode) + ", not a regular file");
    const auto reported = static_cast<unsigned long long>(st.st_size < 0 ? 0 : st.st_size);
    const std::string tooLarge = "it is larger than the limit of " + sizeText(maxBytes);
    // Refuses before allocating anything, and can name the size.
    if (reported > maxBytes)
        return failure(InputFault::TooLarge, 0, tooLarge + " (" + std::to_string(reported) + " bytes)");

    InputFile out;
    out.status = st;
    try {
        // One byte more than the bound tells a file that grew past it.
        out.bytes.resize(static_cast<std::size_t>(reported) + 1);
        std::size_t done = 0;
        for (;;) {
            // With 10 bytes reported the buffer holds 11: one read fills 10, the next finds the
            // end in the spare byte. A full buffer means the file outgrew its report, so it at
            // least doubles, capped at one byte past the limit. It must have room before each
            // read, because a read of zero bytes would look like the end.
            if (done == out.bytes.size()) {
                if (done > maxBytes)
                    return failure(InputFault::TooLarge, 0, tooLarge);
                out.bytes.resize(std::min(maxBytes + 1, done + std::max(done, kReadChunkBytes)));
            }
            const ssize_t n = ::read(fd.get(), out.bytes.data() + done, out.bytes.size() - done);
            if (n < 0) {
                const int e = errno;
                // A signal interrupted the read before any byte came; done is unchanged, so the
                // same place is tried again.
                if (e == EINTR)
                    continue;
                return failure(InputFault::CannotRead, e, std::strerror(e));
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (done > maxBytes)
            return failure(InputFault::TooLarge, 0, tooLarge);
        out.bytes.resize(done);
    } catch (const std::bad_alloc&) {
        return failure(InputFault::OutOfMemory, ENOMEM, std::strerror(ENOMEM));
    }
    return out;
}

}  // namespace vm
