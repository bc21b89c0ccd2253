// The modal font dialog of the platform's common dialogs.
#pragma once

#include <memory>

#include "platform/stdfont.h"
#include "platform/usercontrol.h"

namespace vm {

class FontDialog {
public:
    // The font the dialog opens on and, after OK, the chosen one: a new StdFont object with the
    // chosen name, size (points, rounded to the Currency the font keeps), bold, italic,
    // underline and strikethrough; other attributes copied from the font it opened on.
    std::shared_ptr<StdFont> font() const { return m_font; }
    void setFont(std::shared_ptr<StdFont> font) { m_font = std::move(font); }
    // Shows the desktop's font dialog modally over the parent's window (0: no parent). True when
    // the user chose a font; on cancel font() stays the object it was and nothing is raised.
    bool show(WindowHandle parent);

private:
    std::shared_ptr<StdFont> m_font;
};

}  // namespace vm
