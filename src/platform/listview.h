// A list view in list mode: one line per item, each with a small icon and a text. Items count
// from 1, as the control code numbers them; 0 is no item. Geometry is in pixels of the parent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/usercontrol.h"

namespace vm {

class Picture;

class ListView {
public:
    // A parent that is no live window raises object required (424).
    explicit ListView(WindowHandle parent);
    ~ListView();
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    // The small-icon list, counting from 1; an empty list detaches it, which takes every item's
    // icon away.
    void setSmallIcons(std::vector<std::shared_ptr<Picture>> icons);
    // Adds an item at the end and returns its index.
    int addItem(std::u16string_view text);
    int itemCount() const;
    std::u16string itemText(int item) const;
    // Gives an item icon `icon` of the small-icon list (0: none). Indexes out of range raise
    // invalid property value (380).
    void setItemSmallIcon(int item, int icon);

    int selectedItem() const;
    // Selects the item and makes it current (0 clears the selection); out of range raises 380.
    void setSelectedItem(int item);
    // Whether the selection is hidden while the list has no focus.
    bool hideSelection() const { return m_hideSelection; }
    void setHideSelection(bool on);

    void move(int32_t left, int32_t top, int32_t width, int32_t height);
    Rect geometry() const;
    void setFocus();
    bool hasFocus() const;
    void setAccessibleName(std::u16string_view name);

    // Runs when the selected item changes, by the user or by setSelectedItem.
    void setOnSelectionChange(std::function<void(int item)> handler) { m_onSelectionChange = std::move(handler); }
    // Runs when the user clicks an item with the mouse.
    void setOnItemClick(std::function<void(int item)> handler) { m_onItemClick = std::move(handler); }
    // Sees the keys pressed while the list has the focus before the list does.
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }

    WindowHandle hWnd() const;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> const d;
    bool m_hideSelection{true};
    std::function<void(int)> m_onSelectionChange;
    std::function<void(int)> m_onItemClick;
    KeyDownHandler m_onKeyDown;
};

}  // namespace vm
