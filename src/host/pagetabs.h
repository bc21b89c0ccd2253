// A property page that shows its fields on tabs, for a host that opens it at one of them (a
// picture of each tab, a dialog reopened where the user left it). Optional: a host asks a page
// for it with dynamic_cast and does without when the page has no tabs.
#pragma once

namespace vm {

class PageTabs {
public:
    virtual int tabCount() const = 0;
    // 0 is the first tab. An index out of range raises invalid property value (380).
    virtual void showTab(int index) = 0;

protected:
    ~PageTabs() = default;
};

}  // namespace vm
