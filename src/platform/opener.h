// The desktop opener: hands an address to the user's default handler (browser, mail program,
// the application of a file). The program is started directly, the address as its one
// argument, and never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm::platform {

// Results of openAddress, in the shell's convention: a value above kOpenErrorLimit means the
// handler was started; the small numbers say why it was not.
inline constexpr int32_t kOpenErrorLimit = 32;
inline constexpr int32_t kOpenStarted = kOpenErrorLimit + 1;
inline constexpr int32_t kOpenOutOfResources = 0;
inline constexpr int32_t kOpenFileNotFound = 2;
inline constexpr int32_t kOpenAccessDenied = 5;
inline constexpr int32_t kOpenOutOfMemory = 8;
// The shell cannot open it: no handler is started for an address the opener would read as one
// of its options, nor for one that runs script or carries its own content.
inline constexpr int32_t kOpenNoHandler = 31;

inline bool openSucceeded(int32_t result) { return result > kOpenErrorLimit; }

// The environment variable that names the opener program (a program name looked up on PATH,
// or a path; not a command line). Unset or empty: kDefaultOpener.
inline constexpr char kOpenerVariable[] = "VELLUMARK_OPENER";
inline constexpr char kDefaultOpener[] = "xdg-open";

// The program openAddress starts, as the environment says now.
std::string openerProgram();

// Starts the opener with the address (as UTF-8) as its only argument and returns at once,
// without waiting for the program to finish; the program does not stay behind as a zombie.
// An address containing U+0000 cannot be passed as an argument and gives kOpenFileNotFound.
// An address refused by isOpenableAddress gives kOpenNoHandler; neither is recorded.
// While addresses are recorded, the address is recorded instead and kOpenStarted returned.
int32_t openAddress(std::u16string_view address);

// Whether the opener may be given the address: not when it begins with "-" (the opener would
// take it for one of its options), nor when its scheme, after any leading spaces and control
// characters and in any case, is "javascript:", "data:" or "vbscript:".
bool isOpenableAddress(std::u16string_view address);

// Test mode: record the addresses instead of starting a program. Recording is on by default
// while the test services are in use (so tests never start the desktop's handler) and off
// otherwise; this call overrides the default for the rest of the process.
void recordOpenedAddresses(bool on);
bool recordingOpenedAddresses();
// The addresses recorded so far, oldest first.
const std::vector<std::u16string>& openedAddresses();
void clearOpenedAddresses();

}  // namespace vm::platform
