// Test seam of the timers: how many ticks they delivered, live or on the test clock.
#pragma once

#include <cstdint>

namespace vm::platform {

// Ticks delivered to handlers by every timer of the process since it started.
int64_t timerTicksDelivered();

}  // namespace vm::platform
