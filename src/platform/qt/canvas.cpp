#include "platform/qt/canvas.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/color.h"
#include "platform/error.h"
#include "platform/fastpath.h"
#include "platform/limits.h"

namespace vm::platform {

QRgb toQRgb(uint32_t c)
{
    const OleColor r = resolveColor(c);
    return qRgb(redOf(r), greenOf(r), blueOf(r));
}

uint32_t fromQRgb(QRgb p) { return rgb(qRed(p), qGreen(p), qBlue(p)); }

namespace {
constexpr qint64 kBytesPerSurfacePixel = 4;
// Images smaller than this are quicker made afresh than kept for another use and looked for.
constexpr std::size_t kSmallestReusedBytes = std::size_t{64} << 10;

// A row of n pixels becomes `value`. The pixels go in blocks of a fixed count, which the
// compiler writes as a few vector stores, then one at a time: a plain loop of unknown length
// stores one pixel an instruction.
constexpr int kFillBlockPixels = 8;
void fillRow(QRgb* row, int n, QRgb value)
{
    int x = 0;
    for (; x + kFillBlockPixels <= n; x += kFillBlockPixels)
        for (int i = 0; i < kFillBlockPixels; ++i)
            row[x + i] = value;
    for (; x < n; ++x)
        row[x] = value;
}
}  // namespace

void checkSurfaceSize(qint64 width, qint64 height)
{
    const qint64 w = std::max<qint64>(0, width);
    const qint64 h = std::max<qint64>(0, height);
    if (w > limits::kMaxSurfaceSide || h > limits::kMaxSurfaceSide ||
        w * h * kBytesPerSurfacePixel > static_cast<qint64>(limits::kMaxSurfaceBytes))
        raise(err::kOutOfMemory, "Out of memory: a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                                     " pixels is larger than the limit of " + std::to_string(limits::kMaxSurfaceSide) +
                                     " pixels a side and " + std::to_string(limits::kMaxSurfaceBytes >> 20) + " MiB");
}

QImage checkedImage(QImage image, QSize size)
{
    if (image.isNull() && !size.isEmpty())
        raise(err::kOutOfMemory, "Out of memory: no memory for a picture of " + std::to_string(size.width()) + " x " +
                                     std::to_string(size.height()) + " pixels");
    return image;
}

QImage makeImage(QSize size, QImage::Format format)
{
    checkSurfaceSize(size.width(), size.height());
    return checkedImage(QImage(size, format), size);
}

namespace {

// The pixel buffers of canvases come from a small pool. A rendering pass makes and drops
// several buffers of about a picture's size, and memory fresh from the system costs a page
// fault for every page on first touch; a dropped buffer kept for the next one avoids that.
// The pool keeps only a few buffers and a bounded number of bytes; small buffers come from
// the heap as usual.
class BufferPool {
public:
    static BufferPool& instance()
    {
        // Never destroyed: images may release their buffers during static destruction.
        static BufferPool* pool = new BufferPool;
        return *pool;
    }

    // An RGB32 image of the size, pixels not initialised; out of memory when it cannot be had.
    QImage image(QSize size)
    {
        if (size.isEmpty())
            return QImage();
        checkSurfaceSize(size.width(), size.height());
        const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * kBytesPerPixel;
        if (bytes < kSmallestReusedBytes || bytes > kLargestPooled)
            return checkedImage(QImage(size, QImage::Format_RGB32), size);
        Block* block = take(bytes);
        if (!block) {
            void* memory = std::malloc(sizeof(Block) + bytes);
            if (!memory)
                checkedImage(QImage(), size);
            block = new (memory) Block{bytes};
        }
        return QImage(block->pixels(), size.width(), size.height(), size.width() * kBytesPerPixel,
                      QImage::Format_RGB32, &BufferPool::release, block);
    }

private:
    static constexpr int kBytesPerPixel = 4;
    static constexpr std::size_t kLargestPooled = std::size_t{4} << 20;
    static constexpr std::size_t kMaxKeptBuffers = 6;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{4} << 20;

    struct alignas(16) Block {
        std::size_t capacity;
        uchar* pixels() { return reinterpret_cast<uchar*>(this + 1); }
    };

    // The smallest kept block that holds bytes without wasting more than half of it.
    Block* take(std::size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it)
            if ((*it)->capacity >= bytes && (*it)->capacity / 2 <= bytes &&
                (best == m_free.end() || (*it)->capacity < (*best)->capacity))
                best = it;
        if (best == m_free.end())
            return nullptr;
        Block* block = *best;
        m_free.erase(best);
        m_freeBytes -= block->capacity;
        return block;
    }

