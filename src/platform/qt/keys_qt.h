// Qt's keys as the platform's key codes and shift states (platform/keys.h).
#pragma once

#include <QKeyEvent>

#include <cstdint>

namespace vm::platform {

int16_t keyCodeOf(const QKeyEvent& event);
int16_t shiftStateOf(Qt::KeyboardModifiers modifiers);

}  // namespace vm::platform
