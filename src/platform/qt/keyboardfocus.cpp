/*
 * Connects one window's keyboard input to the owner's callbacks. Key presses reach the handler
 * through an event filter on the widget, while focus changes come from the application-wide signal
 * and are reduced to entering or leaving the window's widget tree. Construction requires a live
 * widget; once that widget is gone, the setters leave it alone.
 */
#include "platform/keyboardfocus.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/error.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

bool within(const QWidget* window, const QWidget* focus)
{
    // isAncestorOf doesn't count the widget itself, hence the separate equality test.
    return window && focus && (focus == window || window->isAncestorOf(focus));
}

class FocusFilter final : public QObject {
public:
    explicit FocusFilter(KeyboardFocus& owner) : m_owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardFocus& m_owner;
};

}  // namespace

struct KeyboardFocus::Impl {
    // Becomes null when Qt deletes the widget, which may happen before this object is destroyed.
    QPointer<QWidget> widget;
    FocusFilter filter;
    bool lastWithin{false};

    explicit Impl(KeyboardFocus& owner) : filter(owner) {}

    static bool keyPress(KeyboardFocus& owner, QKeyEvent* e)
    {
        return platform::offerKey(owner.m_onKeyDown, *e);
    }
    static void focusMoved(KeyboardFocus& owner)
    {
        const bool now = owner.focusWithin();
        // Focus passing from one child to another gives true both times, so nothing is reported.
        if (now == owner.d->lastWithin)
            return;
        // Stored before the handler runs, so a focus change made inside it is compared with the
        // new state.
        owner.d->lastWithin = now;
        // A copy, so the handler can replace m_onFocusChange without destroying the function being
        // run.
        const std::function<void(bool)> handler = owner.m_onFocusChange;
        if (handler)
            attempt([&] { handler(now); });
    }
};

namespace {
bool FocusFilter::eventFilter(QObject*, QEvent* event)
{
    // A key pressed in a child arrives here only if the child ignored it and Qt passed it up.
    if (event->type() == QEvent::KeyPress && KeyboardFocus::Impl::keyPress(m_owner, static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return false;
}
}  // namespace

KeyboardFocus::KeyboardFocus(WindowHandle window) : d(std::make_unique<Impl>(*this))
{
    d->widget = window ? platform::widgetOf(window) : nullptr;
    if (!d->widget)
        raise(err::kObjectRequired, "Object required: keyboard input needs a live window");
    d->widget->installEventFilter(&d->filter);
    // Focus moving between the window's children is seen only application-wide.
    QObject::connect(qApp, &QApplication::focusChanged, &d->filter, [this] { Impl::focusMoved(*this); });
    // NoFocus stops Tab and clicks; setFocus() still works.
    setTabStop(false);
}

KeyboardFocus::~KeyboardFocus()
{
    if (d->widget)
        d->widget->removeEventFilter(&d->filter);
}

void KeyboardFocus::setTabStop(bool on)
{
    m_tabStop = on;
    if (d->widget)
        d->widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void KeyboardFocus::setFocus()
{
    if (d->widget)
        d->widget->setFocus(Qt::OtherFocusReason);
}

bool KeyboardFocus::focusWithin() const { return within(d->widget.data(), QApplication::focusWidget()); }

void KeyboardFocus::setAccessibleName(std::u16string_view name)
{
    if (d->widget)
        d->widget->setAccessibleName(QString(reinterpret_cast<const QChar*>(name.data()), qsizetype(name.size())));
}

}  // namespace vm
