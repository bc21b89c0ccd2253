// Pictures as mouse cursors: what the display takes.
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/picture.h"
#include "platform/qt/cursors.h"
#include "platform/qt/picture_qt.h"
#include "platform/usercontrol.h"

namespace vm::platform {
namespace {

// A cursor picture with its hot spot, through an icon-file round trip (the only way a picture
// gets a hot spot): a cursor file of one PNG entry, whose size is not held to a byte.
std::shared_ptr<Picture> cursorPicture(int width, int height, int hotSpotX, int hotSpotY)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(200, 10, 10, 255));
    const auto plain = pictureFromImage(image, PictureType::Bitmap);
    const std::vector<uint8_t>& png = plain->bytes();
    std::vector<uint8_t> file = {0, 0, 2, 0, 1, 0,  // a cursor file of one entry
                                 0, 0, 0, 0,        // 256 x 256 as stored; the PNG tells the truth
                                 static_cast<uint8_t>(hotSpotX), static_cast<uint8_t>(hotSpotX >> 8),
                                 static_cast<uint8_t>(hotSpotY), static_cast<uint8_t>(hotSpotY >> 8)};
    const auto size = static_cast<uint32_t>(png.size());
    constexpr uint32_t kOffset = 6 + 16;
    for (uint32_t v : {size, kOffset})
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    file.insert(file.end(), png.begin(), png.end());
    return Picture::fromBytes(file, "cursor.cur");
}

TEST(CursorPicture, IsScaledDownToWhatTheDisplayTakesWithItsHotSpot)
{
    struct Case {
        int width, height, hotX, hotY;
        int shownWidth, shownHeight, shownHotX, shownHotY;
    };
    const Case cases[] = {
        {32, 32, 5, 9, 32, 32, 5, 9},                                                // small: as it is
        {kMaxCursorSide, kMaxCursorSide, 255, 0, kMaxCursorSide, kMaxCursorSide, 255, 0},  // at the bound
        {2100, 2100, 1050, 2099, 256, 256, 128, 255},                               // the hot spot moves with it
        {1000, 500, 500, 250, 256, 128, 128, 64},                                   // proportions kept
        {1, 5000, 0, 4999, 1, 256, 0, 255},                                         // never thinner than a pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto picture = cursorPicture(c.width, c.height, c.hotX, c.hotY);
        ASSERT_EQ(picture->type(), PictureType::Cursor);
        ASSERT_EQ(picture->hotSpotX(), c.hotX);
        const QCursor cursor = cursorForShape(pointer::kCustom, picture);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.pixmap().width(), c.shownWidth);
        EXPECT_EQ(cursor.pixmap().height(), c.shownHeight);
        EXPECT_EQ(cursor.hotSpot().x(), c.shownHotX);
        EXPECT_EQ(cursor.hotSpot().y(), c.shownHotY);
    }
}

TEST(CursorPicture, ALargeBitmapBecomesACursorOfTheLargestSide)
{
    QImage image(3000, 1200, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    const QCursor cursor = cursorForShape(pointer::kCustom, pictureFromImage(image, PictureType::Bitmap));
    EXPECT_EQ(cursor.pixmap().size(), QSize(kMaxCursorSide, 102));
    EXPECT_EQ(cursor.pixmap().toImage().pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));

    EXPECT_EQ(cursorForShape(pointer::kCustom, nullptr).shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace vm::platform
