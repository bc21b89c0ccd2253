// The block transfers the renderer composes with: the painter's stretch (copy, stretch, shrink
// with AND) and its copy with a colour key (leave out one colour), between sparse off-screen
// surfaces.
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/picturebox.h"
#include "platform/qt/gdi_p.h"
#include "platform/screen.h"

namespace vm {
namespace {

// qRgb sets the alpha byte to 0xFF, and Surface::at forces the same alpha onto what it reads, so
// these constants compare with surface pixels by plain equality.
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(0xFF, 0, 0);
const QRgb kGreen = qRgb(0, 0xFF, 0);
const QRgb kBlue = qRgb(0, 0, 0xFF);
// Marks destination pixels that a transfer must leave alone. It cannot be mistaken for a tagged
// source pixel: tag() has 0x5A for blue, not 0x77.
const QRgb kGrey = qRgb(0x77, 0x77, 0x77);
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Drops the alpha byte, which an OLE colour has no place for.
OleColor ole(QRgb c) { return rgb(qRed(c), qGreen(c), qBlue(c)); }

// A distinct colour per source pixel.
QRgb tag(int x, int y) { return qRgb(0x10 + 0x20 * x, 0x10 + 0x20 * y, 0x5A); }

// An off-screen surface of w x h pixels in one background colour.
struct Surface {
    Surface(int w, int h, QRgb background)
    {
        // The box takes its size in twips, so each pixel count is multiplied by the twips per
        // pixel of its own axis: at 15 twips per pixel, 12 pixels become 180 twips.
        box.setSize(w * double(Screen::twipsPerPixelX()), h * double(Screen::twipsPerPixelY()));
        box.setBackColor(ole(background));
    }
    platform::Canvas& canvas() { return *box.painter().impl().canvas; }
    void set(int x, int y, QRgb c)
    {
        // The write goes straight into the held part of the canvas, so the pixel has to be held
        // first. The origin is read after this call because holding more can move it: with an
        // origin of (40, 40), surface pixel (41, 42) is data pixel (1, 2).
        canvas().ensure(QRect(x, y, 1, 1));
        canvas().data().setPixel(x - canvas().origin().x(), y - canvas().origin().y(), c);
    }
    // Takes surface coordinates with no origin to subtract, so a test can also read pixels that
    // are not held and expect the background there.
    QRgb at(int x, int y) { return static_cast<QRgb>(canvas().pixel(x, y)) | 0xFF000000u; }
    QImage image() { return canvas().toImage(); }
    Painter& dc() { return box.painter(); }

    // The references handed out by canvas() and dc() are reached through this box, so they must
    // not be kept after the Surface is gone.
    PictureBox box;
};

std::string where(int x, int y) { return "at (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// A source whose every pixel has its own colour.
struct Tagged : Surface {
    Tagged(int w, int h) : Surface(w, h, kWhite)
    {
        // Setting every pixel leaves nothing of the white background, so a white pixel in a result
        // cannot have come from here.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, tag(x, y));
    }
};

TEST(Stretch, CopiesTheSameSizeExactly)
{
    Tagged src(6, 5);
    Surface dst(12, 10, kGrey);
    // The destination rectangle comes first, then the source painter and the source rectangle,
    // each as x, y, width, height.
    ASSERT_TRUE(dst.dc().stretch(2, 3, 6, 5, src.dc(), 0, 0, 6, 5));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // The copy covers columns 2 to 7 and rows 3 to 7, so (7, 7) must hold tag(5, 4).
            // Checking the grey around it as well catches a copy that spills over an edge.
            const bool inside = x >= 2 && x < 8 && y >= 3 && y < 8;
            EXPECT_EQ(dst.at(x, y), inside ? tag(x - 2, y - 3) : kGrey) << where(x, y);
        }
}

TEST(Stretch, CopiesAPartOfTheSource)
{
    Tagged src(6, 5);
    Surface dst(4, 4, kGrey);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 3, 2, src.dc(), 2, 1, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.at(x, y), tag(x + 2, y + 1)) << where(x, y);
    // These two pixels lie just right of and just below the 3 x 2 target, where a rectangle one
    // pixel too large would show first.
    EXPECT_EQ(dst.at(3, 0), kGrey);
    EXPECT_EQ(dst.at(0, 2), kGrey);
}

TEST(Stretch, StretchingRepeatsEverySourcePixel)
{
    Tagged src(3, 2);
    Surface dst(6, 6, kGrey);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 6, 6, src.dc(), 0, 0, 3, 2));
    // The factors differ, 2 across and 3 down, so swapped axes would fail: (5, 5) must hold tag(5
    // / 2, 5 / 3) = tag(2, 1).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(dst.at(x, y), tag(x / 2, y / 3)) << where(x, y);
}

