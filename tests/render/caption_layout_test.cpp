/*
 * Checks how a caption is turned into pixel positions, first one stage function at a time and then
 * as a whole plan. The caption is split into lines and measured, widened by the ink found on an
 * overhang band, and then given a block height, a square surface, four corners, bounds with
 * shadow, a placement in the control and one reference point per line. Fake measurers with simple
 * character sizes stand in for fonts, so the expected numbers can be worked out by hand. Tables of
 * cases feed the stage functions, and expectHostError checks failures by their error number. The
 * last tests compare a finished CaptionPlan with the stage functions, then make one stage after
 * another raise and look at what the plan still holds.
 */
#include "render/caption_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"

namespace vm::layout {
namespace {

// 1440 twips to the inch over 96 pixels is 15 twips per pixel.
constexpr double kTpp = kTwipsPerPixelAt96Dpi;
// Much of the arithmetic below rests on 7 x 13 characters: a W of 21 is three characters and an H
// of 26 is two lines.
constexpr int32_t kCharWidth = 7;
constexpr int32_t kCharHeight = 13;
// Colours read through a PixelReader carry no alpha, unlike the ARGB words of a PixelBuffer, which
// is why white and black are defined separately for buffers.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kOpaqueBlackArgb = 0xFF000000;
constexpr uint32_t kOpaqueWhiteArgb = 0xFFFFFFFF;

// Passes only if fn raises a HostError with this number. A different exception type is not caught
// here and fails the running test instead. The failures recorded here are not fatal, so the
// remaining cases of a table still run.
template <class Fn>
void expectHostError(int number, Fn&& fn)
{
    try {
        fn();
        ADD_FAILURE() << "expected host error " << number;
    } catch (const HostError& e) {
        EXPECT_EQ(e.number(), number) << e.what();
    }
}

// Every character 7 by 13 pixels, measured prefix by prefix (the base class's way).
class FixedMeasurer : public Measurer {
public:
    TextExtent extent(std::u16string_view text) const override
    {
        // Text without characters would still be 13 high here. A caption of nothing but line
        // breaks is nevertheless expected to have height 0, because it has no line to measure.
        return TextExtent{static_cast<int32_t>(text.size()) * kCharWidth, kCharHeight};
    }
};

// Like FixedMeasurer, but the pair "AV" kerns by -10: "A" is wider than "AV".
class KerningMeasurer : public Measurer {
public:
    TextExtent extent(std::u16string_view text) const override
    {
        int32_t width = static_cast<int32_t>(text.size()) * kCharWidth;
        // Starts at 1 because a pair needs a character before it. "AV" measures 2 * 7 - 10 = 4, so
        // its width falls from 7 to 4 as the second character is added.
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == u'A' && text[i] == u'V')
                width -= 10;
        return TextExtent{width, kCharHeight};
    }
};

// Widths and heights that differ per character and add up along a line.
class AdditiveMeasurer : public Measurer {
public:
    // Shared with LinearMeasurer, so both ways of measuring work from the same character sizes.
    // Only 'g' is taller than 13, which lets a test see whose height was taken.
    static TextExtent of(char16_t c)
    {
        switch (c) {
        case u'i': return {3, 13};
        case u'W': return {11, 13};
        case u'g': return {7, 15};
        case u'\t': return {28, 13};
        default: return {kCharWidth, kCharHeight};
        }
    }
    // Widths add up and the tallest character sets the height: "Wig" is 11 + 3 + 7 = 21 wide and
    // 15 high. Empty text gives 0 x 0.
    TextExtent extent(std::u16string_view text) const override
    {
        TextExtent e{0, 0};
        for (char16_t c : text) {
            e.cx += of(c).cx;
            e.cy = std::max(e.cy, of(c).cy);
        }
        return e;
    }
};

// The same font, every prefix in one pass; counts how it is asked.
class LinearMeasurer : public AdditiveMeasurer {
public:
    // Measures as the base does and counts the call, so a test can prove that no line was measured
    // through this slower way.
    TextExtent extent(std::u16string_view text) const override
    {
        ++m_extentCalls;
        return AdditiveMeasurer::extent(text);
    }
    void prefixExtents(std::u16string_view line, std::vector<TextExtent>& out) const override
    {
        ++m_prefixCalls;
        // The caller may pass a vector that has been used before, so old entries must go before
        // the new ones are added.
        out.clear();
        TextExtent running{0, 0};
        for (char16_t c : line) {
            running.cx += of(c).cx;
            running.cy = std::max(running.cy, of(c).cy);
            // One entry per character, each covering the line up to and including it: "ig" gives
            // {3, 13} and then {10, 15}.
            out.push_back(running);
        }
    }
    int extentCalls() const { return m_extentCalls; }
    int prefixCalls() const { return m_prefixCalls; }

private:
    // Mutable because the measuring methods that count are const.
    mutable int m_extentCalls{0};
    mutable int m_prefixCalls{0};
};

// Lines are numbered from 1 and element 0 is an empty placeholder, which is skipped here. The
// split must hold at least that element, or begin() + 1 would run past the end.
std::vector<std::u16string> linesOf(const LineSplit& s) { return {s.lines.begin() + 1, s.lines.end()}; }

// ---- Splitting and measuring ---------------------------------------------------------------

TEST(CaptionSplit, SplitsOnLineBreaksAndFindsTheWidestLine)
{
    struct Case {
        const char* name;
        std::u16string caption;
        std::vector<std::u16string> lines;
        // W is the width of the widest line, h the height of one line, and widest the 1-based
        // number of the widest line, or 0 when there is none.
        int32_t W;
        int32_t h;
        int16_t widest;
    };
    const std::vector<Case> cases{
        {"CR LF CR LF between lines ends one line", u"AB\r\n\r\nC", {u"AB", u"C"}, 14, 13, 1},
        {"only line breaks", u"\r\n\n\r", {}, 0, 0, 0},
        {"empty caption", u"", {}, 0, 0, 0},
        {"leading and trailing breaks", u"\n\nAB\r", {u"AB"}, 14, 13, 1},
        {"LF CR is one break", u"A\n\rB", {u"A", u"B"}, 7, 13, 1},
        {"equal widths keep the first", u"ABC\nDEF", {u"ABC", u"DEF"}, 21, 13, 1},
        {"first line to reach the width", u"A\nBCD\nEFG\nHI", {u"A", u"BCD", u"EFG", u"HI"}, 21, 13, 2},
        {"a tab is an ordinary character", u"A\tB", {u"A\tB"}, 21, 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineSplit s = splitAndMeasure(c.caption, FixedMeasurer{});
        // Fatal on purpose, because the next line and linesOf() both need element 0.
        ASSERT_FALSE(s.lines.empty());
        EXPECT_TRUE(s.lines[0].empty());
        EXPECT_EQ(linesOf(s), c.lines);
        EXPECT_EQ(s.n, static_cast<int16_t>(c.lines.size()));
        EXPECT_EQ(s.W, c.W);
        EXPECT_EQ(s.h, c.h);
        EXPECT_EQ(s.widest, c.widest);
    }
}

TEST(CaptionSplit, TallestCharacterOfAnyLineSetsTheLineHeight)
{
    const LineSplit s = splitAndMeasure(u"ab\ncg\nd", AdditiveMeasurer{});
    EXPECT_EQ(s.h, 15);
    EXPECT_EQ(s.widest, 1);
}

TEST(CaptionSplit, PrefixWiderThanItsWholeLineStillSetsTheWidth)
{
    struct Case {
        std::u16string caption;
        int32_t W;
        int16_t widest;
    };
    // "A" measures 7 and "AV" only 4: the width seen while the line grew counts.
    const std::vector<Case> cases{
        {u"AV", 7, 1},
        {u"AV\nB", 7, 1},
        {u"AV\nBB", 14, 2},
        {u"B\nAV", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.caption));
        const LineSplit s = splitAndMeasure(c.caption, KerningMeasurer{});
        EXPECT_EQ(s.W, c.W);
        EXPECT_EQ(s.widest, c.widest);
    }
}

TEST(CaptionSplit, OnePassPrefixMeasuringAgreesWithMeasuringEveryPrefix)
{
    const AdditiveMeasurer byPrefix;
    const LinearMeasurer onePass;
    const std::vector<std::u16string> captions{u"WiWi", u"ig\r\nWWW\ti", u"i\ni\niW", u"\n\n", u"gggg\nWWiiWW"};
    for (const std::u16string& caption : captions) {
        SCOPED_TRACE(toUtf8(caption));
        std::vector<TextExtent> a;
        std::vector<TextExtent> b{{99, 99}};  // stale contents must be replaced
        // The whole caption goes in, breaks included. Both measurers count CR and LF as ordinary
        // 7-wide characters, so the lists have one entry per character and can be compared
        // directly.
        byPrefix.prefixExtents(caption, a);
        onePass.prefixExtents(caption, b);
        EXPECT_EQ(a, b);

        const LineSplit s1 = splitAndMeasure(caption, byPrefix);
        const LineSplit s2 = splitAndMeasure(caption, onePass);
        EXPECT_EQ(s1.lines, s2.lines);
        EXPECT_EQ(s1.n, s2.n);
        EXPECT_EQ(s1.W, s2.W);
        EXPECT_EQ(s1.h, s2.h);
        EXPECT_EQ(s1.widest, s2.widest);
    }
}

TEST(CaptionSplit, MeasuresEachLineInOnePrefixPass)
{
    const LinearMeasurer m;
    const LineSplit s = splitAndMeasure(u"first line\r\nsecond\nthird one", m);
    EXPECT_EQ(s.n, 3);
    // One pass for each of the three lines and no single measurement beside them. Measuring every
    // prefix on its own would make the cost of a line grow with the square of its length.
    EXPECT_EQ(m.prefixCalls(), 3);
    EXPECT_EQ(m.extentCalls(), 0);
}

TEST(CaptionSplit, MoreThan32767LinesOverflow)
{
    std::u16string caption;
    for (int i = 0; i < std::numeric_limits<int16_t>::max(); ++i)
        caption += u"a\n";
    const LinearMeasurer m;
    EXPECT_EQ(splitAndMeasure(caption, m).n, std::numeric_limits<int16_t>::max());
    caption += u"a";
    expectHostError(err::kOverflow, [&] { splitAndMeasure(caption, m); });
}

// ---- Overhang ----------------------------------------------------------------------------

TEST(OverhangBand, SizesLineByTppxAndHeightByTppyOnEitherAxis)
{
    struct Case {
        const char* name;
        bool rotated;
        double tppx;
        double tppy;
        OverhangBand band;
    };
    // W = 40, h = 13.
    const std::vector<Case> cases{
        {"unrotated, equal factors", false, 15, 15, {795, 195, 53, 13, {0, 0}}},
        {"rotated, equal factors", true, 15, 15, {195, 795, 13, 53, {13, 0}}},
        {"unrotated, unequal factors", false, 15, 12, {756, 156, 50.4, 13, {0, 0}}},
        {"rotated, unequal factors", true, 15, 12, {156, 756, 10.4, 63, {13, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The band is as long as the line plus one line height, each part in its own factor: 40 *
        // 15 + 13 * 12 = 756 twips, or 756 / 15 = 50.4 pixels. When rotated, the two sides change
        // places, the long one is divided by tppy (756 / 12 = 63), and the pen starts one line
        // height to the right.
        const OverhangBand b = overhangBand(40, 13, c.rotated, c.tppx, c.tppy);
        EXPECT_DOUBLE_EQ(b.widthTwips, c.band.widthTwips);
        EXPECT_DOUBLE_EQ(b.heightTwips, c.band.heightTwips);
        EXPECT_DOUBLE_EQ(b.widthPx, c.band.widthPx);
        EXPECT_DOUBLE_EQ(b.heightPx, c.band.heightPx);
        EXPECT_EQ(b.pen, c.band.pen);
    }
}

// A band of OLE colours, white except where ink is set.
class Band {
public:
    Band(int32_t width, int32_t height)
        : m_width{width}, m_height{height}, m_pixels(std::size_t(width * height), kWhite)
    {
    }
    // No range check: x and y must lie inside the band. Colour 0 is black, the ink that the scan
    // looks for.
    void set(int32_t x, int32_t y, uint32_t colour = 0) { m_pixels[std::size_t(y * m_width + x)] = colour; }
    int64_t point(int32_t x, int32_t y) const
    {
        // Outside the band there is no colour. The 64-bit result leaves room for -1 beside every
        // 32-bit colour value.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return -1;
        return m_pixels[std::size_t(y * m_width + x)];
    }
    PixelReader reader() const
    {
        // The reader keeps a pointer to this band, so the band must outlive it and must not be
        // moved.
        return [this](int32_t x, int32_t y) { return point(x, y); };
    }
    // The same pixels as opaque ARGB in a buffer with padding at the end of each row.
    std::vector<uint32_t> argb(std::ptrdiff_t stride) const
    {
        // The filler is neither opaque black nor opaque white, and a scan that stepped by width
        // instead of stride would lose its place from the second row on.
        std::vector<uint32_t> out(std::size_t(stride * m_height), 0x12345678);
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                out[std::size_t(y * stride + x)] = point(x, y) == 0 ? kOpaqueBlackArgb : kOpaqueWhiteArgb;
        return out;
    }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    int32_t m_width{0};
    int32_t m_height{0};
    std::vector<uint32_t> m_pixels;
};

TEST(MeasureInkExtent, FindsTheFarthestInkBeyondTheAdvanceWidth)
{
    struct Ink {
        int32_t x;
        int32_t y;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        bool rotated;
        std::vector<Ink> ink;
        int32_t expected;
    };
    // W = 10, h = 5: the band is 15 x 5 unrotated, 5 x 15 rotated.
    const std::vector<Case> cases{
        {"no ink", false, {}, 0},
        {"ink within the advance only", false, {{9, 2, 0}}, 0},
        {"ink at the advance width", false, {{10, 2, 0}}, 11},
        {"farthest column wins", false, {{11, 1, 0}, {12, 3, 0}}, 13},
        {"last column", false, {{14, 4, 0}}, 15},
        {"row 0 is never read", false, {{13, 0, 0}}, 0},
        {"near-black is not black", false, {{12, 2, 0x000001}}, 0},
        {"rotated: ink below the advance", true, {{2, 12, 0}}, 13},
        {"rotated: at the advance", true, {{4, 10, 0}}, 11},
        {"rotated: within the advance only", true, {{3, 9, 0}}, 0},
        {"rotated: farthest row wins", true, {{4, 11, 0}, {1, 14, 0}}, 15},
        {"rotated: column 0 is never read", true, {{0, 12, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band band = c.rotated ? Band(5, 15) : Band(15, 5);
        for (const Ink& i : c.ink)
            band.set(i.x, i.y, i.colour);
        // The result is the farthest black column from W on, plus one, or 0 if there is none: ink
        // at column 10 with W = 10 gives 11, while ink at column 9 counts for nothing. When
        // rotated, rows take the place of columns. Row 0, or column 0 when rotated, is expected to
        // be skipped.
        EXPECT_EQ(MeasureInkExtent(10, c.rotated, band.width(), band.height(), band.reader()), c.expected);
    }
}

TEST(MeasureInkExtent, BufferScanAgreesWithPixelReads)
{
    // A fixed seed gives the same 200 bands on every run, so a failing round can be repeated. The
    // multiplication wraps in unsigned arithmetic, which is well defined.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 200; ++round) {
        const bool rotated = round % 2 == 1;
        const int32_t lineLength = 1 + int32_t(next() % 30);
        const int32_t lineHeight = 1 + int32_t(next() % 12);
        // The same shape that overhangBand gives for equal factors: line length plus line height
        // along the text, line height across it.
        const int32_t bw = rotated ? lineHeight : lineLength + lineHeight;
        const int32_t bh = rotated ? lineLength + lineHeight : lineHeight;
        Band band(bw, bh);
        // None to three black pixels. Two may fall on the same spot, and others may lie within the
        // advance or in the row that is skipped; both scans must agree on these as well.
        const int inkCount = int(next() % 4);
        for (int k = 0; k < inkCount; ++k)
            band.set(int32_t(next() % uint32_t(bw)), int32_t(next() % uint32_t(bh)));
        const std::ptrdiff_t stride = bw + 3;
        const std::vector<uint32_t> argb = band.argb(stride);
        // The buffer points into argb without owning it, so argb has to live as long as the
        // comparisons below.
        const PixelBuffer buffer{argb.data(), bw, bh, stride, kOpaqueBlackArgb};
        // Whole and fractional band sizes, as unequal twips factors give.
        for (double extra : {0.0, 0.5, -0.5, 0.4}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " extra " << extra);
            // Equal to the line length or one or two less, so a line length of 1 can give 0 or
            // even -1 as the start of the scan.
            const int32_t w = lineLength - int32_t(next() % 3);
            EXPECT_EQ(MeasureInkExtent(w, rotated, bw + extra, bh + extra, buffer),
                      MeasureInkExtent(w, rotated, bw + extra, bh + extra, band.reader()));
        }
    }
}

TEST(MeasureInkExtent, BandTooLongForTheSinglePrecisionCounterOverflows)
{
    // From 2^24 = 16777216 on, a float no longer holds every whole number, and adding 1 gives
    // 16777216 again. A counter stepping through a band of 3.0e7 would never arrive, so the scan
    // has to raise an overflow instead.
    const PixelReader white = [](int32_t, int32_t) -> int64_t { return kWhite; };
    expectHostError(err::kOverflow, [&] { MeasureInkExtent(0, false, 3.0e7, 2, white); });
    expectHostError(err::kOverflow, [&] { MeasureInkExtent(0, true, 2, 3.0e7, white); });
    // Across the band as well; the buffer scan keeps the 2^24 steps before the stall quick.
    const PixelBuffer none{};
    expectHostError(err::kOverflow, [&] { MeasureInkExtent(29999990, false, 30000000, 3.0e7, none); });
}

TEST(MeasureInkExtent, WidthIsRaisedToTheInkExtentOnly)
{
    struct Case {
        int32_t W;
        int32_t E;
        int32_t expected;
    };
    // E = 0 means no ink past the advance and keeps W. An extent smaller than W must not narrow
    // the block either: 40 and 38 give 40.
    const std::vector<Case> cases{{40, 0, 40}, {40, 43, 43}, {40, 38, 40}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(widenToInkExtent(c.W, c.E), c.expected) << c.W << " " << c.E;
}

// ---- ArrayMin / ArrayMax ---------------------------------------------------------------------

TEST(ArrayMinMax, PickTheExtremesWithTheFirstWinningAmongEquals)
{
    struct Case {
        std::vector<double> values;
        double min;
        double max;
    };
    const std::vector<Case> cases{
        {{3, 1, 2, 1}, 1, 3},
        {{5}, 5, 5},
        {{-4, 7}, -4, 7},
        {{2, 2, 2, 2}, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayMin(c.values), c.min);
        EXPECT_EQ(ArrayMax(c.values), c.max);
    }
    // +0 and -0 compare equal: the sign shows which one was kept.
    const std::vector<double> plusFirst{0.0, -0.0};
    const std::vector<double> minusFirst{-0.0, 0.0};
    // An implementation that replaced its pick on equality, with >= or <=, would return the second
    // zero and show the other sign.
    EXPECT_FALSE(std::signbit(ArrayMax(plusFirst)));
    EXPECT_FALSE(std::signbit(ArrayMin(plusFirst)));
    EXPECT_TRUE(std::signbit(ArrayMax(minusFirst)));
    EXPECT_TRUE(std::signbit(ArrayMin(minusFirst)));
}

TEST(ArrayMinMax, SixteenBitCounterLimitsTheLength)
{
    std::vector<double> values(std::numeric_limits<int16_t>::max(), 1.0);
    // The largest value sits in the last of 32767 elements, so finding it proves that the loop
    // reaches the end at the full permitted length.
    values.back() = 2.0;
    EXPECT_EQ(ArrayMax(values), 2.0);
    values.push_back(3.0);
    expectHostError(err::kOverflow, [&] { ArrayMax(values); });
    expectHostError(err::kOverflow, [&] { ArrayMin(values); });
    // An empty array has no extreme to return and is refused as an invalid call, not as an
    // overflow.
    expectHostError(err::kInvalidCall, [] { ArrayMin(std::vector<double>{}); });
}

// ---- Block and surface -------------------------------------------------------------------

TEST(LayoutSurface, BlockHeightIsLinesTimesLineHeightChecked)
{
    EXPECT_EQ(blockHeight(2, 13), 26);
    EXPECT_EQ(blockHeight(0, 13), 0);
    // 32767 * 70000 is 2293690000, above the int32_t limit of 2147483647.
    expectHostError(err::kOverflow, [] { blockHeight(32767, 70000); });
}

TEST(LayoutSurface, SquareSurfaceCentreAndAngle)
{
    struct Case {
        const char* name;
        int32_t W;
        int32_t H;
        float angle;
        double tppx;
        double tppy;
        double side;
        int32_t cx;
        int32_t cy;
    };
    const std::vector<Case> cases{
        {"equal factors: centre at W + H", 21, 26, 0, 15, 15, 1410, 47, 47},
        {"unequal factors", 21, 26, 90, 15, 12, 1254, 42, 52},
        {"centre rounds half to even", 2, 0, 0, 15, 12, 60, 2, 2},
        {"centre rounds half to even upward", 6, 0, 0, 15, 12, 180, 6, 8},
        {"empty block", 0, 0, 45, 15, 15, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The side is twice the width plus the height in twips, each by its own factor: 2 * (21 *
        // 15 + 26 * 12) = 1254. The centre is half of that in pixels per axis, 1254 / 15 / 2 =
        // 41.8 -> 42 and 1254 / 12 / 2 = 52.25 -> 52. Ties go to the even number, so 2.5 gives 2
        // and 7.5 gives 8.
        const Surface s = squareSurface(c.W, c.H, c.angle, c.tppx, c.tppy);
        EXPECT_DOUBLE_EQ(s.sideTwips, c.side);
        EXPECT_EQ(s.cx, c.cx);
        EXPECT_EQ(s.cy, c.cy);
        // Compared exactly, so the shortened value of pi is part of the result; a longer constant
        // could change the last bits. The float angle is widened to double before the
        // multiplication.
        EXPECT_EQ(s.a, static_cast<double>(c.angle) * (3.14159265358979 / 180));
    }
}

TEST(LayoutSurface, NonFiniteAngleRaisesTheFloatingPointError)
{
    for (float angle : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
        expectHostError(err::kFloatingPoint, [&] { squareSurface(21, 26, angle, kTpp, kTpp); });
        // The same angle through the whole layout must end in the same error, so no stage before
        // the square may turn it into another one.
        LayoutInput in;
        in.caption = u"AB";
        in.labelAngle = angle;
        expectHostError(err::kFloatingPoint, [&] { layout(in, FixedMeasurer{}); });
    }
}

// ---- Corners -----------------------------------------------------------------------------

TEST(LayoutCorners, CornersByAlignmentAndAngle)
{
    struct Case {
        const char* name;
        int32_t alignHoriz;
        float angle;
        int32_t cx;
        AlignMode mode;
        std::array<Point, 4> p;
    };
    // W = 21, H = 26, cy = 47.
    const std::vector<Case> cases{
        {"left at 0", kAlignLeftJustify, 0, 47, AlignMode::Left, {{{47, 47}, {68, 47}, {68, 73}, {47, 73}}}},
        {"fit width is left", kAlignFitWidth, 0, 47, AlignMode::Left, {{{47, 47}, {68, 47}, {68, 73}, {47, 73}}}},
        {"left at 90", kAlignLeftJustify, 90, 47, AlignMode::Left, {{{47, 47}, {47, 68}, {21, 68}, {21, 47}}}},
        // P2 from the rounded P1 gives 44; from the unrounded one it would be 43.
        {"left at 45", kAlignLeftJustify, 45, 47, AlignMode::Left, {{{47, 47}, {62, 62}, {44, 80}, {29, 65}}}},
        {"right at 0", kAlignRightJustify, 0, 47, AlignMode::Right, {{{26, 47}, {47, 47}, {47, 73}, {26, 73}}}},
        {"right at 180: W right of the centre", kAlignRightJustify, 180, 47, AlignMode::Right,
         {{{68, 47}, {47, 47}, {47, 21}, {68, 21}}}},
        {"centre at 0: 36.5 rounds to 36", kAlignCenter, 0, 47, AlignMode::Centre,
         {{{36, 47}, {57, 47}, {57, 73}, {36, 73}}}},
        {"centre at 0: 37.5 rounds to 38", kAlignCenter, 0, 48, AlignMode::Centre,
         {{{38, 47}, {59, 47}, {59, 73}, {38, 73}}}},
        {"other value at 0", 7, 0, 47, AlignMode::None, {{{0, 0}, {21, 0}, {21, 26}, {0, 26}}}},
        {"other value at 90", -1, 90, 47, AlignMode::None, {{{0, 0}, {0, 21}, {-26, 21}, {-26, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // P0 to P1 runs along the text by W, and P1 to P2 down the block by H, with y growing
        // downward. Left puts P0 on the centre; right puts it W before the centre along the text,
        // so at 180 degrees it lies at 47 + 21 = 68. Centre goes back half of W, 47 - 10.5 = 36.5
        // -> 36. Any other alignment starts at (0, 0).
        const Corners corners = referenceCorners(c.alignHoriz, 21, 26, c.cx, 47, angleRadians(c.angle));
        EXPECT_EQ(corners.mode, c.mode);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(corners.p[k], c.p[k]) << "P" << k << " = (" << corners.p[k].x << ", " << corners.p[k].y << ")";
    }
}

// ---- Bounds and shadow -------------------------------------------------------------------

TEST(LayoutBounds, ShadowWidensTheBoxOnItsSide)
{
    struct Case {
        const char* name;
        float angle;
        int32_t shadowX;
        int32_t shadowY;
        Bounds expected;
    };
    // Left Justify, W = 21, H = 26, centre (47, 47).
    const std::vector<Case> cases{
        {"no shadow", 0, 0, 0, {47, 68, 47, 73, 21, 26}},
        {"ShadowX -3 lowers minX", 0, -3, 0, {44, 68, 47, 73, 24, 26}},
        {"ShadowX 3 raises maxX", 0, 3, 0, {47, 71, 47, 73, 24, 26}},
        {"ShadowY -3 lowers minY", 0, 0, -3, {47, 68, 44, 73, 21, 29}},
        {"ShadowX 1 raises maxX, ShadowY -1 lowers minY", 0, 1, -1, {47, 69, 46, 73, 22, 27}},
        {"2 and 2", 0, 2, 2, {47, 70, 47, 75, 23, 28}},
        {"rotated 90: H wide and W high", 90, 0, 0, {21, 47, 47, 68, 26, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Corners corners = referenceCorners(kAlignLeftJustify, 21, 26, 47, 47, angleRadians(c.angle));
        // A negative offset lowers the minimum of its axis and a positive one raises the maximum,
        // so one side moves per axis. ShadowX = -3 takes minX from 47 to 44, and the width grows
        // from 21 to 24.
        const Bounds b = boundsWithShadow(corners, c.shadowX, c.shadowY);
        EXPECT_EQ(b.minX, c.expected.minX);
        EXPECT_EQ(b.maxX, c.expected.maxX);
        EXPECT_EQ(b.minY, c.expected.minY);
        EXPECT_EQ(b.maxY, c.expected.maxY);
        EXPECT_EQ(b.boxW, c.expected.boxW);
        EXPECT_EQ(b.boxH, c.expected.boxH);
    }
}

TEST(LayoutBounds, HugeShadowOverflows)
{
    const Corners corners = referenceCorners(kAlignLeftJustify, 21, 26, 47, 47, 0);
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int32_t low = std::numeric_limits<int32_t>::min();
    // For the largest value the sum 68 + 2147483647 no longer fits. For the smallest the sum still
    // does, 47 - 2147483648 = -2147483601, but the width from there to 68 does not.
    for (auto [sx, sy] : std::vector<std::pair<int32_t, int32_t>>{{big, 0}, {low, 0}, {0, big}, {0, low}}) {
        SCOPED_TRACE(testing::Message() << sx << ", " << sy);
        expectHostError(err::kOverflow, [&] { boundsWithShadow(corners, sx, sy); });
    }
}

// ---- Line reference points -----------------------------------------------------------------

TEST(LayoutLinePoints, LinesStepFromTheCentreAlongTheBlockHeight)
{
    struct Case {
        const char* name;
        int32_t alignHoriz;
        float angle;
        int32_t H;
        int16_t n;
        std::vector<Point> points;  // lines 1..n
    };
    // W = 21, centre (47, 47).
    const std::vector<Case> cases{
        {"left at 0", kAlignLeftJustify, 0, 26, 2, {{47, 47}, {47, 60}}},
        {"left at 90: lines step leftward", kAlignLeftJustify, 90, 26, 2, {{47, 47}, {34, 47}}},
        {"right at 180: from the centre, not from P0", kAlignRightJustify, 180, 26, 2, {{47, 47}, {47, 34}}},
        // -6.5 and -19.5 from the centre round to even.
        {"four lines round half to even", kAlignLeftJustify, 90, 26, 4, {{47, 47}, {40, 47}, {34, 47}, {28, 47}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Corners corners = referenceCorners(c.alignHoriz, 21, c.H, 47, 47, angleRadians(c.angle));
        // Line i lies (i - 1) / n of the way along P3 - P0, measured from the centre. Left at 90
        // degrees with H = 26 and two lines gives 47 - 26 / 2 = 34. With four lines the second is
        // at 47 - 6.5 = 40.5 -> 40.
        for (int16_t i = 1; i <= c.n; ++i)
            EXPECT_EQ(lineReferencePoint(i, c.n, corners, 47, 47), c.points[std::size_t(i - 1)]) << "line " << i;
    }
}

TEST(LayoutLinePoints, ProductOverflowsAndLinesOutsideTheBlockAreInvalid)
{
    Corners corners;
    corners.p[0] = {0, 0};
    corners.p[3] = {2000000000, 0};
    EXPECT_EQ(lineReferencePoint(2, 3, corners, 0, 0), (Point{666666667, 0}));
    expectHostError(err::kOverflow, [&] { lineReferencePoint(3, 3, corners, 0, 0); });
    corners.p[0] = {-2000000000, 0};
    expectHostError(err::kOverflow, [&] { lineReferencePoint(1, 3, corners, 0, 0); });
    expectHostError(err::kInvalidCall, [&] { lineReferencePoint(0, 3, corners, 0, 0); });
    expectHostError(err::kInvalidCall, [&] { lineReferencePoint(4, 3, corners, 0, 0); });
}

// ---- Placement ---------------------------------------------------------------------------

TEST(LayoutPlacement, AlignsOrStretchesTheBoxInTheControl)
{
    struct Case {
        const char* name;
        int32_t alignHoriz;
        int32_t alignVert;
        int32_t boxW, boxH;
        double controlWidth, controlHeight;
        double tppx;
        int32_t dx, dy, dw, dh;
    };
    // Twips per pixel down is 15 throughout: a control Height of 615 twips is Hc = 41 pixels.
    // Centre and middle place the block at round(Wc / 2 - boxW / 2), halves to even, with both
    // halves taken as reals: a block of odd size puts its half pixel into the sum before rounding.
    const std::vector<Case> cases{
        {"left, top", kAlignLeftJustify, kAlignTopJustify, 50, 20, 1515, 615, 15, 0, 0, 50, 20},
        {"right, bottom", kAlignRightJustify, kAlignBottomJustify, 50, 20, 1515, 615, 15, 51, 21, 50, 20},
        {"centre 25.5 -> 26, middle 10.5 -> 10", kAlignCenter, kAlignMiddle, 50, 20, 1515, 615, 15, 26, 10, 50, 20},
        {"centre 26.5 -> 26", kAlignCenter, kAlignTopJustify, 50, 20, 1545, 615, 15, 26, 0, 50, 20},
        {"odd block 51 in 100: centre 24.5 -> 24; odd block 23 in 40: middle 8.5 -> 8", kAlignCenter, kAlignMiddle,
         51, 23, 1500, 600, 15, 24, 8, 51, 23},
        {"odd block 9 in 60: centre and middle 25.5 -> 26", kAlignCenter, kAlignMiddle, 9, 9, 900, 900, 15, 26, 26,
         9, 9},
        {"odd block 31 in 120: centre 44.5 -> 44", kAlignCenter, kAlignTopJustify, 31, 20, 1800, 615, 15, 44, 0, 31,
         20},
        {"odd block in an odd control: 51 in 101 centres at 25, 19 in 41 at 11", kAlignCenter, kAlignMiddle, 51, 19,
         1515, 615, 15, 25, 11, 51, 19},
        {"odd block in a fractional control: 51 in 126.25 centres at 37.625 -> 38", kAlignCenter, kAlignTopJustify, 51,
         20, 1515, 615, 12, 38, 0, 51, 20},
        {"right and bottom of odd blocks: 100 - 51, 41 - 19", kAlignRightJustify, kAlignBottomJustify, 51, 19, 1500,
         615, 15, 49, 22, 51, 19},
        {"right of an odd block in a fractional control: 126.25 - 51 -> 75", kAlignRightJustify, kAlignTopJustify, 51,
         20, 1515, 615, 12, 75, 0, 51, 20},
        {"fit width and height", kAlignFitWidth, kAlignFitHeight, 50, 20, 1515, 615, 15, 0, 0, 101, 41},
        {"fit width of a fractional pixel width", kAlignFitWidth, kAlignTopJustify, 50, 20, 1515, 615, 12, 0, 0, 126,
         20},
        {"right justify of a block wider than the control", kAlignRightJustify, kAlignTopJustify, 50, 20, 450, 615, 15,
         -20, 0, 50, 20},
        {"centre of an odd block wider than the control: 15 - 25.5 = -10.5 -> -10", kAlignCenter, kAlignTopJustify, 51,
         20, 450, 615, 15, -10, 0, 51, 20},
        {"values outside 0..3 give an empty rectangle", 4, -1, 50, 20, 1515, 615, 15, 0, 0, 0, 0},
        {"only the horizontal value outside", 99, kAlignBottomJustify, 50, 20, 1515, 615, 15, 0, 21, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the size of the box is filled in, because the placement works from its width and
        // height and not from where it lies on the surface.
        Bounds box;
        box.boxW = c.boxW;
        box.boxH = c.boxH;
        const Placement p =
            placement(false, c.alignHoriz, c.alignVert, box, c.controlWidth, c.controlHeight, c.tppx, 15);
        // Without AutoSize the picture keeps the size of the control, in twips and unrounded,
        // whatever the block measures.
        EXPECT_EQ(p.pictureWidthTwips, c.controlWidth);
        EXPECT_EQ(p.pictureHeightTwips, c.controlHeight);
        EXPECT_EQ(p.dx, c.dx);
        EXPECT_EQ(p.dy, c.dy);
        EXPECT_EQ(p.dw, c.dw);
        EXPECT_EQ(p.dh, c.dh);
    }
}

TEST(LayoutPlacement, AutoSizeIgnoresAlignmentAndSizesThePictureToTheBox)
{
    Bounds box;
    box.boxW = 50;
    box.boxH = 20;
    for (int32_t align : {kAlignLeftJustify, kAlignRightJustify, kAlignCenter, kAlignFitWidth, 7}) {
        SCOPED_TRACE(align);
        // The two factors differ here so that swapped axes show: 50 * 15 = 750 and 20 * 12 = 240.
        // The alignment 7 would give an empty rectangle without AutoSize; here it is ignored like
        // the others.
        const Placement p = placement(true, align, align, box, 1515, 615, 15, 12);
        EXPECT_EQ(p.pictureWidthTwips, 750);
        EXPECT_EQ(p.pictureHeightTwips, 240);
        EXPECT_EQ(p.dx, 0);
        EXPECT_EQ(p.dy, 0);
        EXPECT_EQ(p.dw, 50);
        EXPECT_EQ(p.dh, 20);
    }
}

// ---- AutoSizeControl ----------------------------------------------------------------------

TEST(AutoSizeControl, NewControlsTakeTheStandardSizeAndAutoSizeAddsTheFrame)
{
    struct Case {
        const char* name;
        AutoSizeInput in;
        std::optional<ControlSize> expected;
    };
    const std::vector<Case> cases{
        {"new control", {true, false, 3000, 900, 2940, 840, 750, 300}, ControlSize{1815, 495}},
        {"new control with AutoSize", {true, true, 3000, 900, 2940, 840, 750, 300}, ControlSize{1815, 495}},
        {"AutoSize off", {false, false, 3000, 900, 2940, 840, 750, 300}, std::nullopt},
        {"AutoSize with a frame", {false, true, 1600, 500, 1540, 440, 750, 300}, ControlSize{810, 360}},
        {"AutoSize without a frame", {false, true, 1600, 500, 1600, 500, 750, 300}, ControlSize{750, 300}},
        {"frames round half to even", {false, true, 1601.5, 500.5, 1540, 440, 750, 300}, ControlSize{812, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is the outer size less the inner one, rounded and added to the picture: 1601.5
        // - 1540 = 61.5 -> 62, and 750 + 62 = 812. A new control gets 1815 x 495 with or without
        // AutoSize, and an empty result means that the size stays as it is.
        EXPECT_EQ(AutoSizeControl(c.in), c.expected);
    }
}

// ---- The whole layout ----------------------------------------------------------------------

TEST(Layout, TwoLinesAtZeroDegrees)
{
    LayoutInput in;
    in.caption = u"AB\r\nC";
    in.controlWidth = 1815;
    in.controlHeight = 495;
    const CaptionPlan r = layout(in, FixedMeasurer{});
    EXPECT_EQ(r.split.n, 2);
    EXPECT_EQ(r.split.W, 14);
    // No pixel reader was passed, so nothing is scanned and W stays at the measured 14.
    EXPECT_EQ(r.inkExtent, 0);
    EXPECT_EQ(r.W, 14);
    EXPECT_EQ(r.H, 26);
    // With equal factors the centre is W + H = 14 + 26 on both axes. The corners and line points
    // that follow are counted from there.
    EXPECT_EQ(r.surface.cx, 40);
    EXPECT_EQ(r.surface.cy, 40);
    EXPECT_EQ(r.corners.p[1], (Point{54, 40}));
    EXPECT_EQ(r.corners.p[3], (Point{40, 66}));
    EXPECT_EQ(r.bounds.boxW, 14);
    EXPECT_EQ(r.bounds.boxH, 26);
    // Two lines plus the unused element 0, so that the index equals the line number.
    ASSERT_EQ(r.linePoints.size(), 3u);
    EXPECT_EQ(r.linePoints[1], (Point{40, 40}));
    EXPECT_EQ(r.linePoints[2], (Point{40, 53}));
    EXPECT_EQ(r.placement.pictureWidthTwips, 1815);
    EXPECT_EQ(r.placement.dw, 14);
    EXPECT_EQ(r.placement.dh, 26);
}

TEST(Layout, OverhangWidensTheBlock)
{
    struct Case {
        const char* name;
        float angle;
        Point ink;
        int32_t E;
        int32_t W;
    };
    // "AB": W = 14, h = 13; the band is 27 x 13 unrotated, 13 x 27 rotated.
    const std::vector<Case> cases{
        {"italic overhang of two pixels", 0, {15, 6}, 16, 16},
        {"rotated band reads downward", 90, {5, 15}, 16, 16},
        {"ink within the advance leaves W", 0, {12, 6}, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutInput in;
        in.caption = u"AB";
        in.labelAngle = c.angle;
        // Plays a band with a single black pixel. Outside the band it answers -1, and the limits
        // swap when the text is rotated, as the sides of the band do.
        const PixelReader pixel = [&c](int32_t x, int32_t y) -> int64_t {
            const bool rotated = c.angle != 0;
            if (x < 0 || y < 0 || x >= (rotated ? 13 : 27) || y >= (rotated ? 27 : 13))
                return -1;
            return x == c.ink.x && y == c.ink.y ? 0 : kWhite;
        };
        const CaptionPlan r = layout(in, FixedMeasurer{}, pixel);
        // The measured width stays in the split as it was; only the block width r.W takes up the
        // overhang.
        EXPECT_EQ(r.split.W, 14);
        EXPECT_EQ(r.inkExtent, c.E);
        EXPECT_EQ(r.W, c.W);
        // The height of one line is 13, so W + H is c.W + 13. Ink at 15 gives an extent of 16 and
        // a centre at 29, which shows that the square is built from the widened block.
        EXPECT_EQ(r.surface.cx, c.W + 13);
    }
}

TEST(Layout, OnlyLineBreaksGiveAnEmptyBlock)
{
    LayoutInput in;
    in.caption = u"\r\n\r\n";
    in.controlWidth = 1815;
    in.controlHeight = 495;
    const PixelReader white = [](int32_t, int32_t) -> int64_t { return kWhite; };
    const CaptionPlan r = layout(in, FixedMeasurer{}, white);
    EXPECT_EQ(r.split.n, 0);
    EXPECT_EQ(r.W, 0);
    EXPECT_EQ(r.split.h, 0);
    EXPECT_EQ(r.H, 0);
    EXPECT_EQ(r.bounds.boxW, 0);
    EXPECT_EQ(r.bounds.boxH, 0);
    // Only the placeholder at index 0. No reference point is computed, so nothing is divided by a
    // line count of 0.
    EXPECT_EQ(r.linePoints.size(), 1u);
    EXPECT_EQ(r.placement.dw, 0);
    EXPECT_EQ(r.placement.dh, 0);
}

TEST(Layout, AutoSizedPictureGrowsByTheShadow)
{
    LayoutInput in;
    in.caption = u"AB";
    in.shadowX = 2;
    in.shadowY = 2;
    in.autoSize = true;
    in.alignHoriz = kAlignFitWidth;
    in.alignVert = kAlignFitHeight;
    in.controlWidth = 1815;
    in.controlHeight = 495;
    const CaptionPlan r = layout(in, FixedMeasurer{});
    // The block of 14 x 13 grows by the shadow to 16 x 15. Both alignments ask for a fit to the
    // control, but AutoSize takes precedence.
    EXPECT_EQ(r.placement.pictureWidthTwips, 16 * kTpp);
    EXPECT_EQ(r.placement.pictureHeightTwips, 15 * kTpp);
    EXPECT_EQ(r.placement.dw, 16);
    EXPECT_EQ(r.placement.dh, 15);
}

TEST(Layout, FitWidthStretchesTheRotatedBoundingBox)
{
    for (float angle : {30.0f, 135.0f, -60.0f}) {
        SCOPED_TRACE(angle);
        LayoutInput in;
        in.caption = u"Hello\nWorld";
        in.labelAngle = angle;
        in.alignHoriz = kAlignFitWidth;
        in.controlWidth = 3000;
        in.controlHeight = 495;
        const CaptionPlan r = layout(in, FixedMeasurer{});
        EXPECT_EQ(r.placement.dx, 0);
        // 3000 / 15 = 200 pixels at every angle, while the height stays that of the rotated box,
        // since only the horizontal alignment asks for a fit.
        EXPECT_EQ(r.placement.dw, 200);
        EXPECT_EQ(r.placement.dh, r.bounds.boxH);
    }
}

TEST(Layout, HugeShadowOverflows)
{
    LayoutInput in;
    in.caption = u"AB";
    in.shadowX = std::numeric_limits<int32_t>::max();
    // The overflow arises in the bounds stage and must come out of layout() unchanged.
    expectHostError(err::kOverflow, [&] { layout(in, FixedMeasurer{}); });
}

// ---- The plan, stage by stage -------------------------------------------------------------

// Every character the same given size.
class SizedMeasurer : public Measurer {
public:
    // Takes any size, so a test can push one stage past its number range with a few very large
    // characters.
    SizedMeasurer(int32_t charWidth, int32_t charHeight) : m_charWidth{charWidth}, m_charHeight{charHeight} {}
    TextExtent extent(std::u16string_view text) const override
    {
        return TextExtent{static_cast<int32_t>(text.size()) * m_charWidth, m_charHeight};
    }

private:
    int32_t m_charWidth{0};
    int32_t m_charHeight{0};
};

// Metrics of characters of one size whose overhang band is `band` (all white without one),
// handed over as a buffer; records what the layout asked for.
class BandMetrics final : public Metrics {
public:
    // The band is not copied or owned, so it must outlive this object.
    BandMetrics(int32_t charWidth, int32_t charHeight, const Band* band = nullptr)
        : m_measurer(charWidth, charHeight), m_band(band)
    {
    }
    TextExtent extent(std::u16string_view text) const override { return m_measurer.extent(text); }
    // Returns a view of m_pixels, a member, so the pixels are still there when the caller scans
    // them. A second call replaces them and invalidates the earlier buffer. Without a band the
    // default buffer is returned.
    PixelBuffer overhang(const OverhangBand& b, int32_t W, std::u16string_view widest) override
    {
        ++asked;
        askedBand = b;
        askedW = W;
        // Copied into a string, because the view may refer to text that is gone by the time a test
        // looks at it.
        widestLine = widest;
        PixelBuffer out;
        if (!m_band)
            return out;
        m_pixels = m_band->argb(m_band->width());
        out.pixels = m_pixels.data();
        out.width = m_band->width();
        out.height = m_band->height();
        out.stride = m_band->width();
        out.black = kOpaqueBlackArgb;
        return out;
    }

    int asked{0};
    OverhangBand askedBand;
    // No width has this value, so a layout that did not ask for the band can be told from one that
    // asked with W = 0.
    int32_t askedW{-1};
    std::u16string widestLine;

private:
    SizedMeasurer m_measurer;
    const Band* m_band;
    std::vector<uint32_t> m_pixels;
};

TEST(CaptionPlan, EachStageHoldsWhatItsFunctionComputes)
{
    LayoutInput in;
    in.caption = u"AB\r\nC";
    in.alignHoriz = kAlignRightJustify;
    in.shadowX = 2;
    in.shadowY = 3;
    in.controlWidth = 1815;
    in.controlHeight = 495;
    // Ink two pixels past the advance of "AB" (W = 14) on its 27 x 13 band.
    Band ink(27, 13);
    ink.set(15, 6);
    BandMetrics metrics(kCharWidth, kCharHeight, &ink);
    const CaptionPlan r = layout(in, metrics);

    EXPECT_EQ(r.done, CaptionPlan::Stage::LinesLaidOut);
    EXPECT_EQ(linesOf(r.split), (std::vector<std::u16string>{u"AB", u"C"}));
    EXPECT_EQ(r.split.W, 14);
    EXPECT_EQ(metrics.asked, 1) << "the band is drawn once";
    // The band is asked for with the measured width of 14, before any widening, since its ink is
    // what decides the widening.
    EXPECT_EQ(metrics.askedBand, overhangBand(14, kCharHeight, false, kTpp, kTpp));
    EXPECT_EQ(metrics.askedW, 14);
    EXPECT_EQ(metrics.widestLine, u"AB");
    EXPECT_EQ(r.band, metrics.askedBand);
    EXPECT_EQ(r.inkExtent, 16);
    EXPECT_EQ(r.W, 16);
    EXPECT_EQ(r.H, 26);
    // The square, the corners and the bounds are those of the widened block.
    EXPECT_EQ(r.surface, squareSurface(16, 26, 0, kTpp, kTpp));
    // The centre is now 16 + 26 = 42, and right justify puts P0 at 42 - 16 = 26. With the
    // unwidened W of 14 it would lie at 40 - 14, also 26, so the comparison covers all corners and
    // not just P0.
    EXPECT_EQ(r.corners, referenceCorners(kAlignRightJustify, 16, 26, r.surface.cx, r.surface.cy, 0));
    EXPECT_EQ(r.bounds, boundsWithShadow(r.corners, 2, 3));
    // The shadow makes the box 16 + 2 = 18 wide and 26 + 3 = 29 high. The control is 1815 / 15 =
    // 121 pixels wide, so dx is 121 - 18 = 103.
    const Placement place = placement(false, kAlignRightJustify, kAlignTopJustify, r.bounds, 1815, 495, kTpp, kTpp);
    EXPECT_EQ(r.placement.dx, place.dx);
    EXPECT_EQ(r.placement.dw, place.dw);
    EXPECT_EQ(r.placement.dh, place.dh);
    const Point first = lineReferencePoint(1, 2, r.corners, r.surface.cx, r.surface.cy);
    const Point second = lineReferencePoint(2, 2, r.corners, r.surface.cx, r.surface.cy);
    // Element 0 is a default point in both lists, so text and shadow of line i share the index i.
    // The two text points are (42, 42) and (42, 55).
    EXPECT_EQ(r.linePoints, (std::vector<Point>{Point{}, first, second}));
    EXPECT_EQ(r.shadowPoints, (std::vector<Point>{Point{}, shadowPoint(first, 2, 3), shadowPoint(second, 2, 3)}));
    EXPECT_EQ(r.linesPlaced(), 2);

    // The same plan from a reader of the band as from its pixels.
    const CaptionPlan plain = layout(in, SizedMeasurer{kCharWidth, kCharHeight}, ink.reader());
    EXPECT_EQ(plain.inkExtent, r.inkExtent);
    EXPECT_EQ(plain.W, r.W);
    EXPECT_EQ(plain.bounds, r.bounds);
    EXPECT_EQ(plain.linePoints, r.linePoints);
    EXPECT_EQ(plain.shadowPoints, r.shadowPoints);
    EXPECT_EQ(plain.placement.dw, r.placement.dw);
}

TEST(CaptionPlan, NoLinesStillFinishesTheSurface)
{
    LayoutInput in;
    in.caption = u"\r\n";
    BandMetrics metrics(kCharWidth, kCharHeight);
    const CaptionPlan r = layout(in, metrics);
    EXPECT_EQ(r.done, CaptionPlan::Stage::LinesLaidOut);
    // The band is requested even when there is no line, with empty text for the widest one.
    EXPECT_EQ(metrics.asked, 1);
    EXPECT_EQ(metrics.widestLine, u"");
    EXPECT_EQ(r.linesPlaced(), 0);
}

// A caller that draws is left with the stages before the raising one in the plan, and the lines
// placed before the one that raised.
TEST(CaptionPlan, RaisingStageLeavesTheStagesBeforeIt)
{
    using Stage = CaptionPlan::Stage;
    struct Case {
        const char* name;
        std::u16string caption;
        int32_t charWidth;
        int32_t charHeight;
        float angle;
        int32_t shadowX;
        bool readBand;
        int error;
        // The last stage that was completed, which is the one before the stage that raises.
        Stage done;
        int32_t linesPlaced;
    };
    std::u16string tooManyLines;
    // The <= makes 32768 passes, one line more than the split can count.
    for (int i = 0; i <= std::numeric_limits<int16_t>::max(); ++i)
        tooManyLines += u"a\n";
    const int32_t big = std::numeric_limits<int32_t>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four lines 201326592 high: the square and corners fit, the fourth line's step of 3 x H does not.
    const int32_t tallLine = (1 << 27) + (1 << 26);
    const std::vector<Case> cases{
        {"split: more than 32767 lines", tooManyLines, kCharWidth, kCharHeight, 0, 0, false, err::kOverflow,
         Stage::None, 0},
        {"ink scan: band past the single-precision steps", u"a", 1 << 24, kCharHeight, 0, 0, true, err::kOverflow,
         Stage::Measured, 0},
        {"block height: two lines of 2^30", u"a\na", kCharWidth, 1 << 30, 0, 0, false, err::kOverflow,
         Stage::OverhangMeasured, 0},
        {"square: non-finite angle", u"AB", kCharWidth, kCharHeight, nan, 0, false, err::kFloatingPoint,
         Stage::BlockMeasured, 0},
        {"corners: four lines of 2^28", u"a\na\na\na", kCharWidth, 1 << 28, 0, 0, false, err::kOverflow,
         Stage::SurfaceReady, 0},
        {"bounds: huge shadow", u"AB", kCharWidth, kCharHeight, 0, big, false, err::kOverflow, Stage::CornersReady,
         0},
        {"line points: the fourth line's step", u"a\na\na\na", kCharWidth, tallLine, 0, 0, false, err::kOverflow,
         Stage::Placed, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutInput in;
        in.caption = c.caption;
        in.labelAngle = c.angle;
        in.shadowX = c.shadowX;
        // Left empty except for the ink scan case. Without a reader that stage finds no ink and
        // finishes at once, so the cases with huge characters get past it to the stage they are
        // meant for.
        PixelReader reader;
        if (c.readBand)
            reader = [](int32_t, int32_t) -> int64_t { return kWhite; };
        // Created outside the call, so it survives the exception. A plan returned by value would
        // be lost when layOut raises.
        CaptionPlan plan;
        expectHostError(c.error, [&] { layOut(in, SizedMeasurer{c.charWidth, c.charHeight}, reader, plan); });
        EXPECT_EQ(plan.done, c.done);
        EXPECT_EQ(plan.linesPlaced(), c.linesPlaced);
        // Element 0 is there even when the split itself raised, hence the + 1. In the last case
        // three lines are placed and the list has four elements.
        EXPECT_EQ(plan.linePoints.size(), static_cast<std::size_t>(c.linesPlaced) + 1) << "no point past the failure";
    }
}

}  // namespace
}  // namespace vm::layout
