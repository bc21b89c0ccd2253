/*
 * Builds small icon, cursor, BMP and PNG files byte by byte in memory and checks what Picture
 * makes of them: pixels, type, hot spot, declared size and kept bytes, or the number and text of
 * the HostError. A DibLayout goes through makeDib into the image of an Entry, and makeIconFile
 * puts the entries behind a directory; makeBmp, encodePng and the claiming helpers supply the
 * other formats. The result is loaded from memory through load, or written to a temporary folder
 * and loaded by path. Failure tests start from a well-formed file and damage it at fixed offsets,
 * so those offsets and the builders must change together.
 */
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/limits.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"

namespace vm {
namespace {

using Bytes = std::vector<uint8_t>;

// The alpha byte of a 0xAARRGGBB pixel. Expected colours are or-ed with it where the source data
// carries no alpha but the decoded pixel must be opaque.
constexpr uint32_t kOpaque = 0xFF000000u;
// These sizes serve both to build files and to find fields in them again: in a file of one entry
// the image starts at 6 + 16 = 22.
constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;

// Appends integers low byte first, whatever the byte order of the machine: u32(0x01020304) adds 04
// 03 02 01. Wider values are cut to the width of the call, so u8(0x1FF) adds FF.
struct Writer {
    Bytes out;
    void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
};

// Overwrites four bytes in place, low byte first, and leaves the length of the data alone. There
// is no bounds check: the caller must make sure that at + 4 does not pass the end.
void putU32(Bytes& data, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The two-byte form matters where the neighbouring field has to keep its value.
void putU16(Bytes& data, std::size_t at, uint32_t v)
{
    data[at] = static_cast<uint8_t>(v);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The colour image of an icon entry: a palette index (1, 4, 8 bits) or 0xAARRGGBB (24, 32 bits)
// per pixel, with y = 0 the top row; and the AND mask, true where the icon is see-through.
struct DibLayout {
    int width{16};
    int height{16};
    int bitCount{8};
    std::vector<QRgb> palette;
    // Has no default, so it must be set before makeDib runs; calling an empty std::function
    // throws. For palette depths the result must be below 1 << bitCount, or its extra bits spill
    // into the pixels packed beside it.
    std::function<uint32_t(int, int)> value;
    std::function<bool(int, int)> seeThrough = [](int, int) { return false; };
    // When false the mask rows are left out, but the height in the header stays doubled.
    bool withMask{true};
};

// Lays out the header, the palette, the colour rows and then the mask rows. Both callbacks are
// asked in picture coordinates, so the row with y = 0 is written last in each of the two bitmaps.
Bytes makeDib(const DibLayout& layout)
{
    Writer w;
    w.u32(kInfoHeaderSize);
    w.u32(static_cast<uint32_t>(layout.width));
    // An icon's header counts the colour rows and the mask rows together, so a picture 16 pixels
    // high is stored as 32.
    w.u32(static_cast<uint32_t>(layout.height * 2));
    w.u16(1);
    w.u16(static_cast<uint32_t>(layout.bitCount));
    w.u32(0);  // uncompressed
    w.u32(0);
    w.u32(0);
    w.u32(0);
    // The number of palette entries that follow. It may be smaller than the depth allows, as with
    // two colours at 4 bits, and is 0 for the 24 and 32-bit layouts, which have no palette.
    w.u32(static_cast<uint32_t>(layout.palette.size()));
    w.u32(0);
    // Palette entries are stored blue, green, red and a reserved byte, the reverse of how qRgb
    // takes its arguments.
    for (QRgb c : layout.palette) {
        w.u8(qBlue(c));
        w.u8(qGreen(c));
        w.u8(qRed(c));
        w.u8(0);
    }
    for (int y = layout.height - 1; y >= 0; --y) {  // bottom-up
        const std::size_t rowStart = w.out.size();
        uint32_t bits = 0;
        int used = 0;
        for (int x = 0; x < layout.width; ++x) {
            const uint32_t v = layout.value(x, y);
            switch (layout.bitCount) {
            case 1:
            case 4:
                // The leftmost pixel ends up in the highest bits: at 4 bits the pixels 0xA and 0x3
                // make the byte 0xA3. A byte is complete after two pixels at 4 bits, or eight at 1
                // bit.
                bits = (bits << layout.bitCount) | v;
                used += layout.bitCount;
                if (used == 8) {
                    w.u8(bits);
                    bits = 0;
                    used = 0;
                }
                break;
            case 8: w.u8(v); break;
            case 24:
                w.u8(qBlue(v));
                w.u8(qGreen(v));
                w.u8(qRed(v));
                break;
            default:
                w.u8(qBlue(v));
                w.u8(qGreen(v));
                w.u8(qRed(v));
                w.u8(qAlpha(v));
            }
        }
        // Moves an unfinished byte up to its high end. With 13 pixels at 1 bit, five bits are left
        // after the first byte and are shifted by three.
        if (used > 0)
            w.u8(bits << (8 - used));
        // Rows fill whole 4-byte units, counted from the start of the row: 5 pixels at 24 bits
        // take 15 bytes and one of padding.
        while ((w.out.size() - rowStart) % 4 != 0)
            w.u8(0);
    }
    if (layout.withMask) {
        // The mask has one bit per pixel at any colour depth and its own row padding, so a row 13
        // pixels wide is two bytes of mask and two of zeros.
        for (int y = layout.height - 1; y >= 0; --y) {
            const std::size_t rowStart = w.out.size();
            for (int x0 = 0; x0 < layout.width; x0 += 8) {
                uint32_t byte = 0;
                // The leftmost of the eight columns is the top bit. Columns past the width stay 0,
                // and the width test comes first so that seeThrough is not asked about them.
                for (int b = 0; b < 8; ++b)
                    if (x0 + b < layout.width && layout.seeThrough(x0 + b, y))
                        byte |= 0x80u >> b;
                w.u8(byte);
            }
            while ((w.out.size() - rowStart) % 4 != 0)
                w.u8(0);
        }
    }
    return w.out;
}

// The two 16-bit words mean colour planes and bit count in an icon file, but the hot spot's x and
// y in a cursor file. They are written as given, and so are the width and height, which need not
// agree with the image.
struct Entry {
    int width{16};
    int height{16};
    uint32_t planesOrHotX{1};
    uint32_t bitsOrHotY{8};
    Bytes image;
};

constexpr uint32_t kIconResource = 1;
constexpr uint32_t kCursorResource = 2;

// Writes the directory first and the images after it in the same order, so the offsets can be
// worked out before any image is copied. With two entries the first image starts at 6 + 2 * 16 =
// 38, and the second at 38 plus the size of the first.
Bytes makeIconFile(uint32_t resource, const std::vector<Entry>& entries)
{
    Writer w;
    w.u16(0);
    w.u16(resource);
    w.u16(static_cast<uint32_t>(entries.size()));
    std::size_t offset = kIconDirSize + kEntrySize * entries.size();
    for (const Entry& e : entries) {
        // The directory has one byte for each side, and 256 is written as 0. Tests whose PNG is
        // larger than a byte can say pass 0 themselves and leave the size to the PNG's header.
        w.u8(e.width == 256 ? 0 : e.width);
        w.u8(e.height == 256 ? 0 : e.height);
        w.u8(0);
        w.u8(0);
        w.u16(e.planesOrHotX);
        w.u16(e.bitsOrHotY);
        w.u32(static_cast<uint32_t>(e.image.size()));
        w.u32(static_cast<uint32_t>(offset));
        offset += e.image.size();
    }
    for (const Entry& e : entries)
        w.out.insert(w.out.end(), e.image.begin(), e.image.end());
    return w.out;
}

// Encodes in memory, so that a PNG can be put inside an icon entry or have its header altered
// without going through a file.
Bytes encodePng(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// A 3 x 2 24-bit BMP with padded rows, stored bottom-up.
const QRgb kBmpPixels[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                               {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)}};
Bytes makeBmp()
{
    constexpr uint32_t kFileHeaderSize = 14;
    constexpr uint32_t kRowSize = 12;  // 3 pixels x 3 bytes, padded to 4
    Writer w;
    w.u8('B');
    w.u8('M');
    // The whole file is 14 + 40 + 24 = 78 bytes, and the pixels start at 54. The tests that cut
    // the file or move the pixel offset count on this layout.
    w.u32(kFileHeaderSize + kInfoHeaderSize + 2 * kRowSize);
    w.u32(0);
    w.u32(kFileHeaderSize + kInfoHeaderSize);
    w.u32(kInfoHeaderSize);
    w.u32(3);
    w.u32(2);
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(2 * kRowSize);
    w.u32(2835);
    w.u32(2835);
    w.u32(0);
    w.u32(0);
    // The positive height in the header means bottom-up rows, so the second row of kBmpPixels is
    // written first. Each row is 9 bytes of colour and 3 of padding.
    for (int y = 1; y >= 0; --y) {
        const std::size_t rowStart = w.out.size();
        for (int x = 0; x < 3; ++x) {
            w.u8(qBlue(kBmpPixels[y][x]));
            w.u8(qGreen(kBmpPixels[y][x]));
            w.u8(qRed(kBmpPixels[y][x]));
        }
        while (w.out.size() - rowStart < kRowSize)
            w.u8(0);
    }
    return w.out;
}

// The red part alone tells the entries apart for up to 256 colours, because 37 is odd and i * 37 %
// 256 does not repeat in that range. A wrongly read index therefore shows as a wrong colour; entry
// 1 is (37, 244, 101).
std::vector<QRgb> rampPalette(int count)
{
    std::vector<QRgb> p;
    for (int i = 0; i < count; ++i)
        p.push_back(qRgb(i * 37 % 256, 255 - i * 11 % 256, i * 101 % 256));
    return p;
}

// Transparent in the top-left 4 x 4 block (top in picture coordinates), so a picture read upside
// down shows it in the wrong place.
bool topLeftBlock(int x, int y) { return x < 4 && y < 4; }

// The name does not affect what is decoded here; it is what an error message calls the data.
std::shared_ptr<Picture> load(const Bytes& data, std::string_view name = "fixture")
{
    return Picture::fromBytes(data, name);
}

// Returns 0 when the step throws nothing, and leaves the message untouched then. Only HostError is
// caught: any other exception leaves this function and fails the test that called it.
int errorNumberOf(const std::function<void()>& step, std::string* message = nullptr)
{
    try {
        step();
    } catch (const HostError& e) {
        if (message)
            *message = e.what();
        return e.number();
    }
    return 0;
}

// The stream is closed on return, so the bytes are in the file before the caller loads it. An
// existing file of the same name is replaced, and the path is good only while the temporary folder
// lives.
std::string writeFile(const QTemporaryDir& dir, const std::string& name, const Bytes& data)
{
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

// Takes the expected pixels from the same callbacks that produced the file, so the comparison
// covers bit order, row order, padding and mask at each depth.
TEST(Picture, IconEntriesOfEveryDepthDecodeWithTheirMask)
{
    struct Case {
        int bitCount;
        int width;
        int height;
    };
    const Case cases[] = {{1, 16, 16}, {4, 16, 16}, {8, 16, 16}, {24, 16, 16}, {32, 16, 16},
                          // odd widths exercise the row padding of the colour bitmap and the mask
                          {1, 13, 5}, {4, 5, 7}, {8, 7, 3}, {24, 5, 6}, {32, 3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bitCount) + " size " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        DibLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.bitCount = c.bitCount;
        std::function<QRgb(int, int)> colorAt;
        if (c.bitCount <= 8) {
            layout.palette = rampPalette(1 << c.bitCount);
            const int colors = 1 << c.bitCount;
            // The remainder keeps the index inside the palette, which the bit packing in makeDib
            // needs. The index changes along a row as well as from row to row.
            layout.value = [colors](int x, int y) { return static_cast<uint32_t>((x + 3 * y) % colors); };
            colorAt = [&layout](int x, int y) { return layout.palette[layout.value(x, y)]; };
        } else {
            // 32-bit without alpha: the mask decides, as for the palette depths.
            layout.value = [](int x, int y) { return qRgba(x * 15, y * 25, (x * y) % 256, 0); };
            // qRgba keeps the low byte of each part, so row 15 gives green 375 & 0xFF = 119. File
            // and expectation share the lambda and wrap alike.
            colorAt = [&layout](int x, int y) { return layout.value(x, y) | kOpaque; };
        }
        layout.seeThrough = topLeftBlock;
        const auto picture = load(makeIconFile(kIconResource, {Entry{c.width, c.height, 1,
                                                                     static_cast<uint32_t>(c.bitCount), makeDib(layout)}}));

        EXPECT_EQ(picture->type(), PictureType::Icon);
        EXPECT_EQ(picture->formatName(), "ico");
        ASSERT_EQ(picture->width(), c.width);
        ASSERT_EQ(picture->height(), c.height);
        EXPECT_EQ(picture->hotSpotX(), 0);
        EXPECT_EQ(picture->hotSpotY(), 0);
        // A pixel masked out must read as 0, colour included, not merely as alpha 0. The
        // transparent block sits at the top left, so a mask read from the wrong end is caught.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(picture->pixel(x, y), topLeftBlock(x, y) ? 0u : colorAt(x, y) | kOpaque) << x << "," << y;
    }
}

TEST(Picture, AlphaOfA32BitIconWinsOverItsMask)
{
    DibLayout layout;
    layout.bitCount = 32;
    // Over 16 x 16 pixels, x * 16 + y runs through 0 to 255, so each alpha value occurs once. The
    // mask, meanwhile, marks the even columns see-through, and none of that may show in the
    // result.
    layout.value = [](int x, int y) { return qRgba(200, 100, 50, (x * 16 + y) % 256); };
    layout.seeThrough = [](int x, int) { return x % 2 == 0; };
    const auto withMask = load(makeIconFile(kIconResource, {Entry{16, 16, 1, 32, makeDib(layout)}}));
    // The image now ends after its colour rows although the header still counts 32 rows. With
    // alpha present the file must load all the same and give the same pixels.
    layout.withMask = false;
    const auto withoutMask = load(makeIconFile(kIconResource, {Entry{16, 16, 1, 32, makeDib(layout)}}));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(withMask->pixel(x, y), layout.value(x, y));
            EXPECT_EQ(withoutMask->pixel(x, y), layout.value(x, y));
        }
}

// The palette holds two of the sixteen colours that 4 bits can name, and the indices run from 0 to
// 3. Index 3 must read as opaque black instead of failing the load or reading colour data as
// palette.
TEST(Picture, PaletteIndexBeyondTheUsedColoursIsBlack)
{
    DibLayout layout;
    layout.bitCount = 4;
    layout.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    layout.value = [](int x, int) { return static_cast<uint32_t>(x % 4); };
    const auto picture = load(makeIconFile(kIconResource, {Entry{16, 16, 1, 4, makeDib(layout)}}));
    EXPECT_EQ(picture->pixel(1, 0), qRgb(4, 5, 6));
    EXPECT_EQ(picture->pixel(3, 0), qRgb(0, 0, 0));
}

TEST(Picture, CursorKeepsItsHotSpot)
{
    DibLayout layout;
    layout.width = 32;
    layout.height = 32;
    layout.bitCount = 1;
    layout.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    layout.value = [](int x, int y) { return static_cast<uint32_t>(x == y); };
    // The mask hides the area above the diagonal, the diagonal is white and the rest black. So (7,
    // 7) is white, (3, 20) is black and (20, 3) is transparent.
    layout.seeThrough = [](int x, int y) { return x > y; };
    const auto cursor = load(makeIconFile(kCursorResource, {Entry{32, 32, 5, 9, makeDib(layout)}}));
    EXPECT_EQ(cursor->type(), PictureType::Cursor);
    EXPECT_EQ(cursor->formatName(), "cur");
    EXPECT_EQ(cursor->width(), 32);
    EXPECT_EQ(cursor->height(), 32);
    EXPECT_EQ(cursor->hotSpotX(), 5);
    EXPECT_EQ(cursor->hotSpotY(), 9);
    EXPECT_EQ(cursor->pixel(7, 7), qRgb(255, 255, 255));
    EXPECT_EQ(cursor->pixel(3, 20), qRgb(0, 0, 0));
    EXPECT_EQ(cursor->pixel(20, 3), 0u);

    // A hot spot off the image is kept on it.
    const auto offImage = load(makeIconFile(kCursorResource, {Entry{32, 32, 500, 40, makeDib(layout)}}));
    // Each coordinate is limited by itself to the last pixel: 500 and 40 both become 31 in a
    // picture 32 pixels wide and high.
    EXPECT_EQ(offImage->hotSpotX(), 31);
    EXPECT_EQ(offImage->hotSpotY(), 31);
}

TEST(Picture, LargestEntryAndThenDeepestColourIsChosen)
{
    // Makes an entry of a single colour, so that one pixel tells which entry was chosen. The
    // 32-bit form has its alpha cleared, which leaves transparency to the mask, and the default
    // mask hides nothing.
    auto solid = [](int side, int bits, QRgb color) {
        DibLayout layout;
        layout.width = side;
        layout.height = side;
        layout.bitCount = bits;
        if (bits <= 8) {
            layout.palette = {color};
            layout.value = [](int, int) { return 0u; };
        } else {
            layout.value = [color](int, int) { return color & 0x00FFFFFFu; };
        }
        return Entry{side, side, 1, static_cast<uint32_t>(bits), makeDib(layout)};
    };
    // Size comes before depth: the 24-pixel entry has 32 bits but loses to those of 32 pixels.
    // Among these the 24-bit one wins, and it stands between the other two, so taking the first or
    // the last would give another colour.
    const auto picture = load(makeIconFile(
        kIconResource, {solid(16, 8, qRgb(1, 1, 1)), solid(32, 4, qRgb(2, 2, 2)), solid(32, 24, qRgb(3, 3, 3)),
                        solid(32, 8, qRgb(4, 4, 4)), solid(24, 32, qRgb(5, 5, 5))}));
    EXPECT_EQ(picture->width(), 32);
    EXPECT_EQ(picture->pixel(0, 0), qRgb(3, 3, 3));
}

// The image of an entry is recognised as PNG from its own bytes. Its partial alpha of 128 must
// survive, and in the cursor file the two directory words must still be read as the hot spot.
TEST(Picture, IconEntryMayBeAPng)
{
    QImage image(20, 12, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 128));
    image.setPixel(19, 11, qRgba(1, 2, 3, 0));
    const auto icon = load(makeIconFile(kIconResource, {Entry{20, 12, 1, 32, encodePng(image)}}));
    EXPECT_EQ(icon->type(), PictureType::Icon);
    EXPECT_EQ(icon->width(), 20);
    EXPECT_EQ(icon->height(), 12);
    EXPECT_EQ(icon->pixel(0, 0), qRgba(10, 200, 30, 128));
    // Only the alpha is compared; the colour beneath a fully transparent pixel is left open.
    EXPECT_EQ(qAlpha(icon->pixel(19, 11)), 0);

    const auto cursor = load(makeIconFile(kCursorResource, {Entry{20, 12, 3, 4, encodePng(image)}}));
    EXPECT_EQ(cursor->type(), PictureType::Cursor);
    EXPECT_EQ(cursor->hotSpotX(), 3);
    EXPECT_EQ(cursor->hotSpotY(), 4);
}

TEST(Picture, BitmapAndPngFilesLoadByContentWithTheirBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const Bytes bmp = makeBmp();
    // Misleading names: the content decides.
    const auto bitmap = Picture::loadFile(writeFile(dir, "picture.ico", bmp));
    EXPECT_EQ(bitmap->type(), PictureType::Bitmap);
    EXPECT_EQ(bitmap->formatName(), "bmp");
    ASSERT_EQ(bitmap->width(), 3);
    ASSERT_EQ(bitmap->height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bitmap->pixel(x, y), kBmpPixels[y][x]);
    // The picture keeps the file's bytes as they were, not a new encoding of the decoded image.
    EXPECT_EQ(bitmap->bytes(), bmp);

    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 255, 255));
    image.setPixel(6, 4, qRgba(255, 128, 0, 64));
    const std::string pngPath = dir.filePath("picture.png").toStdString();
    ASSERT_TRUE(image.save(QString::fromStdString(pngPath), "PNG"));
    const auto png = Picture::loadFile(pngPath);
    EXPECT_EQ(png->type(), PictureType::Bitmap);
    EXPECT_EQ(png->formatName(), "png");
    EXPECT_EQ(png->width(), 7);
    EXPECT_EQ(png->height(), 5);
    EXPECT_EQ(png->pixel(0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(png->pixel(6, 4), qRgba(255, 128, 0, 64));
    // The file is read back raw and compared with what the picture kept, since a fresh encoding of
    // the same image would prove less.
    std::ifstream in(pngPath, std::ios::binary);
    EXPECT_EQ(png->bytes(), Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));

    DibLayout layout;
    layout.bitCount = 24;
    layout.value = [](int x, int) { return qRgb(x, 0, 0); };
    const Bytes cur = makeIconFile(kCursorResource, {Entry{16, 16, 2, 3, makeDib(layout)}});
    const auto cursor = Picture::loadFile(writeFile(dir, "cursor.bmp", cur));
    EXPECT_EQ(cursor->type(), PictureType::Cursor);
    EXPECT_EQ(cursor->bytes(), cur);
}

TEST(Picture, PixelOutsideThePictureIsZero)
{
    const auto bitmap = load(makeBmp());
    // Covers both sides of each bound: for a picture of 3 x 2, x = 3 and y = 2 are the first
    // coordinates outside.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {1000000, 1000000}})
        EXPECT_EQ(bitmap->pixel(x, y), 0u) << x << "," << y;
}

TEST(Picture, BytesLoadAgainToTheSamePicture)
{
    DibLayout layout;
    layout.bitCount = 8;
    layout.palette = rampPalette(256);
    // Uses all 256 palette indices once, so the round trip covers the whole palette.
    layout.value = [](int x, int y) { return static_cast<uint32_t>(x * 16 + y); };
    layout.seeThrough = topLeftBlock;
    const std::vector<Bytes> files = {makeBmp(), makeIconFile(kIconResource, {Entry{16, 16, 1, 8, makeDib(layout)}}),
                                      makeIconFile(kCursorResource, {Entry{16, 16, 7, 8, makeDib(layout)}})};
    for (const Bytes& file : files) {
        const auto first = load(file);
        SCOPED_TRACE(first->formatName());
        const auto second = load(first->bytes());
        EXPECT_EQ(second->type(), first->type());
        EXPECT_EQ(second->formatName(), first->formatName());
        EXPECT_EQ(second->hotSpotX(), first->hotSpotX());
        EXPECT_EQ(second->hotSpotY(), first->hotSpotY());
        // QImage compares size, format and pixels, so this catches a difference anywhere in the
        // picture.
        EXPECT_EQ(pictureImage(*second), pictureImage(*first));
    }
}

// Going from image to picture has to encode, because a picture carries file bytes. The made
// picture and the one loaded from its bytes must agree in type, format and pixels.
TEST(Picture, PictureFromImageEncodesPngAndKeepsItsType)
{
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(qRgb(90, 80, 70));
    image.setPixel(11, 8, qRgb(1, 2, 3));
    const Bytes pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    const auto bitmap = pictureFromImage(image, PictureType::Bitmap);
    EXPECT_EQ(bitmap->formatName(), "png");
    ASSERT_GE(bitmap->bytes().size(), pngSignature.size());
    EXPECT_TRUE(std::equal(pngSignature.begin(), pngSignature.end(), bitmap->bytes().begin()));
    // The source image has no alpha channel; the picture's image is in the format with alpha
    // nevertheless.
    EXPECT_EQ(pictureImage(*bitmap).format(), QImage::Format_ARGB32);
    EXPECT_EQ(bitmap->pixel(11, 8), qRgb(1, 2, 3));

    struct Case {
        PictureType type;
        const char* format;
    };
    for (const Case c : {Case{PictureType::Bitmap, "png"}, Case{PictureType::Icon, "ico"},
                         Case{PictureType::Cursor, "cur"}}) {
        SCOPED_TRACE(c.format);
        const auto made = pictureFromImage(image, c.type);
        EXPECT_EQ(made->type(), c.type);
        EXPECT_EQ(made->formatName(), c.format);
        const auto reloaded = load(made->bytes());
        EXPECT_EQ(reloaded->type(), c.type);
        EXPECT_EQ(reloaded->formatName(), c.format);
        EXPECT_EQ(pictureImage(*reloaded), pictureImage(*made));
    }

    // No icon file holds an image this wide: plain PNG.
    const auto wide = pictureFromImage(QImage(300, 4, QImage::Format_ARGB32), PictureType::Icon);
    // The width of 300 is past the 256 that an icon entry's directory can state, so asking for an
    // icon falls back to PNG instead of failing.
    EXPECT_EQ(wide->formatName(), "png");

    EXPECT_EQ(errorNumberOf([] { pictureFromImage(QImage(), PictureType::Bitmap); }), err::kInvalidPicture);
}

TEST(Picture, MissingOrUnreadableFileIsFileNotFoundNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing file and a folder must give the same error number, and the message must name the
    // path in both cases.
    for (const std::string& path : {dir.filePath("absent.ico").toStdString(), dir.path().toStdString()}) {
        std::string message;
        EXPECT_EQ(errorNumberOf([&] { Picture::loadFile(path); }, &message), err::kFileNotFound) << path;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

TEST(Picture, DataThatIsNoPictureIsInvalidPictureNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Covers empty data, plain text, zeros, and the opening bytes of a BMP and of a PNG with
    // nothing usable behind them. The file is rewritten under one name for each, and the full
    // message is compared.
    for (const Bytes& data : {Bytes{}, Bytes{'h', 'e', 'l', 'l', 'o'}, Bytes(64, 0), Bytes{'B', 'M', 0, 0},
                              Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}}) {
        const std::string path = writeFile(dir, "not-a-picture.bmp", data);
        std::string message;
        EXPECT_EQ(errorNumberOf([&] { Picture::loadFile(path); }, &message), err::kInvalidPicture);
        EXPECT_EQ(message, "Invalid picture: " + path);
    }
    std::string message;
    EXPECT_EQ(errorNumberOf([] { load(Bytes{1, 2, 3}, "embedded.ico"); }, &message), err::kInvalidPicture);
    EXPECT_EQ(message, "Invalid picture: embedded.ico");
}

// A well-formed icon of 16 x 16 for the damage tests. At 8 bits it is 22 + 40 + 1024 + 256 + 64 =
// 1406 bytes: directory, header, palette, colours and mask. At 32 bits its alpha is 0 throughout,
// so the mask is needed.
Bytes sampleIcon(int bitCount)
{
    DibLayout layout;
    layout.bitCount = bitCount;
    if (bitCount <= 8) {
        layout.palette = rampPalette(1 << bitCount);
        layout.value = [bitCount](int x, int y) { return static_cast<uint32_t>((x + y) % (1 << bitCount)); };
    } else {
        layout.value = [](int x, int y) { return qRgba(x, y, 0, 0); };
    }
    layout.seeThrough = topLeftBlock;
    return makeIconFile(kIconResource, {Entry{16, 16, 1, static_cast<uint32_t>(bitCount), makeDib(layout)}});
}

TEST(Picture, TruncatedIconIsInvalidPicture)
{
    for (int bitCount : {1, 4, 8, 24, 32}) {
        const Bytes full = sampleIcon(bitCount);
        // Tries each shorter length down to nothing. Even the longest cut, which loses just a
        // padding byte of the last mask row, must be refused, so the loader has to require
        // complete rows.
        for (std::size_t length = 0; length < full.size(); ++length) {
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(errorNumberOf([&] { load(cut); }), err::kInvalidPicture)
                << "bits " << bitCount << " cut at " << length;
        }
    }
}

TEST(Picture, TruncatedBitmapOrPngHeaderIsInvalidPicture)
{
    constexpr std::size_t kBmpHeaders = 14 + kInfoHeaderSize;
    // The 25 bytes are the chunk's length (4), its type (4), 13 bytes of data and the checksum
    // (4). A file cut within the first 33 bytes cannot give a checked size.
    constexpr std::size_t kPngHeader = 8 + 25;  // signature and the IHDR chunk
    QImage image(9, 9, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 4));
    const std::pair<Bytes, std::size_t> files[] = {{makeBmp(), kBmpHeaders}, {encodePng(image), kPngHeader}};
    for (const auto& [full, header] : files) {
        for (std::size_t length = 0; length < header; ++length) {
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(errorNumberOf([&] { load(cut); }), err::kInvalidPicture) << "cut at " << length;
        }
        // Past the headers a decoder may or may not make something of the rest; it must not crash.
        for (std::size_t length = header; length < full.size(); ++length) {
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            const int number = errorNumberOf([&] { load(cut); });
            ASSERT_TRUE(number == 0 || number == err::kInvalidPicture) << number;
        }
    }
}

// A 3 x 2 8-bit run-length encoded BMP of two colours whose codes end the bitmap at once.
Bytes makeRle8BmpWithoutRuns()
{
    constexpr uint32_t kFileHeaderSize = 14;
    constexpr uint32_t kColours = 2;
    constexpr uint32_t kPaletteSize = kColours * 4;
    constexpr uint32_t kRle8 = 1;
    constexpr uint8_t kEscape = 0;
    constexpr uint8_t kEndOfBitmap = 1;
    Writer w;
    w.u8('B');
    w.u8('M');
    w.u32(kFileHeaderSize + kInfoHeaderSize + kPaletteSize + 2);
    w.u32(0);
    w.u32(kFileHeaderSize + kInfoHeaderSize + kPaletteSize);
    w.u32(kInfoHeaderSize);
    w.u32(3);
    w.u32(2);
    w.u16(1);
    w.u16(8);
    // An RLE8 bitmap states the size of its codes here: the two bytes written at the end. They are
    // an escape followed by the end-of-bitmap code, so no pixel is given a value.
    w.u32(kRle8);
    w.u32(2);
    w.u32(2835);
    w.u32(2835);
    w.u32(kColours);
    w.u32(0);
    // Written low byte first, this is blue 0, green 0, red 255, so the first colour is red and the
    // second blue.
    w.u32(0x00FF0000);
    w.u32(0x000000FF);
    w.u8(kEscape);
    w.u8(kEndOfBitmap);
    return w.out;
}

// Qt decodes a bitmap whose rows the file does not hold, or whose runs skip pixels, and leaves
// those pixels as the allocator gave them: a picture would differ from load to load.
TEST(Picture, BitmapWithoutEveryRowIsInvalidPicture)
{
    // The offset of the pixel data follows the two signature bytes, the file size and the reserved
    // word: 2 + 4 + 4 = 10.
    constexpr std::size_t kPixelOffsetField = 10;
    const Bytes full = makeBmp();
    // The byte lost is row padding and carries no colour, yet the row is incomplete and the file
    // must be refused.
    Bytes lastByteCut(full.begin(), full.end() - 1);
    Bytes offsetPastTheEnd = full;
    putU32(offsetPastTheEnd, kPixelOffsetField, static_cast<uint32_t>(full.size()));
    Bytes offsetIntoTheLastRow = full;
    // Leaves 4 bytes for rows that need 24. The offset itself still lies inside the file, so
    // checking the offset alone would accept this one.
    putU32(offsetIntoTheLastRow, kPixelOffsetField, static_cast<uint32_t>(full.size() - 4));
    const std::pair<const char*, Bytes> cases[] = {
        {"last byte cut", lastByteCut},
        {"rows start at the end", offsetPastTheEnd},
        {"rows start in the last row", offsetIntoTheLastRow},
        {"run-length codes that end at once", makeRle8BmpWithoutRuns()},
    };
    for (const auto& [what, data] : cases)
        EXPECT_EQ(errorNumberOf([&] { load(data); }), err::kInvalidPicture) << what;
    // The undamaged file must load, which shows that the failures above come from the damage.
    EXPECT_EQ(errorNumberOf([&] { load(full); }), 0);
}

TEST(Picture, HostileIconFieldsAreInvalidPicture)
{
    // The directory entry starts at 6 and the image header at 22. Within that header the width is
    // at 4, the doubled height at 8, the bit count at 14, the compression at 16 and the number of
    // colours at 32.
    constexpr std::size_t kEntry = kIconDirSize;
    constexpr std::size_t kDib = kIconDirSize + kEntrySize;
    struct Field {
        const char* what;
        std::size_t at;
        int width;  // bytes
        uint32_t value;
    };
    // Each row changes one field of a valid 8-bit icon. Values one step outside the range (257
    // wide, 257 colours) stand beside extreme ones, where adding, negating or multiplying without
    // care would overflow; -32 has the right size but the wrong sign.
    const Field fields[] = {
        {"reserved word", 0, 2, 1},
        {"resource type", 2, 2, 3},
        {"no entries", 4, 2, 0},
        {"more entries than the file holds", 4, 2, 0xFFFF},
        {"image size beyond the file", kEntry + 8, 4, 0xFFFFFFFF},
        {"image offset beyond the file", kEntry + 12, 4, 0xFFFFFFF0},
        {"image offset just past the end", kEntry + 12, 4, 0x7FFF},
        {"header size beyond the image", kDib, 4, 0xFFFFFFFF},
        {"header size too small", kDib, 4, 12},
        {"zero width", kDib + 4, 4, 0},
        {"negative width", kDib + 4, 4, 0xFFFFFFFF},
        {"width beyond any icon", kDib + 4, 4, 257},
        {"huge width", kDib + 4, 4, 0x7FFFFFFF},
        {"zero height", kDib + 8, 4, 0},
        {"height of half a row", kDib + 8, 4, 1},
        {"top-down height", kDib + 8, 4, static_cast<uint32_t>(-32)},
        {"most negative height", kDib + 8, 4, 0x80000000},
        {"huge height", kDib + 8, 4, 0x7FFFFFFF},
        {"unknown bit count", kDib + 14, 2, 7},
        {"16-bit colour", kDib + 14, 2, 16},
        {"zero bit count", kDib + 14, 2, 0},
        {"compressed", kDib + 16, 4, 1},
        {"more colours than the depth has", kDib + 32, 4, 257},
        {"colour count overflowing", kDib + 32, 4, 0xFFFFFFFF},
    };
    const Bytes valid = sampleIcon(8);
    // If the unchanged icon failed to load, the cases below would pass without testing their
    // field.
    ASSERT_NO_THROW(load(valid));
    for (const Field& f : fields) {
        Bytes data = valid;
        // The width of the field decides the call: four bytes written at the bit count would also
        // overwrite the compression that follows it.
        if (f.width == 2)
            putU16(data, f.at, f.value);
        else
            putU32(data, f.at, f.value);
        EXPECT_EQ(errorNumberOf([&] { load(data); }), err::kInvalidPicture) << f.what;
    }
}

// Damages eight seed files 400 times each. A load may succeed or end in one of two known errors;
// another exception or a crash fails the test.
TEST(Picture, RandomlyDamagedFilesNeverCrash)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(5, 6, 7, 200));
    std::vector<Bytes> seeds = {makeBmp(), encodePng(image)};
    for (int bits : {1, 4, 8, 24, 32})
        seeds.push_back(sampleIcon(bits));
    seeds.push_back(makeIconFile(kCursorResource, {Entry{16, 16, 4, 4, encodePng(image)}}));

