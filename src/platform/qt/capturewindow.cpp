/*
 * Puts a zero-size child widget on a control's surface and turns the mouse events it receives into
 * calls of the owner's handlers. Press, move and release all pass through deliver(), which
 * converts buttons, modifiers and position. The handlers are looked up on the owner when an event
 * arrives, so they can be set or changed after construction.
 */
#include "platform/capturewindow.h"

#include <QMouseEvent>
#include <QWidget>

#include "platform/error.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"

namespace vm {

namespace {
int16_t buttonBits(Qt::MouseButtons b)
{
    return static_cast<int16_t>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                                ((b & Qt::MiddleButton) ? 4 : 0));
}
int16_t shiftBits(Qt::KeyboardModifiers m)
{
    return static_cast<int16_t>(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
                                ((m & Qt::AltModifier) ? 4 : 0));
}

class CaptureWidget final : public QWidget {
public:
    CaptureWidget(QWidget* parent, CaptureWindow& owner) : QWidget(parent), m_owner(owner)
    {
        // Shown but of no size: nothing to see, yet able to hold the mouse grab.
        setGeometry(0, 0, 0, 0);
        setMouseTracking(true);  // moves without a button come here too while it holds the capture
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        show();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { deliver(m_owner.onMouseDown, e, buttonBits(e->button())); }
    // A move reports all the buttons held down, while press and release report just the one that
    // changed: left and middle held give 1 + 4 = 5.
    void mouseMoveEvent(QMouseEvent* e) override { deliver(m_owner.onMouseMove, e, buttonBits(e->buttons())); }
    void mouseReleaseEvent(QMouseEvent* e) override { deliver(m_owner.onMouseUp, e, buttonBits(e->button())); }

private:
    void deliver(const CaptureWindow::MouseHandler& h, QMouseEvent* e, int16_t button)
    {
        if (!h)
            return;
        // The position is relative to this widget, which sits at the parent's (0, 0), and goes out
        // in twips: at 15 twips a pixel, x = 10 becomes 150.
        const float x = static_cast<float>(e->position().x() * Screen::twipsPerPixelX());
        const float y = static_cast<float>(e->position().y() * Screen::twipsPerPixelY());
        continueOnError([&] { h(button, shiftBits(e->modifiers()), x, y); });
    }
    CaptureWindow& m_owner;
};
}  // namespace

struct CaptureWindow::Impl {
    QWidget* widget{nullptr};  // owned by the surface's window
};

CaptureWindow::CaptureWindow(UserControl& owner) : d(std::make_unique<Impl>())
{
    d->widget = new CaptureWidget(platform::surfaceWidget(owner), *this);
}

CaptureWindow::~CaptureWindow()
{
    // Only this widget's own grab is given back; one held by another widget stays.
    if (QWidget::mouseGrabber() == d->widget)
        d->widget->releaseMouse();
    delete d->widget;
}

WindowHandle CaptureWindow::hWnd() const { return platform::handleOf(d->widget); }

}  // namespace vm
