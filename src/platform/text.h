// The control's strings are UTF-16; these convert at the platform boundary.
#pragma once

#include <string>
#include <string_view>

namespace vm {

std::u16string fromUtf8(std::string_view s);
std::string toUtf8(std::u16string_view s);
inline std::u16string operator""_u16(const char* s, std::size_t n) { return fromUtf8({s, n}); }

// ASCII case-insensitive comparison, as a Basic host matches names.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vm
