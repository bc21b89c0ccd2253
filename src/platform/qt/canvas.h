// The pixels behind a surface. A canvas has a logical size, but holds pixels only for the
// part that has been drawn on: everything else reads as the background colour. A large
// scratch surface therefore costs memory only where text was put on it.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

namespace vm::platform {

class Canvas {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    QRect bounds() const { return {0, 0, m_width, m_height}; }
    QRgb background() const { return m_background; }

    // A new logical size; pixels already drawn inside it stay.
    void resize(int w, int h);
    // Everything becomes the background colour, then the picture (if any) is laid at (0, 0).
    void clear(QRgb background, const QImage* picture);
    // Make pixels real over r (clipped to the bounds); returns the part of r that is held.
    QRect ensure(const QRect& r);
    // The held pixels and where they lie.
    QImage& data() { return m_data; }
    const QImage& data() const { return m_data; }
    QPoint origin() const { return m_origin; }
    QRect dataRect() const { return {m_origin, m_data.size()}; }

    // 0xFFRRGGBB, or -1 outside the bounds.
    int64_t pixel(int x, int y) const;
    // The whole canvas as one image (RGB32).
    QImage toImage() const;
    // Hold everything (for surfaces that are shown).
    void materialiseAll() { ensure(bounds()); }

private:
    int m_width{0};
    int m_height{0};
    QRgb m_background{0xFFFFFFFF};
    QImage m_data;
    QPoint m_origin;
};

// Every picture the platform makes is at most limits::kMaxSurfaceSide pixels a side and
// limits::kMaxSurfaceBytes (4 bytes a pixel); a larger one, and an image the system cannot
// allocate, raise out of memory (error 7) in the pass that asked for it.
void checkSurfaceSize(qint64 width, qint64 height);
// An image of the size (checked as above); its pixels are not initialised.
QImage makeImage(QSize size, QImage::Format format);
// The image made by a Qt operation on a picture of that size, or out of memory if it failed.
QImage checkedImage(QImage image, QSize size);

QRgb toQRgb(uint32_t oleColor);        // resolves system colours
uint32_t fromQRgb(QRgb rgb);           // 0x00BBGGRR

}  // namespace vm::platform
