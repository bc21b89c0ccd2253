// Text in every script the pinned fonts cover: shaped as a whole line, in bidirectional order,
// with fallback faces for the characters the selected face lacks, drawn pixel for pixel as Qt
// draws the same line, and measured as wide as it is drawn.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/picturebox.h"
#include "platform/qt/gdi_p.h"
#include "platform/qt/shaping_p.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

using namespace text_test;

struct ScriptCase {
    const char* name;
    const char* text;  // UTF-8
    bool colour;       // colour glyphs: compared as silhouettes
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const ScriptCase kScripts[] = {
    {"Arabic", "مرحبا بالعالم", false},
    {"Hebrew", "שלום עולם", false},
    {"Mixed", "Hello مرحبا 123 עולם!", false},
    {"Cjk", "汉字漢字かなカナ한", false},
    {"DevanagariConjuncts", "क्षत्रिय ज्ञान श्री", false},
    {"EmojiWithModifier", "👍🏽 ok", true},
    {"LatinKerningPairsAndLigature", "AVATAR Wolf Tyre office fi", false},
};

struct ScriptAngle {
    ScriptCase script;
    float degrees;
};

void PrintTo(const ScriptAngle& c, std::ostream* os) { *os << c.script.name << " at " << c.degrees; }

class Scripts : public ::testing::TestWithParam<ScriptAngle> {};

TEST_P(Scripts, DrawLikeQtWithNoMissingGlyph)
{
    const ScriptAngle t = GetParam();
    const std::u16string text = u16(t.script.text);
    Line line(u"Liberation Sans", t.degrees);
    const QImage drawn = line.draw(text);
    const QImage reference = qtDrawing(line.entry(), text, t.degrees);
    ASSERT_GT(inkCount(reference), 0);
    if (t.script.colour)
        EXPECT_EQ(silhouette(drawn), silhouette(reference));
    else
        EXPECT_EQ(drawn, reference);

    const auto shaped = platform::shapeLine(line.entry(), text);
    for (const QGlyphRun& run : shaped->runs)
        for (const quint32 glyph : run.glyphIndexes())
            EXPECT_NE(glyph, 0u) << "the missing glyph of " << run.rawFont().familyName().toStdString();
}

std::vector<ScriptAngle> allScriptAngles()
{
    std::vector<ScriptAngle> all;
    for (const ScriptCase& s : kScripts)
        for (const float a : {0.0f, 30.0f, 90.0f})
            all.push_back({s, a});
    return all;
}

INSTANTIATE_TEST_SUITE_P(AtAngles, Scripts, ::testing::ValuesIn(allScriptAngles()), [](const auto& tc) {
    return std::string(tc.param.script.name) + "_" + std::to_string(static_cast<int>(tc.param.degrees));
});

class ScriptExtent : public ::testing::TestWithParam<ScriptCase> {};

// The width the layout measures is the advance Qt lays the same line out with, and the last
// prefix extent is the whole line's.
TEST_P(ScriptExtent, IsTheDrawnRunsWidth)
{
    const std::u16string text = u16(GetParam().text);
    Line line(u"Liberation Sans", 0);
    const TextExtent e = line.turned.extent(text);
    const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    EXPECT_EQ(e.cx, qRound(QFontMetricsF(line.entry().font).horizontalAdvance(s)));
    EXPECT_EQ(e.cy, line.entry().ascent + line.entry().descent) << "the selected face's cell";
    std::vector<TextExtent> prefixes;
    line.turned.prefixExtents(text, prefixes);
    ASSERT_EQ(prefixes.size(), text.size());
    EXPECT_EQ(prefixes.back().cx, e.cx);
    for (std::size_t i = 1; i < prefixes.size(); ++i)
        EXPECT_GE(prefixes[i].cx, prefixes[i - 1].cx) << "no advance is negative in these scripts";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptExtent, ::testing::ValuesIn(kScripts),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Bidirectional order changes where glyphs go on the line, never where the line starts: a
// Hebrew line drawn left-justified has its visual left end at the reference point.
TEST(BidiOrder, AHebrewLineStartsAtItsPoint)
{
    Line line(u"Liberation Sans", 0);
    const std::u16string text = u16("שלום");
    const QImage drawn = line.draw(text);
    const int width = line.turned.extent(text).cx;
    int left = kSurfacePx;
    int right = -1;
    for (int y = 0; y < kSurfacePx; ++y)
        for (int x = 0; x < kSurfacePx; ++x)
            if ((drawn.pixel(x, y) | 0xFF000000u) == kInk) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left);
    EXPECT_GE(left, kOriginPx - 1);
    EXPECT_LE(right, kOriginPx + width);
}

// Only CR and LF split lines: a tab, U+2028 and U+2029 are drawn and measured as characters of
// the line, each with the selected face's own glyph and advance.
TEST(Controls, AreOrdinaryCharactersOfTheLine)
{
    Line line(u"Liberation Sans", 0);
    const std::u16string plain = u"ab";
    for (const char16_t c : {u'\t', char16_t{0x2028}, char16_t{0x2029}, char16_t{0x01}}) {
        const std::u16string text = std::u16string(u"a") + c + u"b";
        const int32_t width = line.turned.extent(text).cx;
        EXPECT_EQ(width, line.turned.extent(plain).cx + line.entry().glyph(c).second)
            << "U+" << std::hex << int(c);
        const auto shaped = platform::shapeLine(line.entry(), text);
        EXPECT_EQ(shaped->glyphCount, 3u) << "one glyph each, on one line";
    }
}

// Measuring a long Arabic caption shapes each character once: the work grows with the length.
TEST(Measuring, ALongArabicLineIsShapedOnce)
{
    Line line(u"Liberation Sans", 0);
    const std::u16string word = u16("مرحبا ");
    for (const std::size_t length : {std::size_t{1000}, std::size_t{10000}}) {
        std::u16string text;
        while (text.size() < length)
            text += word;
        text.resize(length);
        platform::clearShapingCache();
        const platform::ShapingCounters before = platform::shapingCounters();
        std::vector<TextExtent> prefixes;
        line.turned.prefixExtents(text, prefixes);
        const TextExtent whole = line.turned.extent(text);
        const platform::ShapingCounters after = platform::shapingCounters();
        EXPECT_EQ(after.units - before.units, length) << "every unit through the shaper once";
        EXPECT_EQ(after.lines - before.lines, 1u);
        EXPECT_EQ(prefixes.back().cx, whole.cx);
    }
}

// A face name longer than the font record's field is matched by its whole name.
TEST(FaceNames, ALongNameIsMatchedWhole)
{
    const char16_t* const longName = u"Vellumark Test Family With A Long Name";
    ASSERT_GT(std::u16string_view(longName).size(), LogFont::kFaceSize);
    const std::u16string text = u"Serif faces";
    Line named(longName, 0);
    Line serif(u"Liberation Serif", 0);
    Line sans(u"Liberation Sans", 0);
    EXPECT_EQ(named.draw(text), serif.draw(text));
    EXPECT_NE(named.draw(text), sans.draw(text));
    EXPECT_EQ(FaceNameOf(*named.turned.record()).size(), LogFont::kFaceSize - 1) << "the field is cut as ever";
}

}  // namespace
}  // namespace vm
