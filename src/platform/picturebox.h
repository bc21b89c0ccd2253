// An off-screen picture box: a pixel canvas with a persistent image, a background picture,
// colours, a font and a current position. Sizes are in twips, drawing in pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/color.h"
#include "platform/gdi.h"

namespace vm {

class Picture;
class StdFont;

class PictureBox {
public:
    PictureBox();
    ~PictureBox();
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    // Outer size in twips. Growing keeps what was drawn and fills new pixels with the
    // background colour.
    double width() const;
    double height() const;
    void setWidth(double twips);
    void setHeight(double twips);
    void setSize(double widthTwips, double heightTwips);
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;
    double left() const { return m_left; }
    void setLeft(double twips) { m_left = twips; }

    // The device pixels per logical pixel the box draws at (1 unless set). A new scale clears
    // the drawing and the background picture: pixels of one resolution mean nothing at another.
    double deviceScale() const;
    void setDeviceScale(double scale);

    OleColor backColor() const;
    // Setting the background colour clears the image to it.
    void setBackColor(OleColor c);
    OleColor foreColor() const;
    void setForeColor(OleColor c);

    // The drawing font: a copy of the given font's attributes, made (unrotated) as textFont().
    std::shared_ptr<StdFont> font() const;
    void setFont(const std::shared_ptr<StdFont>& font);
    // The font print() draws with: the last one made from font() that the platform took.
    const TextFont& textFont() const;

    double currentX() const { return m_currentX; }
    double currentY() const { return m_currentY; }
    void setCurrentX(double x) { m_currentX = x; }
    void setCurrentY(double y) { m_currentY = y; }
    // Draw text left-aligned at the current position in the fore colour and textFont().
    void print(std::u16string_view text);

    // The colour of a pixel, or -1 outside the surface.
    int64_t point(int32_t x, int32_t y) const;
    // Clear the image to the background colour plus the background picture.
    void cls();
    // The current drawing as a picture.
    std::shared_ptr<Picture> image() const;
    std::shared_ptr<Picture> picture() const;
    // Assigning a picture (or none) resets the image to the background plus that picture;
    // assigning image() freezes the current drawing as the background.
    void setPicture(std::shared_ptr<Picture> picture);
    // The same as setPicture(image()), without copying the drawing out: the background
    // picture becomes what is drawn now.
    void freeze();

    Painter& painter();
    const Painter& painter() const;

    struct Impl;
    Impl& impl() { return *d; }

private:
    std::unique_ptr<Impl> const d;
    double m_left{0};
    double m_currentX{0};
    double m_currentY{0};
};

}  // namespace vm
