// A static text label (a field's name beside or above it), on a control's window. Geometry is
// in pixels of the parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

class StaticLabel {
public:
    enum class Align { Left, Right };

    // A parent that is no live window raises object required (424).
    StaticLabel(WindowHandle parent, std::u16string_view text, Align align = Align::Left);
    ~StaticLabel();
    StaticLabel(const StaticLabel&) = delete;
    StaticLabel& operator=(const StaticLabel&) = delete;

    std::u16string text() const;
    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    bool enabled() const;
    void setEnabled(bool on);

    WindowHandle hWnd() const;

    struct Impl;

private:
    std::unique_ptr<Impl> const d;
};

}  // namespace vm
