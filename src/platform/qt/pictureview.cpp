/*
 * Shows one picture in a child widget, with an optional frame and focus rectangle drawn over it,
 * and reports mouse presses and keys to the view's handlers. Setters store their value in the view
 * or its widget and request a repaint; painting later reads those values back and draws from the
 * bottom layer up. Events travel from the widget through the static functions of Impl, which as a
 * nested type may read the view's private members where the widget may not.
 */
#include "platform/pictureview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

#include "platform/error.h"
#include "platform/picture.h"
#include "platform/qt/canvas.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

// Each button has a bit of its own. Other buttons give 0, and the handler is still called for
// them.
int16_t buttonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

class ViewWidget final : public QWidget {
public:
    ViewWidget(PictureView& owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        // Qt no longer erases the background before a paint, so painting must cover the whole
        // widget itself, which the fill with the back colour does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The focus rectangle is drawn only while the widget has the focus, so both gaining and losing
    // it need a repaint.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    PictureView& m_owner;
};

QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

struct PictureView::Impl {
    // Becomes null if the parent widget destroys this child first; the view's destructor then
    // deletes a null pointer, which does nothing.
    QPointer<ViewWidget> widget;

    static void paint(const PictureView& owner, ViewWidget& w)
    {
        QPainter p(&w);
        p.fillRect(w.rect(), QColor::fromRgb(platform::toQRgb(owner.m_backColor)));
        if (!w.image.isNull())
            p.drawImage(0, 0, w.image);
        if (owner.m_frame) {
            // Inset rings of one pixel each: square corners, no anti-aliasing.
            const QColor color = QColor::fromRgb(platform::toQRgb(owner.m_frameColor));
            QRect ring = toQRect(*owner.m_frame);
            // Each pass draws one ring and shrinks the rectangle by a pixel on every side. A frame
            // 4 wide on a 5 by 5 rectangle draws rings of 5, 3 and 1 pixels, then stops because
            // the width has become -1.
            for (int32_t i = 0; i < owner.m_frameWidth && ring.width() > 0 && ring.height() > 0; ++i) {
                p.fillRect(QRect(ring.left(), ring.top(), ring.width(), 1), color);
                p.fillRect(QRect(ring.left(), ring.bottom(), ring.width(), 1), color);
                p.fillRect(QRect(ring.left(), ring.top(), 1, ring.height()), color);
                p.fillRect(QRect(ring.right(), ring.top(), 1, ring.height()), color);
                ring.adjust(1, 1, -1, -1);
            }
        }
        if (owner.m_focusRect && w.hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(&w);
            option.rect = toQRect(*owner.m_focusRect);
            w.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, &w);
        }
    }
    static void mouseDown(PictureView& owner, QMouseEvent* e)
    {
        // A copy, so that a handler which sets another one on the view does not destroy itself
        // while running.
        const auto handler = owner.m_onMouseDown;
        if (!handler)
            return;
        const QPoint at = e->position().toPoint();
        continueOnError([&] { handler(buttonOf(e->button()), platform::shiftStateOf(e->modifiers()), at.x(), at.y()); });
    }
    static bool keyDown(PictureView& owner, QKeyEvent* e)
    {
        return platform::offerKey(owner.m_onKeyDown, *e);
    }
};

namespace {
// Defined after Impl because the calls need its complete type.
void ViewWidget::paintEvent(QPaintEvent*) { PictureView::Impl::paint(m_owner, *this); }
void ViewWidget::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);  // takes the focus first, when the view takes it
    PictureView::Impl::mouseDown(m_owner, e);
}
void ViewWidget::keyPressEvent(QKeyEvent* e)
{
    // A key that is not taken goes to the base class, which ignores it, so Qt offers it to the
    // parent widget.
    if (PictureView::Impl::keyDown(m_owner, e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}
}  // namespace

PictureView::PictureView(WindowHandle parent) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a picture view");
    d->widget = new ViewWidget(*this, p);
    // A child created after its parent was shown stays hidden until it is shown itself.
    d->widget->show();
}

PictureView::~PictureView() { delete d->widget.data(); }

void PictureView::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a view's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect PictureView::geometry() const
{
    const QRect g = d->widget->geometry();
    // Right and bottom lie just past the last pixel: left 10 and width 100 give 110, where
    // QRect::right() would give 109.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// Tells the view's own setting: inside a hidden parent it still counts as visible, which
// isVisible() would deny.
bool PictureView::visible() const { return !d->widget->isHidden(); }
void PictureView::setVisible(bool on) { d->widget->setVisible(on); }

void PictureView::setBackColor(OleColor c)
{
    m_backColor = c;
    d->widget->update();
}

void PictureView::setPicture(std::shared_ptr<Picture> picture)
{
    // A null picture clears the image, leaving the back colour to show.
    d->widget->image = picture ? pictureImage(*picture) : QImage();
    d->widget->update();
}

void PictureView::setFrame(std::optional<Rect> rect, OleColor color, int32_t width)
{
    m_frame = rect;
    m_frameColor = color;
    m_frameWidth = width;
    d->widget->update();
}

void PictureView::setFocusRect(std::optional<Rect> rect)
{
    m_focusRect = rect;
    d->widget->update();
}

void PictureView::setTakesFocus(bool on) { d->widget->setFocusPolicy(on ? Qt::ClickFocus : Qt::NoFocus); }
// Works whatever the focus policy, which governs only focus by click, Tab or wheel.
void PictureView::setFocus() { d->widget->setFocus(Qt::OtherFocusReason); }
bool PictureView::hasFocus() const { return d->widget->hasFocus(); }
void PictureView::setAccessibleName(std::u16string_view name) { d->widget->setAccessibleName(platform::toQString(name)); }
WindowHandle PictureView::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