    static void release(void* info)
    {
        auto* block = static_cast<Block*>(info);
        BufferPool& pool = instance();
        std::lock_guard<std::mutex> lock(pool.m_mutex);
        // The oldest kept buffers make room for this one.
        while (!pool.m_free.empty() &&
               (pool.m_free.size() >= kMaxKeptBuffers || pool.m_freeBytes + block->capacity > kMaxKeptBytes)) {
            pool.m_freeBytes -= pool.m_free.front()->capacity;
            std::free(pool.m_free.front());
            pool.m_free.erase(pool.m_free.begin());
        }
        pool.m_free.push_back(block);
        pool.m_freeBytes += block->capacity;
    }

    std::mutex m_mutex;
    std::vector<Block*> m_free;
    std::size_t m_freeBytes{0};
};

// Images known to be opaque in every pixel, by cache key (an image's key changes when its
// pixels do). A surface is cleared to the same picture again and again; its pixels are
// scanned at most once, and not at all for pictures made from drawings.
class OpaqueImages {
public:
    static OpaqueImages& instance()
    {
        static OpaqueImages* known = new OpaqueImages;
        return *known;
    }
    void note(qint64 key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keys[m_next] = key;
        m_next = (m_next + 1) % m_keys.size();
    }
    bool contains(qint64 key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
    }

private:
    static constexpr std::size_t kRemembered = 8;
    std::mutex m_mutex;
    std::array<qint64, kRemembered> m_keys{};
    std::size_t m_next{0};
};

// The pictures surfaces gave away, with what they hold: their background everywhere but a
// dirty rectangle. A caption pass gives its picture to the control and makes the next one of
// the same size on the same background; once nothing else holds an earlier picture (the
// control shows the last one), its pixels are made the background again only where they
// were drawn on, instead of all of them. A spare is never written while anything else holds
// it: an image shared with it is copied by whoever draws on it.
class Spares {
public:
    static Spares& instance()
    {
        static Spares* kept = new Spares;
        return *kept;
    }

    static bool worthKeeping(QSize size)
    {
        return std::size_t(size.width()) * std::size_t(size.height()) * sizeof(QRgb) >= kSmallestReusedBytes;
    }

    void setKeeping(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keeping = on;
        if (!on) {
            m_kept.clear();
            m_bytes = 0;
        }
    }

    void keep(const QImage& image, QRgb background, const QRect& dirty)
    {
        if (!m_keeping || !fastpath::on())
            return;
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            return;
        const std::size_t bytes = static_cast<std::size_t>(image.sizeInBytes());
        if (bytes > limits::kMaxKeptPictureBytes || !worthKeeping(image.size()))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_kept.empty() &&
               (m_kept.size() >= limits::kMaxKeptPictures || m_bytes + bytes > limits::kMaxKeptPictureBytes)) {
            m_bytes -= static_cast<std::size_t>(m_kept.front().image.sizeInBytes());
            m_kept.erase(m_kept.begin());
        }
        m_kept.push_back({image, background, dirty & image.rect()});
        m_bytes += bytes;
    }

    // An image of the size that reads as the background everywhere, made of a spare that
    // nothing else holds any more; a null image when there is none.
    QImage take(QSize size, QRgb background)
    {
        if (!fastpath::on() || !worthKeeping(size))
            return QImage();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->image.size() != size || it->background != background || !it->image.isDetached())
                continue;
            QImage image = std::move(it->image);
            const QRect dirty = it->dirty;
            m_bytes -= static_cast<std::size_t>(image.sizeInBytes());
            m_kept.erase(it);
            // Only this image holds the pixels now: these change no pixel and copy none.
            fastpath::taken(fastpath::Shortcut::KeptPictures);
            image.reinterpretAsFormat(QImage::Format_RGB32);
            image.setDevicePixelRatio(1);
            if (qint64{dirty.width()} * dirty.height() * 2 >= qint64{size.width()} * size.height()) {
                image.fill(background);  // most of it: Qt's vectorized fill
            } else if (!dirty.isEmpty()) {
                uchar* const bits = image.bits();
                const qsizetype stride = image.bytesPerLine();
                for (int y = dirty.top(); y <= dirty.bottom(); ++y)
                    fillRow(reinterpret_cast<QRgb*>(bits + y * stride) + dirty.left(), dirty.width(), background);
            }
            return image;
        }
        return QImage();
    }

private:
    struct Spare {
        QImage image;
        QRgb background;
        QRect dirty;
    };
    std::mutex m_mutex;
    std::vector<Spare> m_kept;
    std::size_t m_bytes{0};
    bool m_keeping{true};
};

