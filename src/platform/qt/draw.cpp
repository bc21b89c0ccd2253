// Lines, boxes and pixels of the painter.
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>

#include "platform/gdi.h"
#include "platform/qt/gdi_p.h"

namespace vm {

namespace {

// Coordinates are logical pixels; the canvas may hold its pixels at a device scale, where one
// logical pixel is a block of device pixels (platform::deviceRect, the one rounding of all).

// The device pixels of the logical rectangle with corners (x1, y1) and (x2, y2), both included,
// grown by `margin` logical pixels on every side.
QRect deviceBox(const platform::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t margin)
{
    const int left = std::min(x1, x2) - margin;
    const int top = std::min(y1, y2) - margin;
    const int right = std::max(x1, x2) + margin;
    const int bottom = std::max(y1, y2) + margin;
    return platform::deviceRect(QRect(QPoint(left, top), QPoint(right, bottom)), canvas.scale());
}

// The part of the box the canvas holds, in device pixels, made real first.
QRect hold(platform::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t margin)
{
    return canvas.ensure(deviceBox(canvas, x1, y1, x2, y2, margin));
}

void fillDevice(platform::Canvas& canvas, const QRect& device, QRgb ink)
{
    const QRect r = device.translated(-canvas.origin());
    QImage& img = canvas.data();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)) + r.left(), r.width(), ink);
}

// One logical pixel, within what is held.
void plot(platform::Canvas& canvas, const QRect& held, int x, int y, QRgb ink)
{
    if (canvas.scale() == 1) {
        if (!held.contains(x, y))
            return;
        const QPoint at = QPoint(x, y) - canvas.origin();
        reinterpret_cast<QRgb*>(canvas.data().scanLine(at.y()))[at.x()] = ink;
        return;
    }
    fillDevice(canvas, platform::deviceRect(QRect(x, y, 1, 1), canvas.scale()) & held, ink);
}

}  // namespace

void Painter::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor color, int32_t width)
{
    platform::Canvas* canvas = m_impl->canvas;
    if (!canvas || width < 1)
        return;
    const QRgb ink = platform::toQRgb(color) | 0xFF000000u;
    if (width == 1) {
        const QRect held = hold(*canvas, x1, y1, x2, y2, 0);
        if (held.isEmpty())
            return;
        // Bresenham's walk, stopping before the end point.
        const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
        const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        int x = x1, y = y1;
        while (x != x2 || y != y2) {
            plot(*canvas, held, x, y, ink);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
        return;
    }
    const QRect held = hold(*canvas, x1, y1, x2, y2, width);
    if (held.isEmpty())
        return;
    QPainter p(&canvas->data());
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal scale = canvas->scale();
    if (scale == 1) {
        p.translate(-canvas->origin());
        p.setPen(QPen(QColor::fromRgb(ink), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPoint(x1, y1), QPoint(x2, y2));
        return;
    }
    // Drawn at the device resolution: through the middles of the logical pixels' blocks (an
    // aliased pen's whole coordinate is a pixel's middle), the pen as wide in logical pixels.
    // The painter counts in the pixels of the image's own ratio.
    const qreal perPainterUnit = canvas->data().devicePixelRatio();
    p.translate(-QPointF(canvas->origin()) / perPainterUnit);
    auto middle = [&](int32_t v) { return ((v + 0.5) * scale - 0.5) / perPainterUnit; };
    p.setPen(QPen(QColor::fromRgb(ink), width * scale / perPainterUnit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(middle(x1), middle(y1)), QPointF(middle(x2), middle(y2)));
}

void Painter::fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor color)
{
    platform::Canvas* canvas = m_impl->canvas;
    if (!canvas)
        return;
    const QRect held = hold(*canvas, x1, y1, x2, y2, 0);
    if (held.isEmpty())
        return;
    fillDevice(*canvas, held, platform::toQRgb(color) | 0xFF000000u);
}

void Painter::focusRect(const Rect& rect, OleColor color)
{
    platform::Canvas* canvas = m_impl->canvas;
    if (!canvas || rect.width() <= 0 || rect.height() <= 0)
        return;
    const int right = rect.right - 1, bottom = rect.bottom - 1;
    const QRect held = hold(*canvas, rect.left, rect.top, right, bottom, 0);
    if (held.isEmpty())
        return;
    const QRgb ink = platform::toQRgb(color) | 0xFF000000u;
    // Every other pixel, counted along the edge from the top-left corner.
    for (int x = rect.left; x <= right; x += 2) {
        plot(*canvas, held, x, rect.top, ink);
        plot(*canvas, held, x, bottom, ink);
    }
    for (int y = rect.top; y <= bottom; y += 2) {
        plot(*canvas, held, rect.left, y, ink);
        plot(*canvas, held, right, y, ink);
    }
}

int64_t Painter::pixel(int32_t x, int32_t y) const
{
    const platform::Canvas* canvas = m_impl->canvas;
    if (!canvas)
        return -1;
    // The first device pixel of the logical one.
    const QRect device = platform::deviceRect(QRect(x, y, 1, 1), canvas->scale());
    const int64_t p = device.isEmpty() ? -1 : canvas->pixel(device.left(), device.top());
    return p < 0 ? -1 : static_cast<int64_t>(platform::fromQRgb(static_cast<QRgb>(p)));
}

}  // namespace vm
