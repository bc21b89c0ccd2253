// Qt side of the user-control surface, for the host that places it on a form.
#pragma once

#include <QWidget>

#include "platform/usercontrol.h"

namespace vm::platform {

QWidget* surfaceWidget(UserControl& control);
// Makes the host's widget the control's surface in place of the one the control made for
// itself: the control draws on it, takes its mouse and keyboard input, its focus, cursor and
// mask, and assistive technology asks the control about it. Before the control's first
// notification. The widget outlives the control and hands its events on with the functions
// below, each from its handler of that kind (after QWidget's own for focus and change events).
void useAsSurface(UserControl& control, QWidget& widget);
// Every event, before QWidget::event.
void surfaceEvent(UserControl& control, QEvent* e);
void surfacePaintEvent(UserControl& control, QPaintEvent* e);
void surfaceChangeEvent(UserControl& control, QEvent* e);
void surfaceFocusEvent(UserControl& control, QFocusEvent* e);
// Whether the key was the surface's; a key it leaves goes to QWidget's handler.
bool surfaceKeyPressEvent(UserControl& control, QKeyEvent* e);
// Presses, moves and releases.
void surfaceMouseEvent(UserControl& control, QMouseEvent* e);
// The control whose surface the object is; nullptr for any other object.
UserControl* surfaceOwner(QObject* object);
QWidget* widgetOf(WindowHandle handle);
WindowHandle handleOf(QWidget* widget);
// The widget's rectangle on the screen (right and bottom exclusive).
Rect screenRectOf(const QWidget& widget);
// The live window a new widget goes on; a handle of no live window raises object required (424),
// naming what needed it ("a check box").
QWidget* liveParent(WindowHandle parent, const char* what);

}  // namespace vm::platform
