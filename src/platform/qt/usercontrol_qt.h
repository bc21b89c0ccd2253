// Qt side of the user-control surface, for the host that places it on a form.
#pragma once

#include <QWidget>

#include "platform/usercontrol.h"

namespace vm::platform {

QWidget* surfaceWidget(UserControl& control);
QWidget* widgetOf(WindowHandle handle);
WindowHandle handleOf(QWidget* widget);

}  // namespace vm::platform
