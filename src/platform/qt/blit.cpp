// Copies between surfaces: stretched (ANDing the pixels that shrink into one, written over
// the target's or ANDed into them) or with one colour left out. The rectangles are logical; the copy is between their device pixels, a
// copy of equal sizes a plain move at any scale.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/fastpath.h"
#include "platform/qt/canvas.h"
#include "platform/qt/gdi_p.h"

namespace vm {

namespace {

// Source pixel rows/columns that land on destination index i when n source pixels are
// mapped onto m destination pixels.
inline void sourceSpan(int64_t i, int64_t n, int64_t m, int64_t& first, int64_t& last)
{
    first = i * n / m;
    last = std::max(first, (i + 1) * n / m - 1);
}

// A source canvas read row by row: held pixels from its data, the rest its background.
struct SourceRows {
    const platform::Canvas& canvas;
    QRect held;

    explicit SourceRows(const platform::Canvas& c) : canvas(c), held(c.data().isNull() ? QRect() : c.dataRect()) {}
    // The held pixels of row y, indexed by canvas x from held.left(), or nullptr.
    const QRgb* row(int64_t y) const
    {
        if (y < held.top() || y > held.bottom())
            return nullptr;
        return reinterpret_cast<const QRgb*>(canvas.data().constScanLine(static_cast<int>(y) - held.top()));
    }
    // The AND of the rows y0..y1 (inside the canvas) over the pixels first..last of each: the
    // rows the canvas does not hold are its background, taken once for all of them.
    QRgb andOfRows(int64_t y0, int64_t y1, int64_t first, int64_t last) const
    {
        QRgb acc = 0xFFFFFFFFu;
        const int64_t heldTop = held.isEmpty() ? y1 + 1 : std::max<int64_t>(y0, held.top());
        const int64_t heldBottom = held.isEmpty() ? y1 : std::min<int64_t>(y1, held.bottom());
        if (heldTop > y0 || heldBottom < y1)
            acc &= canvas.background();
        for (int64_t y = heldTop; y <= heldBottom; ++y)
            acc &= andOf(row(y), first, last);
        return acc;
    }
    // The AND of the pixels first..last (canvas x, inside the canvas) of a row.
    QRgb andOf(const QRgb* heldRow, int64_t first, int64_t last) const
    {
        QRgb acc = 0xFFFFFFFFu;
        int64_t a = first;
        int64_t b = last;
        if (heldRow) {
            a = std::max<int64_t>(first, held.left());
            b = std::min<int64_t>(last, held.right());
            for (int64_t x = a; x <= b; ++x)
                acc &= heldRow[x - held.left()] | 0xFF000000u;
        }
        if (!heldRow || a > b || first < a || last > b)
            acc &= canvas.background();
        return acc;
    }
};

// One axis of a logical copy in device pixels: where it starts on each side and how long it
// is there. Equal logical lengths stay equal, so that an unstretched copy moves pixels 1:1.
struct DeviceSpan {
    int64_t to{0};
    int64_t toLength{0};
    int64_t from{0};
    int64_t fromLength{0};
};

DeviceSpan deviceSpan(int64_t to, int64_t toLength, qreal toScale, int64_t from, int64_t fromLength, qreal fromScale)
{
    if (toScale == 1 && fromScale == 1)
        return {to, toLength, from, fromLength};
    const int64_t t = platform::devicePixel(to, toScale);
    const int64_t f = platform::devicePixel(from, fromScale);
    const int64_t tl = platform::devicePixel(to + toLength, toScale) - t;
    const int64_t fl = toLength == fromLength && toScale == fromScale
                           ? tl
                           : platform::devicePixel(from + fromLength, fromScale) - f;
    return {t, tl, f, fl};
}

// Where the linker happens to put this function's pixel loops swings a copy's speed by a tenth
// from one build to the next; on a cache line of its own it runs the same in every build.
constexpr int kHotCodeAlignment = 64;

template <bool plainCopy, class Put>
[[gnu::aligned(kHotCodeAlignment)]] bool blit(Painter& dst, int32_t ldx, int32_t ldy, int32_t ldw, int32_t ldh, const Painter& src,
          int32_t lsx, int32_t lsy, int32_t lsw, int32_t lsh, bool andWhenShrinking, Put&& put)
{
    platform::Canvas* d = dst.impl().canvas;
    const platform::Canvas* s = src.impl().canvas;
    if (!d || !s || ldw <= 0 || ldh <= 0 || lsw <= 0 || lsh <= 0)
        return false;
    const DeviceSpan across = deviceSpan(ldx, ldw, d->scale(), lsx, lsw, s->scale());
    const DeviceSpan down = deviceSpan(ldy, ldh, d->scale(), lsy, lsh, s->scale());
    const int64_t dx = across.to, dw = across.toLength, sx = across.from, sw = across.fromLength;
    const int64_t dy = down.to, dh = down.toLength, sy = down.from, sh = down.fromLength;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return true;
    // Clipped in 64 bits: a rectangle far outside the surface must not wrap around into it.
    const int64_t left = std::max<int64_t>(dx, 0);
    const int64_t top = std::max<int64_t>(dy, 0);
    const int64_t right = std::min<int64_t>(dx + dw, d->deviceWidth());
    const int64_t bottom = std::min<int64_t>(dy + dh, d->deviceHeight());
    if (left >= right || top >= bottom)
        return true;
    const QRect target = d->ensure(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                         static_cast<int>(bottom - top)));
    if (target.isEmpty())
        return true;
    QImage& out = d->data();
    const QPoint o = d->origin();
    const SourceRows rows(*s);
    const int64_t srcW = s->deviceWidth();
    const int64_t srcH = s->deviceHeight();

