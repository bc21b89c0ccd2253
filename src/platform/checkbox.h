// A check box with its caption, on a control's window. Its value is 0 (clear), 1 (ticked) or
// 2 (greyed); only the program sets 2, a user's click toggles between 0 and 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

namespace checkstate {
inline constexpr int16_t kUnchecked = 0;
inline constexpr int16_t kChecked = 1;
inline constexpr int16_t kGrayed = 2;
}  // namespace checkstate

class CheckBox {
public:
    // A parent that is no live window raises object required (424).
    CheckBox(WindowHandle parent, std::u16string_view caption);
    ~CheckBox();
    CheckBox(const CheckBox&) = delete;
    CheckBox& operator=(const CheckBox&) = delete;

    int16_t value() const;
    // A value other than 0, 1 and 2 raises invalid property value (380).
    void setValue(int16_t value);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    bool enabled() const;
    void setEnabled(bool on);

    // Runs when the value changes, clicked by the user or set by the program.
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

    WindowHandle hWnd() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    std::function<void()> m_onClick;
};

}  // namespace vm
