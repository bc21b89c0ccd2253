/*
 * Shows modal message and question boxes through QMessageBox or, while test services are in use,
 * records the calls and opens no window. In that mode a question takes its answer from the front
 * of a queue that scriptQuestions fills beforehand, and the records are read back through the
 * accessors. Records and queue are file-level state without a lock, so calls from several threads
 * must not overlap.
 */
#include "platform/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <deque>
#include <vector>

#include "platform/messagebox_p.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {
std::vector<platform::ShownMessage> g_shown;
std::deque<std::size_t> g_answers;
std::vector<platform::AskedQuestion> g_asked;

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
        // Copied into owned strings, because the record outlives the caller's views.
        g_shown.push_back({std::u16string(text), icon, std::u16string(title)});
        return;
    }
    QWidget* parent = owner ? platform::widgetOf(owner) : nullptr;
    const QString caption = title.empty() ? QApplication::applicationName() : platform::toQString(title);
    QMessageBox box(qtIcon(icon), caption, platform::toQString(text), QMessageBox::Ok, parent ? parent->window() : nullptr);
    box.exec();
}

std::size_t AskQuestion(WindowHandle owner, std::u16string_view text, std::span<const std::u16string> buttons,
                        std::size_t defaultIndex, std::size_t escapeIndex, MessageIcon icon, std::u16string_view title)
{
    if (platform::testServicesInUse()) {
        g_asked.push_back({std::u16string(text), std::vector<std::u16string>(buttons.begin(), buttons.end()), defaultIndex});
        if (g_answers.empty())
            return escapeIndex;
        // Popped before the range check, so a bad index still uses up its turn: with answers {5,
        // 0} and two buttons, the first question returns escapeIndex and the second 0.
        const std::size_t answer = g_answers.front();
        g_answers.pop_front();
        // A script naming no button stands for a box closed without a choice.
        return answer < buttons.size() ? answer : escapeIndex;
    }
    QWidget* parent = owner ? platform::widgetOf(owner) : nullptr;
    const QString caption = title.empty() ? QApplication::applicationName() : platform::toQString(title);
    QMessageBox box(qtIcon(icon), caption, platform::toQString(text), QMessageBox::NoButton,
                    parent ? parent->window() : nullptr);
    // One role for all, so that the style keeps the buttons in the caller's order.
    std::vector<QPushButton*> added;
    added.reserve(buttons.size());
    for (const std::u16string& label : buttons)
        added.push_back(box.addButton(platform::toQString(label), QMessageBox::ActionRole));
    if (defaultIndex < added.size())
        box.setDefaultButton(added[defaultIndex]);
    // An index out of range sets no escape button, yet is still returned unchanged below when no
    // button matches.
    if (escapeIndex < added.size())
        box.setEscapeButton(added[escapeIndex]);
    // For custom buttons the result of exec() is no index, so the choice is found by comparing
    // clickedButton() with the pointers in added.
    box.exec();
    // Closing the window clicks the escape button; anything else not ours is no choice either.
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i])
            return i;
    }
    return escapeIndex;
}

namespace platform {
const std::vector<ShownMessage>& messagesShown() { return g_shown; }
void clearMessagesShown() { g_shown.clear(); }

void scriptQuestions(std::vector<std::size_t> answers)
{
    // Replaces answers left over from an earlier script; the shown messages stay until
    // clearMessagesShown.
    g_answers.assign(answers.begin(), answers.end());
    g_asked.clear();
}

const std::vector<AskedQuestion>& questionsAsked() { return g_asked; }
}  // namespace platform

}  // namespace vm