    std::mt19937 random(20240611u);  // fixed: a failure must be reproducible
    constexpr int kMutationsPerSeed = 400;
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < kMutationsPerSeed; ++round) {
            Bytes data = seed;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i) {
                // The data cannot become empty: the shortest result of a cut is at + 1 = 1 byte,
                // so the remainder does not divide by zero.
                const std::size_t at = random() % data.size();
                switch (random() % 3) {
                case 0: data[at] = static_cast<uint8_t>(random()); break;
                case 1: data[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                // Cuts the data just after the chosen byte, and later changes in the same round
                // work on what is left.
                default: data.resize(at + 1); break;
                }
            }
            std::shared_ptr<Picture> picture;
            const int number = errorNumberOf([&] { picture = load(data); });
            // A damaged size field may claim more than a picture may have: out of memory.
            ASSERT_TRUE(number == 0 || number == err::kInvalidPicture || number == err::kOutOfMemory) << number;
            // Whatever was accepted must have a real size and must have kept the damaged input as
            // its bytes.
            if (picture) {
                EXPECT_GT(picture->width(), 0);
                EXPECT_GT(picture->height(), 0);
                EXPECT_EQ(picture->bytes(), data);
            }
        }
    }
}

// ---- bounds on what is read ---------------------------------------------------------------

