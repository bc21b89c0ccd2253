// The font-name list of the property page: every family the platform's font database knows.
#pragma once

class QComboBox;

namespace vm {

// Clears the combo and adds one item per font family, in the font database's order (sorted
// alphabetically without regard to case).
void FillFontList(QComboBox& combo);

}  // namespace vm
