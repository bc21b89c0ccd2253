/*
 * Wraps a Qt combo box as either a plain drop-down list or one with an editable text field. Items,
 * selection and text are held by the widget; this class adds sorted insertion, range checks and
 * the two handlers. A change of the current item runs the click handler and a change of the edit
 * text runs the change handler, whether the user or the program caused it, except while addItem()
 * blocks the signals.
 */
#include "platform/combobox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

struct ComboBox::Impl {
    QPointer<QComboBox> widget;

    static void run(const std::function<void()>& handler)
    {
        const std::function<void()> h = handler;  // the handler may replace itself
        if (h)
            continueOnError(h);
    }
};

ComboBox::ComboBox(WindowHandle parent, Style style, bool sorted)
    : d(std::make_unique<Impl>()), m_style(style), m_sorted(sorted)
{
    QWidget* p = platform::liveParent(parent, "a combo box");
    d->widget = new QComboBox(p);
    QComboBox* w = d->widget.data();
    if (style == Style::DropDownCombo) {
        w->setEditable(true);
        // Qt completes typed text from the list by default; without a completer the text stays as
        // typed.
        w->setCompleter(nullptr);
        // Pressing Enter in the field would otherwise add the typed text to the list.
        w->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(w, &QComboBox::editTextChanged, w, [this] { Impl::run(m_onChange); });
    }
    QObject::connect(w, &QComboBox::currentIndexChanged, w, [this] { Impl::run(m_onClick); });
    w->show();
}

ComboBox::~ComboBox() { delete d->widget.data(); }

void ComboBox::addItem(std::u16string_view text)
{
    QComboBox* w = d->widget.data();
    const QString item = platform::toQString(text);
    int at = w->count();
    if (m_sorted) {
        // Sorted on insert, case-blind as a sorted list orders its items.
        at = 0;
        // Stops at the first item greater than the new one, so equal items keep the order they
        // were added in: "B" put into "a", "b", "c" lands at 2, after "b".
        while (at < w->count() && QString::compare(w->itemText(at), item, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    // A new item selects nothing and leaves a combo's text alone: Qt selects the first item
    // put into an empty box, which a list of the platform does not.
    const int selected = w->currentIndex();
    const QString typed = w->currentText();
    // Inserting can move the current index and rewrite the edit text for a moment; neither may
    // reach the handlers, as the old state is put back below.
    const QSignalBlocker quiet(w);
    w->insertItem(at, item);
    // An earlier selection needs no such care: Qt moves the index along when an item is inserted
    // before it.
    if (selected < 0)
        w->setCurrentIndex(-1);
    if (w->isEditable())
        w->setEditText(typed);
}

void ComboBox::clear() { d->widget->clear(); }
int32_t ComboBox::listCount() const { return d->widget->count(); }
std::u16string ComboBox::list(int32_t index) const
{
    if (index < 0 || index >= d->widget->count())
        return {};
    return platform::fromQString(d->widget->itemText(index));
}
int32_t ComboBox::listIndex() const { return d->widget->currentIndex(); }

void ComboBox::setListIndex(int32_t index)
{
    // -1 is allowed and clears the selection.
    if (index < -1 || index >= d->widget->count())
        raise(err::kInvalidPropertyValue, "Invalid property value: no item " + std::to_string(index) + " in the list");
    d->widget->setCurrentIndex(index);
}

std::u16string ComboBox::text() const { return platform::fromQString(d->widget->currentText()); }

void ComboBox::setText(std::u16string_view text)
{
    const QString t = platform::toQString(text);
    if (d->widget->isEditable())
        d->widget->setEditText(t);
    else
        d->widget->setCurrentIndex(d->widget->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ComboBox::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a combo box's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect ComboBox::geometry() const
{
    const QRect g = d->widget->geometry();
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool ComboBox::enabled() const { return d->widget->isEnabled(); }
void ComboBox::setEnabled(bool on) { d->widget->setEnabled(on); }
void ComboBox::setFocus() { d->widget->setFocus(Qt::OtherFocusReason); }
void ComboBox::setAccessibleName(std::u16string_view name) { d->widget->setAccessibleName(platform::toQString(name)); }
WindowHandle ComboBox::hWnd() const { return platform::handleOf(d->widget.data()); }
WindowHandle ComboBox::editWindow() const
{
    // Only an editable combo has a line edit; otherwise the handle is that of the combo itself.
    QLineEdit* edit = d->widget->lineEdit();
    return platform::handleOf(edit ? static_cast<QWidget*>(edit) : d->widget.data());
}

}  // namespace vm