TEST(PictureFile, OnlyARegularFileIsReadAndTheMessageSaysWhatThePathIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No writer opens this pipe, so opening it for reading in the ordinary blocking way would hang
    // the test instead of failing it. The kind of file has to be known first.
    const std::string fifo = dir.filePath("pipe.png").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        std::string path;
        const char* what;
    };
    // Read as a stream, a FIFO without a writer waits for ever and /dev/zero never ends.
    const Case cases[] = {{fifo, "FIFO"}, {"/dev/zero", "character device"}, {dir.path().toStdString(), "folder"}};
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(errorNumberOf([&] { Picture::loadFile(c.path); }, &message), err::kFileNotFound) << c.path;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
    }
}

TEST(PictureFile, AReadErrorIsAHostErrorWithItsReason)
{
    // A regular file by its mode, whose first page cannot be read: the read fails with EIO.
    const std::string path = "/proc/self/mem";
    std::string message;
    EXPECT_EQ(errorNumberOf([&] { Picture::loadFile(path); }, &message), err::kFileNotFound);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    // The system's own text for the error must reach the message, since the error number is the
    // one a missing file gives.
    EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
}

TEST(PictureFile, AFileLargerThanTheBoundIsRefusedByItsSizeUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The leading off_t makes the whole product use that type; three GiB does not fit a 32-bit
    // int. This size also shows whether a file size is cut to 32 bits on its way into the message.
    constexpr off_t kThreeGiB = off_t{3} * 1024 * 1024 * 1024;
    for (const off_t size : {static_cast<off_t>(limits::kMaxPictureFileBytes) + 1, kThreeGiB}) {
        // Sparse: it takes no room on the disk, and would take its whole size in memory if read.
        const std::string path = dir.filePath("sparse-" + QString::number(size) + ".png").toStdString();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length without writing any data. The other size tried is a single byte over the
        // bound.
        ASSERT_EQ(::ftruncate(fd, size), 0) << std::strerror(errno);
        ::close(fd);
        std::string message;
        EXPECT_EQ(errorNumberOf([&] { Picture::loadFile(path); }, &message), err::kOutOfMemory);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // The size the file reports, which only its status tells.
        EXPECT_NE(message.find(std::to_string(size) + " bytes"), std::string::npos) << message;
    }
}

