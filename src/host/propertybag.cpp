#include "host/propertybag.h"

#include <algorithm>

#include "platform/text.h"

namespace vm {

std::vector<HostPropertyBag::Entry>::iterator HostPropertyBag::locate(std::u16string_view key)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& e) { return equalsIgnoreCase(e.first, key); });
}

const Variant* HostPropertyBag::find(std::u16string_view key) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return equalsIgnoreCase(e.first, key); });
    return it == m_entries.end() ? nullptr : &it->second;
}

Variant HostPropertyBag::ReadProperty(std::u16string_view key, const Variant& defaultValue)
{
    const Variant* v = find(key);
    return v ? *v : defaultValue;
}

void HostPropertyBag::WriteProperty(std::u16string_view key, const Variant& value, const Variant& defaultValue)
{
    if (value.valueEquals(defaultValue))
        remove(key);
    else
        set(key, value);
}

void HostPropertyBag::set(std::u16string_view key, Variant value)
{
    if (const auto it = locate(key); it != m_entries.end())
        it->second = std::move(value);
    else
        m_entries.emplace_back(std::u16string(key), std::move(value));
}

void HostPropertyBag::remove(std::u16string_view key)
{
    if (const auto it = locate(key); it != m_entries.end())
        m_entries.erase(it);
}

}  // namespace vm
