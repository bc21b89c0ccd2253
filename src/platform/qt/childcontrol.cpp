/*
 * Puts a control's surface widget inside another widget, takes it out again, and sets fonts by
 * window handle.
 */
#include "platform/childcontrol.h"

#include "platform/error.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/qt/stdfont_qt.h"

#include <QWidget>

namespace vm {

void placeChildControl(UserControl& control, WindowHandle parent, int32_t left, int32_t top)
{
    QWidget* p = platform::liveParent(parent, "a control");
    QWidget* w = platform::surfaceWidget(control);
    // Reparenting hides the widget and resets its position, so move and show must follow.
    w->setParent(p);
    w->move(left, top);
    w->show();
}

void releaseChildControl(UserControl& control)
{
    // Once parentless, the widget is hidden and outlives its former parent.
    if (QWidget* w = platform::surfaceWidget(control))
        w->setParent(nullptr);
}

void setWindowFont(WindowHandle window, const StdFont& font)
{
    if (QWidget* w = platform::widgetOf(window))
        w->setFont(platform::qFontOf(font));
}

}  // namespace vm