bool isOpaque(const QImage& picture)
{
    if (picture.format() == QImage::Format_RGB32)
        return true;
    if (picture.format() != QImage::Format_ARGB32)
        return false;
    if (OpaqueImages::instance().contains(picture.cacheKey()))
        return true;
    const int w = picture.width();
    QRgb alpha = 0xFF000000u;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha &= in[x];
        if ((alpha & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    OpaqueImages::instance().note(picture.cacheKey());
    return true;
}

constexpr int kGrowthGrid = 32;  // pixels

// out becomes held placed at `at` (inside out) on the background: each pixel written once.
void compose(QImage& out, QPoint at, const QImage& held, QRgb background)
{
    const QRect place = held.isNull() ? QRect() : (QRect(at, held.size()) & out.rect());
    if (place.isEmpty()) {
        out.fill(background);  // Qt's vectorized fill
        return;
    }
    const int width = out.width();
    const int height = out.height();
    uchar* const outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    const uchar* const heldBits = held.isNull() ? nullptr : held.constBits();
    const qsizetype heldStride = held.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(outBits + y * outStride);
        if (y < place.top() || y > place.bottom()) {
            fillRow(row, width, background);
            continue;
        }
        fillRow(row, place.left(), background);
        // Held pixels are opaque already; setting the alpha on the way makes the result opaque
        // whatever wrote them, so that it can be taken as a picture without another look.
        const QRgb* from = reinterpret_cast<const QRgb*>(heldBits + (y - at.y()) * heldStride) + (place.left() - at.x());
        QRgb* to = row + place.left();
        const int n = place.width();
        for (int x = 0; x < n; ++x)
            to[x] = from[x] | 0xFF000000u;
        fillRow(row + place.right() + 1, width - place.right() - 1, background);
    }
}

}  // namespace

void setKeepingPictures(bool on) { Spares::instance().setKeeping(on); }

void keepSpare(const QImage& image, QRgb background, const QRect& dirty)
{
    Spares::instance().keep(image, background | 0xFF000000u, dirty);
}

void noteOpaqueImage(const QImage& image) { OpaqueImages::instance().note(image.cacheKey()); }
bool knownOpaqueImage(const QImage& image) { return OpaqueImages::instance().contains(image.cacheKey()); }

qint64 devicePixel(qint64 v, qreal scale)
{
    if (scale == 1)
        return v;
    return static_cast<qint64>(std::floor(static_cast<double>(v) * scale + 0.5));
}

