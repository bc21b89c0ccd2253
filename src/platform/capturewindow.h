// An invisible child window at the control's top-left corner that can take the mouse
// capture; while it holds it, the mouse input of the thread's windows comes to it, with
// coordinates in twips from its origin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/usercontrol.h"

namespace vm {

class CaptureWindow {
public:
    using MouseHandler = std::function<void(int16_t button, int16_t shift, float x, float y)>;

    explicit CaptureWindow(UserControl& owner);
    ~CaptureWindow();
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    WindowHandle hWnd() const;
    MouseHandler onMouseDown;
    MouseHandler onMouseMove;
    MouseHandler onMouseUp;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace vm
