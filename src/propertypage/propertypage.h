// The property-page protocol between a page and the host that shows it: the host hands the page
// its selection and tells it to load and to apply; the page tells the host when it has
// something to apply. Plain C++, so that any host (the program's property dialog, a designer
// plugin) can show the same page.
#pragma once

#include <cstddef>
#include <string_view>

namespace vm {

class UserControl;
class Vellumark;

// What a page asks of the host that shows it.
class PropertyPageSite {
public:
    // The selected controls; item 0 is the one the page edits. nullptr past the end.
    virtual std::size_t SelectedCount() = 0;
    virtual Vellumark* SelectedControl(std::size_t index) = 0;
    // The page's Changed flag, which the host keeps: the page sets it when the user edits a
    // field after the load (MarkChanged); the host enables Apply while it is true and clears it
    // after each apply.
    virtual void setChanged(bool changed) = 0;

protected:
    ~PropertyPageSite() = default;
};

// A page as a host shows it.
class PropertyPage {
public:
    virtual ~PropertyPage() = default;
    // The page's window: the host places it in its dialog; its size is the page's own.
    virtual UserControl& surface() = 0;
    virtual std::u16string_view caption() const = 0;  // "Properties"
    // The selection is known: the first call loads the page, later calls do nothing.
    virtual void SelectionChanged() = 0;
    // Write every field back to the selected control.
    virtual void ApplyChanges() = 0;
};

}  // namespace vm
