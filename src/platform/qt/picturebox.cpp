#include "platform/picturebox.h"

#include <optional>

#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/gdi_p.h"
#include "platform/qt/picture_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"

namespace vm {

namespace {
// A drawing of no pixels (a surface of width or height 0) is no picture.
std::shared_ptr<Picture> frozenPicture(const platform::Canvas& canvas)
{
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return nullptr;
    return pictureFromImage(canvas.toImage(), PictureType::Bitmap);
}
}  // namespace

struct PictureBox::Impl {
    platform::Canvas canvas;
    Painter painter{std::make_unique<Painter::Impl>()};
    OleColor backColor{systemColor(syscolor::kButtonFace)};
    OleColor foreColor{systemColor(syscolor::kButtonText)};
    std::shared_ptr<StdFont> font{StdFont::create()};
    TextFont ownFont;      // made from font, empty when refused
    TextFont drawingFont;  // what the box draws and measures with
    std::shared_ptr<Picture> picture;
    // A frozen drawing kept as canvas (it only becomes a picture when one is asked for).
    std::optional<platform::Canvas> frozen;
    double widthTwips{0};
    double heightTwips{0};

    Impl()
    {
        painter.impl().canvas = &canvas;
        canvas.clear(platform::toQRgb(backColor), nullptr);
        makeOwnFont();
    }
    // A font the platform refuses leaves the one made before as the drawing font.
    void makeOwnFont()
    {
        TextFont made = TextFont::turned(*font, 0);
        if (made)
            drawingFont = made;
        ownFont = std::move(made);
    }
    void reset()
    {
        if (frozen) {
            // The frozen drawing laid at (0, 0) on the current background colour. Where it
            // covers the whole surface, or its background is the current one, the frozen
            // canvas already reads as that: no picture is made, however large the drawing.
            const QRgb bg = platform::toQRgb(backColor);
            const bool covers = frozen->width() >= canvas.width() && frozen->height() >= canvas.height();
            if (covers || frozen->background() == (bg | 0xFF000000u)) {
                const int w = canvas.width();
                const int h = canvas.height();
                canvas = *frozen;
                canvas.resize(w, h);
                return;
            }
            picture = frozenPicture(*frozen);
            frozen.reset();
        }
        canvas.clear(platform::toQRgb(backColor), picture ? &pictureImage(*picture) : nullptr);
    }
    // The frozen drawing becomes the picture. Where the surface still holds the same pixels at
    // 1x (nothing drawn since), the picture takes them over without a copy and the surface
    // holds the picture's from then on; two owners would cost a copy of every pixel.
    std::shared_ptr<Picture> pictureOfFrozen()
    {
        platform::Canvas drawing = std::move(*frozen);
        frozen.reset();
        if (drawing.width() <= 0 || drawing.height() <= 0)
            return nullptr;
        const bool handOver = canvas.scale() == 1 && canvas.sharesPixelsWith(drawing);
        const QRgb background = drawing.background();
        const QRect dirty = drawing.dirty();
        QImage image = drawing.takeImage();
        if (handOver)
            canvas.releasePixels();
        std::shared_ptr<Picture> made = pictureFromImage(std::move(image), PictureType::Bitmap);
        // The next drawing of this size clears only what this one drew.
        if (made)
            platform::keepSpare(pictureImage(*made), background, dirty);
        if (handOver)
            canvas.holdImage(pictureImage(*made));
        return made;
    }
    void applySize()
    {
        const int w = roundToLong(widthTwips / Screen::twipsPerPixelX());
        const int h = roundToLong(heightTwips / Screen::twipsPerPixelY());
        // A canvas standing for a frozen drawing on another background: what it shows now is
        // kept, and the pixels it grows by take the background colour.
        const QRgb bg = platform::toQRgb(backColor) | 0xFF000000u;
        if (canvas.background() != bg && (w > canvas.width() || h > canvas.height())) {
            const QImage shown = canvas.toImage();
            canvas.clear(bg, &shown);
        }
        canvas.resize(w, h);
    }
};

PictureBox::PictureBox() : d(std::make_unique<Impl>()) {}
PictureBox::~PictureBox() = default;

double PictureBox::width() const { return d->widthTwips; }
double PictureBox::height() const { return d->heightTwips; }
void PictureBox::setWidth(double twips) { setSize(twips, d->heightTwips); }
void PictureBox::setHeight(double twips) { setSize(d->widthTwips, twips); }
void PictureBox::setSize(double w, double h)
{
    if (!(w >= 0) || !(h >= 0))
        raise(err::kInvalidPropertyValue, "Invalid property value: a size must not be negative");
    d->widthTwips = checkFinite(w);
    d->heightTwips = checkFinite(h);
    d->applySize();
}
int32_t PictureBox::pixelWidth() const { return d->canvas.width(); }
int32_t PictureBox::pixelHeight() const { return d->canvas.height(); }

double PictureBox::deviceScale() const { return d->canvas.scale(); }
void PictureBox::setDeviceScale(double scale)
{
    if (scale == d->canvas.scale())
        return;
    d->frozen.reset();
    d->picture.reset();
    d->canvas.setScale(scale);
    d->reset();
}

OleColor PictureBox::backColor() const { return d->backColor; }
void PictureBox::setBackColor(OleColor c)
{
    d->backColor = c;
    d->reset();
}
OleColor PictureBox::foreColor() const { return d->foreColor; }
void PictureBox::setForeColor(OleColor c) { d->foreColor = c; }

std::shared_ptr<StdFont> PictureBox::font() const { return d->font; }
void PictureBox::setFont(const std::shared_ptr<StdFont>& font)
{
    if (!font)
        raise(err::kObjectNotSet, "Object variable not set: no font given");
    // The same attributes again (a pass sets its font every time) make the same font.
    if (d->ownFont && d->font->sameAttributes(*font))
        return;
    d->font = font->clone();
    d->makeOwnFont();
}

const TextFont& PictureBox::textFont() const { return d->drawingFont; }

void PictureBox::print(std::u16string_view text)
{
    d->painter.text(d->drawingFont, TextAlign::Left, roundToLong(m_currentX), roundToLong(m_currentY), text,
                    d->foreColor);
}

int64_t PictureBox::point(int32_t x, int32_t y) const
{
    const int64_t p = d->canvas.pixel(x, y);
    return p < 0 ? -1 : static_cast<int64_t>(platform::fromQRgb(static_cast<QRgb>(p)));
}

void PictureBox::cls() { d->reset(); }

std::shared_ptr<Picture> PictureBox::image() const { return frozenPicture(d->canvas); }

std::shared_ptr<Picture> PictureBox::picture() const
{
    if (d->frozen)
        d->picture = d->pictureOfFrozen();
    return d->picture;
}
void PictureBox::setPicture(std::shared_ptr<Picture> picture)
{
    d->frozen.reset();
    d->picture = std::move(picture);
    d->reset();
}
void PictureBox::freeze()
{
    d->picture.reset();
    d->frozen = d->canvas;
}

Painter& PictureBox::painter() { return d->painter; }
const Painter& PictureBox::painter() const { return d->painter; }

}  // namespace vm
