// Qt side of fonts and painters, shared by the platform's surfaces.
#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/gdi.h"
#include "platform/qt/canvas.h"

namespace vm {

struct Painter::Impl {
    platform::Canvas* canvas{nullptr};
};

namespace platform {

// What a font is made of, apart from its turn: fonts that differ only in escapement share
// one face, and the face keeps what has been learned about its glyphs. The control makes its
// turned font several times per pass; each new font starts with the face's glyphs.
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

struct FontEntry {
    LogFont record;
    FaceKey key;  // of the record
    QFont font;
    QRawFont raw;
    int ascent{0};
    int descent{0};
    // The selected face's own glyph and advance for a code point, for the characters that are
    // not shaped (control characters), learned once for every font of the face.
    using Glyphs = std::unordered_map<char32_t, std::pair<quint32, int>>;
    std::shared_ptr<Glyphs> glyphs;
    std::pair<quint32, int> glyph(char32_t c);
};

}  // namespace platform
}  // namespace vm
