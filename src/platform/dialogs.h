// Dialogs of the platform.
#pragma once

#include <string>

#include "platform/usercontrol.h"

namespace vm {

struct AboutInfo {
    std::u16string title;
    std::u16string version;
    std::u16string description;
};

// Shows the About dialog modally over the owner's window and returns when it is closed.
// In test mode the dialog is recorded instead of waiting for a person.
void ShowAboutDialog(WindowHandle owner, const AboutInfo& info);

namespace platform {
// Test mode: how many About dialogs were asked for, and the last one.
int aboutDialogsShown();
const AboutInfo& lastAboutDialog();
}  // namespace platform

}  // namespace vm
