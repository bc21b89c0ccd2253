/*
 * Keeps a control's properties in a vector, in the order they were written, beside a hash map from
 * each case-folded key to its position there. Lookups go through the map, while set, remove and
 * clear change both containers, so the positions must match the vector whenever a call ends.
 */
#include "host/propertybag.h"

#include "platform/text.h"

namespace vm {

namespace {
constexpr std::size_t npos = static_cast<std::size_t>(-1);
}

std::size_t HostPropertyBag::locate(std::u16string_view key) const
{
    const auto it = m_index.find(foldCase(key));
    return it == m_index.end() ? npos : it->second;
}

const Variant* HostPropertyBag::find(std::u16string_view key) const
{
    const std::size_t at = locate(key);
    return at == npos ? nullptr : &m_entries[at].second;
}

Variant HostPropertyBag::ReadProperty(std::u16string_view key, const Variant& defaultValue)
{
    const Variant* v = find(key);
    return v ? *v : defaultValue;
}

void HostPropertyBag::WriteProperty(std::u16string_view key, const Variant& value, const Variant& defaultValue)
{
    // A value equal to its default drops an entry stored earlier, so a later ReadProperty falls
    // back to the default its caller passes.
    if (value.valueEquals(defaultValue))
        remove(key);
    else
        set(key, value);
}

void HostPropertyBag::set(std::u16string_view key, Variant value)
{
    const auto [it, added] = m_index.try_emplace(foldCase(key), m_entries.size());
    if (!added) {
        // The entry keeps the spelling of its first write; only the value changes.
        m_entries[it->second].second = std::move(value);
        return;
    }
    try {
        m_entries.emplace_back(std::u16string(key), std::move(value));
    } catch (...) {
        m_index.erase(it);  // the index never names an entry that is not there
        throw;
    }
}

void HostPropertyBag::remove(std::u16string_view key)
{
    const auto it = m_index.find(foldCase(key));
    if (it == m_index.end())
        return;
    const std::size_t at = it->second;
    m_index.erase(it);
    // With A, B, C at 0, 1, 2, removing A leaves B and C at 0 and 1.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    // The entries after it moved up by one.
    for (std::size_t i = at; i < m_entries.size(); ++i)
        --m_index.at(foldCase(m_entries[i].first));
}

void HostPropertyBag::clear()
{
    m_entries.clear();
    m_index.clear();
}

}  // namespace vm
