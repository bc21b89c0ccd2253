// Test seam of the message box: what test mode recorded in place of showing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/messagebox.h"

namespace vm::platform {

struct ShownMessage {
    std::u16string text;
    MessageIcon icon{MessageIcon::None};
    std::u16string title;
};

const std::vector<ShownMessage>& messagesShown();
void clearMessagesShown();

struct AskedQuestion {
    std::u16string text;
    std::vector<std::u16string> buttons;
    // The button Enter presses.
    std::size_t defaultIndex{0};
};

// The answers (button indices) of the next questions, in order. A question with no answer left,
// or whose answer names no button, gets its escape index.
void scriptQuestions(std::vector<std::size_t> answers);
// The questions asked, oldest first; a new script clears them.
const std::vector<AskedQuestion>& questionsAsked();

}  // namespace vm::platform
