// The standard picture object: a bitmap, icon or cursor loaded from an image file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

enum class PictureType { Bitmap, Icon, Cursor };

// Immutable once made; shared between owners by std::shared_ptr.
class Picture {
public:
    // The format is decided by the content (BMP, PNG, ICO, CUR), not by the file name.
    // A file that cannot be read raises err::kFileNotFound; data that is not a picture
    // raises err::kInvalidPicture. Both messages name the file.
    static std::shared_ptr<Picture> loadFile(const std::string& path);
    static std::shared_ptr<Picture> fromBytes(std::span<const uint8_t> data, std::string_view nameForMessages);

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

    std::unique_ptr<Impl> const d;
};

}  // namespace vm
