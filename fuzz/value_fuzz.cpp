// libFuzzer target: the conversions of text to values, as `--set NAME=VALUE` and `form set` take
// them, and the number, enumeration and UTF-8 parsing underneath.
//
// The input is the value's text (UTF-8). For every property of the type library (and each
// attribute of "Font."), valueFromText either gives a value or raises invalid property value
// (380); a value it gives, other than a picture, turns into text that gives the same value again
// (within the precision of the type for reals and currency). Underneath: parseNumber gives a finite number
// or raises; the conversions of one text to the integer types agree with its real value;
// parseEnumValue gives back a number it accepted, and a member's own name; valid UTF-8 survives
// decoding and encoding unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/dispatch.h"
#include "control/typelib.h"
#include "fuzz_support.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace {

constexpr char kTarget[] = "value_fuzz";
// A single keeps 7 significant digits as text; a currency's text goes through a double, which
// keeps 15 of its up to 19.
constexpr double kSingleTextPrecision = 1e-6;
constexpr double kCurrencyTextPrecision = 1e-14;
constexpr double kHalf = 0.5;

using vm::Variant;
using vm::VarKind;

std::string show(std::u16string_view name, std::u16string_view text)
{
    return vm::toUtf8(name) + " = \"" + vm::toUtf8(text) + "\"";
}

bool near(double a, double b, double relative)
{
    return a == b || std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

bool sameValue(const Variant& a, const Variant& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case VarKind::Single: return near(a.toSingle(), b.toSingle(), kSingleTextPrecision);
    case VarKind::Currency:
        return std::llabs(a.toCurrency().scaled - b.toCurrency().scaled) <= 1 ||
               near(a.toCurrency().toDouble(), b.toCurrency().toDouble(), kCurrencyTextPrecision);
    default: return a.valueEquals(b);
    }
}

// Every name valueFromText takes: the type library's properties and the font's attributes.
const std::vector<std::u16string>& propertyNames()
{
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> out;
        for (const auto& m : vm::typelib::controlInterface().members)
            if (m.isProperty())
                out.push_back(vm::fromUtf8(m.name));
        for (const char16_t* attr : {u"Name", u"Size", u"Bold", u"Italic", u"Underline", u"Strikethrough", u"Weight",
                                     u"Charset"})
            out.push_back(u"Font." + std::u16string(attr));
        return out;
    }();
    return names;
}

bool isPictureProperty(std::u16string_view name)
{
    const vm::typelib::Member* m = vm::typelib::findMember(name);
    return m && m->type == vm::typelib::VarType::Picture;
}

void checkProperty(std::u16string_view name, std::u16string_view text)
{
    using namespace vm;
    // A picture's text is a file name; reading whatever file the input names is not the point.
    if (isPictureProperty(name) && !text.empty())
        return;
    Variant value;
    try {
        value = dispatch::valueFromText(name, text);
    } catch (const HostError& e) {
        if (e.number() != err::kInvalidPropertyValue)
            fuzz::fail(kTarget, "valueFromText raised something other than 380",
                       show(name, text) + ": " + std::to_string(e.number()) + " " + e.what());
        return;
    }
    const std::u16string written = dispatch::valueToText(value);
    if (value.kind() == VarKind::Picture)
        return;  // a picture's text describes it ("Nothing", "(png 4x3)"); it names no file
    try {
        const Variant again = dispatch::valueFromText(name, written);
        if (!sameValue(value, again))
            fuzz::fail(kTarget, "a value's text gives another value",
                       show(name, text) + " -> \"" + toUtf8(written) + "\" -> \"" + toUtf8(dispatch::valueToText(again)) + "\"");
    } catch (const HostError& e) {
        fuzz::fail(kTarget, "a value's text is refused", show(name, text) + " -> \"" + toUtf8(written) + "\": " + e.what());
    }
}

void checkNumbers(std::u16string_view text)
{
    using namespace vm;
    double real = 0;
    bool isNumber = true;
    try {
        real = parseNumber(text);
    } catch (const HostError&) {
        isNumber = false;
    }
    if (isNumber) {
        if (!std::isfinite(real))
            fuzz::fail(kTarget, "parseNumber gave a number that is not finite", toUtf8(text));
        try {
            if (!near(parseNumber(formatReal(real, false)), real, kSingleTextPrecision))
                fuzz::fail(kTarget, "a real's text gives another real", toUtf8(text));
        } catch (const HostError& e) {
            fuzz::fail(kTarget, "a real's text is not a number", toUtf8(text) + ": " + e.what());
        }
    }

    const Variant v(text);
    auto succeeds = [](auto convert) { return !vm::attempt(convert); };
    int16_t i16 = 0;
    int32_t i32 = 0;
    double d = 0;
    const bool hasInteger = succeeds([&] { i16 = v.toInteger(); });
    const bool hasLong = succeeds([&] { i32 = v.toLong(); });
    const bool hasDouble = succeeds([&] { d = v.toDouble(); });
    succeeds([&] { (void)v.toSingle(); });
    succeeds([&] { (void)v.toCurrency(); });
    succeeds([&] { (void)v.toBool(); });
    if (hasDouble != isNumber || (isNumber && d != real))
        fuzz::fail(kTarget, "toDouble and parseNumber disagree", toUtf8(text));
    if (hasInteger && (!hasLong || i32 != i16))
        fuzz::fail(kTarget, "an Integer that is no Long of the same value", toUtf8(text));
    if (hasLong && (!hasDouble || std::fabs(d - i32) > kHalf))
        fuzz::fail(kTarget, "a Long that is not its real rounded", toUtf8(text));
}

void checkEnumerations(std::string_view text)
{
    using namespace vm;
    for (const auto& e : typelib::vellumarkTypeLibrary().enums) {
        const auto value = typelib::parseEnumValue(e, text);
        if (!value)
            continue;
        const auto again = typelib::parseEnumValue(e, std::to_string(*value));
        if (again != value)
            fuzz::fail(kTarget, "an enumeration value's number gives another value",
                       std::string(e.name) + ": " + std::string(text));
        if (const typelib::EnumMember* m = typelib::findEnumMember(e, *value);
            m && typelib::parseEnumValue(e, m->name) != value)
            fuzz::fail(kTarget, "a member's name gives another value", std::string(e.name) + ": " + std::string(m->name));
    }
}

// Whether the bytes are UTF-8 as the standard has it: shortest forms, no surrogates, at most U+10FFFF.
bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2)
                return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kShortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

void checkUtf8(std::string_view bytes, std::u16string_view text)
{
    using namespace vm;
    if (validUtf8(bytes) && toUtf8(text) != bytes)
        fuzz::fail(kTarget, "valid UTF-8 does not survive decoding and encoding", std::string(bytes));
    const std::string encoded = toUtf8(text);
    if (!validUtf8(encoded))
        fuzz::fail(kTarget, "toUtf8 wrote bytes that are not UTF-8", std::string(bytes));
    if (fromUtf8(encoded) != text) {
        // Only a lone surrogate (written as U+FFFD) may change on the way.
        bool lone = false;
        for (std::size_t i = 0; i < text.size(); ++i)
            lone = lone || (text[i] >= 0xD800 && text[i] <= 0xDFFF);
        if (!lone)
            fuzz::fail(kTarget, "UTF-16 text does not survive encoding and decoding", std::string(bytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vm::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = vm::fromUtf8(bytes);
    checkUtf8(bytes, text);
    checkNumbers(text);
    checkEnumerations(bytes);
    for (const auto& name : propertyNames())
        checkProperty(name, text);
    return 0;
}
