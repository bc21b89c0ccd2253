// Whether a line could put ink in a rectangle, asked without drawing it: a rectangle that the
// drawn line's outermost ink touches by one pixel column or row is reached, one a pixel
// further out is not. The ink is found in the pixels the line draws.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <ostream>
#include <string>

#include "platform/gdi.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

using namespace text_test;

// Where the drawn line's ink lies on the surface, with one inked pixel on each outermost
// column and row.
struct InkBox {
    // The edges are inclusive pixel numbers. The minima start above every coordinate and the
    // maxima below, so the first inked pixel sets all four without a special case.
    int left{INT_MAX};
    int top{INT_MAX};
    int right{-1};
    int bottom{-1};
    QPoint leftmost, topmost, rightmost, bottommost;
    // A found pixel has x of at least 0, so right stays -1 only while no ink has been seen.
    bool empty() const { return right < 0; }
};

InkBox inkBoxOf(const QImage& image)
{
    InkBox b;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The alpha bits are forced on before the comparison, so the colour alone decides;
            // anything but exact paper counts as ink.
            if ((image.pixel(x, y) | 0xFF000000u) == kPaper)
                continue;
            // The four tests are independent, since one pixel can be outermost on several sides.
            // Strict comparison keeps the first pixel met in row order: of several in the leftmost
            // column, the highest one.
            if (x < b.left)
                b.left = x, b.leftmost = {x, y};
            if (x > b.right)
                b.right = x, b.rightmost = {x, y};
            if (y < b.top)
                b.top = y, b.topmost = {x, y};
            if (y > b.bottom)
                b.bottom = y, b.bottommost = {x, y};
        }
    return b;
}

struct ReachCase {
    const char* name;
    const char16_t* face;
    float degrees;
    const char* text;  // UTF-8
    // Surface pixel plus origin gives the drawing coordinate: with {37, -21} the reference point
    // (120, 120) lands on surface pixel (83, 141).
    DrawingWindow origin;  // the surface's window onto the drawing
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class TextReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(TextReach, TheOutermostInkReachesAndOnePixelFurtherDoesNot)
{
    const ReachCase t = GetParam();
    const std::u16string text = u16(t.text);
    Line line(t.face, t.degrees);
    // Must precede draw, which hands the window to the painter.
    line.window = t.origin;
    const InkBox ink = inkBoxOf(line.draw(text));
    // Stops here on a blank drawing, where left is still INT_MAX and the sums below would
    // overflow.
    ASSERT_FALSE(ink.empty());
    // A free pixel on each side shows that the surface's edge cut nothing off, and keeps the outer
    // strips below from being empty.
    ASSERT_GT(ink.left, 0) << "the line lies inside the surface";
    ASSERT_GT(ink.top, 0);
    ASSERT_LT(ink.right, kSurfacePx - 1);
    ASSERT_LT(ink.bottom, kSurfacePx - 1);

    // Drawing coordinates of surface pixels, and the surface's extent in them.
    const int ox = t.origin.x;
    const int oy = t.origin.y;
    const int x0 = ox;
    const int y0 = oy;
    const int x1 = ox + kSurfacePx;
    const int y1 = oy + kSurfacePx;
    // Rectangles are half-open: with origin (37, -21), surface pixel (100, 50) becomes (137, 29) -
    // (138, 30).
    auto pixelAt = [&](QPoint p) { return Rect{p.x() + ox, p.y() + oy, p.x() + ox + 1, p.y() + oy + 1}; };
    auto shifted = [](Rect r, int dx, int dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; };

    struct Probe {
        const char* what;
        Rect r;
        bool reached;
    };
    const int left = ink.left + ox;
    const int right = ink.right + ox;
    const int top = ink.top + oy;
    const int bottom = ink.bottom + oy;
    // Probes come in pairs either side of an ink edge. With ink in columns 120 to 140 and no
    // origin, 140 - 141 is reached and 141 - 400 is not. Strips test the outer bounds over the
    // whole surface; single pixels test them at the row or column where the ink lies.
    const Probe probes[] = {
        {"the column of the last ink", {right, y0, right + 1, y1}, true},
        {"the columns after the last ink", {right + 1, y0, x1, y1}, false},
        {"the column of the first ink", {left, y0, left + 1, y1}, true},
        {"the columns before the first ink", {x0, y0, left, y1}, false},
        {"the row of the top ink", {x0, top, x1, top + 1}, true},
        {"the rows above the top ink", {x0, y0, x1, top}, false},
        {"the row of the bottom ink", {x0, bottom, x1, bottom + 1}, true},
        {"the rows below the bottom ink", {x0, bottom + 1, x1, y1}, false},
        {"the rightmost ink pixel", pixelAt(ink.rightmost), true},
        {"the pixel right of it", shifted(pixelAt(ink.rightmost), 1, 0), false},
        {"the leftmost ink pixel", pixelAt(ink.leftmost), true},
        {"the pixel left of it", shifted(pixelAt(ink.leftmost), -1, 0), false},
        {"the topmost ink pixel", pixelAt(ink.topmost), true},
        {"the pixel above it", shifted(pixelAt(ink.topmost), 0, -1), false},
        {"the bottommost ink pixel", pixelAt(ink.bottommost), true},
        {"the pixel below it", shifted(pixelAt(ink.bottommost), 0, 1), false},
    };
    // The alignment and reference point must equal those in Line::draw, or the answers would
    // concern another line.
    for (const Probe& p : probes)
        EXPECT_EQ(line.turned.mayReach(TextAlign::Left, kOriginPx, kOriginPx, text, p.r), p.reached)
            << p.what << ": (" << p.r.left << ", " << p.r.top << ") - (" << p.r.right << ", " << p.r.bottom << ")";
}

// Positive angles turn counterclockwise, so the upright word climbs from its point; its window
// puts that point at surface row 180 instead of 120, leaving more room above.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextReach,
    ::testing::Values(ReachCase{"OneGlyph", u"Liberation Sans", 0, "l", {}},
                      ReachCase{"OneGlyphRound", u"Liberation Serif", 0, "o", {}},
                      ReachCase{"AWord", u"Liberation Serif", 0, "Wavy fjord", {}},
                      ReachCase{"AWordThroughAWindow", u"Liberation Sans", 0, "Wavy fjord", {37, -21, std::nullopt}},
                      ReachCase{"OneGlyphTurned", u"Liberation Sans", 30, "W", {}},
                      ReachCase{"AWordTurned", u"DejaVu Sans", -45, "Wavy fjord", {}},
                      ReachCase{"AWordTurnedUpright", u"Liberation Serif", 90, "Wavy fjord", {-15, -60, std::nullopt}},
                      ReachCase{"OtherScripts", u"Liberation Sans", 0, "ab \u05E9\u05DC\u05D5\u05DD \u6C49\u5B57", {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace vm
