#include "platform/qt/canvas.h"

#include <QPainter>

#include <cstring>

#include "platform/color.h"

namespace vm::platform {

QRgb toQRgb(uint32_t c)
{
    const OleColor r = resolveColor(c);
    return qRgb(redOf(r), greenOf(r), blueOf(r));
}

uint32_t fromQRgb(QRgb p) { return rgb(qRed(p), qGreen(p), qBlue(p)); }

void Canvas::resize(int w, int h)
{
    m_width = std::max(0, w);
    m_height = std::max(0, h);
    const QRect keep = dataRect() & bounds();
    if (keep == dataRect())
        return;
    if (keep.isEmpty()) {
        m_data = QImage();
        m_origin = {};
        return;
    }
    m_data = m_data.copy(keep.translated(-m_origin));
    m_origin = keep.topLeft();
}

void Canvas::clear(QRgb background, const QImage* picture)
{
    m_background = background | 0xFF000000u;
    m_data = QImage();
    m_origin = {};
    if (picture && !picture->isNull()) {
        const QRect area = QRect(QPoint(0, 0), picture->size()) & bounds();
        if (area.isEmpty())
            return;
        ensure(area);
        QPainter p(&m_data);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(-m_origin, *picture);
    }
}

QRect Canvas::ensure(const QRect& wanted)
{
    const QRect r = wanted & bounds();
    if (r.isEmpty() || dataRect().contains(r))
        return r;
    const QRect grown = m_data.isNull() ? r : (dataRect() | r);
    QImage next(grown.size(), QImage::Format_RGB32);
    next.fill(m_background);
    if (!m_data.isNull()) {
        const QPoint at = m_origin - grown.topLeft();
        for (int y = 0; y < m_data.height(); ++y)
            std::memcpy(next.scanLine(y + at.y()) + at.x() * 4, m_data.constScanLine(y),
                        static_cast<size_t>(m_data.width()) * 4);
    }
    m_data = std::move(next);
    m_origin = grown.topLeft();
    return r;
}

int64_t Canvas::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return -1;
    const QPoint p = QPoint(x, y) - m_origin;
    if (!m_data.isNull() && p.x() >= 0 && p.y() >= 0 && p.x() < m_data.width() && p.y() < m_data.height())
        return reinterpret_cast<const QRgb*>(m_data.constScanLine(p.y()))[p.x()] | 0xFF000000u;
    return m_background;
}

QImage Canvas::toImage() const
{
    QImage out(m_width, m_height, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(m_background);
    if (!m_data.isNull()) {
        for (int y = 0; y < m_data.height(); ++y)
            std::memcpy(out.scanLine(y + m_origin.y()) + m_origin.x() * 4, m_data.constScanLine(y),
                        static_cast<size_t>(m_data.width()) * 4);
    }
    return out;
}

}  // namespace vm::platform
