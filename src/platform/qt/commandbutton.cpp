/*
 * Wraps a Qt tool button that shows either a caption or an arrow. Clicks run the click handler,
 * and key presses are offered to the owner's key handler before Qt sees them. The parent may
 * delete the widget while this object lives on, so methods check for it first: setters of caption,
 * arrow and tab stop still store their value, and queries answer empty or false.
 */
#include "platform/commandbutton.h"

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include "platform/error.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

// Copies the text; QChar and char16_t are both 16-bit UTF-16 units, so the data can be read as it
// is.
QString toQString(std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }

Qt::ArrowType arrowTypeOf(CommandButton::Arrow a)
{
    switch (a) {
    case CommandButton::Arrow::Up: return Qt::UpArrow;
    case CommandButton::Arrow::Down: return Qt::DownArrow;
    case CommandButton::Arrow::Left: return Qt::LeftArrow;
    case CommandButton::Arrow::Right: return Qt::RightArrow;
    case CommandButton::Arrow::None: break;
    }
    return Qt::NoArrow;
}

// A tool button, as it is the push button that can show the style's arrow; it is made to look
// and take the focus like a push button.
class ButtonWidget final : public QToolButton {
public:
    ButtonWidget(CommandButton& owner, QWidget* parent) : QToolButton(parent), m_owner(owner)
    {
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setAutoRaise(false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Passed on to Impl::keyPress(), which reads the owner's key handler at each press.
    CommandButton& m_owner;
};

}  // namespace

struct CommandButton::Impl {
    QPointer<ButtonWidget> widget;

    // Whether the owner's handler used the key.
    static bool keyPress(CommandButton& owner, QKeyEvent* e)
    {
        return platform::offerKey(owner.m_onKeyDown, *e);
    }
};

namespace {
void ButtonWidget::keyPressEvent(QKeyEvent* e)
{
    // A key the handler used stops here; any other keeps its usual effect, such as Space pressing
    // the button.
    if (CommandButton::Impl::keyPress(m_owner, e))
        e->accept();
    else
        QToolButton::keyPressEvent(e);
}
}  // namespace

CommandButton::CommandButton(WindowHandle parent) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a command button");
    d->widget = new ButtonWidget(*this, p);
    QObject::connect(d->widget.data(), &QToolButton::clicked, d->widget.data(), [this] {
        // Run from a copy, so the handler can replace m_onClick while it runs.
        const std::function<void()> handler = m_onClick;
        if (handler)
            continueOnError(handler);
    });
    // Comes after the widget is made, because the focus policy is set on the widget itself.
    setTabStop(true);
    // Takes up no room until move() gives it a size.
    d->widget->resize(0, 0);
    d->widget->show();
}

CommandButton::~CommandButton()
{
    // The parent may have taken its children with it already.
    delete d->widget.data();
}

void CommandButton::setCaption(std::u16string caption)
{
    m_caption = std::move(caption);
    if (d->widget)
        d->widget->setText(toQString(m_caption));
}

void CommandButton::setArrow(Arrow arrow)
{
    m_arrow = arrow;
    if (!d->widget)
        return;
    d->widget->setArrowType(arrowTypeOf(arrow));
    // Caption and arrow are not shown together. The caption stays set while an arrow hides it, and
    // shows again once the arrow is None.
    d->widget->setToolButtonStyle(arrow == Arrow::None ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

void CommandButton::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // Checked before the widget is, so a negative size raises even when the widget is gone.
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a button's size must not be negative");
    if (d->widget)
        d->widget->setGeometry(left, top, width, height);
}

Rect CommandButton::geometry() const
{
    if (!d->widget)
        return {};
    const QRect g = d->widget->geometry();
    // Right and bottom are exclusive: top 5 and height 20 give a bottom of 25.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// Looks at the button's own state, so a hidden parent does not by itself make this false.
bool CommandButton::visible() const { return d->widget && !d->widget->isHidden(); }
void CommandButton::setVisible(bool on)
{
    if (d->widget)
        d->widget->setVisible(on);
}
bool CommandButton::enabled() const { return d->widget && d->widget->isEnabled(); }
void CommandButton::setEnabled(bool on)
{
    if (d->widget)
        d->widget->setEnabled(on);
}

void CommandButton::setTabStop(bool on)
{
    m_tabStop = on;
    // The Tab chain visits only widgets with TabFocus; setFocus() works under any policy.
    if (d->widget)
        d->widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void CommandButton::setFocus()
{
    if (d->widget)
        d->widget->setFocus(Qt::OtherFocusReason);
}
bool CommandButton::hasFocus() const { return d->widget && d->widget->hasFocus(); }
void CommandButton::setAccessibleName(std::u16string_view name)
{
    if (d->widget)
        d->widget->setAccessibleName(toQString(name));
}
void CommandButton::click()
{
    // Takes the same path as a user's click, so the click handler runs; Qt ignores the call on a
    // disabled button.
    if (d->widget)
        d->widget->click();
}

WindowHandle CommandButton::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
