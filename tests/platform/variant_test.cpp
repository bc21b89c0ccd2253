// Variants and the numeric rules: rounding, checked arithmetic, numbers from text and
// reals as text.
#include <gtest/gtest.h>

#include "support/host_error.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace vm {
namespace {

using vm::test_support::errorOf;

// Neither value has an integer counterpart, so a conversion must raise overflow before it reaches
// a cast, whose result C++ leaves undefined for them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    // The rounded value is kept as a double so that one row can serve all three functions; casting
    // it to an integer type is exact because it is whole.
    struct Case {
        double in;
        double out;
    };
    // The .5 inputs are exact in binary, so they are true ties: 2.5 goes down to 2 and 3.5 up to
    // 4. 2.4999 and 2.5001 show that nothing but an exact tie looks at evenness. For -0.5 a
    // negative zero would pass too, since it compares equal to 0.
    for (const Case& k : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{3.5, 4}, Case{-0.5, 0}, Case{-1.5, -2},
                          Case{-2.5, -2}, Case{2.4999, 2}, Case{2.5001, 3}, Case{-7.6, -8}}) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(roundHalfEven(k.in), k.out);
        EXPECT_EQ(roundToLong(k.in), static_cast<int32_t>(k.out));
        EXPECT_EQ(roundToInteger(k.in), static_cast<int16_t>(k.out));
    }
}

TEST(Rounding, OutOfRangeOrNotFiniteRaisesOverflow)
{
    // The range applies to the rounded value, not to the input: 32767.4 lies above the largest
    // Integer but rounds to 32767.
    EXPECT_EQ(roundToInteger(32767.4), 32767);
    EXPECT_EQ(roundToInteger(-32768.5), -32768) << "the even neighbour fits";
    EXPECT_EQ(roundToLong(2147483647.4), 2147483647);
    // 32767.5 is a tie whose even neighbour is 32768, one past the range, and -32768.6 rounds to
    // -32769.
    for (const double v : {32767.5, -32768.6, kNaN, kInf, -kInf})
        EXPECT_EQ(errorOf([&] { roundToInteger(v); }), err::kOverflow) << v;
    // A double holds 2147483647.5 exactly; its even neighbour is 2147483648, one past the range.
    for (const double v : {2147483647.5, -2147483649.0, kNaN, 1e300})
        EXPECT_EQ(errorOf([&] { roundToLong(v); }), err::kOverflow) << v;
}

TEST(CheckedArithmetic, RaisesOverflowInsteadOfWrapping)
{
    constexpr int16_t kMax16 = std::numeric_limits<int16_t>::max();
    constexpr int16_t kMin16 = std::numeric_limits<int16_t>::min();
    constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

    // These results sit on the limit or just inside it: -181 * 181 is -32761, seven above the
    // minimum, and 46340 is the largest number whose square fits in 32 bits.
    EXPECT_EQ(checkedAdd(int16_t{32000}, int16_t{767}), kMax16);
    EXPECT_EQ(checkedMul(int16_t{-181}, int16_t{181}), -32761);
    EXPECT_EQ(checkedSub(kMin32 + 1, 1), kMin32);
    EXPECT_EQ(checkedMul(46340, 46340), 2147395600);

    EXPECT_EQ(errorOf([&] { checkedAdd(kMax16, int16_t{1}); }), err::kOverflow);
    EXPECT_EQ(errorOf([&] { checkedSub(kMin16, int16_t{1}); }), err::kOverflow);
    // The operand type sets the range. 200 * 200 is 40000, which C++ would compute without trouble
    // as an int, yet two 16-bit operands must overflow.
    EXPECT_EQ(errorOf([&] { checkedMul(int16_t{200}, int16_t{200}); }), err::kOverflow);
    EXPECT_EQ(errorOf([&] { checkedAdd(kMax32, 1); }), err::kOverflow);
    EXPECT_EQ(errorOf([&] { checkedSub(kMin32, 1); }), err::kOverflow);
    // 65536 * 32768 is 2147483648, one more than the maximum.
    EXPECT_EQ(errorOf([&] { checkedMul(65536, 32768); }), err::kOverflow);
    // The minimum has no positive counterpart in 32 bits, so negating it overflows although
    // neither operand is large.
    EXPECT_EQ(errorOf([&] { checkedMul(kMin32, -1); }), err::kOverflow);
}

