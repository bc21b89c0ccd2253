// A one-line text box with a caret and a selection, on a control's window. Geometry is in
// pixels of the parent; caret positions count UTF-16 characters from 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/usercontrol.h"

namespace vm {

class TextBox {
public:
    // A parent that is no live window raises object required (424).
    explicit TextBox(WindowHandle parent);
    ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    std::u16string text() const;
    // Puts the caret at the end, as a new text does; runs the change handler when the text
    // differs from the one shown.
    void setText(std::u16string_view text);
    // The caret (the start of the selection) and the selection's length. A position past the
    // end is clamped to the end.
    int32_t selStart() const;
    void setSelStart(int32_t position);
    int32_t selLength() const;
    void setSelLength(int32_t length);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    // Without a border the box is flat, for a strip that draws its own.
    void setBorder(bool on);
    void setFocus();
    bool hasFocus() const;
    void setAccessibleName(std::u16string_view name);

    // Runs whenever the text changes, typed or set by the program.
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }
    void setOnLostFocus(std::function<void()> handler) { m_onLostFocus = std::move(handler); }
    // Sees the keys pressed while the box has the focus before the box does.
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }

    WindowHandle hWnd() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    std::function<void()> m_onChange;
    std::function<void()> m_onLostFocus;
    KeyDownHandler m_onKeyDown;
};

}  // namespace vm
