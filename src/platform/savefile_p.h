// Test seams of the checked writer: the function every write goes through, and the one that
// flushes a save's new file to the disk before it is renamed over the old one.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace vm {

// POSIX write semantics; nullptr restores ::write.
using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);
void setWriteFunctionForTesting(WriteFunction write);

// POSIX fsync semantics; nullptr restores ::fsync.
using SyncFunction = int (*)(int fd);
void setSyncFunctionForTesting(SyncFunction sync);

}  // namespace vm
