// Checks of the program's own invariants. A failed check is a bug in this code, never a user's
// input or the environment (those raise a HostError): it names the condition and stops the program,
// in every build, before a broken state can draw or save anything.
#pragma once

namespace vm {

[[noreturn]] void verifyFailed(const char* condition, const char* file, int line) noexcept;

}  // namespace vm

#define VM_VERIFY(condition) \
    ((condition) ? static_cast<void>(0) : ::vm::verifyFailed(#condition, __FILE__, __LINE__))