int farClamped(qint64 v)
{
    constexpr qint64 kFar = qint64{1} << 30;
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

QRect deviceRect(const QRect& logical, qreal scale)
{
    if (scale == 1)
        return logical;
    // A far one stays far, and holds nothing.
    auto clamped = [scale](qint64 v) { return farClamped(devicePixel(v, scale)); };
    const int left = clamped(logical.left());
    const int top = clamped(logical.top());
    const int right = clamped(qint64{logical.left()} + logical.width());
    const int bottom = clamped(qint64{logical.top()} + logical.height());
    return QRect(left, top, right - left, bottom - top);
}

void Canvas::resize(int w, int h)
{
    const qint64 dw = devicePixel(std::max(0, w), m_scale);
    const qint64 dh = devicePixel(std::max(0, h), m_scale);
    checkSurfaceSize(dw, dh);
    m_width = std::max(0, w);
    m_height = std::max(0, h);
    m_deviceWidth = static_cast<int>(dw);
    m_deviceHeight = static_cast<int>(dh);
    const QRect keep = dataRect() & bounds();
    if (keep == dataRect())
        return;
    if (keep.isEmpty()) {
        releasePixels();
        return;
    }
    m_data = checkedImage(m_data.copy(keep.translated(-m_origin)), keep.size());
    m_origin = keep.topLeft();
    m_dirty &= keep;
}

void Canvas::setScale(qreal scale)
{
    if (scale == m_scale)
        return;
    const qint64 dw = devicePixel(m_width, scale);
    const qint64 dh = devicePixel(m_height, scale);
    checkSurfaceSize(dw, dh);
    m_scale = scale;
    m_deviceWidth = static_cast<int>(dw);
    m_deviceHeight = static_cast<int>(dh);
    releasePixels();
}

void Canvas::clear(QRgb background, const QImage* picture)
{
    m_background = background | 0xFF000000u;
    releasePixels();
    if (picture && !picture->isNull() && picture->devicePixelRatio() != m_scale) {
        const qreal toCanvas = m_scale / picture->devicePixelRatio();
        const QRectF target(0, 0, picture->width() * toCanvas, picture->height() * toCanvas);
        if (ensure(target.toAlignedRect()).isEmpty())
            return;
        QPainter p(&m_data);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(target.translated(-m_origin), *picture, QRectF(picture->rect()));
        return;
    }
    if (picture && !picture->isNull()) {
        const QRect area = QRect(QPoint(0, 0), picture->size()) & bounds();
        if (area.isEmpty())
            return;
        // An opaque picture over the background is the picture itself: its pixels are shared
        // (copied only when drawn on). Any other alpha is blended by the painter.
        if (isOpaque(*picture)) {
            m_data = area == picture->rect() ? *picture : checkedImage(picture->copy(area), area.size());
            m_origin = area.topLeft();
            m_dirty = area;
            return;
        }
        ensure(area);
        QPainter p(&m_data);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(-m_origin, *picture);
    }
}

QRect Canvas::ensure(const QRect& wanted)
{
    const QRect r = hold(wanted);
    // The caller draws on r.
    m_dirty |= r;
    return r;
}

QRect Canvas::hold(const QRect& wanted)
{
    const QRect asked = wanted & bounds();
    if (asked.isEmpty())
        return asked;
    if (dataRect().contains(asked))
        return asked;
    // The plain way holds every pixel of the surface at the first need.
    const QRect r = fastpath::on() ? asked : bounds();
    if (r != bounds())
        fastpath::taken(fastpath::Shortcut::HeldParts);
    if (m_data.isNull()) {
        if (QImage spare = Spares::instance().take(r.size(), m_background); !spare.isNull()) {
            m_data = std::move(spare);
            m_origin = r.topLeft();
            return asked;
        }
    }
    QRect grown = r;
    if (!m_data.isNull()) {
        // Drawing that spreads (line after line of a turned caption) would grow the held
        // part once per line; a held part that grows is rounded out to a coarse grid, so
        // that the next few lines usually fit.
        grown = dataRect() | r;
        const int left = grown.left() / kGrowthGrid * kGrowthGrid;
        const int top = grown.top() / kGrowthGrid * kGrowthGrid;
        const int right = (grown.right() / kGrowthGrid + 1) * kGrowthGrid - 1;
        const int bottom = (grown.bottom() / kGrowthGrid + 1) * kGrowthGrid - 1;
        grown = QRect(QPoint(left, top), QPoint(right, bottom)) & bounds();
    }
    QImage next = BufferPool::instance().image(grown.size());
    compose(next, m_origin - grown.topLeft(), m_data, m_background);
    m_data = std::move(next);
    m_origin = grown.topLeft();
    return asked;
}

int64_t Canvas::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_deviceWidth || y >= m_deviceHeight)
        return -1;
    const QPoint p = QPoint(x, y) - m_origin;
    if (!m_data.isNull() && p.x() >= 0 && p.y() >= 0 && p.x() < m_data.width() && p.y() < m_data.height())
        return reinterpret_cast<const QRgb*>(m_data.constScanLine(p.y()))[p.x()] | 0xFF000000u;
    return m_background;
}

bool Canvas::sharesPixelsWith(const Canvas& other) const
{
    const QRect whole = bounds();
    return !m_data.isNull() && dataRect() == whole && other.dataRect() == other.bounds() &&
           m_data.cacheKey() == other.m_data.cacheKey();
}

QImage Canvas::takeImage()
{
    if (m_origin.isNull() && m_data.format() == QImage::Format_RGB32 &&
        m_data.size() == QSize(m_deviceWidth, m_deviceHeight)) {
        QImage out = std::move(m_data);
        releasePixels();
        if (m_scale != 1)
            out.setDevicePixelRatio(m_scale);
        noteOpaqueImage(out);
        return out;
    }
    QImage out = toImage();
    releasePixels();
    return out;
}

void Canvas::holdImage(const QImage& image)
{
    m_data = image;
    m_origin = {};
    m_dirty = image.rect();
}

QImage Canvas::toImage() const
{
    QImage out;
    if (m_origin.isNull() && m_data.format() == QImage::Format_RGB32 &&
        m_data.size() == QSize(m_deviceWidth, m_deviceHeight)) {
        // Held whole: the pixels themselves, shared (copied only if the canvas is drawn on again).
        out = m_data;
    } else {
        out = BufferPool::instance().image(QSize(m_deviceWidth, m_deviceHeight));
        if (out.isNull())
            return out;  // a canvas of no pixels
        compose(out, m_origin, m_data, m_background);
    }
    if (m_scale != 1)
        out.setDevicePixelRatio(m_scale);
    noteOpaqueImage(out);
    return out;
}

}  // namespace vm::platform