TEST(Stretch, StretchingByAnUnevenFactorKeepsTheOrder)
{
    Tagged src(3, 1);
    Surface dst(7, 1, kGrey);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 7, 1, src.dc(), 0, 0, 3, 1));
    // Kept outside the loop so that it can only move forward. A run such as 0 0 0 1 1 2 2 passes,
    // whichever column gets the extra copy, while 0 1 0 pushes it to 3 and fails.
    int column = 0;
    for (int x = 0; x < 7; ++x) {
        while (column < 3 && dst.at(x, 0) != tag(column, 0))
            ++column;
        ASSERT_LT(column, 3) << "pixel " << where(x, 0) << " is no source pixel in order";
    }
    // The loop alone would accept seven copies of the first pixel, so both ends are pinned as
    // well.
    EXPECT_EQ(dst.at(0, 0), tag(0, 0));
    EXPECT_EQ(dst.at(6, 0), tag(2, 0));
}

TEST(Stretch, ShrinkingCombinesWithAndSoBlackWins)
{
    // Four 2 x 2 blocks: each holds one black pixel somewhere, except the last, all white.
    Surface src(4, 4, kWhite);
    // The black pixels sit in the top left, top right and bottom left corners of their blocks, so
    // taking one fixed pixel of each block would miss some of them, and averaging would give a
    // grey.
    src.set(0, 0, kBlack);
    src.set(3, 0, kBlack);
    src.set(0, 3, kBlack);
    Surface dst(2, 2, kGrey);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 2, 2, src.dc(), 0, 0, 4, 4));
    EXPECT_EQ(dst.at(0, 0), kBlack);
    EXPECT_EQ(dst.at(1, 0), kBlack);
    EXPECT_EQ(dst.at(0, 1), kBlack);
    EXPECT_EQ(dst.at(1, 1), kWhite);
}

TEST(Stretch, ShrinkingAndsTheColourBits)
{
    Surface src(2, 1, kWhite);
    src.set(0, 0, kRed);
    src.set(1, 0, qRgb(0xFF, 0x80, 0x00));
    Surface dst(1, 1, kGrey);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 1, 1, src.dc(), 0, 0, 2, 1));
    // 0xFF0000 AND 0xFF8000 is 0xFF0000. The grey that the target held plays no part; ANDed in, it
    // would have left 0x770000.
    EXPECT_EQ(dst.at(0, 0), kRed);
    src.set(1, 0, kGreen);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 1, 1, src.dc(), 0, 0, 2, 1));
    // Red and green share no bits, so the result is black although neither source pixel is.
    EXPECT_EQ(dst.at(0, 0), kBlack);
}

TEST(Stretch, ShrinkingOneAxisKeepsTheOther)
{
    Surface src(4, 2, kWhite);
    src.set(1, 0, kBlack);  // row 0: white black | white white
    Surface dst(2, 2, kGrey);
    // The width halves and the height stays, so each target pixel combines two neighbours of its
    // own row: columns 0 and 1 for the left one.
    ASSERT_TRUE(dst.dc().stretch(0, 0, 2, 2, src.dc(), 0, 0, 4, 2));
    EXPECT_EQ(dst.at(0, 0), kBlack);
    EXPECT_EQ(dst.at(1, 0), kWhite);
    EXPECT_EQ(dst.at(0, 1), kWhite) << "rows are not combined when only the width shrinks";
    EXPECT_EQ(dst.at(1, 1), kWhite);
}

