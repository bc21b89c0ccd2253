// The modal colour dialog of the platform's common dialogs.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/usercontrol.h"

namespace vm {

namespace colordialog {
inline constexpr int32_t kRgbInit = 1;   // open on color()
inline constexpr int32_t kFullOpen = 2;  // with the custom-colour part shown
}  // namespace colordialog

class ColorDialog {
public:
    int32_t flags() const { return m_flags; }
    void setFlags(int32_t flags) { m_flags = flags; }
    OleColor color() const { return m_color; }
    void setColor(OleColor c) { m_color = c; }

    // Shows the dialog modally over the parent's window (0: no parent), opened on color()
    // resolved to RGB when kRgbInit is set. Returns true when the user chose a colour, which
    // color() then is; on cancel color() stays exactly what it was (a system colour too), and
    // nothing is raised.
    bool showColor(WindowHandle parent);

private:
    int32_t m_flags{0};
    OleColor m_color{0};
};

}  // namespace vm
