/*
 * Refills a combo box with the platform's font families through addListItem, which leaves nothing
 * selected.
 */
#include "propertypage/modenumfonts.h"

#include <QComboBox>

#include "platform/fontfamilies.h"
#include "propertypage/ppgeneral.h"

namespace vm {

void FillFontList(QComboBox& combo)
{
    combo.clear();
    for (const std::u16string& family : fontFamilies())
        ppgeneral::addListItem(combo, family);
}

}  // namespace vm
