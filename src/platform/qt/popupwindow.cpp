/*
 * Shows a frameless tooltip-style window holding one text label, for callers that measure in twips
 * while Qt works in pixels. PopupWindow converts each position and size and passes it to a private
 * widget, which paints its own background and border and reports mouse moves back through the
 * owner's onMouseMove. Getters read the live widget, so they return what was rounded to whole
 * pixels, not what was asked for.
 */
#include "platform/popupwindow.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/qt/canvas.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"

namespace vm {

namespace {
double tx() { return Screen::twipsPerPixelX(); }
double ty() { return Screen::twipsPerPixelY(); }

class PopupWidget final : public QWidget {
public:
    explicit PopupWidget(PopupWindow& owner)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          m_owner(owner)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        // Without tracking, Qt reports moves only while a button is held; the label needs its own
        // setting because children don't inherit it.
        setMouseTracking(true);
        label = new QLabel(this);
        label->setMouseTracking(true);
        // A caption holding markup such as <b> shows as typed; QLabel would otherwise detect rich
        // text.
        label->setTextFormat(Qt::PlainText);
        label->installEventFilter(this);
    }
    QLabel* label{nullptr};
    QRgb background{0xFFFFFFE1};
    QRgb border{0xFF000000};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(background));
        p.setPen(QColor::fromRgb(border));
        // A one-pixel outline reaches one past the rectangle's width and height: for a 100 by 20
        // widget, 99 by 19 puts the right edge on column 99, the last visible one.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mouseMoveEvent(QMouseEvent*) override { moved(); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove)
            moved();
        // The move is only observed; the label still handles it.
        return false;
    }

private:
    void moved()
    {
        if (m_owner.onMouseMove)
            attempt([&] { m_owner.onMouseMove(); });
    }
    PopupWindow& m_owner;
};
}  // namespace

struct PopupWindow::Impl {
    PopupWidget* widget{nullptr};
    std::u16string caption;
};

PopupWindow::PopupWindow() : d(std::make_unique<Impl>()) { d->widget = new PopupWidget(*this); }
// The widget has no Qt parent, so it must be deleted here; its reference to this object thus never
// outlives it.
PopupWindow::~PopupWindow() { delete d->widget; }

double PopupWindow::left() const { return d->widget->x() * tx(); }
double PopupWindow::top() const { return d->widget->y() * ty(); }
double PopupWindow::width() const { return d->widget->width() * tx(); }
double PopupWindow::height() const { return d->widget->height() * ty(); }
// At 15 twips per pixel, a left of 100 becomes pixel 7, and left() then gives 105.
void PopupWindow::move(double l, double t) { d->widget->move(roundToLong(l / tx()), roundToLong(t / ty())); }
void PopupWindow::resize(double w, double h)
{
    // Zero, negative or tiny sizes become one pixel.
    d->widget->resize(std::max(1, roundToLong(w / tx())), std::max(1, roundToLong(h / ty())));
}
void PopupWindow::setBackColor(OleColor c)
{
    d->widget->background = platform::toQRgb(c);
    // The window system fills a new window with this before the first paint.
    QPalette palette = d->widget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(d->widget->background));
    d->widget->setPalette(palette);
    d->widget->setAutoFillBackground(true);
    d->widget->update();
}
void PopupWindow::setBorderColor(OleColor c)
{
    d->widget->border = platform::toQRgb(c);
    d->widget->update();
}
void PopupWindow::setLabelPosition(double l, double t)
{
    d->widget->label->move(roundToLong(l / tx()), roundToLong(t / ty()));
}
void PopupWindow::setLabelCaption(std::u16string text)
{
    d->caption = std::move(text);
    // Polished first, so that the size it takes is the size it keeps when shown.
    d->widget->ensurePolished();
    d->widget->label->ensurePolished();
    d->widget->label->setText(QString::fromStdU16String(d->caption));
    // Only the label is resized; to fit the popup, read labelWidth() and labelHeight() after this,
    // then call resize().
    d->widget->label->adjustSize();
}
const std::u16string& PopupWindow::labelCaption() const { return d->caption; }
double PopupWindow::labelWidth() const { return d->widget->label->width() * tx(); }
double PopupWindow::labelHeight() const { return d->widget->label->height() * ty(); }
void PopupWindow::showNoActivate()
{
    d->widget->show();
    d->widget->raise();
}
void PopupWindow::hide() { d->widget->hide(); }
bool PopupWindow::visible() const { return d->widget->isVisible(); }
WindowHandle PopupWindow::window() const { return platform::handleOf(d->widget); }

}  // namespace vm
