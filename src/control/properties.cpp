/*
 * Looks up rows of the property table by name or DISPID with a linear search; the first match
 * wins, and an unknown name or number gives nullptr.
 */
#include "control/properties.h"

#include "platform/text.h"

namespace vm {

const typelib::Member* LabelProperties::find(std::string_view name)
{
    for (const Member& m : kMembers)
        if (equalsIgnoreCase(m.name, name))
            return &m;
    return nullptr;
}

// The converted string lives only until the call returns, which is enough: the result points into
// kMembers, not into the string.
const typelib::Member* LabelProperties::find(std::u16string_view name) { return find(std::string_view(toUtf8(name))); }

const typelib::Member* LabelProperties::find(int32_t dispid)
{
    for (const Member& m : kMembers)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

}  // namespace vm
