// A surface's drawing given away as a picture keeps its pixels for the next drawing of its
// size on its background, once nothing else holds the picture: the new drawing reads as the
// background everywhere, the pixels drawn on before included, up to the last column and row.
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/picture.h"
#include "platform/picturebox.h"
#include "platform/qt/canvas.h"
#include "platform/qt/gdi_p.h"
#include "platform/qt/picture_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"

namespace vm {
namespace {

// Large enough for its pixels to be kept; a size and colours no other test here draws with,
// so that the kept picture a new surface takes is the one the case made.
constexpr int kWidth = 331;
constexpr int kHeight = 227;
constexpr OleColor kBackground = rgb(0x3A, 0x6B, 0x9C);
const QRgb kBackgroundRgb = qRgb(0x3A, 0x6B, 0x9C);
constexpr OleColor kInk = rgb(0xD0, 0x20, 0x10);
const QRgb kInkRgb = qRgb(0xD0, 0x20, 0x10);
constexpr Currency kTextSize{240000};
const QPoint kTextAt(40, 60);

// A surface of the size on the background, its canvas held by nothing yet.
struct Surface {
    explicit Surface(double scale)
    {
        box.setDeviceScale(scale);
        box.setBackColor(kBackground);  // before the size: growing keeps nothing of another colour
        box.setSize(kWidth * double(Screen::twipsPerPixelX()), kHeight * double(Screen::twipsPerPixelY()));
    }
    platform::Canvas& canvas() { return *box.painter().impl().canvas; }
    // Marks the area (device pixels) as drawn on and inks its four edges: the first and last
    // column and the first and last row of it.
    void drawEdgesOf(const QRect& area)
    {
        const QRect held = canvas().ensure(area);
        ASSERT_EQ(held, area);
        QImage& pixels = canvas().data();
        const QPoint at = canvas().origin();
        for (int x = area.left(); x <= area.right(); ++x) {
            pixels.setPixel(x - at.x(), area.top() - at.y(), kInkRgb);
            pixels.setPixel(x - at.x(), area.bottom() - at.y(), kInkRgb);
        }
        for (int y = area.top(); y <= area.bottom(); ++y) {
            pixels.setPixel(area.left() - at.x(), y - at.y(), kInkRgb);
            pixels.setPixel(area.right() - at.x(), y - at.y(), kInkRgb);
        }
    }

    PictureBox box;
};

struct KeptCase {
    const char* name;
    double scale;
    std::vector<QRect> drawnOn;  // device pixels
    const char16_t* text{nullptr};  // printed as well, in an italic serif at kTextAt
    bool underlined{false};
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptPicture : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptPicture, ANewDrawingOnItsPixelsIsAllBackground)
{
    const KeptCase t = GetParam();
    const uchar* keptPixels = nullptr;
    {
        Surface drawn(t.scale);
        for (const QRect& area : t.drawnOn)
            drawn.drawEdgesOf(area);
        if (t.text) {
            const std::shared_ptr<StdFont> font = StdFont::create();
            font->setName(u"Liberation Serif");
            font->setSize(kTextSize);
            font->setItalic(true);
            font->setUnderline(t.underlined);
            drawn.box.setFont(font);
            drawn.box.setForeColor(kInk);
            drawn.box.setCurrentX(kTextAt.x());
            drawn.box.setCurrentY(kTextAt.y());
            drawn.box.print(t.text);
        }
        drawn.box.freeze();
        std::shared_ptr<Picture> picture = drawn.box.picture();
        ASSERT_TRUE(picture);
        const QImage& image = pictureImage(*picture);
        for (const QRect& area : t.drawnOn) {
            ASSERT_EQ(image.pixel(area.bottomRight()) | 0xFF000000u, kInkRgb) << "the picture holds the drawing";
            ASSERT_EQ(image.pixel(area.topLeft()) | 0xFF000000u, kInkRgb);
        }
        if (t.text) {
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += (image.pixel(x, y) | 0xFF000000u) == kInkRgb ? 1 : 0;
            ASSERT_GT(ink, 0) << "the text is drawn";
        }
        keptPixels = image.constBits();
    }  // the surface and the picture are gone: nothing holds the pixels but what keeps them

    Surface next(t.scale);
    platform::Canvas& canvas = next.canvas();
    ASSERT_EQ(canvas.hold(canvas.bounds()), canvas.bounds());
    ASSERT_EQ(canvas.data().constBits(), keptPixels) << "the new drawing is on the kept picture's pixels";
    for (int y = 0; y < canvas.deviceHeight(); ++y)
        for (int x = 0; x < canvas.deviceWidth(); ++x)
            ASSERT_EQ(canvas.pixel(x, y), kBackgroundRgb) << "at (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(
    DrawnAreas, KeptPicture,
    ::testing::Values(KeptCase{"OnePixel", 1, {QRect(150, 100, 1, 1)}},
                      KeptCase{"SmallArea", 1, {QRect(100, 60, 17, 11)}},
                      KeptCase{"AtTheFirstColumnAndRow", 1, {QRect(0, 0, 6, 4)}},
                      KeptCase{"AtTheLastColumnAndRow", 1, {QRect(kWidth - 9, kHeight - 7, 9, 7)}},
                      KeptCase{"OneColumnAndOneRow", 1, {QRect(40, 20, 1, 90), QRect(200, 150, 70, 1)}},
                      KeptCase{"TwoAreasApart", 1, {QRect(10, 12, 30, 8), QRect(250, 170, 12, 33)}},
                      KeptCase{"MostOfThePicture", 1, {QRect(3, 2, kWidth - 6, kHeight * 3 / 4)}},
                      // Text marks only where its glyphs put ink (a decorated line, all it was given).
                      KeptCase{"Text", 1, {}, u"Wavy fjord"},
                      KeptCase{"TextBesideAnArea", 1, {QRect(300, 10, 4, 4)}, u"Wavy fjord"},
                      KeptCase{"UnderlinedText", 1, {}, u"Wavy fjord", true},
                      KeptCase{"SmallAreaAtTwiceTheScale", 2, {QRect(301, 207, 23, 15)}},
                      KeptCase{"AtTheLastColumnAndRowAtTwiceTheScale", 2,
                               {QRect(2 * kWidth - 5, 2 * kHeight - 3, 5, 3)}}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace vm
