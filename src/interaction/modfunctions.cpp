#include "interaction/modfunctions.h"

#include <memory>
#include <new>

#include "platform/error.h"
#include "platform/opener.h"

namespace vm {

bool IsAccessible(const Variant& value) noexcept
{
    try {
        if (value.isObjectKind()) {
            [[maybe_unused]] const Variant reference = value;  // shares the object
        } else {
            [[maybe_unused]] const Variant copy = value;
        }
        return true;
    } catch (const HostError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::u16string UrlEncode(std::u16string_view text)
{
    constexpr char16_t kSpace = u' ';
    constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c > kSpace && c != u'%' && c != u'?' && c != u'&') {
            out.push_back(c);
        } else {
            // Only codes up to "?" get here: all ASCII, the same in every ANSI code page.
            out.push_back(u'%');
            out.push_back(kHexDigits[(c >> 4) & 0xF]);
            out.push_back(kHexDigits[c & 0xF]);
        }
    }
    return out;
}

std::u16string HyperlinkPrefix(int32_t type)
{
    // The values of HyperlinkTypes; the control's enumeration lives a layer above.
    constexpr int32_t kHTTP = 1;
    constexpr int32_t kHTTPS = 2;
    constexpr int32_t kFILE = 3;
    constexpr int32_t kEMAIL = 4;
    switch (type) {
    case kHTTP: return u"http://";
    case kHTTPS: return u"https://";
    case kFILE: return u"file://";
    case kEMAIL: return u"mailto:";
    default: return {};
    }
}

int32_t ShellOpen(std::u16string_view address) { return platform::openAddress(address); }

}  // namespace vm
