// libFuzzer target: the hyperlink address builder (UrlEncode, HyperlinkPrefix, and the address
// a label hands the desktop for each hyperlink type).
//
// Input: one byte that picks the hyperlink type, then URL, Cc, Bcc, Subject and Body as UTF-8,
// separated by 0xFF (a byte UTF-8 never holds). Checked:
//   - UrlEncode emits only characters above the space other than "?" and "&", with "%" only
//     as the start of "%XX" (upper-case hexadecimal), and decoding that gives the text back;
//   - HyperlinkPrefix gives one of the known schemes, or nothing;
//   - a web, file or custom link opens its URL exactly as typed (nothing when it holds U+0000,
//     which no program argument can carry); an e-mail link opens "Mailto:" with the encoded
//     URL and then, in order, the non-empty fields as "?key=..." and "&key=...", each decoding
//     to its field (or an empty address when the URL is empty); other types open nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "fuzz_support.h"
#include "host/form.h"
#include "interaction/modfunctions.h"
#include "platform/error.h"
#include "platform/opener.h"
#include "platform/text.h"

namespace {

constexpr char kTarget[] = "hyperlink_fuzz";
constexpr char kFieldSeparator = '\xFF';
constexpr std::size_t kFields = 5;  // URL, Cc, Bcc, Subject, Body
constexpr char16_t kSpace = u' ';
constexpr int kHexDigits = 2;
constexpr int kHexBase = 16;
constexpr std::size_t kTypeBytes = 4;
// The first byte picks a type: the members, then values no member has.
constexpr int32_t kTypes[] = {vm::vmLinkNone, vm::vmHTTP,  vm::vmHTTPS, vm::vmFILE,
                              vm::vmEMAIL,    vm::vmCustom, 6,          -1};
constexpr std::u16string_view kMailto = u"Mailto:";
constexpr std::u16string_view kKeys[] = {u"cc=", u"bcc=", u"Subject=", u"Body="};

using vm::toUtf8;

std::optional<int> hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return std::nullopt;  // lower case is not what the encoder writes
}

