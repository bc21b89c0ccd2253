// An invisible child window at the control's top-left corner that can take the mouse
// capture; while it holds it, the mouse input of the thread's windows comes to it, with
// coordinates in twips from its origin. The child exists only while it holds the capture, so
// that the control's widget has no child of its own the rest of the time.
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

    // Gives the mouse capture to the child, made on the control's surface when it has none.
    void setCapture();
    // Ends the capture, whichever window of the thread holds it; the child goes.
    void releaseCapture();
    // The child while it exists, 0 otherwise.
    WindowHandle window() const;
    MouseHandler onMouseDown;
    MouseHandler onMouseMove;
    MouseHandler onMouseUp;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace vm
