/*
 * Chooses an image file format from a path's extension and encodes a picture into that format in
 * memory. One table ties extensions, formats and Qt writer names together, and both the lookup by
 * path and the encoder read it. Encoding returns the file's bytes and leaves storing them to the
 * caller. A picture that would lose transparency is refused before any encoding starts.
 */
#include "platform/imagefile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <array>
#include <cstdint>

#include "platform/error.h"
#include "platform/qt/picture_qt.h"

namespace vm {

namespace {

struct FormatEntry {
    std::string_view extension;  // lower case, with its dot
    ImageFileFormat format;
    const char* writerName;      // Qt's name of the image writer
};

// A format may have several rows; writerName() takes the first match, and imageFileExtensions()
// lists the rows in this order. Extensions must be lower case, since the lookup lowers the path's
// extension before comparing.
constexpr std::array kFormats{
    FormatEntry{".png", ImageFileFormat::Png, "png"},
    FormatEntry{".jpg", ImageFileFormat::Jpeg, "jpeg"},
    FormatEntry{".jpeg", ImageFileFormat::Jpeg, "jpeg"},
    FormatEntry{".bmp", ImageFileFormat::Bmp, "bmp"},
};

constexpr int kOpaqueAlpha = 255;

const char* displayName(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::Png: return "PNG";
    case ImageFileFormat::Jpeg: return "JPEG";
    case ImageFileFormat::Bmp: return "BMP";
    }
    return "?";
}

const char* writerName(ImageFileFormat format)
{
    for (const FormatEntry& f : kFormats)
        if (f.format == format)
            return f.writerName;
    return "";
}

bool keepsAlpha(ImageFileFormat format) { return format == ImageFileFormat::Png; }

std::int64_t seeThroughPixels(const QImage& image)
{
    std::int64_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reads each pixel as a 32-bit QRgb, so the image must be stored with 32 bits per pixel
        // and alpha in the top byte.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(line[x]) < kOpaqueAlpha;
    }
    return count;
}

}  // namespace

std::optional<ImageFileFormat> imageFileFormatOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    // Cutting off the directories first keeps a dot in a directory name from counting:
    // "out.d/scan" has no extension, while "out.d/scan.JPG" gives ".jpg" and so Jpeg.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension(name.substr(dot));
    // Lowers ASCII letters alone, so the result doesn't depend on the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const FormatEntry& f : kFormats)
        if (f.extension == extension)
            return f.format;
    return std::nullopt;
}

std::string imageFileExtensions()
{
    std::string out;
    for (const FormatEntry& f : kFormats)
        out += (out.empty() ? "" : ", ") + std::string(f.extension);
    return out;
}

std::string encodeImageFile(const Picture& picture, ImageFileFormat format, std::string_view nameForMessages)
{
    const std::string where = "Cannot write " + std::string(nameForMessages) + " as " + displayName(format) + ": ";
    const QImage& image = pictureImage(picture);
    if (image.isNull())
        raise(err::kInvalidPicture, where + "the picture is empty");
    // Stays null for PNG, which is written straight from the picture's own image.
    QImage opaque;
    if (!keepsAlpha(format)) {
        // Dropping alpha would turn see-through pixels into whatever colour they carry.
        if (const std::int64_t n = seeThroughPixels(image); n > 0)
            raise(err::kInvalidPicture, where + "the picture has " + std::to_string(n) +
                                            " see-through pixels (alpha below 255), which " + displayName(format) +
                                            " cannot keep; write PNG (.png) instead");
        // The check above has let through nothing but fully opaque pixels, so dropping the alpha
        // channel changes no colour.
        opaque = image.convertToFormat(QImage::Format_RGB32);
        if (opaque.isNull())
            raise(err::kOutOfMemory, where + "out of memory converting the picture");
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        raise(err::kOutOfMemory, where + "cannot open a buffer in memory");
    // The format is named explicitly because a memory buffer has no file name from which Qt could
    // infer it.
    QImageWriter writer(&buffer, writerName(format));
    if (!writer.write(keepsAlpha(format) ? image : opaque))
        raise(err::kInvalidPicture, where + "the encoder failed: " + writer.errorString().toStdString());
    // The length is passed along because encoded data can contain zero bytes, which would end a C
    // string early.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vm
