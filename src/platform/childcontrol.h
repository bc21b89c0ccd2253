// A control's surface placed on another window, for a composite that is built from whole
// controls (a property page with its colour pickers and dial).
#pragma once

#include <cstdint>

#include "platform/usercontrol.h"

namespace vm {

class StdFont;

// Puts the control's window on the parent window at (left, top), in pixels of the parent,
// and shows it. A parent that is no live window raises object required (424).
void placeChildControl(UserControl& control, WindowHandle parent, int32_t left, int32_t top);
// Takes the control's window off its parent again (before either goes).
void releaseChildControl(UserControl& control);
// The font the window and its children show their own texts in (captions, list items, typed
// text): a composite's font, like a property page's, rather than the desktop's.
void setWindowFont(WindowHandle window, const StdFont& font);

}  // namespace vm
