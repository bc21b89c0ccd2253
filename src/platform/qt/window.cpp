/*
 * Maps mouse capture onto Qt's mouse grab; Qt's own record of the grabbing widget is the only
 * state.
 */
#include "platform/window.h"

#include <QWidget>

#include "platform/qt/usercontrol_qt.h"

namespace vm {

void SetCapture(WindowHandle window)
{
    if (QWidget* w = platform::widgetOf(window))
        w->grabMouse();
}

void ReleaseCapture()
{
    if (QWidget* w = QWidget::mouseGrabber())
        w->releaseMouse();
}

WindowHandle GetCapture() { return platform::handleOf(QWidget::mouseGrabber()); }

}  // namespace vm
