// The pointer and the windows it is over, in screen pixels: where the pointer is, a window's
// rectangle, and the pointer moves over a control's container.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/usercontrol.h"

namespace vm {

struct ScreenPoint {
    int32_t x{0};
    int32_t y{0};
};

// Where the pointer is: the desktop's pointer, or in test mode where the test placed it.
ScreenPoint pointerPosition();
// The window's rectangle (right and bottom exclusive); empty for a handle of no live window.
Rect windowScreenRect(WindowHandle window);

// A control's ear on its container window: the pointer moves the container hears, with the
// point in the container's client pixels. One event filter serves every watch on a container:
// it is installed when the first watch starts there and removed when the last one stops. It
// takes no event from the container, and the container's mouse tracking (moves without a button
// held) is on while it listens, as it was before where it was on already.
class ContainerWatch {
public:
    using MoveHandler = std::function<void(ScreenPoint client)>;

    ContainerWatch();
    ~ContainerWatch();
    ContainerWatch(const ContainerWatch&) = delete;
    ContainerWatch& operator=(const ContainerWatch&) = delete;

    // Listens to the container from now on (a watch listens to one container at a time; the
    // one it listens to already keeps it in its place); a handle of no live window listens to
    // nothing. Watches of one container hear a move in the order they started.
    void start(WindowHandle container, MoveHandler onMove);
    void stop();
    bool listening() const;
    // A client point of the container on the screen.
    ScreenPoint toScreen(ScreenPoint client) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

namespace platform {
// Test mode: where the pointer is.
void setTestCursorPos(int32_t x, int32_t y);
}  // namespace platform

}  // namespace vm
