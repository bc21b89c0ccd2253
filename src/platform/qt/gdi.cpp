#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <cmath>
#include <cstring>

#include "platform/edge.h"
#include "platform/error.h"
#include "platform/qt/edge_painter.h"
#include "platform/qt/gdi_p.h"
#include "platform/stdfont.h"
#include "platform/numeric.h"
#include "platform/text.h"

namespace vm {

namespace platform {
namespace {

// A font taller than this is refused, as the platform refuses absurd requests.
constexpr int kMaxFontPixels = 16384;
constexpr int kDefaultCellPixels = 16;

std::unordered_map<FontHandle, FontEntry>& fontTable()
{
    static std::unordered_map<FontHandle, FontEntry> table;
    return table;
}
FontHandle g_nextHandle = 1;

template <class F>
void forEachCodePoint(std::u16string_view s, F&& f)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            f(c, i, 2);
            ++i;
        } else {
            f(c, i, 1);
        }
    }
}

}  // namespace

std::pair<quint32, int> FontEntry::glyph(char32_t c)
{
    if (auto it = glyphs.find(c); it != glyphs.end())
        return it->second;
    QString s;
    if (c >= 0x10000) {
        s.append(QChar(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10))));
        s.append(QChar(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))));
    } else {
        s.append(QChar(static_cast<char16_t>(c)));
    }
    const QList<quint32> idx = raw.glyphIndexesForString(s);
    quint32 g = idx.isEmpty() ? 0 : idx.front();
    int advance = 0;
    if (!idx.isEmpty()) {
        const QList<QPointF> adv = raw.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics);
        advance = adv.isEmpty() ? 0 : qRound(adv.front().x());
    }
    return glyphs[c] = {g, advance};
}

FontEntry* fontEntry(FontHandle h)
{
    auto& t = fontTable();
    auto it = t.find(h);
    return it == t.end() ? nullptr : &it->second;
}

QRect textBounds(FontEntry& f, int32_t x, int32_t y, uint32_t align, std::u16string_view text)
{
    int width = 0;
    forEachCodePoint(text, [&](char32_t c, std::size_t, int) { width += f.glyph(c).second; });
    const int start = align == gdi::kTaRight ? -width : align == gdi::kTaCenter ? -(width / 2) : 0;
    // Generous around the cell: italic and other overhanging glyphs reach past it.
    const int pad = f.ascent + f.descent;
    QRectF cell(start - pad, -pad, width + 2 * pad, 3 * pad);
    QTransform t;
    t.translate(x, y);
    t.rotate(-f.record.escapement / 10.0);
    return t.mapRect(cell).toAlignedRect().adjusted(-1, -1, 1, 1);
}

}  // namespace platform

using platform::FontEntry;

FontHandle CreateFontIndirect(const LogFont& record)
{
    const int px = record.height == 0 ? platform::kDefaultCellPixels : std::abs(record.height);
    if (px > platform::kMaxFontPixels)
        return 0;
    FontEntry e;
    e.record = record;
    const auto nul = std::find(record.faceName.begin(), record.faceName.end(), '\0');
    e.font = QFont(QString::fromLatin1(record.faceName.data(), nul - record.faceName.begin()));
    e.font.setPixelSize(px);
    e.font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(record.weight == 0 ? StdFont::kWeightNormal : record.weight, 1, 1000)));
    e.font.setItalic(record.italic != 0);
    e.font.setUnderline(record.underline != 0);
    e.font.setStrikeOut(record.strikeOut != 0);
    e.font.setKerning(false);
    e.font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::PreferMatch));
    e.font.setHintingPreference(QFont::PreferFullHinting);
    e.raw = QRawFont::fromFont(e.font);
    if (!e.raw.isValid())
        return 0;
    e.ascent = qRound(e.raw.ascent());
    e.descent = qRound(e.raw.descent());
    const FontHandle h = platform::g_nextHandle++;
    platform::fontTable().emplace(h, std::move(e));
    return h;
}

bool DeleteObject(FontHandle font) { return platform::fontTable().erase(font) > 0; }

int GetDeviceCaps(int index)
{
    if (index != gdi::kLogPixelsY)
        return 0;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchY()) : 96;
}

const LogFont* FontRecord(FontHandle font)
{
    const FontEntry* e = platform::fontEntry(font);
    return e ? &e->record : nullptr;
}

std::size_t LiveFontCount() { return platform::fontTable().size(); }

std::u16string FaceNameOf(const LogFont& record)
{
    const auto nul = std::find(record.faceName.begin(), record.faceName.end(), '\0');
    return fromUtf8(std::string(record.faceName.begin(), nul));
}

FontHandle CreateFontFor(const StdFont& font)
{
    return CreateFontIndirect(LogFontFor(font, 0.0f, GetDeviceCaps(gdi::kLogPixelsY)));
}

DeviceContext::DeviceContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DeviceContext::~DeviceContext() = default;

FontHandle DeviceContext::SelectObject(FontHandle font)
{
    if (font == 0 || !platform::fontEntry(font))
        return 0;
    return std::exchange(m_impl->selected, font);
}

FontHandle DeviceContext::selectedFont() const { return m_impl->selected; }

uint32_t DeviceContext::SetTextAlign(uint32_t mode) { return std::exchange(m_impl->align, mode); }
uint32_t DeviceContext::textAlign() const { return m_impl->align; }

TextExtent DeviceContext::GetTextExtentPoint32(std::u16string_view text) const
{
    FontEntry* f = platform::fontEntry(m_impl->selected);
    if (!f)
        return {};
    int32_t w = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::size_t, int) { w += f->glyph(c).second; });
    return {w, f->ascent + f->descent};
}

