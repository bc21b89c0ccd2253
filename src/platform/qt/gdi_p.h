// Qt side of fonts and device contexts, shared by the platform's surfaces.
#pragma once

#include <QFont>
#include <QRawFont>

#include <unordered_map>

#include "platform/gdi.h"
#include "platform/qt/canvas.h"

namespace vm {

struct DeviceContext::Impl {
    platform::Canvas* canvas{nullptr};
    FontHandle selected{0};
    uint32_t align{gdi::kTaLeft};
};

namespace platform {

struct FontEntry {
    LogFont record;
    QFont font;
    QRawFont raw;
    int ascent{0};
    int descent{0};
    std::unordered_map<char32_t, std::pair<quint32, int>> glyphs;  // glyph index and advance
    std::pair<quint32, int> glyph(char32_t c);
    std::unordered_map<quint32, QRectF> inks;  // each glyph's ink, from its origin on the baseline
    const QRectF& ink(quint32 glyphIndex);
};

FontEntry* fontEntry(FontHandle h);
QRect textBounds(FontEntry& f, int32_t x, int32_t y, uint32_t align, std::u16string_view text);

}  // namespace platform
}  // namespace vm
