// The per-thread hook table: which control listens to which container window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/usercontrol.h"

namespace vm {

// What a registered control offers the table: the container's messages.
class ContainerMessageSink {
public:
    virtual int32_t ProcessContainerMessage(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam) = 0;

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
// Attaches the entry to the window; the window's procedure is replaced once, by the first
// entry attached to it.
void SubclassWindow(WindowHandle hWnd, int16_t index);
void UnsubclassWindow(int16_t index);
uintptr_t FindPreviousProc(WindowHandle hWnd);
int16_t CountWindowEntries(WindowHandle hWnd);
// The replacement window procedure: hands every message of a hooked window to the controls
// attached to it, then passes it on to the window's previous procedure.
intptr_t SubclassProc(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam);

// The low and high 16 bits of a message parameter, as unsigned values 0..65535.
int32_t LoWord(int32_t value);
int32_t HiWord(int32_t value);

// The table of this thread, for inspection.
const std::vector<SubclassEntry>& SubclassTable();

}  // namespace vm