TEST(ParseNumber, ReadsDecimalAndHexadecimalAsTheHostDoes)
{
    struct Case {
        std::u16string_view text;
        double value;
    };
    // Without a trailing &, the size of a hexadecimal or octal value decides its sign: &HFFFF is
    // read as 16 bits and gives -1, &H10000 needs 32 bits and stays 65536. &O177777 is the same
    // bit pattern as &HFFFF, hence also -1.
    const Case cases[] = {
        {u"0", 0},
        {u"42", 42},
        {u"  -2.5 ", -2.5},
        {u"+5", 5},
        {u"1E3", 1000},
        {u"1.5e-2", 0.015},
        {u".5", 0.5},
        {u"&HFF", 255},
        {u"&hff", 255},
        {u"&H7FFF", 32767},
        {u"&HFFFF", -1},  // four digits or fewer: 16-bit
        {u"&H8000", -32768},
        {u"&H10000", 65536},
        {u"&HFFFFFFFF", -1},
        {u"&H8000000F", -2147483633.0},  // the button-face colour
        {u"&O17", 15},
        {u"&O177777", -1},
        {u"&HFFFF&", 65535},  // a trailing & makes it a Long
        {u"&H00C0C0C0&", 0xC0C0C0},
        {u"&O17&", 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.text));
        // The comparison is exact, so "1.5e-2" has to yield the very double that the literal 0.015
        // does.
        EXPECT_EQ(parseNumber(k.text), k.value);
    }
}

TEST(ParseNumber, RejectsWhatIsNotANumber)
{
    // Several of these would pass a parser built on strtod, which takes 0x10, inf and nan and
    // stops quietly after the 12 of 12abc. The last one is a Unicode digit outside ASCII.
    for (const std::u16string_view text :
         {u"", u"  ", u"abc", u"12abc", u"&H", u"&H&", u"&HFF&&", u"&HG", u"&O8", u"0x10", u"1 2", u"+-5", u"--5", u"+", u"inf", u"nan",
          u"\u0661"}) {
        SCOPED_TRACE(toUtf8(text));
        EXPECT_EQ(errorOf([&] { parseNumber(text); }), err::kTypeMismatch);
    }
    // Well-formed text with too large a value is an overflow, not a type mismatch: nine
    // hexadecimal digits pass 32 bits, and 1e400 passes the largest double.
    EXPECT_EQ(errorOf([] { parseNumber(u"&H100000000"); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { parseNumber(u"1e400"); }), err::kOverflow);
}

TEST(FormatReal, WritesTheHostsGeneralFormat)
{
    struct Case {
        double value;
        bool single;
        std::u16string_view text;
    };
    // The exponent form starts once the whole part needs more digits than the type shows: 1234567
    // has seven and stays plain as a single, 1e7 has eight and does not. For a double the step
    // lies between 123456789012345 and 1e15. At the small end 0.0001 is still plain, and 0.00001
    // becomes 1E-05 with a two-digit exponent.
    const Case cases[] = {
        {37.5, true, u"37.5"},
        {0, true, u"0"},
        {-90, true, u"-90"},
        {0.1f, true, u"0.1"},
        {1e20, false, u"1E+20"},
        {100000, false, u"100000"},
        {100000, true, u"100000"},
        {1234567, true, u"1234567"},
        {1e7, true, u"1E+07"},
        {16777216, true, u"1.677722E+07"},  // seven significant digits in a single
        {0.0001, false, u"0.0001"},
        {0.00001, false, u"1E-05"},
        {-2.5e-10, false, u"-2.5E-10"},
        {0.1 + 0.2, false, u"0.3"},  // fifteen significant digits in a double
        {123456789012345, false, u"123456789012345"},
        {1e15, false, u"1E+15"},
        {8.25, false, u"8.25"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.value));
        EXPECT_EQ(formatReal(k.value, k.single), k.text);
    }
}

