// The Qt side of the picture object, for the platform code that draws pictures.
#pragma once

#include <QImage>
#include <memory>

#include "platform/picture.h"

namespace vm {

// The decoded picture: Format_ARGB32, not premultiplied.
const QImage& pictureImage(const Picture& picture);

// A picture of the image. Its bytes() are the image encoded as PNG; an icon or a cursor up to
// the largest icon size wraps that PNG in an icon (cursor) file, so that loading the bytes again
// gives a picture of the same type. A null image raises err::kInvalidPicture.
std::shared_ptr<Picture> pictureFromImage(QImage image, PictureType type);

}  // namespace vm
