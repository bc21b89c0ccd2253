// Key codes and shift states as key notifications report them: the host's virtual-key numbers
// (letters and digits are their upper-case character codes), so that a handler reads the same
// numbers whichever widget delivered the key.
#pragma once

#include <cstdint>
#include <functional>

namespace vm {

namespace key {
inline constexpr int16_t kNone = 0;  // a key without a code of its own
inline constexpr int16_t kBack = 8;
inline constexpr int16_t kTab = 9;
inline constexpr int16_t kReturn = 13;
inline constexpr int16_t kEscape = 27;
inline constexpr int16_t kSpace = 32;
inline constexpr int16_t kPageUp = 33;
inline constexpr int16_t kPageDown = 34;
inline constexpr int16_t kEnd = 35;
inline constexpr int16_t kHome = 36;
inline constexpr int16_t kLeft = 37;
inline constexpr int16_t kUp = 38;
inline constexpr int16_t kRight = 39;
inline constexpr int16_t kDown = 40;
inline constexpr int16_t kInsert = 45;
inline constexpr int16_t kDelete = 46;
inline constexpr int16_t k0 = 48;
inline constexpr int16_t kA = 65;
inline constexpr int16_t kF1 = 112;
}  // namespace key

// The shift argument: a sum of these.
namespace shift {
inline constexpr int16_t kShift = 1;
inline constexpr int16_t kCtrl = 2;
inline constexpr int16_t kAlt = 4;
}  // namespace shift

// The button argument of the mouse events: a sum of these.
namespace mousebutton {
inline constexpr int16_t kLeft = 1;
inline constexpr int16_t kRight = 2;
inline constexpr int16_t kMiddle = 4;
}  // namespace mousebutton

// A key-down handler: returns true when it used the key, which then goes no further (not to
// the widget's own key handling, nor to its parents).
using KeyDownHandler = std::function<bool(int16_t keyCode, int16_t shift)>;

}  // namespace vm
