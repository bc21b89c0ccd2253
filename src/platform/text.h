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
// The key under which equalsIgnoreCase finds a name: ASCII letters lowered.
std::u16string foldCase(std::u16string_view s);

// A value as a message quotes it: in double quotes, cut to limits::kMaxQuotedChars characters
// (with "..." where it was cut), line breaks and other control characters shown as escapes, so
// that a message stays one readable line whatever the value holds.
std::string quotedValue(std::u16string_view value);
std::string quotedValue(std::string_view utf8Value);

}  // namespace vm
