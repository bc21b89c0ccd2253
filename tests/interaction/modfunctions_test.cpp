// The general routines: percent-encoding, hyperlink prefixes, and the optional-value test.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "interaction/modfunctions.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace vm {
namespace {

TEST(UrlEncode, ControlCharactersSpaceAndTheDelimitersBecomeTwoUpperCaseHexDigits)
{
    // Covers the 33 codes from 0 to the space. The high half of the code picks the first digit and
    // the low half the second: 0x1F gives 1 and 15, so "%1F".
    for (char16_t c = 0; c <= u' '; ++c) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const std::string expected = std::string("%") + kHex[c >> 4] + kHex[c & 0xF];
        EXPECT_EQ(toUtf8(UrlEncode(std::u16string(1, c))), expected) << "code " << int(c);
    }
    // Written out by hand, so that a mistake shared by the loop's arithmetic and the encoder would
    // still show. It also adds the three encoded characters above the space: percent, question
    // mark and ampersand.
    const struct {
        std::u16string_view text;
        const char* encoded;
    } cases[] = {
        {u" ", "%20"}, {u"%", "%25"}, {u"?", "%3F"}, {u"&", "%26"}, {u"\r", "%0D"}, {u"\n", "%0A"}, {u"\t", "%09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(UrlEncode(c.text)), c.encoded) << toUtf8(c.text);
}

// The control range ends at the space, so 0x7F passes. Text beyond ASCII is not turned into UTF-8
// bytes, and both UTF-16 units of an emoji must come through untouched.
TEST(UrlEncode, EverythingElsePassesUnchangedNonAsciiIncluded)
{
    const std::u16string_view unchanged[] = {
        u"#", u"+", u"=", u"/", u":", u"!", u"~", u"@", u"\"", u"'", u"<>", u"\x7F",
        u"abcXYZ019", u"é", u"Grüße", u"日本語", u"😀", u"\u00A0",
    };
    for (const auto text : unchanged)
        EXPECT_EQ(UrlEncode(text), text) << toUtf8(text);
}

TEST(UrlEncode, EncodesEachCharacterOfAMixedTextInPlace)
{
    // In "%20" only the percent sign is replaced, giving "%25" followed by "20", so a text must be
    // encoded just once. The last row states its length because a view made from the bare literal
    // would stop at the embedded null.
    const struct {
        std::u16string_view text;
        std::u16string_view encoded;
    } cases[] = {
        {u"", u""},
        {u"Price list & terms", u"Price%20list%20%26%20terms"},
        {u"Line 1\r\nLine 2", u"Line%201%0D%0ALine%202"},
        {u"who?me", u"who%3Fme"},
        {u"100% sure", u"100%25%20sure"},
        {u"%20", u"%2520"},  // already-encoded text is encoded again
        {u"a=b&c=d#e", u"a=b%26c=d#e"},
        {u"Grüße & 😀", u"Grüße%20%26%20😀"},
        {std::u16string_view(u"a\0b", 3), u"a%00b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.text), c.encoded) << toUtf8(c.text);
}

TEST(HyperlinkPrefix, GivesTheSchemeOfEachTypeAndNothingForNoneCustomAndUnknown)
{
    // Only 1 to 4 have a prefix. The neighbours -1 and 6 and the two limits of int32_t check that
    // a type out of range gives an empty text and is not used as an index.
    const struct {
        int32_t type;
        std::u16string_view prefix;
    } cases[] = {
        {0, u""},
        {1, u"http://"},
        {2, u"https://"},
        {3, u"file://"},
        {4, u"mailto:"},
        {5, u""},
        {-1, u""},
        {6, u""},
        {std::numeric_limits<int32_t>::min(), u""},
        {std::numeric_limits<int32_t>::max(), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HyperlinkPrefix(c.type), c.prefix) << "type " << c.type;
}

TEST(IsAccessible, AValueOfEveryKindThatWasReadCanBeUsed)
{
    // An empty Variant, an empty string and null object pointers are here on purpose: the test
    // asks whether a value could be read, not whether it holds something. A caller that needs an
    // object must still check it for null.
    const Variant values[] = {
        Variant(),
        Variant::boolean(true),
        Variant(int16_t{-1}),
        Variant(int32_t{42}),
        Variant(1.5f),
        Variant(2.25),
        Variant(Currency{12345}),
        Variant(u"ToolTipText"),
        Variant(std::u16string()),
        Variant(std::make_shared<StdFont>()),
        Variant(std::shared_ptr<Picture>()),
        Variant(std::shared_ptr<Dispatch>()),
    };
    for (const auto& v : values)
        EXPECT_TRUE(IsAccessible(v)) << v.typeName();
}

}  // namespace
}  // namespace vm