// Checks what the encoder may emit, and decodes it.
std::u16string decodeChecked(std::u16string_view encoded, std::u16string_view context)
{
    std::u16string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char16_t c = encoded[i];
        if (c == u'%') {
            if (i + kHexDigits >= encoded.size())
                vm::fuzz::fail(kTarget, "a \"%\" without two digits", toUtf8(context));
            const auto hi = hexValue(encoded[i + 1]);
            const auto lo = hexValue(encoded[i + 2]);
            if (!hi || !lo)
                vm::fuzz::fail(kTarget, "a \"%\" without two upper-case hexadecimal digits", toUtf8(context));
            out.push_back(static_cast<char16_t>(*hi * kHexBase + *lo));
            i += kHexDigits;
        } else if (c <= kSpace || c == u'?' || c == u'&') {
            vm::fuzz::fail(kTarget, "the encoder let a character through that it must encode", toUtf8(context));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void checkEncoder(std::u16string_view text)
{
    const std::u16string encoded = vm::UrlEncode(text);
    if (decodeChecked(encoded, text) != text)
        vm::fuzz::fail(kTarget, "encoded text does not decode to the text", toUtf8(text));
}

void checkPrefix(int32_t type)
{
    const std::u16string prefix = vm::HyperlinkPrefix(type);
    const bool known = prefix.empty() || prefix == u"http://" || prefix == u"https://" || prefix == u"file://" ||
                       prefix == u"mailto:";
    if (!known)
        vm::fuzz::fail(kTarget, "an unknown scheme", std::to_string(type));
}

void checkMailAddress(const std::u16string& address, const std::vector<std::u16string>& fields)
{
    const std::u16string& url = fields[0];
    if (url.empty()) {
        if (!address.empty())
            vm::fuzz::fail(kTarget, "an e-mail link without a URL opens something", toUtf8(address));
        return;
    }
    if (address.substr(0, kMailto.size()) != kMailto)
        vm::fuzz::fail(kTarget, "an e-mail address without its scheme", toUtf8(address));
    std::u16string_view rest = std::u16string_view(address).substr(kMailto.size());
    const std::size_t query = rest.find(u'?');
    if (decodeChecked(rest.substr(0, query), address) != url)
        vm::fuzz::fail(kTarget, "the address part is not the URL", toUtf8(address));
    std::vector<std::u16string_view> parts;
    if (query != std::u16string_view::npos) {
        std::u16string_view q = rest.substr(query + 1);
        for (std::size_t amp; (amp = q.find(u'&')) != std::u16string_view::npos; q.remove_prefix(amp + 1))
            parts.push_back(q.substr(0, amp));
        parts.push_back(q);
    }
    std::size_t next = 0;
    for (std::size_t f = 1; f < kFields; ++f) {
        if (fields[f].empty())
            continue;
        const std::u16string_view key = kKeys[f - 1];
        if (next >= parts.size() || parts[next].substr(0, key.size()) != key ||
            decodeChecked(parts[next].substr(key.size()), address) != fields[f])
            vm::fuzz::fail(kTarget, "a field is missing or out of order in the address", toUtf8(address));
        ++next;
    }
    if (next != parts.size())
        vm::fuzz::fail(kTarget, "the address holds more than its fields", toUtf8(address));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vm::fuzz::initialize(argc, argv);
    if (!vm::platform::recordingOpenedAddresses())
        vm::fuzz::fail(kTarget, "addresses would be opened, not recorded", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vm;
    // One label for the whole run: the addresses depend on its properties alone. The form is
    // never destroyed: at exit it would outlive the thread's hook table.
    static Form* const form = new Form(Form::Mode::Run);
    static Vellumark& label = form->addNew();

    if (size == 0)
        return 0;
    const int32_t type = kTypes[data[0] % std::size(kTypes)];
    if (size > kTypeBytes) {
        int32_t raw = 0;
        for (std::size_t i = 0; i < kTypeBytes; ++i)
            raw = static_cast<int32_t>(static_cast<uint32_t>(raw) | (uint32_t{data[1 + i]} << (8 * i)));
        checkPrefix(raw);
    }
    checkPrefix(type);

    std::vector<std::u16string> fields;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (std::size_t f = 0; f < kFields; ++f) {
        const std::size_t end = f + 1 < kFields ? rest.find(kFieldSeparator) : std::string_view::npos;
        fields.push_back(fromUtf8(rest.substr(0, end)));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    for (const auto& field : fields)
        checkEncoder(field);

    const bool set = !vm::attempt([&] {
        label.setHyperlink(type);
        label.setHyperUrl(fields[0]);
        label.setHyperCc(fields[1]);
        label.setHyperBcc(fields[2]);
        label.setHyperSubject(fields[3]);
        label.setHyperBody(fields[4]);
    });
    if (!set)
        return 0;  // a type the control refuses
    platform::clearOpenedAddresses();
    label.OpenHyperlink();
    const std::vector<std::u16string> opened = platform::openedAddresses();
    platform::clearOpenedAddresses();

    const std::u16string& url = fields[0];
    switch (type) {
    case vmHTTP:
    case vmHTTPS:
    case vmFILE:
    case vmCustom: {
        // An address with NUL cannot be an argument, and one the opener would take for an
        // option of its own is refused.
        const bool passable = url.find(u'\0') == std::u16string::npos && platform::isOpenableAddress(url);
        if (passable ? opened != std::vector<std::u16string>{url} : !opened.empty())
            fuzz::fail(kTarget, "a link does not open its URL exactly as typed", toUtf8(url));
        break;
    }
    case vmEMAIL:
        if (opened.size() != 1)
            fuzz::fail(kTarget, "an e-mail link does not open one address", toUtf8(url));
        checkMailAddress(opened[0], fields);
        break;
    default:
        if (!opened.empty())
            fuzz::fail(kTarget, "a link of no known type opens something", toUtf8(opened[0]));
        break;
    }
    return 0;
}
