// Test seam of the checked writer: the function every write goes through.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace vm {

// POSIX write semantics; nullptr restores ::write.
using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);
void setWriteFunctionForTesting(WriteFunction write);

}  // namespace vm
