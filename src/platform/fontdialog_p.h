// Test seam of the font dialog: in test mode the dialog does not open; it answers from a
// script and records the face it would have opened on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vm::platform {

// What the user picks in the dialog.
struct FontChoice {
    std::u16string name;
    double points{0};
    bool bold{false}, italic{false}, underline{false}, strikethrough{false};
};

// The answers of the next dialogs, in order: a choice, or nullopt for cancel. A dialog with no
// answer left cancels.
void scriptFontDialog(std::vector<std::optional<FontChoice>> answers);
// The face names the dialogs opened on, oldest first; a new script clears them.
const std::vector<std::u16string>& fontDialogOpenings();

}  // namespace vm::platform
