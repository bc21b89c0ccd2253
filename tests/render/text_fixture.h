// A line of text drawn through a surface's painter, and Qt's own drawing of it, for
// the tests of the text path.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/picturebox.h"
#include "platform/qt/canvas.h"
#include "platform/qt/gdi_p.h"
#include "platform/screen.h"
#include "platform/stdfont.h"

namespace vm::text_test {

constexpr int kSurfacePx = 400;
constexpr int kOriginPx = 120;  // where the line's reference point sits on the surface
constexpr int64_t kDefaultPoints = 200000;
const QRgb kPaper = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kInk = qRgb(0, 0, 0);

inline std::u16string u16(const char* utf8)
{
    const QString s = QString::fromUtf8(utf8);
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

// A surface and a font of the given face turned by `degrees` to draw on it with.
struct Line {
    Line(const char16_t* face, float degrees, int64_t points = kDefaultPoints)
    {
        font->setName(face);
        font->setSize(Currency{points});
        box.setFont(font);
        box.setSize(kSurfacePx * double(Screen::twipsPerPixelX()), kSurfacePx * double(Screen::twipsPerPixelY()));
        box.setBackColor(rgb(0xFF, 0xFF, 0xFF));
        box.setForeColor(rgb(0, 0, 0));
        turned = TextFont::turned(*font, degrees);
    }
    platform::FontEntry& entry() { return *turned.entry(); }
    // The line left-aligned at (kOriginPx, kOriginPx) of the drawing, which lands on the
    // surface through `window`.
    QImage draw(const std::u16string& text, OleColor ink = rgb(0, 0, 0))
    {
        box.setForeColor(ink);
        box.painter().text(turned, TextAlign::Left, kOriginPx, kOriginPx, text, ink, window);
        return box.painter().impl().canvas->toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::shared_ptr<StdFont> font{StdFont::create()};
    PictureBox box;
    TextFont turned;
    DrawingWindow window;
};

// Qt's own drawing of the line: QPainter::drawText in the same font, without anti-aliasing,
// turned about the reference point, the top of the selected face's cell there.
inline QImage qtDrawing(platform::FontEntry& f, const std::u16string& text, float degrees)
{
    QImage image(kSurfacePx, kSurfacePx, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(QColor::fromRgb(kInk));
    p.setFont(f.font);
    p.translate(kOriginPx, kOriginPx);
    p.rotate(-degrees);
    p.drawText(QPointF(0, f.ascent), QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    return image;
}

// Colour glyphs are drawn as silhouettes: compare where ink is, not its colour.
inline QImage silhouette(const QImage& in)
{
    QImage out = in.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] | 0xFF000000u) == kPaper ? kPaper : kInk;
    }
    return out;
}

inline int64_t inkCount(const QImage& img)
{
    int64_t n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) | 0xFF000000u) != kPaper ? 1 : 0;
    return n;
}

}  // namespace vm::text_test
