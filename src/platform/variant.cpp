#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/text.h"

namespace vm {

namespace {
// Being noreturn, it can end a switch or a function that returns a value without a dummy return
// after it.
[[noreturn]] void typeMismatch(const Variant& v, const char* target)
{
    raise(err::kTypeMismatch, std::string("Type mismatch: cannot convert ") + v.typeName() + " to " + target);
}
}  // namespace

Currency Currency::fromDouble(double v)
{
    checkFinite(v);
    const double scaled = roundHalfEven(v * 10000.0);
    // The bounds lie just inside the int64_t range, so the cast below is defined. The check
    // follows scaling because the scaled number is what gets stored: 1.5 becomes 15000.
    if (scaled < -9.2233720368547e18 || scaled > 9.2233720368547e18)
        raise(err::kOverflow, "Overflow");
    return Currency{static_cast<int64_t>(scaled)};
}

const char* Variant::typeName() const
{
    switch (kind()) {
    case VarKind::Empty: return "Empty";
    case VarKind::Boolean: return "Boolean";
    case VarKind::Integer: return "Integer";
    case VarKind::Long: return "Long";
    case VarKind::Single: return "Single";
    case VarKind::Double: return "Double";
    case VarKind::Currency: return "Currency";
    case VarKind::String: return "String";
    case VarKind::Picture: return "Picture";
    case VarKind::Font: return "Font";
    case VarKind::Object: return "Object";
    }
    return "?";
}

bool Variant::isNumeric() const
{
    switch (kind()) {
    case VarKind::Boolean:
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency: return true;
    default: return false;
    }
}

double parseNumber(std::u16string_view text)
{
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // Captures text by reference after trimming, so the message quotes the value without its outer
    // blanks. The double return type lets callers write it as a return statement; raise leaves by
    // itself.
    auto fail = [&]() -> double {
        raise(err::kTypeMismatch, "Type mismatch: " + quotedValue(text) + " is not a number");
    };
    if (text.empty())
        return fail();
    // The size test demands something after the prefix. A bare "&H" takes the decimal path instead
    // and fails there as not a number.
    if (text.size() > 2 && text[0] == u'&' && (text[1] == u'H' || text[1] == u'h' || text[1] == u'O' || text[1] == u'o')) {
        const bool hex = text[1] == u'H' || text[1] == u'h';
        const unsigned base = hex ? 16 : 8;
        std::u16string_view digits = text.substr(2);
        // A trailing & marks a Long, as "&H8000000F&" is written: always 32-bit.
        const bool longSuffix = digits.size() > 1 && digits.back() == u'&';
        if (longSuffix)
            digits.remove_suffix(1);
        uint64_t value = 0;
        for (char16_t c : digits) {
            unsigned d = 0;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return fail();
            // Catches 8 and 9 in an octal number, which the decimal digit test above lets through.
            if (d >= base)
                return fail();
            value = value * base + d;
            // Checked after each digit, so value is at most 32 bits wide before the next
            // multiplication and the 64-bit arithmetic cannot wrap, however many digits follow.
            if (value > 0xFFFFFFFFull)
                raise(err::kOverflow, "Overflow: " + quotedValue(text));
        }
        // Short literals are 16-bit and signed, so the number of digits written matters as well as
        // the value: "&HFFFF" is -1, while "&H0FFFF" and "&HFFFF&" are 65535. In octal, "&O177777"
        // is -1.
        if (!longSuffix && value <= 0xFFFF && (hex ? digits.size() <= 4 : digits.size() <= 6))
            return static_cast<int16_t>(static_cast<uint16_t>(value));
        // The top bit is the sign here too: "&H8000000F" gives -2147483633.
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Must precede the narrowing cast, which would drop the high byte: U+0131 would turn into
        // the digit 1.
        if (c > 0x7F)
            return fail();
        ascii.push_back(static_cast<char>(c));
    }
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    // std::from_chars accepts a minus but no plus, so the plus is skipped by hand. Reading *first
    // is valid because empty text has already failed.
    if (*first == '+') {
        ++first;
        if (first != last && *first == '-')
            return fail();  // one sign at most
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Tested before the general failure so that "1e999" reports an overflow rather than a type
    // mismatch.
    if (ec == std::errc::result_out_of_range)
        raise(err::kOverflow, "Overflow: " + quotedValue(std::string_view(ascii)));
    // The ptr test rejects trailing characters, as in "12abc"; the finite test rejects "inf" and
    // "nan", which from_chars parses successfully.
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return fail();
    return value;
}

std::u16string formatReal(double v, bool single)
{
    // The host's general format: the significant digits of the type (7 for a single, 15 for a
    // double), fixed notation for decimal exponents from -4 up to one less than that count, else
    // "1.5E+20". Built from std::to_chars so that the process locale never changes the point.
    constexpr int kSingleDigits = 7;
    constexpr int kDoubleDigits = 15;
    constexpr int kLowestFixedExponent = -4;
    const int digits = single ? kSingleDigits : kDoubleDigits;
    if (single)
        v = static_cast<float>(v);
    char buf[400];
    // Has to come before the scientific form is split, since "inf" and "nan" contain no 'e' to
    // split at.
    if (!std::isfinite(v)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return fromUtf8(std::string(buf, r.ptr));
    }
    // Negative zero also compares equal to 0, so it prints without a sign.
    if (v == 0)
        return u"0";
    auto trimFraction = [](std::string& s) {
        // Without a point the zeros are significant: 1E14 in fixed notation is "100000000000000"
        // and must stay whole.
        if (s.find('.') == std::string::npos)
            return;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    };
    // Rounding happens here, before the exponent is read, so a carry into the next power of ten is
    // seen. The double 999999999999999.9 becomes 1.00000000000000e+15, whose exponent 15 selects
    // the "1E+15" form.
    const auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    std::string s(buf, sci.ptr);
    const std::size_t e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    if (exponent < kLowestFixedExponent || exponent >= digits) {
        std::string mant = s.substr(0, e);
        trimFraction(mant);
        std::string ex = std::to_string(exponent < 0 ? -exponent : exponent);
        // Pads the exponent to at least two digits: 1.5e-7 gives "1.5E-07".
        if (ex.size() < 2)
            ex.insert(0, 2 - ex.size(), '0');
        return fromUtf8(mant + "E" + (exponent < 0 ? '-' : '+') + ex);
    }
    // Chooses the decimals so that the significant digits total the type's count: 123.456 as a
    // double has exponent 2, so 12 decimals are written and then trimmed back to "123.456".
    const auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits - 1 - exponent);
    s.assign(buf, fixed.ptr);
    trimFraction(s);
    return fromUtf8(s);
}

namespace {
// Currency as text, exactly: up to four decimals, no exponent.
std::u16string currencyText(Currency c)
{
    constexpr uint64_t kScale = 10000;
    constexpr std::size_t kDecimals = 4;
    const bool negative = c.scaled < 0;
    // Negating in unsigned arithmetic is defined even for the lowest int64_t, whose positive
    // counterpart does not fit in the signed type.
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
    std::string s = std::to_string(magnitude / kScale);
    if (const uint64_t fraction = magnitude % kScale; fraction != 0) {
        std::string f = std::to_string(fraction);
        // Restores the leading zeros lost by to_string: scaled 10050 leaves fraction 50, padded to
        // "0050" and trimmed to give "1.005". The trimming loop ends because the fraction is not
        // zero.
        f.insert(0, kDecimals - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        s += "." + f;
    }
    // The sign is added separately because the whole part may be 0, as in -0.5, and could not
    // carry it.
    return fromUtf8((negative ? "-" : "") + s);
}
}  // namespace

double Variant::toDouble() const
{
    switch (kind()) {
    case VarKind::Empty: return 0.0;
    // True is -1 in Basic, so a Boolean True equals an Integer -1 in valueEquals.
    case VarKind::Boolean: return std::get<Boolean>(m_value).value ? -1.0 : 0.0;
    case VarKind::Integer: return std::get<int16_t>(m_value);
    case VarKind::Long: return std::get<int32_t>(m_value);
    case VarKind::Single: return std::get<float>(m_value);
    case VarKind::Double: return std::get<double>(m_value);
    case VarKind::Currency: return std::get<Currency>(m_value).toDouble();
    case VarKind::String: return parseNumber(std::get<std::u16string>(m_value));
    default: typeMismatch(*this, "a number");
    }
}

bool Variant::toBool() const
{
    // The two words are tried before the numeric route, where they would raise a type mismatch.
    // Other strings must parse as numbers: "0" is False, "2" is True and "yes" raises.
    if (const auto* s = std::get_if<std::u16string>(&m_value)) {
        if (equalsIgnoreCase(*s, u"True"))
            return true;
        if (equalsIgnoreCase(*s, u"False"))
            return false;
    }
    if (const auto* b = std::get_if<Boolean>(&m_value))
        return b->value;
    return toDouble() != 0.0;
}

int16_t Variant::toInteger() const
{
    if (const auto* i = std::get_if<int16_t>(&m_value))
        return *i;
    return roundToInteger(toDouble());
}

int32_t Variant::toLong() const
{
    if (const auto* l = std::get_if<int32_t>(&m_value))
        return *l;
    if (const auto* c = std::get_if<Currency>(&m_value))  // exact, without a detour through double
        return narrowChecked<int32_t>(static_cast<int64_t>(roundHalfEven(static_cast<double>(c->scaled) / 10000.0)));
    return roundToLong(toDouble());
}

float Variant::toSingle() const
{
    const double d = toDouble();
    // Compared as double before narrowing, because casting an out-of-range value to float is
    // undefined. An infinity raises Overflow here as well.
    if (std::fabs(d) > std::numeric_limits<float>::max())
        raise(err::kOverflow, "Overflow");
    return static_cast<float>(d);
}

Currency Variant::toCurrency() const
{
    if (const auto* c = std::get_if<Currency>(&m_value))
        return *c;
    return Currency::fromDouble(toDouble());
}

std::u16string Variant::toString() const
{
    switch (kind()) {
    case VarKind::Empty: return {};
    case VarKind::Boolean: return std::get<Boolean>(m_value).value ? u"True" : u"False";
    case VarKind::Integer: return fromUtf8(std::to_string(std::get<int16_t>(m_value)));
    case VarKind::Long: return fromUtf8(std::to_string(std::get<int32_t>(m_value)));
    case VarKind::Single: return formatReal(std::get<float>(m_value), true);
    case VarKind::Double: return formatReal(std::get<double>(m_value), false);
    case VarKind::Currency: return currencyText(std::get<Currency>(m_value));
    case VarKind::String: return std::get<std::u16string>(m_value);
    default: typeMismatch(*this, "String");
    }
}

std::shared_ptr<Picture> Variant::toPicture() const
{
    if (isEmpty())
        return nullptr;
    if (const auto* p = std::get_if<std::shared_ptr<Picture>>(&m_value))
        return *p;
    // A null object reference stands for no picture; a non-null one falls through to the type
    // mismatch.
    if (const auto* o = std::get_if<std::shared_ptr<Dispatch>>(&m_value); o && !*o)
        return nullptr;  // Nothing
    typeMismatch(*this, "Picture");
}

std::shared_ptr<StdFont> Variant::toFont() const
{
    if (const auto* f = std::get_if<std::shared_ptr<StdFont>>(&m_value))
        return *f;
    if (const auto* o = std::get_if<std::shared_ptr<Dispatch>>(&m_value); o && !*o)
        return nullptr;
    if (isEmpty())
        return nullptr;
    typeMismatch(*this, "Font");
}

// A Picture or Font variant raises here, even one holding a null pointer.
std::shared_ptr<Dispatch> Variant::toObject() const
{
    if (const auto* o = std::get_if<std::shared_ptr<Dispatch>>(&m_value))
        return *o;
    if (isEmpty())
        return nullptr;
    typeMismatch(*this, "Object");
}

bool Variant::valueEquals(const Variant& other) const
{
    if (isNumeric() && other.isNumeric()) {
        const auto* c1 = std::get_if<Currency>(&m_value);
        const auto* c2 = std::get_if<Currency>(&other.m_value);
        // Two Currency values compare as scaled integers, since a double cannot tell all large
        // 64-bit amounts apart. Any other numeric pair compares as doubles.
        if (c1 && c2)
            return c1->scaled == c2->scaled;
        return toDouble() == other.toDouble();
    }
    // String equality is exact, including case, unlike equalsIgnoreCase.
    if (kind() == VarKind::String && other.kind() == VarKind::String)
        return std::get<std::u16string>(m_value) == std::get<std::u16string>(other.m_value);
    if (isEmpty() && other.isEmpty())
        return true;
    // Objects compare by identity, not content. Empty yields a null pointer in raw, so it equals a
    // variant that holds a null object, picture or font.
    if ((isObjectKind() || isEmpty()) && (other.isObjectKind() || other.isEmpty())) {
        auto raw = [](const Variant& v) -> const void* {
            if (const auto* p = std::get_if<std::shared_ptr<Picture>>(&v.m_value))
                return p->get();
            if (const auto* f = std::get_if<std::shared_ptr<StdFont>>(&v.m_value))
                return f->get();
            if (const auto* o = std::get_if<std::shared_ptr<Dispatch>>(&v.m_value))
                return o->get();
            return nullptr;
        };
        return raw(*this) == raw(other);
    }
    return false;
}

}  // namespace vm
