// Rounding and overflow-checked integer arithmetic, the one place these rules live.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/error.h"

namespace vm {

// Nearest integer, halves to the even neighbour (banker's rounding).
inline double roundHalfEven(double v)
{
    return std::nearbyint(v);  // the default rounding mode is to-nearest-even
}

// A real that must be a finite number: NaN and infinities raise the floating-point error.
inline double checkFinite(double v)
{
    if (!std::isfinite(v))
        raise(err::kFloatingPoint, "Floating-point error: the result is not a finite number");
    return v;
}

template <class Int>
Int roundTo(double v)
{
    checkFinite(v);
    const double r = roundHalfEven(v);
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
        r > static_cast<double>(std::numeric_limits<Int>::max()))
        raise(err::kOverflow, "Overflow");
    return static_cast<Int>(r);
}

inline int32_t roundToLong(double v) { return roundTo<int32_t>(v); }
inline int16_t roundToInteger(double v) { return roundTo<int16_t>(v); }

template <class Int>
Int narrowChecked(int64_t v)
{
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
        raise(err::kOverflow, "Overflow");
    return static_cast<Int>(v);
}

inline int32_t checkedAdd(int32_t a, int32_t b) { return narrowChecked<int32_t>(int64_t{a} + b); }
inline int32_t checkedSub(int32_t a, int32_t b) { return narrowChecked<int32_t>(int64_t{a} - b); }
inline int32_t checkedMul(int32_t a, int32_t b) { return narrowChecked<int32_t>(int64_t{a} * b); }
inline int16_t checkedAdd(int16_t a, int16_t b) { return narrowChecked<int16_t>(int64_t{a} + b); }
inline int16_t checkedSub(int16_t a, int16_t b) { return narrowChecked<int16_t>(int64_t{a} - b); }
inline int16_t checkedMul(int16_t a, int16_t b) { return narrowChecked<int16_t>(int64_t{a} * b); }

}  // namespace vm