// The checksum PNG chunks carry, worked out bit by bit. Subtracting the lowest bit from 0 gives
// all ones or all zeros, so the constant is applied just when that bit was set.
uint32_t crc32(const uint8_t* data, std::size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers high byte first, the opposite of putU32: the first byte written is v >>
// 24.
void putU32BigEndian(Bytes& data, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A real PNG whose header is changed to claim another size (its checksum made right again),
// so that only the pixel data no longer fits: what a decoder allocates for is the claim.
Bytes pngClaiming(uint32_t width, uint32_t height)
{
    constexpr std::size_t kIhdrType = 12;  // after the signature and the chunk's length
    constexpr std::size_t kIhdrData = 16;
    constexpr std::size_t kIhdrDataSize = 13;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 255));
    Bytes png = encodePng(image);
    putU32BigEndian(png, kIhdrData, width);
    putU32BigEndian(png, kIhdrData + 4, height);
    // Must come after both sizes are written. It covers the 4 bytes of the type and 13 of data
    // from offset 12 and is stored behind them at 16 + 13 = 29. With a stale checksum a refusal
    // could be about the checksum rather than the size.
    putU32BigEndian(png, kIhdrData + kIhdrDataSize, crc32(png.data() + kIhdrType, 4 + kIhdrDataSize));
    return png;
}

