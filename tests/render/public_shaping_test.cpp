// A line shaped on public interfaces only (hb-ft on our own FreeType faces, ICU's bidi,
// fontconfig's fallbacks) has the glyphs QTextLayout gives the same text in the same font, at
// the same places: every pinned face at small to large sizes, in every script.
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "platform/qt/gdi_p.h"
#include "platform/qt/shaping_p.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

using namespace text_test;

// A glyph as drawn: its face, its index and its place from the line's left end on its baseline,
// in the painter's 1/64 pixels.
using Placed = std::tuple<std::string, int, quint32, long, long>;

constexpr double kFixedPerPixel = 64;

long fixed(qreal v) { return std::lround(v * kFixedPerPixel); }

void collect(const QList<QGlyphRun>& runs, qreal baseline, std::vector<Placed>& out)
{
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype g = 0; g < glyphs.size(); ++g)
            out.emplace_back(face.familyName().toStdString(), qRound(face.pixelSize()), glyphs[g], fixed(places[g].x()),
                             fixed(places[g].y() - baseline));
    }
    std::sort(out.begin(), out.end());
}

std::vector<Placed> byTextLayout(const QFont& font, const std::u16string& text)
{
    QTextLayout layout(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), font);
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(static_cast<int>(text.size()));
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    std::vector<Placed> out;
    collect(layout.glyphRuns(), line.ascent(), out);
    return out;
}

std::string describe(const Placed& p)
{
    return std::get<0>(p) + "/" + std::to_string(std::get<1>(p)) + " #" + std::to_string(std::get<2>(p)) + " (" +
           std::to_string(std::get<3>(p)) + ", " + std::to_string(std::get<4>(p)) + ")";
}

std::string firstDifference(const std::vector<Placed>& own, const std::vector<Placed>& reference)
{
    for (std::size_t i = 0; i < std::min(own.size(), reference.size()); ++i)
        if (own[i] != reference[i])
            return "; first difference " + describe(own[i]) + " against " + describe(reference[i]);
    return "";
}

struct Caption {
    const char* name;
    const char* utf8;
};

const Caption kCaptions[] = {
    {"Latin", "AVATAR Wolf Tyre office fi, ffl."},
    {"Arabic", "مرحبا بالعالم"},
    {"Hebrew", "שָׁלוֹם עוֹלָם"},
    {"MixedBidi", "Hello مرحبا 123 עולם! (٣٤٥)"},
    {"CjkFallback", "汉字漢字かなカナ한"},
    {"Devanagari", "क्षत्रिय ज्ञान श्री"},
    // A character of every script between two of one that needs a fallback face's rules.
    {"CommonInsideDevanagari", "शुभ प्रभात · क्षत्रिय"},
    {"Emoji", "👍🏽 ok 👨\u200D👩\u200D👧 ❤\uFE0F"},
};

constexpr int kPixelSizes[] = {8, 11, 13, 16, 20, 24, 32, 48, 63, 64, 65, 72};
constexpr int64_t kPointsPerPixelNumerator = 10000 * 72;  // currency units of a point, 72 points an inch
constexpr int64_t kPixelsPerInch = 96;

TEST(PublicShaping, GivesTheGlyphsOfTextLayout)
{
    int differing = 0;
    for (const char16_t* face : {u"Liberation Sans", u"Liberation Serif", u"Liberation Mono", u"DejaVu Sans"})
        for (const int px : kPixelSizes)
            for (const Caption& c : kCaptions) {
                const std::u16string text = u16(c.utf8);
                Line line(face, 0, px * kPointsPerPixelNumerator / kPixelsPerInch);
                platform::FontEntry& entry = line.entry();
                const auto shaped = platform::shapeLineOnPublicInterfaces(entry, text);
                ASSERT_NE(shaped, nullptr) << c.name;
                std::vector<Placed> own;
                collect(shaped->runs, entry.ascent, own);
                const std::vector<Placed> reference = byTextLayout(entry.font, text);
                if (own != reference) {
                    ++differing;
                    ADD_FAILURE() << QString::fromUtf16(face).toStdString() << " " << px << " px, " << c.name
                                  << ": " << own.size() << " glyphs, QTextLayout " << reference.size()
                                  << firstDifference(own, reference);
                }
            }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace vm
