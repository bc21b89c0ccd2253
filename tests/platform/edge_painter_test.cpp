/*
 * Paints borders with paintEdge on a small one-colour image and checks the result pixel by pixel.
 * The table kBorderStyles lists, per border style, the one or two paint calls and the system
 * colour expected on each ring; paintStyle runs the calls in order and expected turns a table
 * entry into a pixel value. Expected colours go through the same lookup as resolveColor, so the
 * tests follow the system colour table instead of fixed shades. The later tests cover corners,
 * single sides, the mono flag and rectangles that are tiny, empty or off the image.
 */
#include <QImage>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/color.h"
#include "platform/edge.h"
#include "platform/qt/edge_painter.h"

namespace vm::platform {
namespace {

// Two rings on each side leave a 6 x 6 interior, columns and rows 2 to 7, in which nothing may be
// painted.
constexpr int kSide = 10;
// The background must differ from the system colours used here, or a painted pixel could not be
// told from one left alone.
const QRgb kUntouched = qRgb(0x12, 0x34, 0x56);

// The index is made into a system colour, resolved to its RGB value and packed as an opaque pixel,
// which is what QImage::pixel returns for an RGB32 image.
QRgb systemRgb(int index)
{
    const OleColor c = resolveColor(systemColor(index));
    return qRgb(redOf(c), greenOf(c), blueOf(c));
}

QImage blank(int width = kSide, int height = kSide)
{
    QImage image(width, height, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so without the fill comparisons with the background
    // would be meaningless.
    image.fill(kUntouched);
    return image;
}

struct Call {
    unsigned edge{0};
    unsigned flags{0};
};

// One border style as the control paints it: top and left first, then bottom and right.
struct BorderCase {
    std::string name;
    Call first;
    // Empty when a single call paints the four sides, as Single does with kBfRect.
    std::optional<Call> second;
    // System colour per ring (depth 0, depth 1) for top/left and bottom/right; nullopt: unpainted.
    std::optional<int> topLeft0;
    // Depth 1 is one pixel further in than depth 0; it stays empty for the one-pixel styles.
    std::optional<int> topLeft1;
    std::optional<int> bottomRight0;
    std::optional<int> bottomRight1;
};

// The kBdr edges paint one ring and the kEdge ones two. A single ring lands at depth 0 even when
// it is an inner edge: ThinRaised paints kBdrRaisedInner on its top and left, and the highlight is
// expected on the outermost pixel. EdgePainter tests refer to this table by position, so new
// styles belong at the end.
const BorderCase kBorderStyles[] = {
    {"Single", {kBdrRaisedOuter, kBfRect | kBfMono}, std::nullopt, syscolor::kWindowFrame, std::nullopt,
     syscolor::kWindowFrame, std::nullopt},
    {"ThinRaised", {kBdrRaisedInner, kBfTopLeft}, Call{kBdrRaisedOuter, kBfBottomRight}, syscolor::kButtonHighlight,
     std::nullopt, syscolor::k3DDarkShadow, std::nullopt},
    {"ThickRaised", {kEdgeRaised, kBfTopLeft}, Call{kEdgeRaised, kBfBottomRight}, syscolor::k3DLight,
     syscolor::kButtonHighlight, syscolor::k3DDarkShadow, syscolor::kButtonShadow},
    {"ThinInset", {kBdrSunkenInner, kBfTopLeft}, Call{kBdrSunkenOuter, kBfBottomRight}, syscolor::k3DDarkShadow,
     std::nullopt, syscolor::kButtonHighlight, std::nullopt},
    {"ThickInset", {kEdgeSunken, kBfTopLeft}, Call{kEdgeSunken, kBfBottomRight}, syscolor::kButtonShadow,
     syscolor::k3DDarkShadow, syscolor::kButtonHighlight, syscolor::k3DLight},
    {"Etched", {kEdgeEtched, kBfTopLeft}, Call{kEdgeEtched, kBfBottomRight}, syscolor::kButtonShadow,
     syscolor::kButtonHighlight, syscolor::kButtonHighlight, syscolor::kButtonShadow},
    {"Bump", {kEdgeBump, kBfTopLeft}, Call{kEdgeBump, kBfBottomRight}, syscolor::k3DLight, syscolor::k3DDarkShadow,
     syscolor::k3DDarkShadow, syscolor::k3DLight},
};

QImage paintStyle(const BorderCase& style)
{
    QImage image = blank();
    paintEdge(image, image.rect(), style.first.edge, style.first.flags);
    if (style.second)
        paintEdge(image, image.rect(), style.second->edge, style.second->flags);
    return image;
}

QRgb expected(const std::optional<int>& color) { return color ? systemRgb(*color) : kUntouched; }

TEST(EdgePainter, BorderStylesPaintEachSideRingByRing)
{
    // Sides are sampled at 5, away from the corners where two sides meet and one has to win.
    constexpr int kMiddle = kSide / 2;
    constexpr int kLast = kSide - 1;
    for (const BorderCase& style : kBorderStyles) {
        SCOPED_TRACE(style.name);
        const QImage image = paintStyle(style);
        for (int depth = 0; depth < 2; ++depth) {
            SCOPED_TRACE("depth " + std::to_string(depth));
            const QRgb topLeft = expected(depth == 0 ? style.topLeft0 : style.topLeft1);
            const QRgb bottomRight = expected(depth == 0 ? style.bottomRight0 : style.bottomRight1);
            EXPECT_EQ(image.pixel(kMiddle, depth), topLeft) << "top";
            EXPECT_EQ(image.pixel(depth, kMiddle), topLeft) << "left";
            // For the bottom and right the depth counts back from the last pixel: row 9 at depth
            // 0, row 8 at depth 1.
            EXPECT_EQ(image.pixel(kMiddle, kLast - depth), bottomRight) << "bottom";
            EXPECT_EQ(image.pixel(kLast - depth, kMiddle), bottomRight) << "right";
        }
        // The first wrong pixel ends the test, which spares up to 36 failures for one mistake.
        for (int y = 2; y < kSide - 2; ++y)
            for (int x = 2; x < kSide - 2; ++x)
                ASSERT_EQ(image.pixel(x, y), kUntouched) << "interior at " << x << "," << y;
    }
}

TEST(EdgePainter, TwoCallsGiveTheSameBorderAsOneCallForAllSides)
{
    for (const BorderCase& style : kBorderStyles) {
        // This leaves ThickRaised, ThickInset, Etched and Bump, where both calls name the same
        // edge and can be merged into one with kBfRect.
        if (!style.second || style.first.edge != style.second->edge)
            continue;  // the one-pixel styles use a different edge per call
        SCOPED_TRACE(style.name);
        QImage oneCall = blank();
        paintEdge(oneCall, oneCall.rect(), style.first.edge, kBfRect);
        EXPECT_EQ(paintStyle(style), oneCall);
    }
}

TEST(EdgePainter, BottomAndRightOwnTheSharedCorners)
{
    // The index follows the order of kBorderStyles; inserting a style before ThickRaised would
    // make the colours below wrong.
    const QImage image = paintStyle(kBorderStyles[2]);  // ThickRaised
    const QRgb light = systemRgb(syscolor::k3DLight);
    const QRgb highlight = systemRgb(syscolor::kButtonHighlight);
    const QRgb dark = systemRgb(syscolor::k3DDarkShadow);
    const QRgb shadow = systemRgb(syscolor::kButtonShadow);
    constexpr int kLast = kSide - 1;

    // In the outer ring the top and left keep only (0, 0) of the four corners; (9, 0), (0, 9) and
    // (9, 9) take the bottom and right colour. The inner ring repeats this one pixel in: (1, 1) is
    // highlight, while (8, 1), (1, 8) and (8, 8) are shadow.
    EXPECT_EQ(image.pixel(0, 0), light);
    EXPECT_EQ(image.pixel(kLast, 0), dark);
    EXPECT_EQ(image.pixel(0, kLast), dark);
    EXPECT_EQ(image.pixel(kLast, kLast), dark);
    // The inner ring stays inside the outer one, even where only one of its sides is painted.
    EXPECT_EQ(image.pixel(kLast - 1, 0), light);
    EXPECT_EQ(image.pixel(0, kLast - 1), light);
    EXPECT_EQ(image.pixel(1, 1), highlight);
    EXPECT_EQ(image.pixel(kLast - 1, 1), shadow);
    EXPECT_EQ(image.pixel(1, kLast - 1), shadow);
    EXPECT_EQ(image.pixel(kLast - 1, kLast - 1), shadow);
}

TEST(EdgePainter, OnlyTheRequestedSidesArePainted)
{
    QImage image = blank();
    // With the top alone, the outer row covers columns 0 to 9 and the inner row columns 1 to 8.
    // The inner row is inset at both ends even though the left and right sides are not painted.
    paintEdge(image, image.rect(), kEdgeRaised, kBfTop);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            QRgb want = kUntouched;
            if (y == 0)
                want = systemRgb(syscolor::k3DLight);
            else if (y == 1 && x >= 1 && x <= kSide - 2)
                want = systemRgb(syscolor::kButtonHighlight);
            ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(EdgePainter, MonoPaintsEveryRingInTheFrameColour)
{
    QImage image = blank();
    // The table's frame colour and dark shadow may share a shade; the raised light must not show.
    paintEdge(image, image.rect(), kEdgeRaised, kBfRect | kBfMono);
    // Mono replaces the four colours of the raised edge by this one, on both rings.
    const QRgb frame = systemRgb(syscolor::kWindowFrame);
    for (int depth = 0; depth < 2; ++depth) {
        EXPECT_EQ(image.pixel(5, depth), frame);
        EXPECT_EQ(image.pixel(depth, 5), frame);
        EXPECT_EQ(image.pixel(5, kSide - 1 - depth), frame);
        EXPECT_EQ(image.pixel(kSide - 1 - depth, 5), frame);
    }
    EXPECT_EQ(image.pixel(5, 5), kUntouched);
}

TEST(EdgePainter, TinyAndOutOfRangeRectanglesAreSafe)
{
    {
        SCOPED_TRACE("1x1");
        QImage image = blank();
        // The sides coincide on a single pixel, and the bottom and right colour is the one left
        // showing, as at the shared corners.
        paintEdge(image, QRect(4, 4, 1, 1), kEdgeRaised, kBfRect);
        EXPECT_EQ(image.pixel(4, 4), systemRgb(syscolor::k3DDarkShadow));
        // Putting that one pixel back must restore the blank image, which shows that no other
        // pixel was touched.
        QImage rest = image;
        rest.setPixel(4, 4, kUntouched);
        EXPECT_EQ(rest, blank());
    }
    {
        SCOPED_TRACE("empty");
        QImage image = blank();
        // A width of zero and a negative size both leave the image as it was.
        paintEdge(image, QRect(3, 3, 0, 5), kEdgeRaised, kBfRect);
        paintEdge(image, QRect(3, 3, -4, -4), kEdgeRaised, kBfRect);
        EXPECT_EQ(image, blank());
    }
    {
        SCOPED_TRACE("beyond the image");
        QImage image = blank();
        // The first rectangle runs from -5 to 14, so its rings fall at -5, -4, 13 and 14, outside
        // pixels 0 to 9, although it covers the whole image. The second starts at column 13.
        paintEdge(image, QRect(-5, -5, kSide + 10, kSide + 10), kEdgeRaised, kBfRect);
        paintEdge(image, QRect(kSide + 3, 2, 4, 4), kEdgeRaised, kBfRect);
        EXPECT_EQ(image, blank());
        // An image without pixels must come back still null.
        QImage none;
        paintEdge(none, QRect(0, 0, 4, 4), kEdgeRaised, kBfRect);
        EXPECT_TRUE(none.isNull());
    }
    {
        SCOPED_TRACE("2x2 has room for the outer ring only");
        QImage image = blank();
        paintEdge(image, QRect(0, 0, 2, 2), kEdgeSunken, kBfRect);
        EXPECT_EQ(image.pixel(0, 0), systemRgb(syscolor::kButtonShadow));
        // If the inner ring were painted here as well, its dark colour could show on this pixel
        // instead of the highlight.
        EXPECT_EQ(image.pixel(1, 1), systemRgb(syscolor::kButtonHighlight));
        EXPECT_EQ(image.pixel(2, 2), kUntouched);
    }
}

}  // namespace
}  // namespace vm::platform
