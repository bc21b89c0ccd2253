/*
 * Refills a combo with the platform's font families, emptying it first against duplicates.
 */
#include "propertypage/modenumfonts.h"

#include "platform/combobox.h"
#include "platform/fontfamilies.h"

namespace vm {

void FillFontList(ComboBox& combo)
{
    combo.clear();
    for (const std::u16string& family : fontFamilies())
        combo.addItem(family);
}

}  // namespace vm
