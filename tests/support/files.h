// Whole files read and written by tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace vm::test_support {

inline std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::filesystem::path& p, std::string_view text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A write that is interrupted every other call and otherwise writes at most 7 bytes: what a
// writer must carry on through.
inline ssize_t interruptedShortWrite(int fd, const void* data, std::size_t size)
{
    static bool interrupt = true;
    interrupt = !interrupt;
    if (interrupt) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, std::min<std::size_t>(size, 7));
}

}  // namespace vm::test_support