Bytes bmpClaiming(uint32_t width, uint32_t height)
{
    // The width follows the 14-byte file header and the 4-byte header size, at offset 18, with the
    // height at 22. A BMP has no checksum, so changing these two fields is enough.
    constexpr std::size_t kWidthField = 14 + 4;
    Bytes bmp = makeBmp();
    putU32(bmp, kWidthField, width);
    putU32(bmp, kWidthField + 4, height);
    return bmp;
}

TEST(Picture, AHeaderClaimingMoreThanTheLargestSideIsRefusedBeforeDecoding)
{
    constexpr uint32_t kHuge = 20000;
    // One pixel past the bound of 16384, with a height of 1, so it is the side that is refused and
    // not the number of pixels.
    constexpr uint32_t kPastTheSide = limits::kMaxPictureSide + 1;
    struct Case {
        const char* what;
        Bytes data;
        const char* size;
    };
    const Case cases[] = {
        {"png", pngClaiming(kHuge, kHuge), "20000 x 20000"},
        {"bmp", bmpClaiming(kHuge, kHuge), "20000 x 20000"},
        {"png one row wide", pngClaiming(kPastTheSide, 1), "16385 x 1"},
        {"png in an icon", makeIconFile(kIconResource, {Entry{0, 0, 1, 32, pngClaiming(kHuge, kHuge)}}), "20000 x 20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The declared size is reported even when it is past the bound; refusing it is left to the
        // load.
        const std::optional<PictureSize> declared = Picture::declaredSize(c.data);
        ASSERT_TRUE(declared);
        EXPECT_GT(std::max(declared->width, declared->height), limits::kMaxPictureSide);
        std::string message;
        // The pixel data does not match the claim, so only a check of the header can say this.
        EXPECT_EQ(errorNumberOf([&] { load(c.data, "claim.png"); }, &message), err::kOutOfMemory);
        EXPECT_NE(message.find("claim.png"), std::string::npos) << message;
        EXPECT_NE(message.find(c.size), std::string::npos) << message;
    }
}

// A picture given by path is for a form, whose pictures share 64 Mi pixels: a small file that
// declares more than that (16,384 x 16,384, within the side bound) is refused before decoding.
TEST(PictureFile, APictureLargerThanTheFormsPictureBudgetIsRefusedBeforeDecoding)
{
    // Comes to 67,108,864 pixels, and the message must give this number. The second case, 8192 x
    // 8193, is 67,117,056: 8192 pixels too many, with both sides well within the side bound.
    constexpr int64_t kFormPixels = int64_t{64} * 1024 * 1024;
    QTemporaryDir dir;
    const struct {
        uint32_t width;
        uint32_t height;
    } cases[] = {{16384, 16384}, {8192, 8193}};
    for (const auto& c : cases) {
        ASSERT_GT(int64_t{c.width} * c.height, kFormPixels);
        const std::string path = writeFile(dir, "bomb.png", pngClaiming(c.width, c.height));
        std::string message;
        // Loads by path, because this budget is tied to pictures given that way; the picture here
        // really holds 4 x 4 pixels.
        EXPECT_EQ(errorNumberOf([&] { Picture::loadFile(path); }, &message), err::kOutOfMemory);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(std::to_string(c.width) + " x " + std::to_string(c.height)), std::string::npos) << message;
        EXPECT_NE(message.find(std::to_string(kFormPixels)), std::string::npos) << message;
    }
}

