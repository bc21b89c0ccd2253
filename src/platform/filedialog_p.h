// Test seam of the file dialogs: in test mode the dialogs do not open; they answer from one
// script, open and save alike, and record what they would have opened with.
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

// Everything one dialog opened with, for the callers that care which dialog it was.
struct FileDialogOpening {
    bool save{false};
    std::u16string filter;
    std::string startPath;
    std::u16string defaultSuffix;  // the extension a save appends to a bare name; empty: none
};
// The same dialogs as fileDialogOpenings(), in full; a new script clears them.
const std::vector<FileDialogOpening>& fileDialogsOpened();

}  // namespace vm::platform
