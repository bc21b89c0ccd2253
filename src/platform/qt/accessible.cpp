/*
 * Answers assistive technology's questions about a control's surface through Qt's accessibility
 * interface. Once the factory is installed, Qt asks it for an interface to an object, and a
 * surface gets one that looks up the owning control and takes the role, name and description from
 * it. A press goes back the same way, to the control's key action. Changes travel in the other
 * direction: announce() tells the observer, if there is one, and then Qt.
 */
#include "platform/qt/accessible_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm::platform {

namespace {

// A surface: a link with a press action while its control has a keyboard action, static text
// otherwise. What it says comes from the control on every question, so it is never stale.
class SurfaceAccessible final : public QAccessibleWidget {
public:
    explicit SurfaceAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    QAccessible::Role role() const override { return about().link ? QAccessible::Link : QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = about().link;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return accessibleName(toQString(about().name));
        case QAccessible::Description: return toQString(about().description);
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Goes ahead of the actions QAccessibleWidget offers, so press is the first one listed.
        if (pressable())
            names.prepend(pressAction());
        return names;
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction() && pressable())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
    void doAction(const QString& action) override
    {
        UserControl* owner = surfaceOwner(widget());
        if (action != pressAction() || !pressable()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // The owner is not null here, since pressable() has just checked the same lookup.
        attempt([&] { owner->runAsSurface([&] { owner->UserControl_KeyAction(); }); });
    }

private:
    AccessibleText about() const
    {
        // Without an owner this stays a default AccessibleText.
        AccessibleText a;
        if (UserControl* owner = surfaceOwner(widget()))
            attempt([&] { a = owner->UserControl_AccessibleText(); });
        return a;
    }
    // The names, the key bindings and doAction() all ask this, so a press is listed exactly when
    // it would be carried out.
    bool pressable() const
    {
        const UserControl* owner = surfaceOwner(widget());
        return owner && owner->keyboardAction() && about().link;
    }
};

// One for the whole process: a later observer replaces it, and null turns observing off.
AnnouncementObserver g_observer{nullptr};

QAccessibleInterface* surfaceFactory(const QString&, QObject* object)
{
    // Null leaves the object to Qt's other factories.
    if (!surfaceOwner(object))
        return nullptr;
    return new SurfaceAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void installAccessibility()
{
    // A local static is initialised once even when threads race here, so the factory is not
    // installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(surfaceFactory);
        return true;
    }();
    (void)installed;
}

void announce(QWidget* widget, QAccessible::Event type)
{
    if (g_observer)
        g_observer(widget, type);
    QAccessibleEvent e(widget, type);
    QAccessible::updateAccessibility(&e);
}

void observeAnnouncements(AnnouncementObserver observer) { g_observer = observer; }

QString accessibleName(const QString& caption)
{
    QString name = caption;
    // The pair goes first: "a\r\nb" becomes "a b", where replacing CR and LF singly would leave
    // two spaces.
    name.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    name.replace(QLatin1Char('\r'), QLatin1Char(' '));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name;
}

}  // namespace vm::platform
