// The one value type of the property bag, the extender and the dispatch layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace vm {

class Picture;
class StdFont;
class Variant;

// An object reachable by name (the extender, the parent form, a data object).
class Dispatch {
public:
    virtual ~Dispatch() = default;
    // Raise vm::err::kNotSupported for a name the object does not have.
    virtual Variant getProperty(std::u16string_view name) = 0;
    virtual void setProperty(std::u16string_view name, const Variant& value) = 0;
};

// Fixed-point number with four decimal places.
struct Currency {
    int64_t scaled{0};  // value x 10000
    static Currency fromDouble(double v);
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    friend bool operator==(Currency, Currency) = default;
};

enum class VarKind { Empty, Boolean, Integer, Long, Single, Double, Currency, String, Picture, Font, Object };

class Variant {
public:
    struct Empty {
        friend bool operator==(Empty, Empty) = default;
    };
    struct Boolean {
        bool value{false};
        friend bool operator==(Boolean, Boolean) = default;
    };

    Variant() = default;
    static Variant boolean(bool v) { return Variant(Boolean{v}); }
    Variant(int16_t v) : m_value(v) {}
    Variant(int32_t v) : m_value(v) {}
    Variant(float v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(Currency v) : m_value(v) {}
    Variant(std::u16string v) : m_value(std::move(v)) {}
    Variant(std::u16string_view v) : m_value(std::u16string(v)) {}
    Variant(const char16_t* v) : m_value(std::u16string(v)) {}
    Variant(std::shared_ptr<Picture> v) : m_value(std::move(v)) {}
    Variant(std::shared_ptr<StdFont> v) : m_value(std::move(v)) {}
    Variant(std::shared_ptr<Dispatch> v) : m_value(std::move(v)) {}

    VarKind kind() const { return static_cast<VarKind>(m_value.index()); }
    bool isEmpty() const { return kind() == VarKind::Empty; }
    bool isNumeric() const;  // booleans, integers, reals and currency
    bool isObjectKind() const { return kind() == VarKind::Picture || kind() == VarKind::Font || kind() == VarKind::Object; }
    const char* typeName() const;

    // Conversions with the host's rules: reals round half to even, text is parsed as a number
    // ("&H" hexadecimal included), a value out of range raises overflow (6), a value that is
    // not a number raises type mismatch (13).
    bool toBool() const;
    int16_t toInteger() const;
    int32_t toLong() const;
    float toSingle() const;
    double toDouble() const;
    Currency toCurrency() const;
    std::u16string toString() const;
    std::shared_ptr<Picture> toPicture() const;  // no object for Empty; 13 for non-pictures
    std::shared_ptr<StdFont> toFont() const;
    std::shared_ptr<Dispatch> toObject() const;

    // Comparison by value, as the property bag compares a value with its default:
    // numbers by their numeric value whatever their types, text exactly, objects by identity.
    bool valueEquals(const Variant& other) const;

private:
    template <class T>
    explicit Variant(T v, int) : m_value(std::move(v)) {}
    explicit Variant(Boolean v) : m_value(v) {}

    std::variant<Empty, Boolean, int16_t, int32_t, float, double, Currency, std::u16string, std::shared_ptr<Picture>,
                 std::shared_ptr<StdFont>, std::shared_ptr<Dispatch>>
        m_value;

    template <class T>
    friend const T* variantGet(const Variant&);
};

template <class T>
const T* variantGet(const Variant& v) { return std::get_if<T>(&v.m_value); }

// Parses a number as the host reads text: decimal with optional sign, fraction and exponent,
// "&H" hexadecimal and "&O" octal (four digits or fewer are 16-bit, more are 32-bit, so
// "&HFFFF" is -1 and "&H8000000F" is the button-face colour). Leading and trailing blanks
// are allowed; a trailing "&" makes a hexadecimal or octal number 32-bit whatever its length
// ("&HFF&" is 255, as colours are written). Raises type mismatch for anything else.
double parseNumber(std::u16string_view text);

// Text of a real in the host's general format ("37.5", "1E+20").
std::u16string formatReal(double v, bool single);

}  // namespace vm
