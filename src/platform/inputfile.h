// Reading the files the program is given (form files, pictures by path): only regular files,
// and only up to a bound, so that a FIFO, a device or a huge file neither blocks nor fills memory.
#pragma once

#include <cstddef>
#include <string>

#include <sys/stat.h>

namespace vm {

enum class InputFault {
    None,
    CannotOpen,       // error holds errno
    NotARegularFile,  // reason says what the path names ("a folder", "a FIFO (named pipe)", ...)
    TooLarge,         // by the size the file reports, or by what reading found
    CannotRead,       // error holds errno
    OutOfMemory,
};

struct InputFile {
    std::string bytes;
    InputFault fault{InputFault::None};
    int error{0};
    // Why, for a message: errno's text, what the path names, or the size against the bound.
    std::string reason;
    // What the opened file is (owner, mode, times), once it could be looked at.
    struct stat status {};
};

// Whether a symbolic link at the path itself is followed, or refused (CannotOpen, ELOOP).
enum class InputLinks { Follow, Refuse };

// Reads the whole file at `path`. The file is opened without blocking and refused unless it is a
// regular file; one whose size passes maxBytes is refused unread, and since some files report
// no size (those in /proc) reading also stops once it passes the bound. Never throws.
InputFile readInputFile(const std::string& path, std::size_t maxBytes, InputLinks links = InputLinks::Follow);

}  // namespace vm
