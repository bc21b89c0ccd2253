// A line shaped with HarfBuzz on our own faces is, member for member, the line QTextLayout lays
// out: the same runs of the same faces with the same glyphs at the same places, the same
// inks and chunk boxes, extents and width; in every script, with the characters the engine
// treats specially, in fonts that kern, space their letters or change case, and with more faces
// in turn than are kept ready for shaping.
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/qt/gdi_p.h"
#include "platform/limits.h"
#include "platform/qt/shaping_p.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

using namespace text_test;

// Where two lists of extents first differ, for a long line's message.
std::string firstDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at.first == a.end() && at.second == b.end())
        return "";
    const auto unit = static_cast<std::size_t>(at.first - a.begin());
    std::string s = "first difference at unit " + std::to_string(unit);
    if (at.first != a.end() && at.second != b.end())
        s += ": " + std::to_string(*at.first) + " against " + std::to_string(*at.second);
    return s;
}

// The same face: one family and style at one size and hinting, from the same font file (its
// head table), whichever way the raw font was made.
bool sameFace(const QRawFont& a, const QRawFont& b)
{
    return a.familyName() == b.familyName() && a.styleName() == b.styleName() && a.pixelSize() == b.pixelSize() &&
           a.hintingPreference() == b.hintingPreference() && a.fontTable("head") == b.fontTable("head");
}

void expectSameLine(const platform::ShapedLine& shaped, const platform::ShapedLine& engine)
{
    EXPECT_EQ(shaped.width, engine.width);
    EXPECT_EQ(shaped.extents, engine.extents) << firstDifference(shaped.extents, engine.extents);
    EXPECT_EQ(shaped.glyphCount, engine.glyphCount);
    EXPECT_EQ(shaped.ink, engine.ink);
    EXPECT_EQ(shaped.inks, engine.inks);
    EXPECT_EQ(shaped.chunkInks, engine.chunkInks);
    ASSERT_EQ(shaped.runs.size(), engine.runs.size());
    for (qsizetype i = 0; i < shaped.runs.size(); ++i) {
        EXPECT_TRUE(sameFace(shaped.runs[i].rawFont(), engine.runs[i].rawFont())) << "run " << i;
        EXPECT_EQ(shaped.runs[i].glyphIndexes(), engine.runs[i].glyphIndexes()) << "run " << i;
        EXPECT_EQ(shaped.runs[i].positions(), engine.runs[i].positions()) << "run " << i;
    }
}

// Each glyph's ink is its face's box of the glyph at the glyph's place.
void expectInksOfTheirFaces(const platform::ShapedLine& shaped)
{
    ASSERT_EQ(static_cast<std::size_t>(shaped.runs.size()), shaped.inks.size());
    for (qsizetype i = 0; i < shaped.runs.size(); ++i) {
        const QRawFont face = shaped.runs[i].rawFont();
        const QList<quint32> glyphs = shaped.runs[i].glyphIndexes();
        const QList<QPointF> positions = shaped.runs[i].positions();
        const std::vector<QRectF>& inks = shaped.inks[static_cast<std::size_t>(i)];
        ASSERT_EQ(static_cast<std::size_t>(glyphs.size()), inks.size());
        for (qsizetype g = 0; g < glyphs.size(); ++g)
            ASSERT_EQ(inks[static_cast<std::size_t>(g)], face.boundingRect(glyphs[g]).translated(positions[g]))
                << "run " << i << ", glyph " << g;
    }
}

std::u16string repeated(const char* utf8, std::size_t units)
{
    const std::u16string piece = u16(utf8);
    std::u16string text;
    while (text.size() < units)
        text += piece;
    return text;
}

// Every character from `first` to `last` but the controls, which are not shaped.
std::u16string everyCharacter(char16_t first, char16_t last)
{
    std::u16string text;
    for (char16_t c = first; c <= last; ++c)
        if (!platform::isOrdinaryControl(c))
            text += c;
    return text;
}

