// The standard font object as Qt's font and back, for widgets that show their texts in one.
#pragma once

#include <QFont>

#include <memory>

#include "platform/stdfont.h"

namespace vm::platform {

QFont qFontOf(const StdFont& font);
std::shared_ptr<StdFont> stdFontOf(const QFont& font);

}  // namespace vm::platform
