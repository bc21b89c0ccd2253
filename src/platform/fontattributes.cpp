/*
 * Looks up font attributes by name in the shared table, either bare or behind the prefix, ignoring
 * case.
 */
#include "platform/fontattributes.h"

#include "platform/error.h"
#include "platform/text.h"

namespace vm::font {

const AttributeInfo* find(std::u16string_view name)
{
    for (const AttributeInfo& a : kAttributes)
        if (equalsIgnoreCase(a.name, name))
            return &a;
    return nullptr;
}

const AttributeInfo* fromDottedName(std::u16string_view name)
{
    // "Font." with nothing after it gives nullptr too; past this check an unknown name raises.
    if (name.size() <= kPrefix.size() || !equalsIgnoreCase(name.substr(0, kPrefix.size()), kPrefix))
        return nullptr;
    if (const AttributeInfo* a = find(name.substr(kPrefix.size())))
        return a;
    raise(err::kNotSupported, "Object doesn't support this property or method: " + toUtf8(name));
}

}  // namespace vm::font
