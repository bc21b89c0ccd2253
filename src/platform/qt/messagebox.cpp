#include "platform/messagebox.h"

#include <QApplication>
#include <QMessageBox>

#include <vector>

#include "platform/messagebox_p.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
std::vector<platform::ShownMessage> g_shown;

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void MessageBox(WindowHandle owner, std::u16string_view text, MessageIcon icon, std::u16string_view title)
{
    if (platform::testServicesInUse()) {
        g_shown.push_back({std::u16string(text), icon, std::u16string(title)});
        return;
    }
    QWidget* parent = owner ? platform::widgetOf(owner) : nullptr;
    const QString caption = title.empty() ? QApplication::applicationName() : platform::toQString(title);
    QMessageBox box(qtIcon(icon), caption, platform::toQString(text), QMessageBox::Ok, parent ? parent->window() : nullptr);
    box.exec();
}

namespace platform {
const std::vector<ShownMessage>& messagesShown() { return g_shown; }
void clearMessagesShown() { g_shown.clear(); }
}  // namespace platform

}  // namespace vm