    // The source columns of every target column, clipped to the source; first > last when
    // none of them lies on it (the pixel is then left alone).
    std::vector<std::pair<int64_t, int64_t>> columns(static_cast<std::size_t>(target.width()));
    for (int x = target.left(); x <= target.right(); ++x) {
        int64_t x0 = 0, x1 = 0;
        sourceSpan(int64_t{x} - dx, sw, dw, x0, x1);
        if (!(andWhenShrinking && sw > dw))
            x1 = x0;
        columns[static_cast<std::size_t>(x - target.left())] = {std::max<int64_t>(sx + x0, 0),
                                                                std::min<int64_t>(sx + x1, srcW - 1)};
    }
    // Only the target columns some source column lands on are visited.
    int firstColumn = target.right() + 1;
    int lastColumn = target.left() - 1;
    for (int x = target.left(); x <= target.right(); ++x)
        if (const auto [c0, c1] = columns[static_cast<std::size_t>(x - target.left())]; c0 <= c1) {
            firstColumn = std::min(firstColumn, x);
            lastColumn = x;
        }
    // Row by row where nothing is stretched; the plain way takes every pixel as a stretch does.
    const bool oneToOne = sw == dw && fastpath::on();
    if (oneToOne)
        fastpath::taken(fastpath::Shortcut::RowCopies);
    for (int y = target.top(); y <= target.bottom(); ++y) {
        int64_t y0 = 0, y1 = 0;
        sourceSpan(int64_t{y} - dy, sh, dh, y0, y1);
        if (!(andWhenShrinking && sh > dh))
            y1 = y0;
        y0 = std::max<int64_t>(sy + y0, 0);
        y1 = std::min<int64_t>(sy + y1, srcH - 1);
        if (y0 > y1)
            continue;
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y - o.y()));
        if (oneToOne && y0 == y1) {
            // Column for column: held pixels straight from the row, the background elsewhere.
            // In three runs (background, held, background), so that each is a plain loop.
            const QRgb* in = rows.row(y0);
            const QRgb bg = s->background();
            const int64_t shift = sx - dx;  // source column = target column + shift
            const int64_t first = std::max<int64_t>(target.left(), -shift);
            const int64_t last = std::min<int64_t>(target.right(), srcW - 1 - shift);
            if (first > last)
                continue;
            int64_t heldFirst = last + 1;
            int64_t heldLast = last;
            if (in) {
                heldFirst = std::clamp<int64_t>(rows.held.left() - shift, first, last + 1);
                heldLast = std::clamp<int64_t>(rows.held.right() - shift, heldFirst - 1, last);
            }
            for (int64_t x = first; x < heldFirst; ++x)
                put(row[x - o.x()], bg);
            if (heldFirst <= heldLast) {
                const QRgb* from = in + (heldFirst + shift - rows.held.left());
                QRgb* at = row + (heldFirst - o.x());
                const int64_t n = heldLast - heldFirst + 1;
                // A plain copy of opaque pixels is a copy of the row.
                if (plainCopy && s->data().format() == QImage::Format_RGB32)
                    std::memcpy(at, from, static_cast<std::size_t>(n) * sizeof(QRgb));
                else
                    for (int64_t i = 0; i < n; ++i)
                        put(at[i], from[i] | 0xFF000000u);
            }
            for (int64_t x = std::max(heldFirst, heldLast + 1); x <= last; ++x)
                put(row[x - o.x()], bg);
            continue;
        }
        for (int x = firstColumn; x <= lastColumn; ++x) {
            const auto [c0, c1] = columns[static_cast<std::size_t>(x - target.left())];
            if (c0 > c1)
                continue;
            put(row[x - o.x()], rows.andOfRows(y0, y1, c0, c1));
        }
    }
    return true;
}

}  // namespace

bool Painter::stretch(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Painter& src, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh)
{
    return blit<true>(*this, dx, dy, dw, dh, src, sx, sy, sw, sh, true, [](QRgb& d, QRgb v) { d = v; });
}

bool Painter::stretchAnded(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Painter& src, int32_t sx, int32_t sy,
                           int32_t sw, int32_t sh)
{
    return blit<false>(*this, dx, dy, dw, dh, src, sx, sy, sw, sh, true, [](QRgb& d, QRgb v) { d &= v; });
}

bool Painter::blitKeyed(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Painter& src, int32_t sx, int32_t sy,
                        int32_t sw, int32_t sh, OleColor key)
{
    const QRgb leaveOut = platform::toQRgb(key) | 0xFF000000u;
    return blit<false>(*this, dx, dy, dw, dh, src, sx, sy, sw, sh, false, [leaveOut](QRgb& d, QRgb v) {
        if (v != leaveOut)
            d = v;
    });
}

}  // namespace vm
