#include "platform/capturewindow.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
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
    CaptureWidget(QWidget* parent, CaptureWindow& owner) : QWidget(parent), m_owner(&owner)
    {
        // Shown but of no size: nothing to see, yet able to hold the mouse grab.
        setGeometry(0, 0, 0, 0);
        setMouseTracking(true);  // moves without a button come here too while it holds the capture
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        show();
    }
    // The window lets the child go: it hears nothing more.
    void detach() { m_owner = nullptr; }
    // Inside one of its own mouse events.
    bool handling() const { return m_handling > 0; }

protected:
    void mousePressEvent(QMouseEvent* e) override { deliver(&CaptureWindow::onMouseDown, e, buttonBits(e->button())); }
    void mouseMoveEvent(QMouseEvent* e) override { deliver(&CaptureWindow::onMouseMove, e, buttonBits(e->buttons())); }
    void mouseReleaseEvent(QMouseEvent* e) override { deliver(&CaptureWindow::onMouseUp, e, buttonBits(e->button())); }

private:
    void deliver(CaptureWindow::MouseHandler CaptureWindow::*handler, QMouseEvent* e, int16_t button)
    {
        if (!m_owner || !(m_owner->*handler))
            return;
        const CaptureWindow::MouseHandler h = m_owner->*handler;
        const QScopedValueRollback depth(m_handling, m_handling + 1);
        const float x = static_cast<float>(e->position().x() * Screen::twipsPerPixelX());
        const float y = static_cast<float>(e->position().y() * Screen::twipsPerPixelY());
        attempt([&] { h(button, shiftBits(e->modifiers()), x, y); });
    }
    CaptureWindow* m_owner;
    int m_handling{0};
};
}  // namespace

struct CaptureWindow::Impl {
    explicit Impl(UserControl& control) : owner(control) {}
    // The child goes; one that is handling an event of its own now goes once that is over.
    void drop()
    {
        if (!widget)
            return;
        CaptureWidget* w = widget;
        widget = nullptr;
        if (QWidget::mouseGrabber() == w)
            w->releaseMouse();
        w->detach();
        if (w->handling()) {
            w->hide();
            w->deleteLater();
        } else {
            delete w;
        }
    }
    UserControl& owner;
    QPointer<CaptureWidget> widget;
};

CaptureWindow::CaptureWindow(UserControl& owner) : d(std::make_unique<Impl>(owner)) {}

CaptureWindow::~CaptureWindow() { d->drop(); }

void CaptureWindow::setCapture()
{
    if (!d->widget)
        d->widget = new CaptureWidget(platform::surfaceWidget(d->owner), *this);
    d->widget->grabMouse();
}

void CaptureWindow::releaseCapture()
{
    if (QWidget* w = QWidget::mouseGrabber())
        w->releaseMouse();
    d->drop();
}

WindowHandle CaptureWindow::window() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
