#include "platform/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <new>
#include <optional>

#include "platform/error.h"
#include "platform/inputfile.h"
#include "platform/limits.h"
#include "platform/qt/picture_qt.h"

namespace vm {

namespace platform {
// Defined with the canvas, which keeps the images known to be opaque in every pixel (those it
// made itself among them): laying such a picture on a surface, or taking such an image as a
// picture, needs no look at its alpha.
void noteOpaqueImage(const QImage& image);
bool knownOpaqueImage(const QImage& image);
}  // namespace platform

struct Picture::Impl {
    PictureType m_type{PictureType::Bitmap};
    QImage m_image;  // Format_ARGB32
    int m_hotSpotX{0};
    int m_hotSpotY{0};
    // The file the picture came from; a picture made from an image encodes itself the first
    // time its bytes are asked for (drawing never needs them).
    mutable std::vector<uint8_t> m_bytes;
    mutable bool m_encoded{true};
    std::string m_format;
};

struct PictureAccess {
    static std::shared_ptr<Picture> make(std::unique_ptr<Picture::Impl> impl)
    {
        return std::shared_ptr<Picture>(new Picture(std::move(impl)));
    }
    static std::unique_ptr<Picture::Impl> newImpl() { return std::make_unique<Picture::Impl>(); }
    static const QImage& image(const Picture& picture) { return picture.d->m_image; }
};

namespace {

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<uint8_t, 2> kBmpSignature{'B', 'M'};

// Icon and cursor files: a directory (ICONDIR) of entries (ICONDIRENTRY), each pointing at a
// PNG or at a DIB whose height counts the colour (XOR) bitmap and the AND mask together.
constexpr uint16_t kIconResource = 1;
constexpr uint16_t kCursorResource = 2;
constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconDirEntrySize = 16;
// A directory entry holds a side as one byte, 0 meaning 256: no icon image is larger.
constexpr int kMaxIconDimension = 256;
constexpr int kIconBitCount = 32;  // what our own icon entries declare

constexpr std::size_t kBitmapInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr uint32_t kBiRgb = 0;                     // uncompressed
constexpr std::size_t kPaletteEntrySize = 4;       // blue, green, red, reserved

// What decoding a picture of the largest side may allocate: Qt refuses larger images itself.
constexpr std::int64_t kBytesPerPixel = 4;  // Format_ARGB32
constexpr std::int64_t kBytesPerMiB = std::int64_t{1024} * 1024;
constexpr int kMaxDecodeMiB = static_cast<int>(
    (std::int64_t{limits::kMaxPictureSide} * limits::kMaxPictureSide * kBytesPerPixel + kBytesPerMiB - 1) / kBytesPerMiB);

using Bytes = std::span<const uint8_t>;

bool startsWith(Bytes data, std::span<const uint8_t> prefix)
{
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Whether [offset, offset + length) lies inside the data, without overflowing.
bool fits(Bytes data, std::size_t offset, std::size_t length)
{
    return offset <= data.size() && length <= data.size() - offset;
}

// Little-endian fields; the caller has checked with fits().
uint16_t u16(Bytes data, std::size_t at) { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); }
uint32_t u32(Bytes data, std::size_t at)
{
    return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
           (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
}
int32_t i32(Bytes data, std::size_t at) { return static_cast<int32_t>(u32(data, at)); }

void putU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    putU16(out, static_cast<uint16_t>(v & 0xFFFF));
    putU16(out, static_cast<uint16_t>(v >> 16));
}

[[noreturn]] void outOfMemory(std::string_view name, const std::string& why)
{
    raise(err::kOutOfMemory, "Out of memory: the picture " + std::string(name) + " " + why);
}

void checkSide(int width, int height, std::string_view name)
{
    if (width > limits::kMaxPictureSide || height > limits::kMaxPictureSide)
        outOfMemory(name, "is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, more than the limit of " + std::to_string(limits::kMaxPictureSide) +
                              " pixels a side");
}

// The size a PNG header declares, without decoding the pixels.
std::optional<QSize> pngDeclaredSize(Bytes data)
{
    if (data.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

// Read here rather than by Qt, whose reader reports no size for a header it finds implausible,
// so that the message can say what the file claims.
std::optional<QSize> bmpDeclaredSize(Bytes data)
{
    constexpr std::size_t kFileHeaderSize = 14;
    constexpr uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER: 16-bit sides
    if (!fits(data, kFileHeaderSize, 4))
        return std::nullopt;
    const uint32_t headerSize = u32(data, kFileHeaderSize);
    const std::size_t sides = kFileHeaderSize + 4;
    if (headerSize == kCoreHeaderSize && fits(data, sides, 4))
        return QSize(u16(data, sides), u16(data, sides + 2));
    if (headerSize < kBitmapInfoHeaderSize || !fits(data, sides, 8))
        return std::nullopt;
    // A negative height is a top-down bitmap.
    const std::int64_t height = std::abs(std::int64_t{i32(data, sides + 4)});
    return QSize(i32(data, sides), static_cast<int>(std::min<std::int64_t>(height, INT_MAX)));
}

// The size the data's header declares, whatever its format.
std::optional<QSize> headerSize(Bytes data);

// The caller has checked the side from the header; a file whose header does not tell is still
// held to the allocation limit and checked once decoded.
std::optional<QImage> decodeWithQt(Bytes data, const char* format, std::string_view name)
{
    if (data.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(kMaxDecodeMiB);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    checkSide(width, height, name);
    // In place where the depth allows, so that a large picture is not held twice.
    QImage converted = std::move(image).convertToFormat(QImage::Format_ARGB32);
    if (converted.isNull())
        outOfMemory(name, "of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be converted");
    return converted;
}

// Qt decodes a bitmap whose file does not hold every row without a word, and leaves the rows it
// could not read, and the pixels that run-length codes skip, as the allocator gave them: such a
// file is no picture. The header is read as Qt reads it (a size other than those of the full
// headers means the old one, with 16-bit sides).
constexpr std::size_t kBmpFileHeaderSize = 14;     // BITMAPFILEHEADER
constexpr std::size_t kBmpPixelOffsetAt = 10;      // its bfOffBits
constexpr std::size_t kBitmapCoreHeaderSize = 12;  // BITMAPCOREHEADER, the old header
constexpr std::size_t kCorePaletteEntrySize = 3;   // blue, green, red
constexpr std::array<std::size_t, 4> kFullInfoHeaderSizes{40, 64, 108, 124};
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 4;   // as Qt numbers it
constexpr std::size_t kBitFieldsMaskSize = 4;  // each of red, green, blue (and alpha)
constexpr std::size_t kBitFieldsMasks = 3;
constexpr std::size_t kAlphaBitFieldsMasks = 4;
constexpr int kMaxPaletteBits = 8;

bool bitmapPixelsFit(Bytes data)
{
    constexpr std::size_t infoAt = kBmpFileHeaderSize;
    if (!fits(data, 0, infoAt + kBitmapCoreHeaderSize))
        return false;
    const std::size_t infoSize = u32(data, infoAt);
    const bool full = std::find(kFullInfoHeaderSizes.begin(), kFullInfoHeaderSizes.end(), infoSize) !=
                      kFullInfoHeaderSizes.end();
    if (full && !fits(data, infoAt, infoSize))
        return false;
    const int64_t width = full ? i32(data, infoAt + 4) : static_cast<int16_t>(u16(data, infoAt + 4));
    const int64_t height = full ? i32(data, infoAt + 8) : static_cast<int16_t>(u16(data, infoAt + 6));
    const uint16_t bitCount = u16(data, infoAt + (full ? 14 : 10));
    const uint32_t compression = full ? u32(data, infoAt + 16) : kBiRgb;
    if (compression != kBiRgb && compression != kBiBitFields && compression != kBiAlphaBitFields)
        return false;  // run-length encoded
    std::size_t extra = 0;  // palette, or the masks after a plain BITMAPINFOHEADER
    if (bitCount <= kMaxPaletteBits) {
        const uint32_t used = full ? u32(data, infoAt + 32) : 0;
        extra = static_cast<std::size_t>(used == 0 ? (uint32_t{1} << bitCount) : used) *
                (infoSize == kBitmapCoreHeaderSize ? kCorePaletteEntrySize : kPaletteEntrySize);
    } else if (infoSize == kBitmapInfoHeaderSize && compression != kBiRgb) {
        extra = (compression == kBiAlphaBitFields ? kAlphaBitFieldsMasks : kBitFieldsMasks) * kBitFieldsMaskSize;
    }
    // Where the rows start: where the file says, but never before what Qt has read by then.
    const std::size_t headerEnd = infoAt + std::max(infoSize, kBitmapCoreHeaderSize);
    const std::size_t pixelsAt = std::max<std::size_t>(u32(data, kBmpPixelOffsetAt), headerEnd + std::min(extra, data.size()));
    if (width <= 0 || bitCount == 0 || !fits(data, pixelsAt, 0))
        return false;
    const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    return rows <= (data.size() - pixelsAt) / stride;
}

// One DIB entry of an icon or cursor file.
std::optional<QImage> decodeIconDib(Bytes dib, std::string_view name)
{
    if (!fits(dib, 0, kBitmapInfoHeaderSize))
        return std::nullopt;
    const uint32_t headerSize = u32(dib, 0);
    const int32_t width = i32(dib, 4);
    const int32_t doubleHeight = i32(dib, 8);
    const uint16_t bitCount = u16(dib, 14);
    const uint32_t compression = u32(dib, 16);
    const uint32_t colorsUsed = u32(dib, 32);
    if (headerSize < kBitmapInfoHeaderSize || !fits(dib, 0, headerSize))
        return std::nullopt;
    // Bottom-up only: a negative height is not an icon image.
    const int32_t height = doubleHeight / 2;
    if (width < 1 || width > kMaxIconDimension || height < 1 || height > kMaxIconDimension)
        return std::nullopt;
    if (compression != kBiRgb)
        return std::nullopt;
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32: break;
    default: return std::nullopt;
    }

    std::size_t paletteSize = 0;
    if (bitCount <= 8) {
        const std::size_t maxColors = std::size_t{1} << bitCount;
        paletteSize = colorsUsed == 0 ? maxColors : colorsUsed;
        if (paletteSize > maxColors)
            return std::nullopt;
    }
    const std::size_t paletteOffset = headerSize;
    if (!fits(dib, paletteOffset, paletteSize * kPaletteEntrySize))
        return std::nullopt;

    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t colorStride = (w * bitCount + 31) / 32 * 4;
    const std::size_t maskStride = (w + 31) / 32 * 4;
    const std::size_t colorOffset = paletteOffset + paletteSize * kPaletteEntrySize;
    if (!fits(dib, colorOffset, colorStride * h))
        return std::nullopt;
    const std::size_t maskOffset = colorOffset + colorStride * h;
    const bool hasMask = fits(dib, maskOffset, maskStride * h);
    // A 32-bit image carries its own alpha and may come without a mask; others need it.
    if (!hasMask && bitCount != 32)
        return std::nullopt;

    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        outOfMemory(name, "of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be allocated");

    auto paletteColor = [&](std::size_t index) -> QRgb {
        if (index >= paletteSize)
            return qRgb(0, 0, 0);
        const std::size_t at = paletteOffset + index * kPaletteEntrySize;
        return qRgb(dib[at + 2], dib[at + 1], dib[at]);
    };

    bool anyAlpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = colorOffset + (h - 1 - y) * colorStride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < w; ++x) {
            switch (bitCount) {
            case 1: out[x] = paletteColor((dib[row + x / 8] >> (7 - x % 8)) & 0x1); break;
            case 4: out[x] = paletteColor((dib[row + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF); break;
            case 8: out[x] = paletteColor(dib[row + x]); break;
            case 24: {
                const std::size_t at = row + x * 3;
                out[x] = qRgb(dib[at + 2], dib[at + 1], dib[at]);
                break;
            }
            default: {
                const std::size_t at = row + x * 4;
                out[x] = qRgba(dib[at + 2], dib[at + 1], dib[at], dib[at + 3]);
                anyAlpha = anyAlpha || dib[at + 3] != 0;
                break;
            }
            }
        }
    }

    // Where the colour bitmap has an alpha channel it decides; otherwise the mask does
    // (a set bit is see-through).
    if (bitCount == 32 && anyAlpha)
        return image;
    for (std::size_t y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        const std::size_t row = maskOffset + (h - 1 - y) * maskStride;
        for (std::size_t x = 0; x < w; ++x) {
            const bool seeThrough = hasMask && ((dib[row + x / 8] >> (7 - x % 8)) & 0x1) != 0;
            out[x] = seeThrough ? 0u : (out[x] | 0xFF000000u);
        }
    }
    return image;
}

struct DecodedIcon {
    PictureType type{PictureType::Icon};
    QImage image;
    int hotSpotX{0};
    int hotSpotY{0};
};

// The directory entry an icon or cursor file is shown by, and its image.
struct IconEntry {
    bool cursor{false};
    std::size_t entry{0};  // offset of the directory entry
    Bytes image;
};

// The largest entry wins; among icon entries of one size, the deepest colour.
std::optional<IconEntry> chooseIconEntry(Bytes data)
{
    if (!fits(data, 0, kIconDirSize) || u16(data, 0) != 0)
        return std::nullopt;
    const uint16_t resource = u16(data, 2);
    const std::size_t count = u16(data, 4);
    if ((resource != kIconResource && resource != kCursorResource) || count == 0 ||
        !fits(data, kIconDirSize, count * kIconDirEntrySize))
        return std::nullopt;
    const bool cursor = resource == kCursorResource;

    auto side = [](uint8_t stored) { return stored == 0 ? kMaxIconDimension : int{stored}; };
    std::size_t best = kIconDirSize;
    long bestArea = -1;
    int bestBits = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kIconDirSize + i * kIconDirEntrySize;
        const long area = long{side(data[entry])} * side(data[entry + 1]);
        // In a cursor entry the planes and bit-count fields hold the hot spot instead.
        const int bits = cursor ? 0 : u16(data, entry + 6);
        if (area > bestArea || (area == bestArea && bits > bestBits)) {
            best = entry;
            bestArea = area;
            bestBits = bits;
        }
    }

    const std::size_t size = u32(data, best + 8);
    const std::size_t offset = u32(data, best + 12);
    if (!fits(data, offset, size))
        return std::nullopt;
    return IconEntry{cursor, best, data.subspan(offset, size)};
}

std::optional<DecodedIcon> decodeIconFile(Bytes data, std::string_view name)
{
    const std::optional<IconEntry> chosen = chooseIconEntry(data);
    if (!chosen)
        return std::nullopt;
    std::optional<QImage> decoded = startsWith(chosen->image, kPngSignature) ? decodeWithQt(chosen->image, "PNG", name)
                                                                            : decodeIconDib(chosen->image, name);
    if (!decoded)
        return std::nullopt;

    DecodedIcon result;
    result.type = chosen->cursor ? PictureType::Cursor : PictureType::Icon;
    result.image = std::move(*decoded);
    if (chosen->cursor) {
        // A hot spot off the image would be no point of the cursor; keep it on the image.
        result.hotSpotX = std::clamp<int>(u16(data, chosen->entry + 4), 0, result.image.width() - 1);
        result.hotSpotY = std::clamp<int>(u16(data, chosen->entry + 6), 0, result.image.height() - 1);
    }
    return result;
}

std::vector<uint8_t> encodePng(const QImage& image)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        raise(err::kInvalidPicture, "Invalid picture: the image cannot be encoded");
    return std::vector<uint8_t>(encoded.begin(), encoded.end());
}

// An icon (cursor) file of one PNG entry.
std::vector<uint8_t> wrapInIconFile(const std::vector<uint8_t>& png, const QImage& image, bool cursor)
{
    auto sideByte = [](int side) { return static_cast<uint8_t>(side == kMaxIconDimension ? 0 : side); };
    std::vector<uint8_t> out;
    out.reserve(kIconDirSize + kIconDirEntrySize + png.size());
    putU16(out, 0);
    putU16(out, cursor ? kCursorResource : kIconResource);
    putU16(out, 1);
    out.push_back(sideByte(image.width()));
    out.push_back(sideByte(image.height()));
    out.push_back(0);  // colour count: not a palette image
    out.push_back(0);  // reserved
    putU16(out, cursor ? 0 : 1);                                         // planes, or hot spot x
    putU16(out, cursor ? 0 : static_cast<uint16_t>(kIconBitCount));      // bit count, or hot spot y
    putU32(out, static_cast<uint32_t>(png.size()));
    putU32(out, static_cast<uint32_t>(kIconDirSize + kIconDirEntrySize));
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

}  // namespace

Picture::Picture(std::unique_ptr<Impl> impl) : d{std::move(impl)} {}
Picture::~Picture() = default;

std::shared_ptr<Picture> Picture::loadFile(const std::string& path, std::int64_t pixelsLeft)
{
    const InputFile file = readInputFile(path, limits::kMaxPictureFileBytes);
    switch (file.fault) {
    case InputFault::None: break;
    case InputFault::CannotOpen:
        if (file.error == ENOENT || file.error == ENOTDIR)
            raise(err::kFileNotFound, "File not found: " + path);
        [[fallthrough]];
    case InputFault::NotARegularFile:
    case InputFault::CannotRead: raise(err::kFileNotFound, "File cannot be read: " + path + ": " + file.reason);
    case InputFault::TooLarge:
    case InputFault::OutOfMemory: raise(err::kOutOfMemory, "Out of memory: the picture file " + path + ": " + file.reason);
    }
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size());
    // A picture given by path goes to a form, whose pictures together hold at most the form's
    // budget: one that would pass what is left of it is refused by its header, before it is
    // decoded.
    if (const std::optional<PictureSize> size = declaredSize(data);
        size && std::int64_t{size->width} * size->height > pixelsLeft) {
        const std::int64_t held = limits::kMaxFormPicturePixels - std::max<std::int64_t>(0, pixelsLeft);
        raise(err::kOutOfMemory, "Out of memory: the picture file " + path + " holds a picture of " + std::to_string(size->width) +
                                     " x " + std::to_string(size->height) + " pixels" +
                                     (held > 0 ? ", and the form's other pictures hold " + std::to_string(held) : std::string()) +
                                     ": more than the " + std::to_string(limits::kMaxFormPicturePixels) +
                                     " pixels all the pictures of a form may hold");
    }
    return fromBytes(data, path);
}

namespace {
std::optional<QSize> headerSize(Bytes data)
{
    std::optional<QSize> size;
    if (startsWith(data, kPngSignature)) {
        size = pngDeclaredSize(data);
    } else if (startsWith(data, kBmpSignature)) {
        size = bmpDeclaredSize(data);
    } else if (const std::optional<IconEntry> chosen = chooseIconEntry(data)) {
        if (startsWith(chosen->image, kPngSignature))
            size = pngDeclaredSize(chosen->image);
        else if (fits(chosen->image, 0, kBitmapInfoHeaderSize))
            size = QSize(i32(chosen->image, 4), i32(chosen->image, 8) / 2);
        // A larger DIB entry is no icon image: invalid, not too large.
        if (size && !startsWith(chosen->image, kPngSignature) &&
            (size->width() > kMaxIconDimension || size->height() > kMaxIconDimension))
            return std::nullopt;
    }
    if (!size || size->width() < 1 || size->height() < 1)
        return std::nullopt;
    return size;
}
}  // namespace

std::optional<PictureSize> Picture::declaredSize(std::span<const uint8_t> data)
{
    const std::optional<QSize> size = headerSize(data);
    if (!size)
        return std::nullopt;
    return PictureSize{size->width(), size->height()};
}

std::shared_ptr<Picture> Picture::fromBytes(std::span<const uint8_t> data, std::string_view nameForMessages)
{
    try {
        return decode(data, nameForMessages);
    } catch (const std::bad_alloc&) {
        outOfMemory(nameForMessages, "cannot be held in memory");
    }
}

std::shared_ptr<Picture> Picture::decode(std::span<const uint8_t> data, std::string_view nameForMessages)
{
    // Before a pixel is allocated.
    if (const std::optional<QSize> size = headerSize(data))
        checkSide(size->width(), size->height(), nameForMessages);
    auto impl = PictureAccess::newImpl();
    if (startsWith(data, kPngSignature)) {
        if (auto image = decodeWithQt(data, "PNG", nameForMessages)) {
            impl->m_image = std::move(*image);
            impl->m_format = "png";
        }
    } else if (startsWith(data, kBmpSignature)) {
        if (auto image = bitmapPixelsFit(data) ? decodeWithQt(data, "BMP", nameForMessages) : std::nullopt) {
            impl->m_image = std::move(*image);
            impl->m_format = "bmp";
        }
    } else if (auto icon = decodeIconFile(data, nameForMessages)) {
        impl->m_type = icon->type;
        impl->m_image = std::move(icon->image);
        impl->m_hotSpotX = icon->hotSpotX;
        impl->m_hotSpotY = icon->hotSpotY;
        impl->m_format = icon->type == PictureType::Cursor ? "cur" : "ico";
    }
    if (impl->m_image.isNull())
        raise(err::kInvalidPicture, "Invalid picture: " + std::string(nameForMessages));
    impl->m_bytes.assign(data.begin(), data.end());
    return PictureAccess::make(std::move(impl));
}

PictureType Picture::type() const { return d->m_type; }
int Picture::width() const { return d->m_image.width(); }
int Picture::height() const { return d->m_image.height(); }
int Picture::hotSpotX() const { return d->m_hotSpotX; }
int Picture::hotSpotY() const { return d->m_hotSpotY; }

uint32_t Picture::pixel(int x, int y) const
{
    if (!d->m_image.valid(x, y))
        return 0;
    return d->m_image.pixel(x, y);
}

const std::vector<uint8_t>& Picture::bytes() const
{
    if (!d->m_encoded) {
        std::vector<uint8_t> png = encodePng(d->m_image);
        d->m_bytes = d->m_format == "png" ? std::move(png) : wrapInIconFile(png, d->m_image, d->m_format == "cur");
        d->m_encoded = true;
    }
    return d->m_bytes;
}
std::string Picture::formatName() const { return d->m_format; }

const QImage& pictureImage(const Picture& picture) { return PictureAccess::image(picture); }

std::shared_ptr<Picture> pictureFromImage(QImage image, PictureType type)
{
    if (image.isNull())
        raise(err::kInvalidPicture, "Invalid picture: the image is empty");
    auto impl = PictureAccess::newImpl();
    impl->m_type = type;
    const bool iconSized = image.width() <= kMaxIconDimension && image.height() <= kMaxIconDimension;
    if (image.format() == QImage::Format_RGB32) {
        // Opaque pixels as they are, in place: the conversion only sets the alpha byte.
        const int width = image.width();
        const int height = platform::knownOpaqueImage(image) ? 0 : image.height();
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
        image.reinterpretAsFormat(QImage::Format_ARGB32);
        platform::noteOpaqueImage(image);
        impl->m_image = std::move(image);
    } else {
        const int width = image.width();
        const int height = image.height();
        impl->m_image = std::move(image).convertToFormat(QImage::Format_ARGB32);
        if (impl->m_image.isNull())
            raise(err::kOutOfMemory, "Out of memory: an image of " + std::to_string(width) + " x " +
                                         std::to_string(height) + " pixels cannot be converted to a picture");
    }
    if (type != PictureType::Bitmap && iconSized)
        impl->m_format = type == PictureType::Cursor ? "cur" : "ico";
    else
        impl->m_format = "png";
    impl->m_encoded = false;
    return PictureAccess::make(std::move(impl));
}

}  // namespace vm