TEST(Stretch, UndrawnSourcePixelsAreTheSourceBackground)
{
    // Only one pixel of the source is held; the rest is its background.
    Surface src(50, 50, kBlue);
    src.set(40, 40, kRed);
    Surface dst(50, 50, kGrey);
    ASSERT_TRUE(dst.dc().stretch(0, 0, 50, 50, src.dc(), 0, 0, 50, 50));
    EXPECT_EQ(dst.at(0, 0), kBlue);
    // The direct neighbour of the red pixel shows that the held part is placed by its origin and
    // not shifted by a column.
    EXPECT_EQ(dst.at(39, 40), kBlue);
    EXPECT_EQ(dst.at(40, 40), kRed);
    EXPECT_EQ(dst.at(49, 49), kBlue);
}

TEST(Stretch, KeepsWhatTheDestinationHeldElsewhere)
{
    Surface src(3, 3, kRed);
    Surface dst(40, 40, kGrey);
    dst.set(0, 0, kBlue);
    // The destination holds (0, 0) so far. Drawing at (30, 30) must keep that pixel, and the gap
    // between the two must still read as background.
    ASSERT_TRUE(dst.dc().stretch(30, 30, 3, 3, src.dc(), 0, 0, 3, 3));
    EXPECT_EQ(dst.at(0, 0), kBlue);
    EXPECT_EQ(dst.at(15, 15), kGrey);
    EXPECT_EQ(dst.at(31, 31), kRed);
}

