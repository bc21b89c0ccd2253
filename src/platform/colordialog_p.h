// Test seam of the colour dialog: in test mode the dialog does not open; it answers from a
// script and records the colour it would have opened on.
#pragma once

#include <optional>
#include <vector>

#include "platform/color.h"

namespace vm::platform {

// The answers of the next dialogs, in order: a colour, or nullopt for cancel. A dialog with
// no answer left cancels.
void scriptColorDialog(std::vector<std::optional<OleColor>> answers);
// The RGB colours the dialogs opened on (0x00BBGGRR), oldest first; clearing the script
// clears them too.
const std::vector<OleColor>& colorDialogOpenings();

}  // namespace vm::platform
