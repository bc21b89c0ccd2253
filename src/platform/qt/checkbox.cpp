/*
 * Wraps a Qt check box whose value is unticked, ticked or greyed. The value lives in the widget
 * alone: value() and setValue() translate between its check state and the platform's numbers. Any
 * change of state, by a click or by setValue(), reaches the click handler through the one
 * connection made in the constructor.
 */
#include "platform/checkbox.h"

#include <QCheckBox>
#include <QPointer>

#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

// Tristate, so that the program can grey it, but a click only ever ticks or clears.
class CheckWidget final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // A greyed box counts as not ticked here, so a click on it ticks it.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

Qt::CheckState stateOf(int16_t value)
{
    switch (value) {
    case checkstate::kChecked: return Qt::Checked;
    case checkstate::kGrayed: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}

}  // namespace

struct CheckBox::Impl {
    // Becomes null if the parent deletes the widget first, so the destructor's delete then does
    // nothing.
    QPointer<CheckWidget> widget;
};

CheckBox::CheckBox(WindowHandle parent, std::u16string_view caption) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a check box");
    d->widget = new CheckWidget(platform::toQString(caption), p);
    d->widget->setTristate(true);
    QObject::connect(d->widget.data(), &QCheckBox::stateChanged, d->widget.data(), [this] {
        // Run from a copy, so the handler can replace m_onClick while it runs.
        const std::function<void()> handler = m_onClick;
        if (handler)
            continueOnError(handler);
    });
    d->widget->show();
}

CheckBox::~CheckBox() { delete d->widget.data(); }

int16_t CheckBox::value() const
{
    switch (d->widget->checkState()) {
    case Qt::Checked: return checkstate::kChecked;
    case Qt::PartiallyChecked: return checkstate::kGrayed;
    case Qt::Unchecked: break;
    }
    return checkstate::kUnchecked;
}

void CheckBox::setValue(int16_t value)
{
    // Refused before stateOf() is reached, whose default would quietly turn an unknown number into
    // unticked.
    if (value < checkstate::kUnchecked || value > checkstate::kGrayed)
        raise(err::kInvalidPropertyValue, "Invalid property value: a check box's value is 0, 1 or 2");
    d->widget->setCheckState(stateOf(value));
}

void CheckBox::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a check box's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect CheckBox::geometry() const
{
    const QRect g = d->widget->geometry();
    // Right and bottom are exclusive: left 10 and width 50 give 60, where QRect::right() would
    // give 59.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool CheckBox::enabled() const { return d->widget->isEnabled(); }
void CheckBox::setEnabled(bool on) { d->widget->setEnabled(on); }
WindowHandle CheckBox::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
