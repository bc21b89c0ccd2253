// Keyboard input for a window that does not take keys on its own, such as a composite
// control's surface: whether it is a tab stop, the keys pressed while it or one of its
// children has the focus, changes of that focus, and the window's accessible name.
//
// The keys of a child that handles keys itself (a button) reach that child's own
// handler; the control forwards them where it wants the same reaction.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/keys.h"
#include "platform/usercontrol.h"

namespace vm {

class KeyboardFocus {
public:
    // For a live window (a control's surface); 0 or a dead handle raises object required (424).
    // The window starts as no tab stop.
    explicit KeyboardFocus(WindowHandle window);
    ~KeyboardFocus();
    KeyboardFocus(const KeyboardFocus&) = delete;
    KeyboardFocus& operator=(const KeyboardFocus&) = delete;

    bool tabStop() const { return m_tabStop; }
    // A tab stop takes the focus from the Tab key and from a click on it.
    void setTabStop(bool on);
    void setFocus();
    // Whether the window or one of its children has the focus.
    bool focusWithin() const;
    void setAccessibleName(std::u16string_view name);

    // Sees the keys pressed while the window itself has the focus.
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }
    // Runs when the focus enters or leaves the window and its children (not when it moves
    // between them), with the new focusWithin().
    void setOnFocusChange(std::function<void(bool within)> handler) { m_onFocusChange = std::move(handler); }

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    bool m_tabStop{false};
    KeyDownHandler m_onKeyDown;
    std::function<void(bool)> m_onFocusChange;
};

}  // namespace vm