TEST(Picture, APictureOfTheLargestSideLoads)
{
    QImage row(limits::kMaxPictureSide, 1, QImage::Format_ARGB32);
    row.fill(qRgba(9, 8, 7, 255));
    const auto picture = load(encodePng(row));
    EXPECT_EQ(picture->width(), limits::kMaxPictureSide);
    // Reads the last column, 16383, to show that the row was decoded to its end.
    EXPECT_EQ(picture->pixel(limits::kMaxPictureSide - 1, 0), qRgba(9, 8, 7, 255));

    QImage tooWide(limits::kMaxPictureSide + 1, 1, QImage::Format_ARGB32);
    tooWide.fill(qRgba(9, 8, 7, 255));
    // This image truly has all its pixels, so the bound holds for honest files and not just for
    // headers that claim too much.
    EXPECT_EQ(errorNumberOf([&] { load(encodePng(tooWide)); }), err::kOutOfMemory);
}

// The size has to come from the header alone: two of the PNG cases claim sizes that their 4 x 4
// pixel data cannot fill, and are still answered.
TEST(Picture, DeclaredSizeReadsTheHeaderOfEveryFormat)
{
    DibLayout layout;
    layout.width = 24;
    layout.height = 12;
    layout.bitCount = 24;
    layout.value = [](int x, int) { return qRgb(x, 0, 0); };
    struct Case {
        const char* what;
        Bytes data;
        int width;
        int height;
    };
    // The icon's header stores a height of 24, which must be halved to 12. The cursor's directory
    // bytes are 0, so its 900 x 500 can come only from the PNG inside it.
    const Case cases[] = {
        {"bmp", makeBmp(), 3, 2},
        {"png", pngClaiming(7000, 300), 7000, 300},
        {"ico", makeIconFile(kIconResource, {Entry{24, 12, 1, 24, makeDib(layout)}}), 24, 12},
        {"cur of a png", makeIconFile(kCursorResource, {Entry{0, 0, 1, 1, pngClaiming(900, 500)}}), 900, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PictureSize> size = Picture::declaredSize(c.data);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
    // Data of no known format gives an empty optional rather than an error.
    EXPECT_FALSE(Picture::declaredSize(Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_FALSE(Picture::declaredSize(Bytes{}));
}

}  // namespace
}  // namespace vm
