// A multi-line text box with scroll bars, on a control's window. It keeps its text exactly as
// given, UTF-16, with CR LF, lone CR or lone LF line breaks as they came: each shows as one
// line break, and what the user types in a line break is CR LF. Caret positions and selection
// lengths count UTF-16 characters of that text (a CR LF counts 2). Geometry is in pixels of
// the parent.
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

class TextArea {
public:
    enum class ScrollBars { None, Vertical, Both };

    // A parent that is no live window raises object required (424).
    TextArea(WindowHandle parent, ScrollBars scrollBars);
    ~TextArea();
    TextArea(const TextArea&) = delete;
    TextArea& operator=(const TextArea&) = delete;

    const std::u16string& text() const;
    // Puts the caret at the end; runs the change handler when the text differs.
    void setText(std::u16string_view text);
    // A position inside a CR LF pair goes to its start; past the end goes to the end.
    int32_t selStart() const;
    void setSelStart(int32_t position);
    int32_t selLength() const;
    void setSelLength(int32_t length);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    bool enabled() const;
    void setEnabled(bool on);
    void setFocus();
    bool hasFocus() const;
    void setAccessibleName(std::u16string_view name);

    // Runs whenever the text changes, typed or set by the program.
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }
    // Sees the keys pressed while the box has the focus before the box does; a key the
    // handler used goes no further (no line break of the box's own, no default button).
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }

    WindowHandle hWnd() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    std::function<void()> m_onChange;
    KeyDownHandler m_onKeyDown;
};

}  // namespace vm
