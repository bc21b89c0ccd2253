// The per-thread hook table: which control listens to which container window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/usercontrol.h"

namespace vm {

// What a registered control offers the table: the container's messages.
class ContainerMessageSink {
public:
    virtual int32_t ProcessContainerMessage(int32_t hWnd, int32_t uMsg, int32_t wParam, int32_t lParam) = 0;

protected:
    ~ContainerMessageSink() = default;
};

struct SubclassEntry {
    bool InUse{false};
    ContainerMessageSink* ControlPtr{nullptr};  // not owned
    WindowHandle hWnd{0};
    uintptr_t PrevWndProc{0};
};

// Appends an entry for the control and returns its 1-based index; entries are never reused.
int16_t RegisterControl(ContainerMessageSink* control);
// Attaches the entry to the window. The container's messages reach the entry once the
// platform's replaceable window procedure is installed for it; until then only the table
// records the attachment.
void SubclassWindow(WindowHandle hWnd, int16_t index);
void UnsubclassWindow(int16_t index);
uintptr_t FindPreviousProc(WindowHandle hWnd);
int16_t CountWindowEntries(WindowHandle hWnd);
// The table of this thread, for inspection.
const std::vector<SubclassEntry>& SubclassTable();

}  // namespace vm
