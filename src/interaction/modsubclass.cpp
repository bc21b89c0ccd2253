/*
 * Lets several controls listen to the messages of one container window. RegisterControl gives a
 * control its index, SubclassWindow ties that entry to a window, and SubclassProc passes the
 * window's messages to the attached controls before the earlier procedure. Entries for the same
 * window share one PrevWndProc, so the window is hooked once and unhooked when its last entry
 * leaves.
 */
#include "interaction/modsubclass.h"

#include "interaction/modsubclass_p.h"

#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/windowproc.h"

#include <limits>
#include <string>

namespace vm {

namespace {
// Slot 0 is unused so that indices are 1-based like the entries' numbers.
thread_local std::vector<SubclassEntry> t_table;

SubclassEntry& entry(int16_t index)
{
    if (index < 1 || static_cast<std::size_t>(index) >= t_table.size())
        raise(err::kInvalidCall, "Invalid procedure call: no hook entry " + std::to_string(index));
    return t_table[static_cast<std::size_t>(index)];
}
}  // namespace

int16_t RegisterControl(ContainerMessageSink* control)
{
    if (t_table.empty())
        t_table.resize(1);
    // The index must fit 16 bits, and entries are never reused.
    if (t_table.size() > static_cast<std::size_t>(std::numeric_limits<int16_t>::max()))
        raise(err::kOverflow, "Overflow: the window-hook table is full (" +
                                  std::to_string(std::numeric_limits<int16_t>::max()) +
                                  " controls may be created in one program; entries are not reused)");
    t_table.emplace_back();
    // InUse is never cleared, so the scan ends at the entry just appended: the first control gets
    // 1, the second 2.
    for (std::size_t i = 1; i < t_table.size(); ++i) {
        if (!t_table[i].InUse) {
            t_table[i].InUse = true;
            t_table[i].ControlPtr = control;
            return static_cast<int16_t>(i);
        }
    }
    return 0;
}

uintptr_t FindPreviousProc(WindowHandle hWnd)
{
    for (std::size_t i = 1; i < t_table.size(); ++i)
        if (t_table[i].hWnd == hWnd)
            return t_table[i].PrevWndProc;
    return 0;
}

int16_t CountWindowEntries(WindowHandle hWnd)
{
    int16_t n = 0;
    for (std::size_t i = 1; i < t_table.size(); ++i)
        if (t_table[i].hWnd == hWnd)
            n = checkedAdd(n, int16_t{1});
    return n;
}

void SubclassWindow(WindowHandle hWnd, int16_t index)
{
    SubclassEntry& e = entry(index);
    e.PrevWndProc = FindPreviousProc(hWnd);
    // Zero means no entry holds this window yet. A second swap would store SubclassProc as its own
    // predecessor, and it would call itself without end.
    if (e.PrevWndProc == 0)
        e.PrevWndProc = SetWindowLong(hWnd, GWL_WNDPROC, reinterpret_cast<uintptr_t>(&SubclassProc));
    e.hWnd = hWnd;
}

void UnsubclassWindow(int16_t index)
{
    SubclassEntry& e = entry(index);
    // Counted while this entry is still attached, so 1 means it is the last and the earlier
    // procedure goes back.
    if (e.hWnd != 0 && CountWindowEntries(e.hWnd) == 1)
        SetWindowLong(e.hWnd, GWL_WNDPROC, e.PrevWndProc);
    e.hWnd = 0;
}

intptr_t SubclassProc(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam)
{
    // Read before the handlers run: one of them may detach the last entry, and the lookup would
    // then return 0.
    const uintptr_t prev = FindPreviousProc(hWnd);
    // By index: a handler may register further controls and grow the table meanwhile.
    for (std::size_t i = 1; i < t_table.size(); ++i) {
        if (t_table[i].hWnd != hWnd || !t_table[i].ControlPtr)
            continue;
        ContainerMessageSink* control = t_table[i].ControlPtr;
        continueOnError([&] { control->ProcessContainerMessage(hWnd, uMsg, wParam, lParam); });
    }
    return CallWindowProc(prev, hWnd, uMsg, wParam, lParam);
}

int32_t LoWord(int32_t value) { return value & 0xFFFF; }
// 0x00050003 gives 5 here and 3 from LoWord.
int32_t HiWord(int32_t value) { return (value / 0x10000) & 0xFFFF; }

const std::vector<SubclassEntry>& SubclassTable() { return t_table; }

bool SubclassTableAccess::resetUnused()
{
    for (std::size_t i = 1; i < t_table.size(); ++i)
        if (t_table[i].hWnd != 0)
            return false;
    // Slot 0 goes too; RegisterControl puts it back when it finds the table empty.
    t_table.clear();
    return true;
}

}  // namespace vm
