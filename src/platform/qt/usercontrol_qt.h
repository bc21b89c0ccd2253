// Qt side of the user-control surface, for the host that places it on a form.
#pragma once

#include <QWidget>

#include "platform/usercontrol.h"

namespace vm::platform {

QWidget* surfaceWidget(UserControl& control);
// The control whose surface the object is; nullptr for any other object.
UserControl* surfaceOwner(QObject* object);
QWidget* widgetOf(WindowHandle handle);
WindowHandle handleOf(QWidget* widget);
// The live window a new widget goes on; a handle of no live window raises object required (424),
// naming what needed it ("a check box").
QWidget* liveParent(WindowHandle parent, const char* what);

}  // namespace vm::platform
