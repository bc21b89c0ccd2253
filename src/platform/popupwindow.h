// A borderless top-level window that stays on top and never takes the focus or the
// activation, with one self-sizing text label and a one-pixel outline. Sizes in twips.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/color.h"
#include "platform/usercontrol.h"

namespace vm {

class PopupWindow {
public:
    PopupWindow();
    ~PopupWindow();
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    double left() const;
    double top() const;
    double width() const;
    double height() const;
    void move(double leftTwips, double topTwips);
    void resize(double widthTwips, double heightTwips);
    void setBackColor(OleColor c);
    // The outline: one pixel in this colour around the whole window.
    void setBorderColor(OleColor c);

    // The label sizes itself to its caption.
    void setLabelPosition(double leftTwips, double topTwips);
    void setLabelCaption(std::u16string text);
    const std::u16string& labelCaption() const;
    double labelWidth() const;
    double labelHeight() const;

    // Shown on top of every window, without taking the activation.
    void showNoActivate();
    void hide();
    bool visible() const;
    WindowHandle window() const;

    // The pointer moved over the window or its label.
    std::function<void()> onMouseMove;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace vm
