/*
 * Translates Qt key events into the platform's own codes and offers them to a handler. offerKey
 * runs both translations, key and modifiers, and the handler call inside one attempted step, then
 * reports whether the key was used. Nothing is kept between calls.
 */
#include "platform/qt/keys_qt.h"

#include "platform/error.h"

#include "platform/keys.h"

namespace vm::platform {

namespace {
constexpr int kFunctionKeys = 24;
}  // namespace

int16_t keyCodeOf(const QKeyEvent& event)
{
    const int k = event.key();
    // Letters, digits and function keys map by their distance from the start of their run, so both
    // numberings must be contiguous: Key_C gives key::kA + 2.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<int16_t>(key::kA + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<int16_t>(key::k0 + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k < Qt::Key_F1 + kFunctionKeys)
        return static_cast<int16_t>(key::kF1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return key::kBack;
    // Qt reports Shift+Tab as Key_Backtab; with both mapped to kTab, the shift state tells them
    // apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return key::kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return key::kReturn;
    case Qt::Key_Escape: return key::kEscape;
    case Qt::Key_Space: return key::kSpace;
    case Qt::Key_PageUp: return key::kPageUp;
    case Qt::Key_PageDown: return key::kPageDown;
    case Qt::Key_End: return key::kEnd;
    case Qt::Key_Home: return key::kHome;
    case Qt::Key_Left: return key::kLeft;
    case Qt::Key_Up: return key::kUp;
    case Qt::Key_Right: return key::kRight;
    case Qt::Key_Down: return key::kDown;
    case Qt::Key_Insert: return key::kInsert;
    case Qt::Key_Delete: return key::kDelete;
    default: return key::kNone;
    }
}

int16_t shiftStateOf(Qt::KeyboardModifiers m)
{
    int16_t v = 0;
    if (m & Qt::ShiftModifier)
        v |= shift::kShift;
    if (m & Qt::ControlModifier)
        v |= shift::kCtrl;
    if (m & Qt::AltModifier)
        v |= shift::kAlt;
    return v;
}

bool offerKey(KeyDownHandler handler, const QKeyEvent& event)
{
    // Assigned only once the handler returns, so an empty handler leaves it false.
    bool used = false;
    if (handler)
        attempt([&] { used = handler(keyCodeOf(event), shiftStateOf(event.modifiers())); });
    return used;
}

}  // namespace vm::platform
