// A command button: a real push button of the platform placed on a control's window. It shows
// a caption, or an arrow in place of the caption, and reports clicks and the keys pressed while
// it has the focus. Geometry is in pixels of the parent window.
//
// A button that is not a tab stop is left out of the Tab order but still takes the focus when
// told to (setFocus) or clicked. A composite control uses one placed outside its visible area
// as a focus sink: it takes the focus away from a button just clicked without being seen.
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

class CommandButton {
public:
    // What the button shows in place of its caption; the caption stays its accessible text.
    enum class Arrow { None, Up, Down, Left, Right };

    // A visible button on the parent window (a control's hWnd()), at (0, 0) with no size.
    // A parent of 0, or one that is no live window, raises object required (424).
    // When the parent window goes first it takes the button with it; the object stays usable
    // and does nothing more.
    explicit CommandButton(WindowHandle parent);
    ~CommandButton();
    CommandButton(const CommandButton&) = delete;
    CommandButton& operator=(const CommandButton&) = delete;

    const std::u16string& caption() const { return m_caption; }
    void setCaption(std::u16string caption);
    Arrow arrow() const { return m_arrow; }
    void setArrow(Arrow arrow);

    // Left, top, width and height in pixels of the parent.
    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;

    bool visible() const;
    void setVisible(bool on);
    bool enabled() const;
    void setEnabled(bool on);
    bool tabStop() const { return m_tabStop; }
    void setTabStop(bool on);

    // Takes the keyboard focus (when the window it is on is the active one).
    void setFocus();
    bool hasFocus() const;
    // The name assistive technology reads for the button; without one it reads the caption.
    void setAccessibleName(std::u16string_view name);

    // Runs on a click: by the mouse, by the keyboard (space) or by click().
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    // Sees the keys pressed while the button has the focus before the button does.
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }
    // Clicks the button as the user would (nothing when it is disabled).
    void click();

    WindowHandle hWnd() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    std::u16string m_caption;
    Arrow m_arrow{Arrow::None};
    bool m_tabStop{true};
    std::function<void()> m_onClick;
    KeyDownHandler m_onKeyDown;
};

}  // namespace vm
