/*
 * Puts a Qt label on a parent window and passes its text, place and enabled state straight
 * through, keeping nothing but a pointer to the widget.
 */
#include "platform/staticlabel.h"

#include <QLabel>
#include <QPointer>

#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

struct StaticLabel::Impl {
    // Turns null if Qt destroys the label together with its parent, so the delete in the
    // destructor then does nothing instead of freeing it twice.
    QPointer<QLabel> widget;
};

StaticLabel::StaticLabel(WindowHandle parent, std::u16string_view text, Align align) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a label");
    d->widget = new QLabel(platform::toQString(text), p);
    // Left to itself, Qt would guess the format and show text that looks like markup as rich text.
    d->widget->setTextFormat(Qt::PlainText);
    d->widget->setAlignment((align == Align::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    d->widget->show();
}

StaticLabel::~StaticLabel() { delete d->widget.data(); }

std::u16string StaticLabel::text() const { return platform::fromQString(d->widget->text()); }

void StaticLabel::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a label's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect StaticLabel::geometry() const
{
    const QRect g = d->widget->geometry();
    // QRect::right() is left + width - 1, so the edges are summed: left 10 and width 50 give 60.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool StaticLabel::enabled() const { return d->widget->isEnabled(); }
void StaticLabel::setEnabled(bool on) { d->widget->setEnabled(on); }
WindowHandle StaticLabel::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
