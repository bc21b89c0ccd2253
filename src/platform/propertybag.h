// The host's property bag: what a control saves and loads.
#pragma once

#include <string_view>

#include "platform/variant.h"

namespace vm {

class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    // The stored value, or the default when the key is absent.
    virtual Variant ReadProperty(std::u16string_view key, const Variant& defaultValue) = 0;
    // Stores the value only when it differs from the default; an equal value removes the key.
    virtual void WriteProperty(std::u16string_view key, const Variant& value, const Variant& defaultValue) = 0;
};

}  // namespace vm
