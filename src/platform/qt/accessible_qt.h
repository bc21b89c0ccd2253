// Assistive technology's view of a control's surface.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace vm::platform {

// Makes Qt's accessibility answer for surfaces with the control's role, name and press action;
// once for the process, whoever asks first.
void installAccessibility();
// Tells assistive technology about a change of the widget's accessible object.
void announce(QWidget* widget, QAccessible::Event type);
// Test access: Qt passes announcements on only while assistive technology listens; the
// observer sees every one all the same.
using AnnouncementObserver = void (*)(QObject* object, QAccessible::Event type);
void observeAnnouncements(AnnouncementObserver observer);

// A caption as one accessible name: each line break (CR LF, CR or LF) a space.
QString accessibleName(const QString& caption);

}  // namespace vm::platform
