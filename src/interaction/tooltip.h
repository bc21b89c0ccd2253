// The tooltip window shared by the controls of one thread, with its user count.
#pragma once

namespace vm {

// A control starts using the shared tooltip window (the first one creates it).
void AttachToolTip();
// A control stops using it (the last one closes it).
void DetachToolTip();
int ToolTipUserCount();

}  // namespace vm
