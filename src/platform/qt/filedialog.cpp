#include "platform/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/filedialog_p.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
std::deque<std::optional<std::string>> g_answers;
std::vector<std::u16string> g_openings;
std::vector<platform::FileDialogOpening> g_opened;

// The separators Qt's dialog splits a filter list at: ";;", or line breaks in a list without one.
std::u16string_view firstFilter(std::u16string_view filters)
{
    const std::u16string_view separator = filters.find(u";;") != std::u16string_view::npos ? u";;" : u"\n";
    return filters.substr(0, filters.find(separator));
}

// "Forms (*.vmf *.frm)" gives "vmf"; a filter without parentheses is its own pattern list. A
// pattern that leaves the extension open ("*", "*.*", "*.v?f") gives none.
std::u16string defaultSuffixOf(std::u16string_view filters)
{
    std::u16string_view patterns = firstFilter(filters);
    if (const auto open = patterns.rfind(u'('); open != std::u16string_view::npos) {
        patterns.remove_prefix(open + 1);
        patterns = patterns.substr(0, patterns.find(u')'));
    }
    constexpr std::u16string_view kBlanks = u" \t";
    const auto start = patterns.find_first_not_of(kBlanks);
    if (start == std::u16string_view::npos)
        return {};
    patterns.remove_prefix(start);
    const std::u16string_view pattern = patterns.substr(0, patterns.find_first_of(kBlanks));
    constexpr std::u16string_view kAnyName = u"*.";
    if (!pattern.starts_with(kAnyName))
        return {};
    const std::u16string_view suffix = pattern.substr(kAnyName.size());
    if (suffix.empty() || suffix.find_first_of(u"*?[") != std::u16string_view::npos)
        return {};
    return std::u16string(suffix);
}

std::optional<std::string> nextScriptedAnswer(const platform::FileDialogOpening& opening)
{
    g_openings.push_back(opening.filter);
    g_opened.push_back(opening);
    if (g_answers.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(g_answers.front());
    g_answers.pop_front();
    return answer;
}

// Takes a dialog's answer into fileName: a path, or nothing (or an empty path) for a cancel.
bool settle(std::string& fileName, std::optional<std::string> chosen)
{
    if (!chosen || chosen->empty()) {
        fileName.clear();
        return false;
    }
    fileName = std::move(*chosen);
    return true;
}
}  // namespace

bool FileDialog::showOpen(WindowHandle parent)
{
    std::optional<std::string> chosen;
    if (platform::testServicesInUse()) {
        chosen = nextScriptedAnswer({false, m_filter, m_fileName, {}});
    } else {
        // Qt's own dialog, so that it looks and behaves the same on every desktop.
        const QString path = QFileDialog::getOpenFileName(parent ? platform::widgetOf(parent) : nullptr, QString(),
                                                          QString::fromStdString(m_fileName),
                                                          platform::toQString(m_filter), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty())
            chosen = path.toStdString();
    }
    return settle(m_fileName, std::move(chosen));
}

bool FileDialog::showSave(WindowHandle parent)
{
    const std::u16string suffix = defaultSuffixOf(m_filter);
    std::optional<std::string> chosen;
    if (platform::testServicesInUse()) {
        chosen = nextScriptedAnswer({true, m_filter, m_fileName, suffix});
    } else {
        // The static getSaveFileName() takes no default suffix, so the dialog is set up by hand;
        // its accept mode asks before replacing an existing file.
        QFileDialog dialog(parent ? platform::widgetOf(parent) : nullptr, QString(), QString(),
                           platform::toQString(m_filter));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(platform::toQString(suffix));
        if (!m_fileName.empty()) {
            const QFileInfo start(QString::fromStdString(m_fileName));
            if (start.isDir()) {
                dialog.setDirectory(start.absoluteFilePath());
            } else {
                dialog.setDirectory(start.absolutePath());
                dialog.selectFile(start.fileName());
            }
        }
        if (dialog.exec() == QDialog::Accepted) {
            const QStringList files = dialog.selectedFiles();
            if (!files.isEmpty())
                chosen = files.front().toStdString();
        }
    }
    return settle(m_fileName, std::move(chosen));
}

namespace platform {

void scriptFileDialog(std::vector<std::optional<std::string>> answers)
{
    g_answers.assign(answers.begin(), answers.end());
    g_openings.clear();
    g_opened.clear();
}

const std::vector<std::u16string>& fileDialogOpenings() { return g_openings; }
const std::vector<FileDialogOpening>& fileDialogsOpened() { return g_opened; }

}  // namespace platform

}  // namespace vm
