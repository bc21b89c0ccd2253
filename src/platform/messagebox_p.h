// Test seam of the message box: what test mode recorded in place of showing.
#pragma once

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

}  // namespace vm::platform
