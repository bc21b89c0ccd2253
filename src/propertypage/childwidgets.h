// The Qt widgets that the page's own controls (the colour picker, the angle dial) are built
// from, and the hooks that tie them to those controls' handlers.
#pragma once

#include <QString>

#include <functional>

#include "platform/keys.h"
#include "platform/usercontrol.h"

class QAbstractButton;
class QToolButton;
class QWidget;

namespace vm::childwidgets {

// A button on the parent, named for automation. It is a tool button, as that is the push
// button that can show the style's arrow, made to look like a push button; with an arrow the
// caption stays its accessible text. It is no tab stop: it takes the focus from a click and
// from setFocus only.
QToolButton* button(QWidget* parent, const char* name, const QString& caption, Qt::ArrowType arrow = Qt::NoArrow);
// Runs the handler on every click, by the mouse, by the keyboard or by click(); a host error
// ends that click only.
void onClick(QAbstractButton& button, std::function<void()> handler);
// Offers every key pressed on the widget to the handler before the widget sees it; a key the
// handler uses goes no further.
void offerKeysFirst(QWidget& widget, KeyDownHandler handler);
// The control's surface as the window that the platform's services and dialogs take.
WindowHandle windowOf(UserControl& control);

}  // namespace vm::childwidgets
