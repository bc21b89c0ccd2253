// Failures of host operations: one exception type carrying the host error number.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// One step that ended with a host error: its place in its sequence and the error.
struct StepFailure {
    std::size_t step{0};
    HostError error;
};
using StepFailures = std::vector<StepFailure>;

// A step of a guarded sequence: a reference to a callable that lives at least as long as the call
// that runs it (a lambda written in the braces of runSteps({...})). Nothing is copied or allocated.
class StepRef {
public:
    template <class F>
        requires(std::invocable<F&> && !std::same_as<std::remove_cvref_t<F>, StepRef>)
    StepRef(F&& f) noexcept  // implicit: the lambdas of a braced list convert
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          m_call([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); })
    {
    }
    void operator()() const { m_call(m_callable); }

private:
    void* m_callable;
    void (*m_call)(void*);
};

// Runs one step: a host error ends that step only and is given back as a value. Anything else (a
// programming error, std::bad_alloc) is not caught.
inline std::optional<HostError> attempt(StepRef step)
{
    try {
        step();
        return std::nullopt;
    } catch (const HostError& e) {
        return e;
    }
}

// Runs every step in order; a host error ends its own step only, is recorded with the step's
// place, and the next step runs.
inline StepFailures runSteps(std::initializer_list<StepRef> steps)
{
    StepFailures failures;
    std::size_t index = 0;
    for (const StepRef& step : steps) {
        if (std::optional<HostError> e = attempt(step))
            failures.push_back({index, std::move(*e)});
        ++index;
    }
    return failures;
}

// The same over a list of items: one step for each item, step(item).
template <class Items, class Step>
StepFailures runStepsOver(const Items& items, Step&& step)
{
    StepFailures failures;
    std::size_t index = 0;
    for (const auto& item : items) {
        if (std::optional<HostError> e = attempt([&] { step(item); }))
            failures.push_back({index, std::move(*e)});
        ++index;
    }
    return failures;
}

}  // namespace vm
