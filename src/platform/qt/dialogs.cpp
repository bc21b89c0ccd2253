/*
 * Builds and shows a modal About box from a title, a version and a description. Each call is
 * counted and its text kept, so that tests can check what was shown. With test services in use,
 * the box is shown and closed at once instead of waiting for the user.
 */
#include "platform/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
int g_aboutShown = 0;
AboutInfo g_lastAbout;
QString q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

void ShowAboutDialog(WindowHandle owner, const AboutInfo& info)
{
    ++g_aboutShown;
    // Recorded before the dialog opens, so it can be read while exec() is still waiting.
    g_lastAbout = info;
    QWidget* parent = platform::widgetOf(owner);
    // Belongs to the owner's top-level window, even if the handle is that of a child control.
    QDialog dialog(parent ? parent->window() : nullptr);
    dialog.setWindowTitle(QStringLiteral("About %1").arg(q(info.title)));
    // The dialog takes over the layout and the widgets added to it, and deletes them when it
    // leaves scope.
    auto* layout = new QVBoxLayout(&dialog);
    // The label is rich text, so title and version are escaped: "A<B" would otherwise be read as a
    // tag.
    auto* title = new QLabel(QStringLiteral("<b>%1</b> %2").arg(q(info.title).toHtmlEscaped(), q(info.version).toHtmlEscaped()));
    auto* text = new QLabel(q(info.description));
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.setModal(true);
    if (platform::testServicesInUse()) {
        // Built and shown like the real one, then closed: nobody is there to press OK.
        dialog.show();
        dialog.accept();
        return;
    }
    dialog.exec();
}

namespace platform {
int aboutDialogsShown() { return g_aboutShown; }
const AboutInfo& lastAboutDialog() { return g_lastAbout; }
}  // namespace platform

}  // namespace vm
