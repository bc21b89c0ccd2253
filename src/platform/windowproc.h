// Replaceable window procedures over the platform's event delivery, window geometry and the
// pointer position. Every window starts with the platform's default procedure; a procedure
// installed with SetWindowProc sees the window's messages first and passes them on with
// CallWindowProc. Messages are notifications: the window's own handling goes on whatever a
// procedure returns.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

using WindowProc = intptr_t (*)(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam);

inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr int GWL_WNDPROC = -4;

struct ScreenPoint {
    int32_t x{0};
    int32_t y{0};
};

// The procedure a window has before anyone replaces it: it does nothing and returns 0.
intptr_t DefWindowProc(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam);
// Installs a procedure (index GWL_WNDPROC); returns the previous one, or 0 for an unknown window.
uintptr_t SetWindowLong(WindowHandle hWnd, int index, uintptr_t newProc);
WindowProc GetWindowProc(WindowHandle hWnd);
intptr_t CallWindowProc(uintptr_t prevProc, WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam);
// Delivers a message to the window's current procedure (what the platform does for its events).
intptr_t SendMessage(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam);
// Client coordinates packed into a message parameter: x in the low 16 bits, y in the high.
intptr_t MakePointParam(int32_t x, int32_t y);

// The window's rectangle in screen pixels (right and bottom exclusive).
Rect GetWindowRect(WindowHandle hWnd);
ScreenPoint ClientToScreen(WindowHandle hWnd, ScreenPoint p);
ScreenPoint GetCursorPos();

namespace platform {
// Test mode: where the pointer is.
void setTestCursorPos(int32_t x, int32_t y);
}  // namespace platform

}  // namespace vm
