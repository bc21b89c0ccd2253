// The standard picture object: a bitmap, icon or cursor loaded from an image file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/limits.h"

namespace vm {

enum class PictureType { Bitmap, Icon, Cursor };

struct PictureSize {
    int width{0};
    int height{0};
};

// Immutable once made; shared between owners by std::shared_ptr.
class Picture {
public:
    // The format is decided by the content (BMP, PNG, ICO, CUR), not by the file name.
    // Only a regular file is read, and only up to limits::kMaxPictureFileBytes. A file that cannot
    // be read (missing, a folder, a FIFO, a device, a read error) raises err::kFileNotFound; data
    // that is not a picture raises err::kInvalidPicture; a file past the byte limit, a picture
    // past limits::kMaxPictureSide on a side (seen in its header, before its pixels are
    // allocated) or memory that runs out raises err::kOutOfMemory. Every message names the file.
    // `pixelsLeft`: what the budget of the form the picture goes to leaves (all of it for a
    // form with no picture); a file whose header declares more is refused before decoding.
    static std::shared_ptr<Picture> loadFile(const std::string& path,
                                             std::int64_t pixelsLeft = limits::kMaxFormPicturePixels);
    static std::shared_ptr<Picture> fromBytes(std::span<const uint8_t> data, std::string_view nameForMessages);
    // The size the data's header declares, read without decoding the pixels, so that a caller
    // can weigh a picture before it is made; nullopt when no size can be read. It promises
    // nothing about whether fromBytes succeeds.
    static std::optional<PictureSize> declaredSize(std::span<const uint8_t> data);

    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    PictureType type() const;
    int width() const;  // pixels
    int height() const;
    int hotSpotX() const;  // a cursor's hot spot; 0 for other pictures
    int hotSpotY() const;
    uint32_t pixel(int x, int y) const;  // 0xAARRGGBB; 0 outside the picture
    // The encoded file the picture was made from, byte for byte, so that it can be stored
    // and loaded again unchanged.
    const std::vector<uint8_t>& bytes() const;
    std::string formatName() const;  // "bmp", "ico", "cur" or "png"

private:
    struct Impl;
    friend struct PictureAccess;
    explicit Picture(std::unique_ptr<Impl> impl);
    static std::shared_ptr<Picture> decode(std::span<const uint8_t> data, std::string_view nameForMessages);

    std::unique_ptr<Impl> const d;
};

}  // namespace vm
