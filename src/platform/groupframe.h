// A group frame: a titled border around other controls, which go on its window (hWnd()).
// Disabling the frame disables everything on it. Geometry is in pixels of the parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

class GroupFrame {
public:
    // A parent that is no live window raises object required (424).
    GroupFrame(WindowHandle parent, std::u16string_view title);
    ~GroupFrame();
    GroupFrame(const GroupFrame&) = delete;
    GroupFrame& operator=(const GroupFrame&) = delete;

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    // Where the children can go without covering the title and the border, in pixels of
    // the frame.
    Rect contentArea() const;
    bool enabled() const;
    void setEnabled(bool on);

    WindowHandle hWnd() const;

    struct Impl;

private:
    std::unique_ptr<Impl> const d;
};

}  // namespace vm
