// The rotated font: the logical-font record it fills, and the font it owns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/gdi.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "render/clsfont.h"

namespace vm {
namespace {

// Checks how a font, a rotation and a resolution become a logical-font record, and how clsFont
// keeps a handle made from such a record. The first group calls LogFontFor directly and compares
// the fields. The second drives clsFont through setRegisteredFont and setRotation, then looks its
// handle up with FontRecord, which gives null once the handle has been deleted. Live fonts are
// counted globally, so the leak test compares with a count taken at its start.
constexpr int kScreenDpi = 96;

// Sizes are points scaled by 10000, so 82500 is 8.25 points. Attributes not set here keep the
// defaults of StdFont::create().
std::shared_ptr<StdFont> fontOf(int64_t scaledSize, int16_t charset = StdFont::kCharsetAnsi)
{
    auto f = StdFont::create();
    f->setSize(Currency{scaledSize});
    f->setCharset(charset);
    return f;
}

TEST(LogFontFor, HeightIsMinusPointsTimesResolutionOver72RoundedHalfToEven)
{
    struct Case {
        int64_t scaledSize;
        int dpi;
        int32_t height;
    };
    // The height is size * dpi / 72, negated; a negative value asks GDI for a character height
    // rather than a cell height. At 96 dpi, 8.25 points give exactly 11. The two ties, 2.5 and
    // 3.5, go in opposite directions, which tells half-to-even from half-up.
    const Case cases[] = {
        {82500, 96, -11},   // 8.25 pt
        {100000, 96, -13},  // 10 pt: 13.33
        {82500, 120, -14},  // 13.75
        {18750, 96, -2},    // 1.875 pt: 2.5 goes to the even 2
        {26250, 96, -4},    // 2.625 pt: 3.5 goes to 4
        {120000, 72, -12},
        {82501, 96, -11},  // the fourth decimal counts, exactly
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.scaledSize) + " at " + std::to_string(k.dpi));
        EXPECT_EQ(LogFontFor(*fontOf(k.scaledSize), 0, k.dpi).height, k.height);
    }
}

TEST(LogFontFor, HeightThatDoesNotFitRaisesOverflow)
{
    // The first two sizes are too large even to multiply by 96 in 64 bits: the product would wrap
    // to -96 and 0 and pass for a tiny height. The third multiplies without trouble, but
    // 2,000,000,000 points make about 2,666,666,667 pixels, beyond a 32-bit height.
    for (const int64_t scaled : {std::numeric_limits<int64_t>::max(), int64_t{1} << 62, int64_t{20000000000000}}) {
        SCOPED_TRACE(scaled);
        try {
            LogFontFor(*fontOf(scaled), 0, kScreenDpi);
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            EXPECT_EQ(e.number(), err::kOverflow);
        }
    }
}

TEST(LogFontFor, EscapementPrecisionAndCharsetFollowTheRotation)
{
    struct Case {
        float rotation;
        int16_t charset;
        int32_t escapement;
        uint8_t precision;
        uint8_t charSet;
    };
    // Two separate roundings of the same rotation are at work. Escapement is the angle in tenths
    // of a degree, whole turns included. Precision 7 and the charset replacement depend on the
    // angle rounded to whole degrees and taken modulo 360: 359.6 gives 3596 tenths but rounds to
    // 360, so it counts as upright, while -450 leaves a quarter turn.
    const Case cases[] = {
        {0, 255, 0, 0, 255},       // OEM kept when not turned
        {45, 255, 450, 7, 0},      // OEM replaced when turned
        {90, 0, 900, 7, 0},        //
        {-90, 0, -900, 7, 0},      //
        {0.4f, 255, 4, 0, 255},    // escapement, but not turned
        {0.5f, 255, 5, 0, 255},    // 0.5 rounds to the even 0: not turned
        {1.5f, 255, 15, 7, 0},     // 1.5 rounds to 2: turned
        {0.25f, 0, 2, 0, 0},       // 2.5 tenths go to the even 2
        {0.75f, 255, 8, 7, 0},     // 7.5 tenths go to 8; 0.75 rounds to 1: turned
        {360, 255, 3600, 0, 255},  // whole turns are not turned
        {-360, 255, -3600, 0, 255},
        {359.6f, 255, 3596, 0, 255},
        {-450, 255, -4500, 7, 0},
        {180, 2, 1800, 7, 2},  // only OEM is replaced
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("rotation " + std::to_string(k.rotation));
        const LogFont r = LogFontFor(*fontOf(82500, k.charset), k.rotation, kScreenDpi);
        EXPECT_EQ(r.escapement, k.escapement);
        EXPECT_EQ(r.orientation, k.escapement);
        EXPECT_EQ(r.outPrecision, k.precision);
        EXPECT_EQ(r.charSet, k.charSet);
    }
}

