// Services with a live mode and a test mode: time, the pointer position, the desktop opener.
// Behaviour under test is the same code as live; only the source of ticks, positions and
// launches differs.
#pragma once

#include <cstdint>

namespace vm::platform {

// Switch the process's services to test mode (one flag for every thread; call once, before
// creating controls).
void useTestServices();
bool testServicesInUse();

// Test mode: advance the clock by ms milliseconds, running every timer tick due on the way,
// in order of time. Live mode: runs the event loop for that long.
void advanceTime(int ms);
// Process pending events (posted events, deferred deletes) without advancing the clock.
void processEvents();

}  // namespace vm::platform