void DeviceContext::prefixExtents(std::u16string_view text, std::vector<TextExtent>& out) const
{
    out.assign(text.size(), TextExtent{});
    FontEntry* f = platform::fontEntry(m_impl->selected);
    if (!f)
        return;
    const int32_t h = f->ascent + f->descent;
    int32_t w = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::size_t i, int units) {
        // A lone half of a surrogate pair measures as nothing on its own.
        if (units == 2)
            out[i] = {w, h};
        w += f->glyph(c).second;
        out[i + units - 1] = {w, h};
    });
}

void DeviceContext::TextOut(int32_t x, int32_t y, std::u16string_view text, OleColor color)
{
    FontEntry* f = platform::fontEntry(m_impl->selected);
    platform::Canvas* canvas = m_impl->canvas;
    if (!f || !canvas || text.empty())
        return;
    const QRect area = canvas->ensure(platform::textBounds(*f, x, y, m_impl->align, text));
    if (area.isEmpty())
        return;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(text.size()));
    positions.reserve(static_cast<qsizetype>(text.size()));
    int pen = 0;
    platform::forEachCodePoint(text, [&](char32_t c, std::size_t, int) {
        const auto [g, adv] = f->glyph(c);
        glyphs.push_back(g);
        positions.push_back(QPointF(pen, f->ascent));
        pen += adv;
    });
    const int start = m_impl->align == gdi::kTaRight ? -pen : m_impl->align == gdi::kTaCenter ? -(pen / 2) : 0;
    QGlyphRun run;
    run.setRawFont(f->raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(f->record.underline != 0);
    run.setStrikeOut(f->record.strikeOut != 0);

    QPainter p(&canvas->data());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(QColor::fromRgb(platform::toQRgb(color)));
    p.translate(x - canvas->origin().x(), y - canvas->origin().y());
    p.rotate(-f->record.escapement / 10.0);
    p.drawGlyphRun(QPointF(start, 0), run);
}

bool DeviceContext::DrawEdge(const Rect& rect, uint32_t edge, uint32_t flags)
{
    platform::Canvas* canvas = m_impl->canvas;
    if (!canvas)
        return false;
    const QRect r(rect.left, rect.top, rect.width(), rect.height());
    canvas->ensure(r);
    QImage& img = canvas->data();
    // The edge painter works in canvas coordinates on a fully held canvas.
    platform::paintEdge(img, r.translated(-canvas->origin()), edge, flags);
    return true;
}

Rect DeviceContext::clientRect() const
{
    const platform::Canvas* c = m_impl->canvas;
    return c ? Rect{0, 0, c->width(), c->height()} : Rect{};
}

namespace {

// Source pixel rows/columns that land on destination index i when n source pixels are
// mapped onto m destination pixels.
inline void sourceSpan(int64_t i, int64_t n, int64_t m, int64_t& first, int64_t& last)
{
    first = i * n / m;
    last = std::max(first, (i + 1) * n / m - 1);
}

template <class Put>
bool blit(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src, int32_t sx,
          int32_t sy, int32_t sw, int32_t sh, bool andWhenShrinking, Put&& put)
{
    platform::Canvas* d = dst.impl().canvas;
    const platform::Canvas* s = src.impl().canvas;
    if (!d || !s || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return false;
    const QRect target = d->ensure(QRect(dx, dy, dw, dh));
    if (target.isEmpty())
        return true;
    QImage& out = d->data();
    const QPoint o = d->origin();
    const QRect srcHeld = s->dataRect();
    const QImage& in = s->data();
    const QRgb srcBackground = s->background();
    auto sample = [&](int64_t x, int64_t y, QRgb& v) {
        if (x < 0 || y < 0 || x >= s->width() || y >= s->height())
            return false;
        const QPoint p(static_cast<int>(x) - srcHeld.x(), static_cast<int>(y) - srcHeld.y());
        if (!in.isNull() && p.x() >= 0 && p.y() >= 0 && p.x() < in.width() && p.y() < in.height())
            v = reinterpret_cast<const QRgb*>(in.constScanLine(p.y()))[p.x()] | 0xFF000000u;
        else
            v = srcBackground;
        return true;
    };
    const bool same = sw == dw && sh == dh;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y - o.y()));
        int64_t y0 = 0, y1 = 0;
        sourceSpan(y - dy, sh, dh, y0, y1);
        if (!(andWhenShrinking && sh > dh))
            y1 = y0;
        for (int x = target.left(); x <= target.right(); ++x) {
            int64_t x0 = 0, x1 = 0;
            if (same) {
                x0 = x1 = x - dx;
            } else {
                sourceSpan(x - dx, sw, dw, x0, x1);
                if (!(andWhenShrinking && sw > dw))
                    x1 = x0;
            }
            QRgb acc = 0xFFFFFFFFu;
            bool any = false;
            for (int64_t yy = y0; yy <= y1; ++yy)
                for (int64_t xx = x0; xx <= x1; ++xx) {
                    QRgb v;
                    if (sample(sx + xx, sy + yy, v)) {
                        acc &= v;
                        any = true;
                    }
                }
            if (any)
                put(row[x - o.x()], acc);
        }
    }
    return true;
}

}  // namespace

bool StretchBlt(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, uint32_t rop)
{
    if (rop != kSrcCopy)
        return false;
    return blit(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, true, [](QRgb& d, QRgb v) { d = v; });
}

bool TransparentBlt(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src,
                    int32_t sx, int32_t sy, int32_t sw, int32_t sh, OleColor transparent)
{
    const QRgb leaveOut = platform::toQRgb(transparent) | 0xFF000000u;
    return blit(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, false, [leaveOut](QRgb& d, QRgb v) {
        if (v != leaveOut)
            d = v;
    });
}

}  // namespace vm
