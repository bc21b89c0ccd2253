// libFuzzer target: picture decoding from bytes (BMP, PNG, ICO, CUR), and what a decoded
// picture offers.
//
// Every input is either refused with a HostError or gives a picture that
//   - has a size of at least one pixel and at most limits::kMaxPictureSide a side;
//   - answers pixel() everywhere, 0 off the picture;
//   - has a hot spot on the picture when it is a cursor, and (0, 0) otherwise;
//   - gives back the input as its bytes(), and those bytes load as the same picture (every
//     time: no pixel is left as the allocator gave it);
//   - when it is re-made from its decoded image, encodes bytes that load again as a picture of
//     the same type, size and pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"

namespace {

constexpr char kTarget[] = "picture_fuzz";
// pixel() is asked on a grid of this many points a side (and just off each edge).
constexpr int kSampleGrid = 16;
// Decoding again and re-encoding cost time with the area; larger pictures skip those checks.
constexpr int64_t kMaxComparedPixels = int64_t{1} << 20;
constexpr int kMaxReencodedSide = 256;

using vm::Picture;
using vm::PictureType;

std::string describe(const Picture& p)
{
    return p.formatName() + " " + std::to_string(p.width()) + "x" + std::to_string(p.height()) + " type " +
           std::to_string(static_cast<int>(p.type())) + " hot spot " + std::to_string(p.hotSpotX()) + "," +
           std::to_string(p.hotSpotY());
}

void checkFormat(const Picture& p)
{
    const std::string f = p.formatName();
    const bool ok = (f == "bmp" || f == "png") ? p.type() == PictureType::Bitmap
                    : f == "ico"               ? p.type() == PictureType::Icon
                    : f == "cur"               ? p.type() == PictureType::Cursor
                                               : false;
    if (!ok)
        vm::fuzz::fail(kTarget, "format name and type disagree", describe(p));
}

void checkShape(const Picture& p)
{
    if (p.width() < 1 || p.height() < 1 || p.width() > vm::limits::kMaxPictureSide ||
        p.height() > vm::limits::kMaxPictureSide)
        vm::fuzz::fail(kTarget, "a picture outside the size bounds", describe(p));
    checkFormat(p);
    if (p.type() == PictureType::Cursor) {
        if (p.hotSpotX() < 0 || p.hotSpotX() >= p.width() || p.hotSpotY() < 0 || p.hotSpotY() >= p.height())
            vm::fuzz::fail(kTarget, "a cursor's hot spot off the picture", describe(p));
    } else if (p.hotSpotX() != 0 || p.hotSpotY() != 0) {
        vm::fuzz::fail(kTarget, "a hot spot on a picture that is not a cursor", describe(p));
    }
    const int w = p.width();
    const int h = p.height();
    for (int i = 0; i <= kSampleGrid; ++i) {
        const int x = static_cast<int>(static_cast<int64_t>(w - 1) * i / kSampleGrid);
        const int y = static_cast<int>(static_cast<int64_t>(h - 1) * i / kSampleGrid);
        (void)p.pixel(x, y);
        (void)p.pixel(w - 1 - x, y);
        if (p.pixel(-1, y) != 0 || p.pixel(w, y) != 0 || p.pixel(x, -1) != 0 || p.pixel(x, h) != 0)
            vm::fuzz::fail(kTarget, "a pixel off the picture is not 0", describe(p));
    }
}

bool samePixels(const Picture& a, const Picture& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vm::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vm;
    const std::span<const uint8_t> input(data, size);
    std::shared_ptr<Picture> picture;
    try {
        picture = Picture::fromBytes(input, "input");
    } catch (const HostError&) {
        return 0;
    }
    if (!picture)
        fuzz::fail(kTarget, "fromBytes gave no picture and raised nothing", "");
    checkShape(*picture);

    const std::vector<uint8_t>& bytes = picture->bytes();
    if (!std::equal(bytes.begin(), bytes.end(), input.begin(), input.end()))
        fuzz::fail(kTarget, "bytes() are not the input", describe(*picture));
    if (int64_t{picture->width()} * picture->height() > kMaxComparedPixels)
        return 0;
    std::shared_ptr<Picture> again;
    try {
        again = Picture::fromBytes(bytes, "again");
    } catch (const HostError& e) {
        fuzz::fail(kTarget, "a picture's bytes do not load again", e.what());
    }
    if (again->type() != picture->type() || again->formatName() != picture->formatName() ||
        again->hotSpotX() != picture->hotSpotX() || again->hotSpotY() != picture->hotSpotY() ||
        !samePixels(*again, *picture))
        fuzz::fail(kTarget, "the same bytes load as another picture", describe(*picture) + " / " + describe(*again));

    if (picture->width() > kMaxReencodedSide || picture->height() > kMaxReencodedSide)
        return 0;
    std::shared_ptr<Picture> made;
    try {
        made = pictureFromImage(pictureImage(*picture), picture->type());
        const std::vector<uint8_t>& encoded = made->bytes();
        std::shared_ptr<Picture> loaded = Picture::fromBytes(encoded, "encoded");
        if (loaded->type() != picture->type() || !samePixels(*loaded, *picture))
            fuzz::fail(kTarget, "an encoded picture loads as another picture",
                       describe(*picture) + " / " + describe(*loaded));
    } catch (const HostError& e) {
        fuzz::fail(kTarget, "a decoded picture does not encode and load again", e.what());
    }
    return 0;
}
