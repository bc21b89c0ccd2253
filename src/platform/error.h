// Failures of host operations: one exception type carrying the host error number.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace vm {

// Host error numbers, as a Basic-style host reports them.
namespace err {
inline constexpr int kInvalidCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kFileNotFound = 53;
// Failures of file operations.
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kObjectNotSet = 91;
inline constexpr int kInvalidPropertyValue = 380;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kObjectRequired = 424;
inline constexpr int kNotSupported = 438;  // object doesn't support this property or method
inline constexpr int kInvalidPicture = 481;
// Floating-point faults (NaN, infinity, overflow of a real) are reported as overflow.
inline constexpr int kFloatingPoint = kOverflow;
}  // namespace err

class HostError : public std::runtime_error {
public:
    HostError(int number, std::string message)
        : std::runtime_error(std::move(message)), m_number{number} {}
    int number() const noexcept { return m_number; }

private:
    int m_number{0};
};

[[noreturn]] inline void raise(int number, std::string message) { throw HostError(number, std::move(message)); }

// Continue-on-error mode: run one step; a host error ends that step only.
// Anything else (a programming error, std::bad_alloc) is not swallowed.
template <class Step>
bool continueOnError(Step&& step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const HostError&) {
        return false;
    }
}

}  // namespace vm
