// The font-name list of the property page: every family the platform's font database knows.
#pragma once

namespace vm {

class ComboBox;

// Clears the combo and adds one item per font family (the combo sorts them, if it sorts).
void FillFontList(ComboBox& combo);

}  // namespace vm
