// The fonts: the faces they share, and what they know of their glyphs.
#include <QGuiApplication>
#include <QScreen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/qt/gdi_p.h"
#include "platform/qt/shaping_p.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {

namespace platform {
namespace {

// A font taller than this is refused, as the platform refuses absurd requests.
constexpr int kMaxFontPixels = 16384;
// Stands in for a record height of 0, both in the face key and in the size check of fromRecord.
constexpr int kDefaultCellPixels = 16;
// The resolution without a screen to ask.
constexpr int kDefaultPixelsPerInch = 96;

// How many fonts are alive.
std::size_t g_liveFonts = 0;

// What fonts with equal keys have in common. The glyph table is held by shared pointer, so a glyph
// looked up through one font is known to the others, and the table outlives the face's place in
// the list.
struct Face {
    FaceKey key;
    QFont font;
    QRawFont raw;
    int ascent{0};
    int descent{0};
    std::shared_ptr<FontEntry::Glyphs> glyphs{std::make_shared<FontEntry::Glyphs>()};
};

// The faces of the fonts made last; a small number, most recent at the back.
std::vector<Face>& faces()
{
    static std::vector<Face> kept;
    return kept;
}
// At this count the front face is dropped for a new one. A lookup does not move a face, so the
// order is that of making, not of last use.
constexpr std::size_t kKeptFaces = 16;

// The pointer goes into the vector, so it holds only until a face is added or erased.
Face* findFace(const FaceKey& key)
{
    for (Face& f : faces())
        if (f.key == key)
            return &f;
    return nullptr;
}

}  // namespace

FaceKey faceKeyOf(const LogFont& record)
{
    FaceKey k;
    const auto nul = std::find(record.faceName.begin(), record.faceName.end(), '\0');
    // The field holds at most 31 bytes of the name; the whole name beside it is matched when given.
    k.family = record.fullName.empty() ? QString::fromUtf8(record.faceName.data(), nul - record.faceName.begin())
                                       : QString::fromStdU16String(record.fullName);
    // The sign of the height is dropped: -13 and 13 give the same face. The escapement is not part
    // of the key, so a turned font shares the face of the upright one.
    k.pixels = record.height == 0 ? kDefaultCellPixels : std::abs(record.height);
    k.weight = std::clamp<int>(record.weight == 0 ? StdFont::kWeightNormal : record.weight, 1, 1000);
    k.italic = record.italic != 0;
    k.underline = record.underline != 0;
    k.strikeOut = record.strikeOut != 0;
    return k;
}

// Gives the glyph index and the advance in whole pixels, asking the raw font only the first time a
// character is seen.
std::pair<quint32, int> FontEntry::glyph(char32_t c)
{
    if (auto it = glyphs->find(c); it != glyphs->end())
        return it->second;
    QString s;
    // Beyond the 16-bit range a character becomes a surrogate pair: 0x1F600 less 0x10000 is
    // 0xF600, which gives 0xD83D and 0xDE00.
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
    // A character without a glyph is stored too, so it is not asked for again.
    return (*glyphs)[c] = {g, advance};
}

}  // namespace platform

using platform::FontEntry;

// Gives an empty font, without an entry, when the height is too large or no valid raw font comes
// of the key.
TextFont TextFont::fromRecord(const LogFont& record)
{
    const int px = record.height == 0 ? platform::kDefaultCellPixels : std::abs(record.height);
    if (px > platform::kMaxFontPixels)
        return {};
    const platform::FaceKey key = platform::faceKeyOf(record);
    platform::Face* face = platform::findFace(key);
    if (!face) {
        platform::Face made;
        made.key = key;
        made.font = QFont(key.family);
        made.font.setPixelSize(key.pixels);
        made.font.setWeight(static_cast<QFont::Weight>(key.weight));
        made.font.setItalic(key.italic);
        made.font.setUnderline(key.underline);
        made.font.setStrikeOut(key.strikeOut);
        made.font.setKerning(false);
        made.font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::PreferMatch));
        made.font.setHintingPreference(QFont::PreferFullHinting);
        made.raw = QRawFont::fromFont(made.font);
        // Leaves before the face is kept, so a failed key is tried afresh next time.
        if (!made.raw.isValid())
            return {};
        made.ascent = qRound(made.raw.ascent());
        made.descent = qRound(made.raw.descent());
        auto& kept = platform::faces();
        // Erasing comes before the pointer is taken, since it shifts the faces that stay.
        if (kept.size() >= platform::kKeptFaces)
            kept.erase(kept.begin());
        kept.push_back(std::move(made));
        face = &kept.back();
    }
    // The deleter runs when the last copy of the font lets go, so the count is of entries, not of
    // TextFont copies.
    auto e = std::shared_ptr<FontEntry>(new FontEntry, [](FontEntry* gone) {
        --platform::g_liveFonts;
        delete gone;
    });
    ++platform::g_liveFonts;
    e->record = record;
    e->key = key;
    e->font = face->font;
    e->raw = face->raw;
    e->ascent = face->ascent;
    e->descent = face->descent;
    e->glyphs = face->glyphs;
    TextFont font;
    font.m_entry = std::move(e);
    return font;
}

TextFont TextFont::turned(const StdFont& font, float rotationDegrees)
{
    return fromRecord(LogFontFor(font, rotationDegrees, screenPixelsPerInchY()));
}

// The record belongs to the entry: the pointer is good only while some copy of the font lives.
const LogFont* TextFont::record() const { return m_entry ? &m_entry->record : nullptr; }

int screenPixelsPerInchY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchY()) : platform::kDefaultPixelsPerInch;
}

std::size_t LiveFontCount() { return platform::g_liveFonts; }

// Reads the short field alone, so a longer name given in fullName does not show here.
std::u16string FaceNameOf(const LogFont& record)
{
    const auto nul = std::find(record.faceName.begin(), record.faceName.end(), '\0');
    return fromUtf8(std::string(record.faceName.begin(), nul));
}

}  // namespace vm
