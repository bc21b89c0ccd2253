#include "platform/fontdialog.h"

#include <QFontDialog>

#include <deque>
#include <optional>
#include <vector>

#include "platform/fontdialog_p.h"
#include "platform/qt/stdfont_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
std::deque<std::optional<platform::FontChoice>> g_answers;
std::vector<std::u16string> g_openings;

// The font the choice makes of the one the dialog opened on. The size is converted first, so
// that a size the font cannot keep raises before anything is built.
std::shared_ptr<StdFont> fontOfChoice(const StdFont& initial, const platform::FontChoice& choice)
{
    const Currency size = Currency::fromDouble(choice.points);
    auto chosen = initial.clone();
    chosen->setName(choice.name);
    chosen->setSize(size);
    // Bold is a weight: an unchanged flag keeps the weight the font had (a semibold stays 600).
    if (choice.bold != initial.bold())
        chosen->setBold(choice.bold);
    chosen->setItalic(choice.italic);
    chosen->setUnderline(choice.underline);
    chosen->setStrikethrough(choice.strikethrough);
    return chosen;
}
}  // namespace

bool FontDialog::show(WindowHandle parent)
{
    // A dialog given no font opens on a new font object's defaults.
    const std::shared_ptr<StdFont> initial = m_font ? m_font : StdFont::create();
    std::optional<platform::FontChoice> choice;
    if (platform::testServicesInUse()) {
        g_openings.push_back(initial->name());
        if (!g_answers.empty()) {
            choice = std::move(g_answers.front());
            g_answers.pop_front();
        }
    } else {
        // Qt's own dialog, so that it looks and behaves the same on every desktop.
        bool ok = false;
        const QFont picked = QFontDialog::getFont(&ok, platform::qFontOf(*initial),
                                                  parent ? platform::widgetOf(parent) : nullptr, QString(),
                                                  QFontDialog::DontUseNativeDialog);
        if (ok) {
            const std::shared_ptr<StdFont> back = platform::stdFontOf(picked);
            choice = platform::FontChoice{back->name(),      back->size().toDouble(), back->bold(),
                                          back->italic(),    back->underline(),       back->strikethrough()};
        }
    }
    if (!choice)
        return false;
    m_font = fontOfChoice(*initial, *choice);
    return true;
}

namespace platform {

void scriptFontDialog(std::vector<std::optional<FontChoice>> answers)
{
    g_answers.assign(answers.begin(), answers.end());
    g_openings.clear();
}

const std::vector<std::u16string>& fontDialogOpenings() { return g_openings; }

}  // namespace platform

}  // namespace vm
