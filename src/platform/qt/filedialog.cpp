#include "platform/filedialog.h"

#include <QFileDialog>

#include <deque>
#include <optional>
#include <vector>

#include "platform/filedialog_p.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
std::deque<std::optional<std::string>> g_answers;
std::vector<std::u16string> g_openings;
}  // namespace

bool FileDialog::showOpen(WindowHandle parent)
{
    std::optional<std::string> chosen;
    if (platform::testServicesInUse()) {
        g_openings.push_back(m_filter);
        if (!g_answers.empty()) {
            chosen = g_answers.front();
            g_answers.pop_front();
        }
    } else {
        // Qt's own dialog, so that it looks and behaves the same on every desktop.
        const QString path = QFileDialog::getOpenFileName(parent ? platform::widgetOf(parent) : nullptr, QString(),
                                                          QString::fromStdString(m_fileName),
                                                          platform::toQString(m_filter), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty())
            chosen = path.toStdString();
    }
    if (!chosen || chosen->empty()) {
        m_fileName.clear();
        return false;
    }
    m_fileName = *chosen;
    return true;
}

namespace platform {

void scriptFileDialog(std::vector<std::optional<std::string>> answers)
{
    g_answers.assign(answers.begin(), answers.end());
    g_openings.clear();
}

const std::vector<std::u16string>& fileDialogOpenings() { return g_openings; }

}  // namespace platform

}  // namespace vm
