// A drop-down list (the user can only pick an item) or a drop-down combo (the user may also
// type), on a control's window. Geometry is in pixels of the parent; items count from 0 and
// -1 is no selection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/usercontrol.h"

namespace vm {

class ComboBox {
public:
    enum class Style { DropDownList, DropDownCombo };

    // A sorted box inserts every new item at its place in alphabetical order. A combo takes
    // what is typed as its text only: no completion, and no typed entry becomes an item.
    // A parent that is no live window raises object required (424).
    ComboBox(WindowHandle parent, Style style, bool sorted = false);
    ~ComboBox();
    ComboBox(const ComboBox&) = delete;
    ComboBox& operator=(const ComboBox&) = delete;

    Style style() const { return m_style; }
    bool sorted() const { return m_sorted; }

    void addItem(std::u16string_view text);
    void clear();
    int32_t listCount() const;
    // An index outside the list gives an empty text.
    std::u16string list(int32_t index) const;
    int32_t listIndex() const;
    // -1 clears the selection; any other index outside the list raises invalid property
    // value (380).
    void setListIndex(int32_t index);
    // The selected item's text, or a combo's typed text.
    std::u16string text() const;
    // A combo shows the text as typed; a list selects the item of that text, or none.
    void setText(std::u16string_view text);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    bool enabled() const;
    void setEnabled(bool on);
    void setFocus();
    void setAccessibleName(std::u16string_view name);

    // Runs when the selection changes, picked by the user or set by the program.
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    // A combo's text changed, typed or set (a pick changes it too).
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

    WindowHandle hWnd() const;
    // The window that takes a combo's typing (the box itself for a list).
    WindowHandle editWindow() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    Style m_style;
    bool m_sorted;
    std::function<void()> m_onClick;
    std::function<void()> m_onChange;
};

}  // namespace vm
