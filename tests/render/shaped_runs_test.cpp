// The shaped line's glyphs are the ones Qt's text layout gives for the same line, face for
// face and position for position; and a frozen drawing becomes a picture without a copy of
// its pixels, the surface reading as before and the picture unchanged by later drawing.
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/color.h"
#include "platform/picture.h"
#include "platform/picturebox.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/shaping_p.h"
#include "platform/qt/canvas.h"
#include "platform/screen.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

using namespace text_test;

// A glyph as drawn: its face, its index and where its pen is.
using PlacedGlyph = std::tuple<std::string, double, quint32, double, double>;

std::vector<PlacedGlyph> placed(const QList<QGlyphRun>& runs, QPointF shift)
{
    std::vector<PlacedGlyph> out;
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            out.emplace_back(face.familyName().toStdString(), face.pixelSize(), glyphs[i], positions[i].x() + shift.x(),
                             positions[i].y() + shift.y());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The layout's runs of the line, its visual left end at 0 and its baseline at the selected
// face's ascent.
std::vector<PlacedGlyph> layoutRuns(platform::FontEntry& f, const std::u16string& text)
{
    const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    QTextLayout layout(s, f.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    const qreal left = std::min(line.cursorToX(0), line.cursorToX(static_cast<int>(s.size())));
    return placed(line.glyphRuns(), QPointF(-left, f.ascent - line.ascent()));
}

struct RunCase {
    const char* name;
    const char* text;  // UTF-8
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kRunCases[] = {
    {"Latin", "AVATAR Wolf Tyre office fi"},
    {"Arabic", "مرحبا بالعالم"},
    {"Hebrew", "שלום עולם"},
    {"Mixed", "Hello مرحبا 123 עולם!"},
    {"ArabicWithAFallbackFaceInside", "مرحبا汉字بالعالم"},
    {"Cjk", "汉字漢字かなカナ한"},
    {"Devanagari", "क्षत्रिय ज्ञान श्री"},
    {"Emoji", "👍🏽 ok"},
    {"LongerThanAChunkOfInk", "The quick brown fox jumps over the lazy dog, again and again and again."},
    // Characters HarfBuzz hides or the engine replaces: a soft hyphen shaped as a hyphen and
    // not drawn, joiners drawn as nothing.
    {"SoftHyphenInsideAWord", "co\u00ADoperate"},
    {"JoinersInsideWords", "fi\u200Dne wa\u200Cit"},
    // Marks composed with their base where the face has the composed letter, and stacked
    // where it has not.
    {"CombiningMarks", "e\u0301te\u0301 n\u0303o s\u0323\u0307 A\u030A q\u0307\u0323"},
    {"HebrewWithPoints", "שָׁלוֹם עוֹלָם"},
    // A fallback face's surrogate pair between the selected face's letters.
    {"SurrogatePairFallbackInsideLatin", "ab\U0001F600cd"},
    // Characters that no pinned face has, one from outside the basic plane.
    {"CharactersNoFaceHas", "ab\U0001D11Ecd\uE000ef"},
    {"OnlySpaces", "     "},
};

class ShapedRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ShapedRuns, AreTheLayoutsGlyphs)
{
    const std::u16string text = u16(GetParam().text);
    Line line(u"Liberation Sans", 0);
    platform::clearShapingCache();
    const auto shaped = platform::shapeLine(line.entry(), text);
    EXPECT_EQ(placed(shaped->runs, QPointF()), layoutRuns(line.entry(), text));
    std::size_t glyphs = 0;
    for (const QGlyphRun& run : shaped->runs)
        glyphs += static_cast<std::size_t>(run.glyphIndexes().size());
    EXPECT_EQ(glyphs, shaped->glyphCount);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ShapedRuns, ::testing::ValuesIn(kRunCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A frozen drawing taken as a picture: the picture holds the surface's own pixels (no copy),
// the surface still reads as the drawing, and drawing on the surface afterwards leaves the
// picture as it was.
TEST(FrozenPicture, TakesTheSurfacesPixelsWithoutACopy)
{
    Line line(u"Liberation Sans", 0);
    const QImage drawn = line.draw(u"Picture");
    line.box.painter().holdAll();
    line.box.freeze();
    const std::shared_ptr<Picture> picture = line.box.picture();
    ASSERT_TRUE(picture);
    const QImage& image = pictureImage(*picture);
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), drawn);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(image.constBits()), line.box.painter().heldPixels().pixels)
        << "the picture and the surface share one buffer";
    for (int y = 0; y < kSurfacePx; y += 7)
        for (int x = 0; x < kSurfacePx; x += 7)
            ASSERT_EQ(static_cast<uint32_t>(line.box.point(x, y)), platform::fromQRgb(drawn.pixel(x, y))) << x << ", " << y;

    const QImage before = image.copy();
    line.draw(u"More text over it");
    EXPECT_EQ(pictureImage(*picture), before) << "drawing on the surface copies the shared pixels first";
}

}  // namespace
}  // namespace vm