// The style flags are stored as 255 rather than 1, and underline stays 0 because it is not set. No
// name is set either, so the face expected here is StdFont's default.
TEST(LogFontFor, FixedFieldsAndStyleFlags)
{
    auto f = fontOf(100000);
    f->setItalic(true);
    f->setStrikethrough(true);
    f->setWeight(600);
    const LogFont r = LogFontFor(*f, 30, kScreenDpi);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.weight, 600);
    EXPECT_EQ(r.italic, 255);
    EXPECT_EQ(r.underline, 0);
    EXPECT_EQ(r.strikeOut, 255);
    EXPECT_EQ(r.clipPrecision, 0);
    EXPECT_EQ(r.quality, 2);
    EXPECT_EQ(r.pitchAndFamily, 0);
    EXPECT_EQ(FaceNameOf(r), u"Liberation Sans");
}

TEST(LogFontFor, FaceNameIsCutToItsFieldNeverInsideACharacter)
{
    struct Case {
        std::string name;  // UTF-8
        std::string face;
    };
    // The field holds 32 bytes, the last kept for the terminator, so 31 remain for UTF-8. Thirty
    // letters plus a two-byte character need 32, so the whole character goes. After a cut nothing
    // further is added: the "x" behind the euro sign is dropped too, although it would fit.
    const std::string a29(29, 'a'), a30(30, 'a'), a31(31, 'a');
    const Case cases[] = {
        {a31, a31},
        {a31 + "bcd", a31},
        {a30 + "\xC3\xA9", a30},             // é would end in byte 32
        {a29 + "\xE2\x82\xAC" "x", a29},     // € would straddle the end
        {a29 + "\xC3\xA9", a29 + "\xC3\xA9"},  // fits exactly
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto f = StdFont::create();
        f->setName(fromUtf8(k.name));
        const LogFont r = LogFontFor(*f, 0, kScreenDpi);
        // The terminator has to be there before the next line reads the array as a C string.
        EXPECT_EQ(r.faceName.back(), '\0');
        EXPECT_EQ(std::string(r.faceName.data()), k.face);
    }
}

// ---- clsFont ---------------------------------------------------------------------------

TEST(ClsFont, NewInstanceHasNoFontAndNoTurnedFont)
{
    clsFont rf;
    EXPECT_FALSE(rf.font());
    EXPECT_EQ(rf.RegisteredFont(), nullptr);
    EXPECT_EQ(rf.Rotation(), 0.0f);
    rf.setRotation(30);
    EXPECT_FALSE(rf.font()) << "no font, no turned font";
    EXPECT_EQ(rf.Rotation(), 30.0f);
}

TEST(ClsFont, TurnedFontIsMadeFromTheCopyAndTheRotation)
{
    clsFont rf;
    auto f = fontOf(100000);
    f->setUnderline(true);
    rf.setRotation(-90);
    rf.setRegisteredFont(f);
    ASSERT_TRUE(rf.font());
    const LogFont* r = rf.font().record();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, -13);
    EXPECT_EQ(r->escapement, -900);
    EXPECT_EQ(r->orientation, -900);
    EXPECT_EQ(r->outPrecision, 7);
    EXPECT_EQ(r->underline, 255);
    EXPECT_EQ(r->quality, 2);
    EXPECT_EQ(FaceNameOf(*r), u"Liberation Sans");
}