struct LineCase {
    const char* name;
    std::u16string text;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The engine puts at most this many units in one item.
constexpr std::size_t kLongerThanAnItem = 5000;

const LineCase kLines[] = {
    {"Latin", u16("AVATAR Wolf Tyre office fi, ffl.")},
    {"Arabic", u16("مرحبا بالعالم")},
    {"HebrewWithPoints", u16("שָׁלוֹם עוֹלָם")},
    {"MixedBidi", u16("Hello مرحبا 123 עולם! (٣٤٥)")},
    {"BidiControls", u16("abc \u202Eright to left\u202C \u2067isolated\u2069 end")},
    {"ArabicWithAFallbackFaceInside", u16("مرحبا汉字بالعالم")},
    {"Cjk", u16("汉字漢字かなカナ한")},
    {"Devanagari", u16("क्षत्रिय ज्ञान श्री")},
    {"EmojiWithModifierAndJoiner", u16("👍🏽 ok 👨\u200D👩\u200D👧 ❤\uFE0F")},
    {"SoftHyphenInsideAWord", u16("co\u00ADoperate")},
    {"JoinersInsideWords", u16("fi\u200Dne wa\u200Cit \u200B\u2060\uFEFF")},
    {"CombiningMarks", u16("e\u0301te\u0301 n\u0303o s\u0323\u0307 A\u030A q\u0307\u0323 \u0344")},
    {"SurrogatePairFallbackInsideLatin", u16("ab\U0001F600cd")},
    {"CharactersNoFaceHas", u16("ab\U0001D11Ecd\uE000ef\u0E01")},
    {"ALoneSurrogate", u"ab" + std::u16string(1, char16_t(0xD800)) + u"cd" + std::u16string(1, char16_t(0xDC00))},
    {"AnObjectReplacementCharacter", u16("ab\uFFFCcd")},
    {"ControlsBetweenStretches", u16("one\ttwo\u2028three\u0001")},
    {"OnlySpaces", u16("     ")},
    {"LongerThanAnItem", repeated("The quick brown fox مرحبا بالعالم ", kLongerThanAnItem)},
    // Latin, Greek and Cyrillic whole: more distinct characters and glyphs of one face, of
    // many advances and inks, than a small table of them holds.
    {"ManyDistinctGlyphs", everyCharacter(u'!', u'\u052F')},
};

// The selected face's font as the engine may be given it: as made for a font record, or with
// kerning, letter spacing or small capitals that the engine then applies.
enum class Variant { AsMade, Kerning, LetterSpacing, SmallCaps };

QFont varied(QFont font, Variant v)
{
    constexpr qreal kSpacingPx = 1.5;
    switch (v) {
    case Variant::AsMade: break;
    case Variant::Kerning: font.setKerning(true); break;
    case Variant::LetterSpacing: font.setLetterSpacing(QFont::AbsoluteSpacing, kSpacingPx); break;
    case Variant::SmallCaps: font.setCapitalization(QFont::SmallCaps); break;
    }
    return font;
}

class DirectShaping : public ::testing::TestWithParam<LineCase> {};

TEST_P(DirectShaping, IsTheTextEnginesLine)
{
    const std::u16string& text = GetParam().text;
    for (const char16_t* face : {u"Liberation Sans", u"Liberation Serif", u"DejaVu Sans"})
        for (const Variant v : {Variant::AsMade, Variant::Kerning, Variant::LetterSpacing, Variant::SmallCaps}) {
            SCOPED_TRACE(::testing::Message() << QString::fromUtf16(face).toStdString() << ", variant "
                                              << static_cast<int>(v));
            Line line(face, 0);
            platform::FontEntry entry = line.entry();
            entry.font = varied(entry.font, v);
            platform::clearShapingCache();
            const auto shaped = platform::shapeLine(entry, text);
            expectSameLine(*shaped, *platform::shapeLineThroughTextLayout(entry, text));
            expectInksOfTheirFaces(*shaped);
        }
}

INSTANTIATE_TEST_SUITE_P(Lines, DirectShaping, ::testing::ValuesIn(kLines),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Kerning reaches HarfBuzz as the font asks: the kerned line is narrower than the unkerned one.
TEST(DirectShaping, KernsAsTheFontSays)
{
    const std::u16string text = u"AVATAR";
    Line line(u"Liberation Sans", 0);
    platform::FontEntry kerned = line.entry();
    kerned.font.setKerning(true);
    platform::clearShapingCache();
    const auto plain = platform::shapeLine(line.entry(), text);
    platform::clearShapingCache();
    const auto withKerning = platform::shapeLine(kerned, text);
    EXPECT_LT(withKerning->width, plain->width);
    expectSameLine(*withKerning, *platform::shapeLineThroughTextLayout(kerned, text));
}

// A font that spaces its letters is laid out by QTextLayout: each letter of a line without
// ligatures or kerning advances by its face's advance and the spacing, and every unit's extent
// is the running sum rounded to the pixel, halves up, as the painter rounds.
TEST(DirectShaping, SpacedLettersAdvanceByTheirSpacing)
{
    constexpr qreal kSpacingPx = 1.5;
    constexpr double kFixedPerPixel = 64;
    const std::u16string text = u"AVATAR Wolf Tyre";
    Line line(u"Liberation Sans", 0);
    platform::FontEntry entry = line.entry();
    entry.font.setKerning(false);
    entry.font.setLetterSpacing(QFont::AbsoluteSpacing, kSpacingPx);
    platform::clearShapingCache();
    const auto shaped = platform::shapeLine(entry, text);
    const QString s = QString::fromStdU16String(text);
    const QList<quint32> glyphs = entry.raw.glyphIndexesForString(s);
    const QList<QPointF> advances = entry.raw.advancesForGlyphIndexes(glyphs);
    ASSERT_EQ(advances.size(), s.size());
    std::vector<int32_t> expected;
    long running = 0;
    for (const QPointF& advance : advances) {
        running += std::lround((advance.x() + kSpacingPx) * kFixedPerPixel);
        expected.push_back(static_cast<int32_t>(std::floor((running + kFixedPerPixel / 2) / kFixedPerPixel)));
    }
    EXPECT_EQ(shaped->extents, expected) << firstDifference(shaped->extents, expected);
    EXPECT_EQ(shaped->width, expected.back());
}

// Every face shaped in turn, twice over, with more faces than are kept ready: a face shaped
// again after it was let go shapes as it did.
TEST(DirectShaping, MoreFacesThanAreKept)
{
    constexpr int64_t kFirstPoints = 60000;
    constexpr int64_t kPointsStep = 10000;
    const int faces = static_cast<int>(limits::kMaxShapingFaces) + 2;
    std::vector<std::unique_ptr<Line>> lines;
    for (int i = 0; i < faces; ++i)
        lines.push_back(std::make_unique<Line>(u"Liberation Sans", 0, kFirstPoints + i * kPointsStep));
    platform::clearShapingCache();
    for (const char16_t* text : {u"Vellumark 1", u"Vellumark 2"})
        for (const auto& line : lines)
            expectSameLine(*platform::shapeLine(line->entry(), text),
                           *platform::shapeLineThroughTextLayout(line->entry(), text));
}

}  // namespace
}  // namespace vm
