/*
 * Prints a failed check's condition and place to standard error, flushes it, then aborts without
 * returning.
 */
#include "platform/verify.h"

#include <cstdio>
#include <cstdlib>

namespace vm {

void verifyFailed(const char* condition, const char* file, int line) noexcept
{
    std::fprintf(stderr, "vellumark: internal check failed: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vm
