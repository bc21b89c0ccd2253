// Encoding a picture as an image file: PNG, JPEG or BMP, chosen by the file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/picture.h"

namespace vm {

enum class ImageFileFormat { Png, Jpeg, Bmp };

// The format a file name's extension names, in any case (.png, .jpg, .jpeg, .bmp); none for
// any other extension or none at all.
std::optional<ImageFileFormat> imageFileFormatOf(std::string_view path);
// The extensions imageFileFormatOf knows, for messages: ".png, .jpg, .jpeg, .bmp".
std::string imageFileExtensions();

// The picture encoded in the format. A format without alpha (JPEG, BMP) refuses a picture with
// see-through pixels instead of dropping them; that and a failure of the encoder raise a
// HostError that names `nameForMessages` and says why.
std::string encodeImageFile(const Picture& picture, ImageFileFormat format, std::string_view nameForMessages);

}  // namespace vm
