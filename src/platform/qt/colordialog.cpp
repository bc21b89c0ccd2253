/*
 * Asks the user for a colour and stores it in m_color, or, while test services are in use, takes
 * the next scripted answer instead of opening a dialog. Scripted runs also record the colour each
 * dialog would have opened with.
 */
#include "platform/colordialog.h"

#include <QColorDialog>

#include <deque>

#include "platform/colordialog_p.h"
#include "platform/qt/canvas.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
// Answers are used up from the front; an empty optional stands for a cancelled dialog.
std::deque<std::optional<OleColor>> g_answers;
std::vector<OleColor> g_openings;
}  // namespace

bool ColorDialog::showColor(WindowHandle parent)
{
    const OleColor initial = (m_flags & colordialog::kRgbInit) ? resolveColor(m_color) : OleColor{0};
    std::optional<OleColor> chosen;
    if (platform::testServicesInUse()) {
        g_openings.push_back(initial);
        // With no answers left, the dialog counts as cancelled.
        if (!g_answers.empty()) {
            chosen = g_answers.front();
            g_answers.pop_front();
        }
    } else {
        // Qt's own dialog, so that it looks and behaves the same on every desktop.
        const QColor picked = QColorDialog::getColor(QColor::fromRgb(platform::toQRgb(initial)),
                                                     parent ? platform::widgetOf(parent) : nullptr, QString(),
                                                     QColorDialog::DontUseNativeDialog);
        // Qt returns an invalid colour when the user cancels.
        if (picked.isValid())
            chosen = platform::fromQRgb(picked.rgb());
    }
    // On cancel m_color keeps its earlier value.
    if (!chosen)
        return false;
    m_color = *chosen;
    return true;
}

namespace platform {

void scriptColorDialog(std::vector<std::optional<OleColor>> answers)
{
    g_answers.assign(answers.begin(), answers.end());
    // The record starts afresh with each script, so it holds only openings made since then.
    g_openings.clear();
}

const std::vector<OleColor>& colorDialogOpenings() { return g_openings; }

}  // namespace platform

}  // namespace vm
