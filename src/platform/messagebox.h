// The modal message box of the platform.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/usercontrol.h"

namespace vm {

enum class MessageIcon { None, Information, Warning, Critical };

// Shows the text with the icon and an OK button over the owner's window (0: no owner) and
// returns when it is closed. An empty title gives the application's name, as the platform's
// boxes have it. In test mode the box is recorded instead of shown.
void MessageBox(WindowHandle owner, std::u16string_view text, MessageIcon icon, std::u16string_view title = {});

// Asks a question with one button per answer over the owner's window (0: no owner) and returns
// the index of the button chosen. Enter chooses defaultIndex; Escape and closing the window
// choose escapeIndex. In test mode the question is recorded and answered from the script.
std::size_t AskQuestion(WindowHandle owner, std::u16string_view text, std::span<const std::u16string> buttons,
                        std::size_t defaultIndex, std::size_t escapeIndex, MessageIcon icon = MessageIcon::Warning,
                        std::u16string_view title = {});

}  // namespace vm