TEST(ClsFont, WeightIsCopiedAfterBold)
{
    struct Case {
        bool bold;
        int16_t weight;
    };
    for (const Case& k : {Case{true, 600}, Case{false, 550}, Case{true, 900}, Case{false, 100}}) {
        SCOPED_TRACE(k.weight);
        auto f = StdFont::create();
        f->setBold(k.bold);
        f->setWeight(k.weight);
        ASSERT_EQ(f->bold(), k.bold);
        clsFont rf;
        rf.setRegisteredFont(f);
        EXPECT_EQ(rf.RegisteredFont()->weight(), k.weight);
        ASSERT_TRUE(rf.font());
        EXPECT_EQ(rf.font().record()->weight, k.weight);
    }
}

TEST(ClsFont, RegisteredFontIsAnIndependentCopy)
{
    clsFont rf;
    auto f = fontOf(120000, 2);
    f->setName(u"DejaVu Serif");
    f->setItalic(true);
    rf.setRegisteredFont(f);
    const std::shared_ptr<StdFont> copy = rf.RegisteredFont();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, f);
    EXPECT_TRUE(copy->sameAttributes(*f));

    f->setItalic(false);
    f->setName(u"DejaVu Sans");
    EXPECT_TRUE(rf.RegisteredFont()->italic());
    EXPECT_EQ(rf.RegisteredFont()->name(), u"DejaVu Serif");
    EXPECT_EQ(rf.font().record()->italic, 255);
}

TEST(ClsFont, EveryRegistrationMakesAFreshFont)
{
    clsFont rf;
    auto f = fontOf(82500);
    rf.setRegisteredFont(f);
    const std::size_t live = LiveFontCount();
    {
        const TextFont first = rf.font();
        rf.setRegisteredFont(f);
        ASSERT_TRUE(rf.font());
        EXPECT_NE(rf.font().entry(), first.entry());
    }
    EXPECT_EQ(LiveFontCount(), live) << "the old font is let go";
}

TEST(ClsFont, RegisteringNoFontLetsTheTurnedFontGoForGood)
{
    clsFont rf;
    const std::size_t live = LiveFontCount();
    rf.setRegisteredFont(fontOf(82500));
    ASSERT_TRUE(rf.font());
    EXPECT_EQ(LiveFontCount(), live + 1);

    rf.setRegisteredFont(nullptr);
    EXPECT_FALSE(rf.font());
    EXPECT_EQ(rf.RegisteredFont(), nullptr);
    EXPECT_EQ(LiveFontCount(), live);

    rf.setRotation(45);
    EXPECT_FALSE(rf.font()) << "a rotation change makes no font without a font object";
}

TEST(ClsFont, OnlyADifferentRotationMakesANewFont)
{
    clsFont rf;
    rf.setRegisteredFont(fontOf(82500));
    rf.setRotation(30);
    const std::size_t live = LiveFontCount();
    {
        const TextFont h = rf.font();
        ASSERT_TRUE(h);

        rf.setRotation(30);
        EXPECT_EQ(rf.font().entry(), h.entry());
        rf.setRotation(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(rf.font().entry(), h.entry()) << "an unordered comparison counts as equal";
        EXPECT_EQ(rf.Rotation(), 30.0f);

        rf.setRotation(30.5f);
        EXPECT_NE(rf.font().entry(), h.entry());
        EXPECT_EQ(rf.font().record()->escapement, 305);
    }
    EXPECT_EQ(LiveFontCount(), live) << "the font of the old rotation is let go";
}

TEST(ClsFont, RefusedFontIsNoErrorButNoTurnedFont)
{
    clsFont rf;
    rf.setRegisteredFont(fontOf(int64_t{130000000}));  // 13000 points, far too tall
    EXPECT_FALSE(rf.font());
    EXPECT_NE(rf.RegisteredFont(), nullptr);
    rf.setRotation(10);
    EXPECT_FALSE(rf.font());
}

TEST(ClsFont, OwnsItsFontAndLeaksNone)
{
    const std::size_t live = LiveFontCount();
    {
        clsFont rf;
        auto f = fontOf(82500);
        for (int i = 0; i < 100; ++i) {
            rf.setRegisteredFont(f);
            rf.setRotation(static_cast<float>(i));
        }
        EXPECT_EQ(LiveFontCount(), live + 1);
    }
    EXPECT_EQ(LiveFontCount(), live) << "destruction lets the font go";
}

}  // namespace
}  // namespace vm
