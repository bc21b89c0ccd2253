// A visible drawing surface on a control's window: a background colour, a picture at its top
// left corner, and two frames drawn over the picture without changing it (a highlight frame,
// and the dotted focus rectangle while the view has the focus). The mouse and the keys it
// sees are reported. Geometry is in pixels of the parent window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/usercontrol.h"

namespace vm {

class Picture;

class PictureView {
public:
    // A parent that is no live window raises object required (424).
    explicit PictureView(WindowHandle parent);
    ~PictureView();
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    bool visible() const;
    void setVisible(bool on);

    OleColor backColor() const { return m_backColor; }
    void setBackColor(OleColor c);
    void setPicture(std::shared_ptr<Picture> picture);

    // An outline `width` pixels wide just inside the rectangle, in the colour; nullopt hides it.
    void setFrame(std::optional<Rect> rect, OleColor color, int32_t width);
    std::optional<Rect> frame() const { return m_frame; }
    // The focus rectangle, shown while the view has the focus.
    void setFocusRect(std::optional<Rect> rect);

    // A view that takes the focus takes it on a click and from setFocus, not from Tab.
    void setTakesFocus(bool on);
    void setFocus();
    bool hasFocus() const;
    void setAccessibleName(std::u16string_view name);

    // Button (1 left, 2 right, 4 middle), shift state and the position in pixels.
    void setOnMouseDown(std::function<void(int16_t button, int16_t shift, int32_t x, int32_t y)> handler)
    {
        m_onMouseDown = std::move(handler);
    }
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }

    WindowHandle hWnd() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    OleColor m_backColor{0xFFFFFF};
    std::optional<Rect> m_frame;
    OleColor m_frameColor{0};
    int32_t m_frameWidth{1};
    std::optional<Rect> m_focusRect;
    std::function<void(int16_t, int16_t, int32_t, int32_t)> m_onMouseDown;
    KeyDownHandler m_onKeyDown;
};

}  // namespace vm