// stretchAnded ANDs the stretch into what the destination holds: over a grey target, a 4 x 2
// source shrunk onto 2 x 1 gives grey AND each half's four pixels; and a source cut into parts,
// each ANDed in turn into a white target (the AND's identity), makes what one stretch of
// the whole makes, where the parts do not meet the shrink's spans evenly too.
TEST(StretchAnded, AndsTheStretchIntoTheDestination)
{
    Tagged src(4, 2);
    Surface dst(2, 1, kGrey);
    ASSERT_TRUE(dst.dc().stretchAnded(0, 0, 2, 1, src.dc(), 0, 0, 4, 2));
    for (int x = 0; x < 2; ++x) {
        // For x = 0 the four tags AND to 0x10105A, and grey turns that into 0x101052. The blue of
        // 0x52 instead of 0x5A is the proof that the destination took part.
        const QRgb want = kGrey & tag(2 * x, 0) & tag(2 * x + 1, 0) & tag(2 * x, 1) & tag(2 * x + 1, 1);
        EXPECT_EQ(dst.at(x, 0), want | 0xFF000000u) << where(x, 0);
    }

    // Neither 9 / 4 nor 7 / 3 is whole, so the target pixels cannot all stand for equally many
    // source pixels.
    constexpr int kW = 9;
    constexpr int kH = 7;
    Tagged whole(kW, kH);
    Surface once(4, 3, kGrey);
    ASSERT_TRUE(once.dc().stretch(0, 0, 4, 3, whole.dc(), 0, 0, kW, kH));
    for (const int cutX : {1, 4, 5})
        for (const int cutY : {2, 3}) {
            // A fresh target for each pair of cuts, since ANDed pixels would otherwise carry over
            // into the next round.
            Surface pieces(4, 3, kWhite);
            // The four parts cover the whole without overlap. With cuts at 4 and 3 they measure 4
            // x 3, 5 x 3, 4 x 4 and 5 x 4.
            const QRect parts[] = {{0, 0, cutX, cutY}, {cutX, 0, kW - cutX, cutY}, {0, cutY, cutX, kH - cutY},
                                   {cutX, cutY, kW - cutX, kH - cutY}};
            for (const QRect& r : parts) {
                Surface part(r.width(), r.height(), kWhite);
                for (int y = 0; y < r.height(); ++y)
                    for (int x = 0; x < r.width(); ++x)
                        part.set(x, y, tag(r.x() + x, r.y() + y));
                // The source rectangle is the whole one seen from the part, so the scale stays 9
                // to 4 and 7 to 3. For the part at (4, 3) it starts at (-4, -3), which puts the
                // whole's pixel (4, 3) at the part's (0, 0).
                ASSERT_TRUE(pieces.dc().stretchAnded(0, 0, 4, 3, part.dc(), -r.x(), -r.y(), kW, kH));
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(pieces.at(x, y), once.at(x, y)) << "cut at " << cutX << ", " << cutY << " " << where(x, y);
        }
}

TEST(Stretch, AnEmptyRectangleDrawsNothing)
{
    Surface src(2, 2, kRed);
    Surface dst(4, 4, kGrey);
    // An empty target, an empty source and a target without width but with a height. The return
    // values are left open; the image must equal that of an untouched surface.
    dst.dc().stretch(0, 0, 0, 0, src.dc(), 0, 0, 2, 2);
    dst.dc().stretch(0, 0, 2, 2, src.dc(), 0, 0, 0, 0);
    dst.dc().stretch(0, 0, 0, 4, src.dc(), 0, 0, 2, 2);
    EXPECT_EQ(dst.image(), Surface(4, 4, kGrey).image());
}

TEST(Stretch, ClipsAtTheDestinationEdges)
{
    Tagged src(4, 4);
    Surface dst(4, 4, kGrey);
    ASSERT_TRUE(dst.dc().stretch(-2, -1, 4, 4, src.dc(), 0, 0, 4, 4));
    // Source pixel (x, y) lands on (x - 2, y - 1), so (2, 1) is the first one visible. Columns 0
    // and 1 are covered, and column 2 must stay grey.
    EXPECT_EQ(dst.at(0, 0), tag(2, 1));
    EXPECT_EQ(dst.at(1, 2), tag(3, 3));
    EXPECT_EQ(dst.at(2, 0), kGrey);
    ASSERT_TRUE(dst.dc().stretch(3, 3, 4, 4, src.dc(), 0, 0, 4, 4));
    EXPECT_EQ(dst.at(3, 3), tag(0, 0));
}

TEST(Stretch, ReadsOnlyInsideTheSource)
{
    Tagged src(4, 4);
    Surface dst(4, 4, kGrey);
    // Half of the source rectangle lies left of the source: those pixels are not copied.
    ASSERT_TRUE(dst.dc().stretch(0, 0, 4, 4, src.dc(), -2, 0, 4, 4));
    // Target column x reads source column x - 2: column 2 gets source column 0, while column 0
    // would need source column -2 and keeps its grey.
    EXPECT_EQ(dst.at(2, 0), tag(0, 0));
    EXPECT_EQ(dst.at(3, 3), tag(1, 3));
    EXPECT_EQ(dst.at(0, 0), kGrey);
}

struct ExtremeCase {
    const char* name;
    // Destination and then source, in the argument order of stretch() and blitKeyed().
    int32_t dx, dy, dw, dh, sx, sy, sw, sh;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtremeCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }

class ExtremeRectangles : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeRectangles, NeitherCrashNorDrawOutside)
{
    const ExtremeCase e = GetParam();
    // Eight is the largest size whose tags are all distinct: column 7 gives 0xF0, and column 8
    // would wrap round to 0x10.
    Tagged src(8, 8);
    Surface dst(8, 8, kGrey);
    dst.dc().stretch(e.dx, e.dy, e.dw, e.dh, src.dc(), e.sx, e.sy, e.sw, e.sh);
    // No tag equals red, since their blue is 0x5A, so the key leaves out no source pixel.
    dst.dc().blitKeyed(e.dx, e.dy, e.dw, e.dh, src.dc(), e.sx, e.sy, e.sw, e.sh, ole(kRed));
    EXPECT_EQ(dst.image().size(), QSize(8, 8));
    const QImage img = dst.image();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb p = img.pixel(x, y) | 0xFF000000u;
            bool known = p == kGrey;
            // A shrink that ANDs tags gives a tag again, so this search covers it too: 0x70 AND
            // 0xB0 is 0x30, which makes tag(3, 1) AND tag(5, 1) equal tag(1, 1).
            for (int sy = 0; sy < 8 && !known; ++sy)
                for (int sx = 0; sx < 8 && !known; ++sx)
                    known = p == tag(sx, sy);
            ASSERT_TRUE(known) << "a pixel from nowhere " << where(x, y);
        }
}

