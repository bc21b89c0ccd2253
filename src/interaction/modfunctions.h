// General routines shared by the control and the tooltip window: reading optional host
// values, and hyperlink addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant.h"

namespace vm {

// Whether a value read from an optional host property can be used: true when it can be
// copied (an object by reference, anything else by value). Never raises.
bool IsAccessible(const Variant& value) noexcept;

// Percent-encodes the characters that would break an e-mail address apart: codes 0 to 32,
// "%", "?" and "&" become "%" and two upper-case hexadecimal digits; everything else,
// non-ASCII text included, passes unchanged.
std::u16string UrlEncode(std::u16string_view text);

// The scheme shown beside the address for a hyperlink type ("http://", "mailto:", ...);
// empty for None, Custom and unknown types. The control never adds it to an address.
std::u16string HyperlinkPrefix(int32_t type);

// Hands the address to the desktop's default handler and returns at once with the result:
// above 32 when the handler was started, a small error number otherwise. Callers may ignore it.
int32_t ShellOpen(std::u16string_view address);

}  // namespace vm
