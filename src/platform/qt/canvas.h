// The pixels behind a surface. A canvas has a logical size, but holds pixels only for the
// part that has been drawn on: everything else reads as the background colour. A large
// scratch surface therefore costs memory only where text was put on it.
//
// Device resolution. The control's pixel is a device-independent pixel: every size, position
// and measurement of the control is in logical pixels, whatever the screen. A canvas has a
// device scale (the screen's device pixel ratio, 1 by default) and holds its pixels at that
// resolution: a logical size of w x h is devicePixel(w) x devicePixel(h) pixels. The painter
// maps what is drawn on it from logical to device pixels as it draws (text from the
// font at the scaled pixel size at the scaled pen positions, edges F device pixels a logical
// pixel, block transfers between the device rectangles of their logical ones), so a picture
// drawn at 1.5 or 2 is drawn, not scaled up. Every logical coordinate goes to the device
// through devicePixel(), one rounding for all, so that neighbouring rectangles meet without
// seams or gaps at a fractional scale. At scale 1 devicePixel() is the identity and every
// path is the one without scaling. The pixel accessors below (data, origin, ensure, pixel)
// are in device pixels; width and height are logical.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

namespace vm::platform {

// The device pixel where logical coordinate v lands at the scale: rounded half up, the same
// rounding for every edge, so that the device rectangles of adjacent logical ones touch.
qint64 devicePixel(qint64 v, qreal scale);
// The device pixels that the logical rectangle covers.
QRect deviceRect(const QRect& logical, qreal scale);
// A coordinate kept within what a rectangle can hold: one that far away holds nothing anyway.
int farClamped(qint64 v);

class Canvas {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    int deviceWidth() const { return m_deviceWidth; }
    int deviceHeight() const { return m_deviceHeight; }
    QRect bounds() const { return {0, 0, m_deviceWidth, m_deviceHeight}; }  // device pixels
    QRgb background() const { return m_background; }
    qreal scale() const { return m_scale; }

    // A new logical size; pixels already drawn inside it stay.
    void resize(int w, int h);
    // A new device scale: the held pixels go (they are of another resolution), the canvas
    // reads as its background until drawn on again.
    void setScale(qreal scale);
    // Everything becomes the background colour, then the picture (if any) is laid at (0, 0);
    // a picture of another device pixel ratio than the canvas's scale is laid at its logical size.
    void clear(QRgb background, const QImage* picture);
    // Make pixels real over r (clipped to the bounds) to draw on them; returns the part of r
    // that is held.
    QRect ensure(const QRect& r);
    // The same without drawing: the pixels read as the background as before.
    QRect hold(const QRect& r);
    // Pixels made real with hold() that were drawn on after all.
    void markDirty(const QRect& r) { m_dirty |= r & dataRect(); }
    // The held pixels and where they lie.
    QImage& data() { return m_data; }
    const QImage& data() const { return m_data; }
    QPoint origin() const { return m_origin; }
    // The pixels that may differ from the background: those drawn on, or laid from a picture.
    QRect dirty() const { return m_dirty; }
    QRect dataRect() const { return {m_origin, m_data.size()}; }

    // 0xFFRRGGBB of a device pixel, or -1 outside the bounds.
    int64_t pixel(int x, int y) const;
    // The whole canvas as one image (RGB32) of its device pixels, with the canvas's scale as
    // its device pixel ratio.
    QImage toImage() const;
    // Hold everything (for surfaces that are shown).
    void materialiseAll() { hold(bounds()); }
    // Whether both canvases hold all their pixels in one shared image (nothing has been drawn
    // on either since one was copied from the other).
    bool sharesPixelsWith(const Canvas& other) const;
    // As toImage(), the canvas giving its pixels up to the image instead of sharing them (so
    // that the image can be changed without a copy); it reads as its background afterwards.
    QImage takeImage();
    // The pixels given up, back: an image of the canvas's device size that reads as they did
    // (the picture made of them), held whole.
    void holdImage(const QImage& image);
    void releasePixels()
    {
        m_data = QImage();
        m_origin = {};
        m_dirty = {};
    }

private:
    int m_width{0};
    int m_height{0};
    int m_deviceWidth{0};
    int m_deviceHeight{0};
    qreal m_scale{1};
    QRgb m_background{0xFFFFFFFF};
    QImage m_data;
    QPoint m_origin;
    // The held pixels that may differ from the background (everything that was made real for
    // drawing, or laid from a picture), in device pixels of the canvas.
    QRect m_dirty;
};

// An opaque image a canvas gave away (as a picture), which reads as `background` outside
// `dirty`: once nothing else holds it, a canvas of its size and background that holds nothing
// takes it and makes only `dirty` the background again, instead of filling a new image.
// Nothing writes to the image while it is kept and shared: whoever draws on a shared image
// draws on a copy.
void keepSpare(const QImage& image, QRgb background, const QRect& dirty);
// Whether such images are kept (they are unless this says otherwise): the benchmark shows
// what a pass costs when every picture is filled whole.
void setKeepingPictures(bool on);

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
