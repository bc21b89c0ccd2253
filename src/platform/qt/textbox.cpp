/*
 * Wraps a single-line Qt edit field as a TextBox. Keys and focus losses enter through the LineEdit
 * overrides and pass through Impl to the owner's handlers, while text changes arrive through a
 * signal connected in the constructor. The Qt parent can delete the field before the TextBox goes,
 * so a QPointer holds it; the accessors need the field to be still there.
 */
#include "platform/textbox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

#include "platform/error.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

class LineEdit final : public QLineEdit {
public:
    LineEdit(TextBox& owner, QWidget* parent) : QLineEdit(parent), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TextBox& m_owner;
};

}  // namespace

struct TextBox::Impl {
    QPointer<LineEdit> widget;

    static bool keyPress(TextBox& owner, QKeyEvent* e)
    {
        return platform::offerKey(owner.m_onKeyDown, *e);
    }
    static void lostFocus(TextBox& owner)
    {
        // A copy runs, so a handler that replaces m_onLostFocus does not destroy the function
        // being executed.
        const std::function<void()> handler = owner.m_onLostFocus;
        if (handler)
            continueOnError(handler);
    }
};

namespace {
void LineEdit::keyPressEvent(QKeyEvent* e)
{
    // A key that offerKey reports as taken stops here; any other goes on to normal editing.
    if (TextBox::Impl::keyPress(m_owner, e))
        e->accept();
    else
        QLineEdit::keyPressEvent(e);
}
void LineEdit::focusOutEvent(QFocusEvent* e)
{
    // The base class goes first, so the field has finished its own focus handling when the handler
    // runs.
    QLineEdit::focusOutEvent(e);
    TextBox::Impl::lostFocus(m_owner);
}
}  // namespace

TextBox::TextBox(WindowHandle parent) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a text box");
    d->widget = new LineEdit(*this, p);
    // textChanged, not textEdited: the program's own assignments run the handler too.
    QObject::connect(d->widget.data(), &QLineEdit::textChanged, d->widget.data(), [this] {
        const std::function<void()> handler = m_onChange;
        if (handler)
            continueOnError(handler);
    });
    d->widget->show();
}

// If the parent has already deleted the field, the pointer is null and the delete does nothing.
TextBox::~TextBox() { delete d->widget.data(); }

std::u16string TextBox::text() const { return platform::fromQString(d->widget->text()); }
void TextBox::setText(std::u16string_view text) { d->widget->setText(platform::toQString(text)); }

int32_t TextBox::selStart() const
{
    // Without a selection Qt reports a start of -1, so the cursor position stands in.
    return d->widget->hasSelectedText() ? d->widget->selectionStart() : d->widget->cursorPosition();
}

void TextBox::setSelStart(int32_t position)
{
    // With five characters, 9 becomes 5 and -2 becomes 0. Moving the cursor drops the selection,
    // so set the start before the length.
    d->widget->setCursorPosition(std::clamp<int32_t>(position, 0, static_cast<int32_t>(d->widget->text().size())));
}

int32_t TextBox::selLength() const { return d->widget->selectionLength(); }

void TextBox::setSelLength(int32_t length)
{
    const int32_t start = selStart();
    const int32_t size = static_cast<int32_t>(d->widget->text().size());
    // The start never exceeds the size, which keeps the clamp's upper bound at 0 or more. With ten
    // characters and a start of 7, a length of 5 becomes 3.
    d->widget->setSelection(start, std::clamp<int32_t>(length, 0, size - start));
}

void TextBox::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a text box's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect TextBox::geometry() const
{
    const QRect g = d->widget->geometry();
    // QRect::right() is left + width - 1, so the edges are added up here: left 10 and width 100
    // give 110.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TextBox::setBorder(bool on) { d->widget->setFrame(on); }
void TextBox::setFocus() { d->widget->setFocus(Qt::OtherFocusReason); }
bool TextBox::hasFocus() const { return d->widget->hasFocus(); }
void TextBox::setAccessibleName(std::u16string_view name) { d->widget->setAccessibleName(platform::toQString(name)); }
WindowHandle TextBox::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
