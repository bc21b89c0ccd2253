// Test seams of the checked writer: the function every write goes through, the one that
// flushes a save's new file to the disk before it is renamed over the old one, the bound of the
// wait for a held update lock, and the rule on links in shared folders.
#pragma once

#include <cstddef>

#include <sys/stat.h>
#include <sys/types.h>

namespace vm {

// POSIX write semantics; nullptr restores ::write.
using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);
void setWriteFunctionForTesting(WriteFunction write);

// POSIX fsync semantics; nullptr restores ::fsync.
using SyncFunction = int (*)(int fd);
void setSyncFunctionForTesting(SyncFunction sync);

// The longest wait for a held update lock, in milliseconds; a negative value restores
// limits::kMaxLockWaitMs.
void setLockWaitForTesting(int milliseconds);

// Whether a symbolic link owned by `linkOwner` in the folder `folder` may be followed by the
// user `user`: anywhere but in a sticky folder, and there only when the link is the user's or
// the folder owner's.
bool linkMayBeFollowed(uid_t linkOwner, const struct stat& folder, uid_t user);

}  // namespace vm
