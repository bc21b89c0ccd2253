// A tab control: pages with a caption each, one shown at a time, on a control's window.
// Children go on a page's window (page()); geometry is in pixels of the parent window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

class TabControl {
public:
    // One page per caption. A parent that is no live window raises object required (424).
    TabControl(WindowHandle parent, const std::vector<std::u16string>& captions);
    ~TabControl();
    TabControl(const TabControl&) = delete;
    TabControl& operator=(const TabControl&) = delete;

    int pageCount() const;
    // The window of a page, counting from 0.
    WindowHandle page(int index) const;
    // Where the pages' windows lie, in pixels of the tab control.
    Rect pageArea() const;
    int currentPage() const;
    // A page out of range raises invalid property value (380).
    void setCurrentPage(int index);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    bool visible() const;
    void setVisible(bool on);
    // Puts the tab control and the window it is on above their siblings, so that an area that
    // reaches past the window's usual size is not covered by its neighbours.
    void raiseWithWindow();
    // Whether the focus is on the tab control or on something on its pages.
    bool focusWithin() const;

    // Runs when the current page changes, by the user or by setCurrentPage.
    void setOnChange(std::function<void(int page)> handler) { m_onChange = std::move(handler); }

    WindowHandle hWnd() const;

    struct Impl;

private:
    std::unique_ptr<Impl> const d;
    std::function<void(int)> m_onChange;
};

}  // namespace vm
