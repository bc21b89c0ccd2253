/*
 * Puts a titled Qt group box into a caller's window and exposes its position, enabled state and
 * inner area as plain rectangles and a window handle. The constructor creates and shows the widget
 * under the parent, and the other methods pass through to it.
 */
#include "platform/groupframe.h"

#include <QGroupBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {
// The style's option for a group box comes from a protected method, so a subclass is needed to ask
// where the contents lie inside border and title.
class FrameWidget final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    QRect contents() const
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    }
};
}  // namespace

struct GroupFrame::Impl {
    // Becomes null when Qt deletes the widget along with its parent, which keeps the destructor
    // from deleting it twice.
    QPointer<FrameWidget> widget;
};

GroupFrame::GroupFrame(WindowHandle parent, std::u16string_view title) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a group frame");
    d->widget = new FrameWidget(platform::toQString(title), p);
    d->widget->show();
}

GroupFrame::~GroupFrame() { delete d->widget.data(); }

void GroupFrame::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a frame's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect GroupFrame::geometry() const
{
    const QRect g = d->widget->geometry();
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

Rect GroupFrame::contentArea() const
{
    // Relative to the frame's own corner, unlike geometry(), which is relative to the parent.
    const QRect c = d->widget->contents();
    return Rect{c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
}

bool GroupFrame::enabled() const { return d->widget->isEnabled(); }
void GroupFrame::setEnabled(bool on) { d->widget->setEnabled(on); }
WindowHandle GroupFrame::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
