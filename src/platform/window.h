// Window services: the mouse capture.
#pragma once

#include "platform/usercontrol.h"

namespace vm {

// The mouse input of the thread's windows goes to this window until released.
void SetCapture(WindowHandle window);
// Ends the capture, whichever window of the thread holds it.
void ReleaseCapture();
WindowHandle GetCapture();

}  // namespace vm
