/*
 * Shows a picture in a Qt label placed inside a caller's window. setPicture keeps a shared
 * reference to the picture and hands the label a pixmap made from it.
 */
#include "platform/imagebox.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include "platform/error.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

struct ImageBox::Impl {
    QPointer<QLabel> widget;
};

ImageBox::ImageBox(WindowHandle parent) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "an image box");
    d->widget = new QLabel(p);
    // A label centres its content vertically by default; this pins a picture smaller than the box
    // to the top left corner.
    d->widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->widget->show();
}

ImageBox::~ImageBox() { delete d->widget.data(); }

void ImageBox::setPicture(std::shared_ptr<Picture> picture)
{
    m_picture = std::move(picture);
    // A null picture empties the box.
    if (m_picture)
        d->widget->setPixmap(QPixmap::fromImage(pictureImage(*m_picture)));
    else
        d->widget->clear();
}

void ImageBox::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: an image box's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect ImageBox::geometry() const
{
    const QRect g = d->widget->geometry();
    // Right and bottom lie one past the last pixel: left 10 and width 100 give 110, where
    // QRect::right() would say 109.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

WindowHandle ImageBox::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