TEST(VariantConversion, NumbersRoundAndCheckTheirRange)
{
    EXPECT_EQ(Variant(2.5).toInteger(), 2);
    EXPECT_EQ(Variant(3.5).toLong(), 4);
    EXPECT_EQ(Variant(-2.5f).toLong(), -2);
    // Currency{n} takes the raw count of ten-thousandths, so 25000 is 2.5 and 35000 is 3.5; both
    // are ties and go to the even neighbour.
    EXPECT_EQ(Variant(Currency{25000}).toLong(), 2);
    EXPECT_EQ(Variant(Currency{35000}).toInteger(), 4);
    EXPECT_EQ(Variant(int32_t{-5}).toInteger(), -5);
    EXPECT_EQ(Variant::boolean(true).toLong(), -1);
    EXPECT_EQ(Variant::boolean(false).toInteger(), 0);
    // An empty Variant counts as 0, whereas an empty string is a type mismatch, as checked further
    // down.
    EXPECT_EQ(Variant().toLong(), 0);
    EXPECT_EQ(Variant(u"&HFF").toLong(), 255);
    EXPECT_EQ(Variant(u" 7.5 ").toInteger(), 8);
    EXPECT_EQ(Variant(int16_t{3}).toDouble(), 3.0);
    EXPECT_EQ(Variant(Currency::fromDouble(8.25)).toCurrency(), Currency{82500});
    EXPECT_EQ(Variant(u"14.25").toCurrency(), Currency{142500});

    EXPECT_EQ(errorOf([] { Variant(int32_t{40000}).toInteger(); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Variant(3e9).toLong(); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Variant(1e39).toSingle(); }), err::kOverflow);
    // The raw count stands for 3000000000, which fits Currency but not a Long.
    EXPECT_EQ(errorOf([] { Variant(Currency{int64_t{30000000000000}}).toLong(); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Currency::fromDouble(1e300); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Currency::fromDouble(kNaN); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Variant(u"abc").toLong(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(u"").toDouble(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(StdFont::create()).toLong(); }), err::kTypeMismatch);
}

TEST(VariantConversion, BooleansFromTextAndNumbers)
{
    EXPECT_TRUE(Variant(u"True").toBool());
    EXPECT_TRUE(Variant(u"TRUE").toBool());
    EXPECT_FALSE(Variant(u"false").toBool());
    EXPECT_TRUE(Variant(u"-1").toBool());
    EXPECT_FALSE(Variant(u"0").toBool());
    // Truth is tested on the unrounded value: 0.25 would round to 0 and come out false.
    EXPECT_TRUE(Variant(0.25).toBool());
    EXPECT_FALSE(Variant().toBool());
    EXPECT_EQ(errorOf([] { Variant(u"yes").toBool(); }), err::kTypeMismatch);
}

TEST(VariantConversion, Text)
{
    EXPECT_EQ(Variant::boolean(true).toString(), u"True");
    EXPECT_EQ(Variant::boolean(false).toString(), u"False");
    EXPECT_EQ(Variant(int16_t{-32768}).toString(), u"-32768");
    EXPECT_EQ(Variant(int32_t{2147483647}).toString(), u"2147483647");
    EXPECT_EQ(Variant(37.5f).toString(), u"37.5");
    EXPECT_EQ(Variant(1e20).toString(), u"1E+20");
    EXPECT_EQ(Variant(Currency{82500}).toString(), u"8.25");
    // The whole part is 0 and carries no sign, so the minus has to be written separately.
    EXPECT_EQ(Variant(Currency{-5}).toString(), u"-0.0005");
    // Nineteen digits are more than a double can hold, so the text must come from the integer
    // count itself.
    EXPECT_EQ(Variant(Currency{9223372036854775807}).toString(), u"922337203685477.5807") << "currency is exact";
    EXPECT_EQ(Variant().toString(), u"");
    EXPECT_EQ(errorOf([] { Variant(StdFont::create()).toString(); }), err::kTypeMismatch);
}

TEST(VariantConversion, ObjectsAndNothing)
{
    const auto font = StdFont::create();
    EXPECT_EQ(Variant(font).toFont(), font);
    // An empty Variant and a null object reference both give a null pointer; a number, a string or
    // an object of another class raises a type mismatch instead.
    EXPECT_EQ(Variant().toFont(), nullptr);
    EXPECT_EQ(Variant(std::shared_ptr<Dispatch>()).toFont(), nullptr) << "Nothing";
    EXPECT_EQ(Variant().toPicture(), nullptr);
    EXPECT_EQ(Variant().toObject(), nullptr);
    EXPECT_EQ(errorOf([] { Variant(int32_t{1}).toFont(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([&] { Variant(font).toPicture(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(u"x").toObject(); }), err::kTypeMismatch);
}

TEST(VariantConversion, ValueEqualityAsTheBagComparesDefaults)
{
    // Numbers, booleans and currency compare by numeric value whatever their types, with True as
    // -1. Text compares case-sensitively and is not converted, so "1" differs from 1 even though
    // toLong would read it.
    EXPECT_TRUE(Variant(int16_t{1}).valueEquals(Variant(1.0)));
    EXPECT_TRUE(Variant::boolean(true).valueEquals(Variant(int32_t{-1})));
    EXPECT_TRUE(Variant(Currency{82500}).valueEquals(Variant(8.25)));
    EXPECT_TRUE(Variant(u"a").valueEquals(Variant(u"a")));
    EXPECT_FALSE(Variant(u"a").valueEquals(Variant(u"A")));
    EXPECT_FALSE(Variant(u"1").valueEquals(Variant(int32_t{1})));
    EXPECT_TRUE(Variant().valueEquals(Variant(std::shared_ptr<StdFont>())));
    const auto f = StdFont::create();
    EXPECT_TRUE(Variant(f).valueEquals(Variant(f)));
    // Objects compare by identity: the clone is another object and therefore unequal.
    EXPECT_FALSE(Variant(f).valueEquals(Variant(f->clone())));
}

}  // namespace
}  // namespace vm