// Several cases have an edge outside int32_t: kMax - 1 plus a width of 10 is one. The last
// argument turns the case name into the test name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Clipping, ExtremeRectangles,
    ::testing::Values(ExtremeCase{"DestinationFarRight", kMax - 1, 0, 10, 10, 0, 0, 8, 8},
                      ExtremeCase{"DestinationFarLeft", kMin, kMin, 10, 10, 0, 0, 8, 8},
                      ExtremeCase{"DestinationHuge", kMin, kMin, kMax, kMax, 0, 0, 8, 8},
                      ExtremeCase{"DestinationEndsPastTheRange", 5, 5, kMax, kMax, 0, 0, 8, 8},
                      ExtremeCase{"SourceFarAway", 0, 0, 8, 8, kMax - 2, kMax - 2, 8, 8},
                      ExtremeCase{"SourceFarLeft", 0, 0, 8, 8, kMin, kMin, 8, 8},
                      ExtremeCase{"SourceHugeShrunk", 0, 0, 8, 8, 0, 0, kMax, kMax},
                      ExtremeCase{"SourceHugeFromFarLeft", 0, 0, 2, 2, kMin, kMin, kMax, kMax},
                      ExtremeCase{"NegativeSizes", 4, 4, -4, -4, 4, 4, -4, -4}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(KeyedCopy, LeavesOutOneColour)
{
    Surface src(4, 4, kRed);
    src.set(1, 1, kBlue);
    src.set(2, 3, kBlack);
    Surface dst(4, 4, kGreen);
    ASSERT_TRUE(dst.dc().blitKeyed(0, 0, 4, 4, src.dc(), 0, 0, 4, 4, ole(kRed)));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red is the key, so green shows through wherever the source is red. Black is copied
            // like any other colour.
            const QRgb want = x == 1 && y == 1 ? kBlue : x == 2 && y == 3 ? kBlack : kGreen;
            EXPECT_EQ(dst.at(x, y), want) << where(x, y);
        }
}

TEST(KeyedCopy, StretchesWhatItCopies)
{
    Surface src(2, 2, kRed);
    src.set(1, 0, kBlue);
    Surface dst(4, 4, kGreen);
    ASSERT_TRUE(dst.dc().blitKeyed(0, 0, 4, 4, src.dc(), 0, 0, 2, 2, ole(kRed)));
    // The blue source pixel (1, 0) grows to columns 2 and 3 of rows 0 and 1; the three red ones
    // leave their quarters green.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.at(x, y), x >= 2 && y < 2 ? kBlue : kGreen) << where(x, y);
}

TEST(KeyedCopy, ASystemColourLeavesOutItsDrawnValue)
{
    const OleColor grey = systemColor(syscolor::kGrayText);
    const OleColor drawn = resolveColor(grey);
    // The source is painted with the resolved colour, while blitKeyed gets the unresolved system
    // colour below. The match therefore depends on the key being resolved before pixels are
    // compared.
    const QRgb greyPixel = qRgb(redOf(drawn), greenOf(drawn), blueOf(drawn));
    Surface src(3, 1, greyPixel);
    src.set(2, 0, kBlue);
    Surface dst(3, 1, kGreen);
    ASSERT_TRUE(dst.dc().blitKeyed(0, 0, 3, 1, src.dc(), 0, 0, 3, 1, grey));
    EXPECT_EQ(dst.at(0, 0), kGreen);
    EXPECT_EQ(dst.at(1, 0), kGreen);
    EXPECT_EQ(dst.at(2, 0), kBlue);
}

}  // namespace
}  // namespace vm
