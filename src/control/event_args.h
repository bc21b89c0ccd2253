// Event arguments by reference: values go to the host's handler as variants and come back.
#pragma once

#include <array>
#include <memory>

#include "control/vellumark.h"
#include "platform/variant.h"

namespace vm {

namespace eventargs {
inline Variant toVariant(int16_t v) { return Variant(v); }
inline Variant toVariant(int32_t v) { return Variant(v); }
inline Variant toVariant(float v) { return Variant(v); }
inline Variant toVariant(bool v) { return Variant::boolean(v); }
inline Variant toVariant(const std::shared_ptr<Dispatch>& v) { return Variant(v); }

inline void fromVariant(const Variant& v, int16_t& out) { out = v.toInteger(); }
inline void fromVariant(const Variant& v, int32_t& out) { out = v.toLong(); }
inline void fromVariant(const Variant& v, float& out) { out = v.toSingle(); }
inline void fromVariant(const Variant& v, bool& out) { out = v.toBool(); }
inline void fromVariant(const Variant& v, std::shared_ptr<Dispatch>& out) { out = v.toObject(); }
}  // namespace eventargs

// Hands the references to the event and back: what a handler writes reaches the caller
// (for the drag-and-drop events, the surface's drag-and-drop operation).
template <class... Refs>
void Vellumark::forwardEvent(std::u16string_view name, Refs&... refs)
{
    std::array<Variant, sizeof...(Refs)> args{eventargs::toVariant(refs)...};
    raise(name, args);
    std::size_t i = 0;
    (eventargs::fromVariant(args[i++], refs), ...);
}

}  // namespace vm
