// Test seam of the open-file dialog: in test mode the dialog does not open; it answers from a
// script and records the filter it would have opened with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vm::platform {

// The answers of the next dialogs, in order: a path, or nullopt for cancel. A dialog with no
// answer left cancels.
void scriptFileDialog(std::vector<std::optional<std::string>> answers);
// The filters the dialogs opened with, oldest first; a new script clears them.
const std::vector<std::u16string>& fileDialogOpenings();

}  // namespace vm::platform
