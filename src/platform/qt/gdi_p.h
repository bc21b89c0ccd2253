// Qt side of fonts and device contexts, shared by the platform's surfaces.
#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/gdi.h"
#include "platform/qt/canvas.h"

namespace vm {

struct DeviceContext::Impl {
    platform::Canvas* canvas{nullptr};
    FontHandle selected{0};
    uint32_t align{gdi::kTaLeft};
};

namespace platform {

// What a font is made of, apart from its turn: fonts that differ only in escapement share
// one face, and the face keeps what has been learned about its glyphs. The control recreates
// its font handle several times per pass; each new handle starts with the face's glyphs.
struct FaceKey {
    QString family;
    int pixels{0};
    int weight{0};
    bool italic{false};
    bool underline{false};
    bool strikeOut{false};
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};
FaceKey faceKeyOf(const LogFont& record);

// Calls f(code point, index of its first unit, units) for each code point of s; a lone
// surrogate is a code point of its own.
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
