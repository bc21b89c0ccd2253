// Qt's keys as the platform's key codes and shift states (platform/keys.h).
#pragma once

#include <QKeyEvent>

#include <cstdint>

#include "platform/keys.h"

namespace vm::platform {

int16_t keyCodeOf(const QKeyEvent& event);
int16_t shiftStateOf(Qt::KeyboardModifiers modifiers);
// Offers a key press to the owner's handler (as one attempted step: a failing handler uses
// no key); true when the handler used it, so that the widget does nothing more with it. The
// handler is taken by value: it may replace itself while it runs.
bool offerKey(KeyDownHandler handler, const QKeyEvent& event);

}  // namespace vm::platform
