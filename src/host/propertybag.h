// The host's property bag: the keys a control wrote, in the order it wrote them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/propertybag.h"
#include "platform/variant.h"

namespace vm {

class HostPropertyBag final : public PropertyBag {
public:
    using Entry = std::pair<std::u16string, Variant>;

    // PropertyBag. Keys match without regard to case, as the host matches names.
    Variant ReadProperty(std::u16string_view key, const Variant& defaultValue) override;
    void WriteProperty(std::u16string_view key, const Variant& value, const Variant& defaultValue) override;

    // Stores the value as it is (no comparison with a default): what a form file holds.
    // A key already present keeps its place.
    void set(std::u16string_view key, Variant value);
    void remove(std::u16string_view key);
    const Variant* find(std::u16string_view key) const;
    bool contains(std::u16string_view key) const { return find(key) != nullptr; }

    const std::vector<Entry>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear();

private:
    // The position of the key's entry, or npos.
    std::size_t locate(std::u16string_view key) const;

    // In the order the keys were written; a file keeps that order.
    std::vector<Entry> m_entries;
    // From the case-folded key to its entry's position, so that reading a bag of many keys
    // stays linear.
    std::unordered_map<std::u16string, std::size_t> m_index;
};

}  // namespace vm
