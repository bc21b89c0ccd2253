#include "platform/qt/glyphcache_p.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include "platform/fastpath.h"
#include "platform/limits.h"
#include "platform/qt/canvas.h"

namespace vm::platform {

namespace {
// The painter draws glyphs of this many pixels and more as outlines, not from its cache of
// glyph images, and places them on fractional positions.
constexpr qreal kLargestCachedPixels = 64;
// Room around a glyph on the scratch image: the painter places a glyph whose image starts
// left of or above the image it paints on a pixel off, so none may come near the edge.
constexpr int kScratchMarginPx = 4;
constexpr qreal kTenthsPerDegree = 10;
constexpr int32_t kTenthsPerTurn = 3600;
}  // namespace

GlyphCache& GlyphCache::instance()
{
    // Never destroyed: faces are released by Qt's own teardown.
    static GlyphCache* cache = new GlyphCache;
    return *cache;
}

GlyphCache::GlyphCache() : m_limit(limits::kMaxGlyphCacheBytes) {}

bool GlyphCache::cacheable(const QRawFont& face) { return face.isValid() && face.pixelSize() < kLargestCachedPixels; }

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const noexcept
{
    // The three packed into 64 bits and mixed (splitmix64's finalizer), so that every bit of
    // each reaches the low bits a table index takes.
    uint64_t h = (uint64_t{k.face} << 56) ^ (uint64_t{k.glyph} << 32) ^ static_cast<uint32_t>(k.tenths);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
}

uint32_t GlyphCache::faceId(const QRawFont& face)
{
    for (std::size_t i = m_faces.size(); i-- > 0;)
        if (m_faces[i] == face)
            return static_cast<uint32_t>(i);
    if (m_faces.size() >= kMaxFaces)
        clear();
    m_faces.push_back(face);
    return static_cast<uint32_t>(m_faces.size() - 1);
}

QRawFont GlyphCache::scaledFace(const QRawFont& face, qreal scale)
{
    std::vector<std::pair<qreal, QRawFont>>& made = m_scaled[faceId(face)];
    for (const auto& [s, f] : made)
        if (s == scale)
            return f;
    QRawFont scaled = face;
    scaled.setPixelSize(face.pixelSize() * scale);
    made.emplace_back(scale, scaled);
    return scaled;
}

QRectF GlyphCache::ink(uint32_t faceId, quint32 glyph)
{
    const uint64_t key = uint64_t{faceId} << 32 | glyph;
    if (const auto it = m_inks.find(key); it != m_inks.end())
        return it->second;
    if (m_inks.size() >= kMaxInks)
        m_inks.clear();
    return m_inks[key] = m_faces[faceId].boundingRect(glyph);
}

const GlyphMask& GlyphCache::mask(uint32_t faceId, quint32 glyph, int32_t tenths)
{
    const Key key{faceId, glyph, tenths};
    const std::size_t hash = KeyHash{}(key);
    const std::size_t slot = frontSlot(hash);
    if (m_frontValid[slot] && m_front[slot]->key == key) {
        ++m_counters.hits;
        m_lru.splice(m_lru.begin(), m_lru, m_front[slot]);
        return m_front[slot]->mask;
    }
    if (const std::size_t found = findSlot(key, hash); found < m_slots.size()) {
        ++m_counters.hits;
        const auto entry = m_slots[found].entry;
        m_lru.splice(m_lru.begin(), m_lru, entry);
        m_front[slot] = entry;
        m_frontValid[slot] = true;
        return entry->mask;
    }
    ++m_counters.misses;
    GlyphMask made = rasterize(faceId, glyph, tenths);
    const std::size_t cost = made.bytes() + kEntryOverhead;
    evictTo(m_limit > cost ? m_limit - cost : 0);
    m_lru.push_front(Entry{key, std::move(made)});
    addSlot(key, hash, m_lru.begin());
    m_bytes += cost;
    m_front[slot] = m_lru.begin();
    m_frontValid[slot] = true;
    return m_lru.front().mask;
}

void GlyphCache::evictTo(std::size_t bytes)
{
    while (!m_lru.empty() && m_bytes > bytes) {
        Entry& last = m_lru.back();
        m_bytes -= last.mask.bytes() + kEntryOverhead;
        const std::size_t hash = KeyHash{}(last.key);
        if (const std::size_t slot = frontSlot(hash); m_frontValid[slot] && &*m_front[slot] == &last)
            m_frontValid[slot] = false;
        removeSlot(findSlot(last.key, hash));
        m_lru.pop_back();
        ++m_counters.evictions;
    }
}

std::size_t GlyphCache::findSlot(const Key& key, std::size_t hash) const
{
    if (m_slots.empty())
        return 0;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (!m_slots[i].used)
            return m_slots.size();
        if (m_slots[i].key == key)
            return i;
    }
}

void GlyphCache::addSlot(const Key& key, std::size_t hash, std::list<Entry>::iterator entry)
{
    // At most half full, so that a probe ends soon; a fuller table is made twice as large.
    constexpr std::size_t kFirstSlots = 256;
    if ((m_used + 1) * 2 > m_slots.size()) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max(kFirstSlots, old.size() * 2), Slot{});
        m_used = 0;
        for (const Slot& s : old)
            if (s.used)
                addSlot(s.key, KeyHash{}(s.key), s.entry);
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].used)
        i = (i + 1) & mask;
    m_slots[i] = Slot{key, true, entry};
    ++m_used;
}

void GlyphCache::removeSlot(std::size_t slot)
{
    if (slot >= m_slots.size())
        return;
    const std::size_t mask = m_slots.size() - 1;
    // The keys after it that probed past it move back into the hole, so that every key stays
    // reachable from its home slot without a marker for removed ones.
    std::size_t hole = slot;
    for (std::size_t i = (hole + 1) & mask; m_slots[i].used; i = (i + 1) & mask) {
        const std::size_t home = KeyHash{}(m_slots[i].key) & mask;
        // Whether home lies cyclically in (hole, i]: then the key stays where it is.
        const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays)
            continue;
        m_slots[hole] = m_slots[i];
        hole = i;
    }
    m_slots[hole] = Slot{};
    --m_used;
}

void GlyphCache::setLimit(std::size_t bytes)
{
    m_limit = bytes;
    evictTo(bytes);
}

void GlyphCache::clear()
{
    m_outlines.clear();
    m_ownFaces.clear();
    m_ownFaceLooked.clear();
    m_beyondOutline.clear();
    m_provenFiles.clear();
    m_faces.clear();
    m_scaled.clear();
    m_inks.clear();
    m_slots.clear();
    m_used = 0;
    m_lru.clear();
    m_frontValid.reset();
    m_bytes = 0;
}

namespace {

// The sfnt tables a face is known by, and those only colour faces have.
constexpr FT_ULong kHeadTag = FT_MAKE_TAG('h', 'e', 'a', 'd');
constexpr const char* kHeadTable = "head";
// The one format whose hinting needs no property of the library that reads it (Qt's FreeType
// library sets the CFF driver's stem darkening its own way).
constexpr const char* kTrueTypeFormat = "TrueType";
// Font files kept open for the outlines of their glyphs (a program rarely uses more): a face of
// a further file is drawn by the painter.
constexpr std::size_t kMaxFontFiles = 64;
// Design advances are compared on this many glyphs at most, to one 1/64 pixel.
constexpr quint32 kAdvanceProbeGlyphs = 16;
constexpr qreal kAdvanceTolerance = 1.0 / 64;
constexpr FT_Fixed kFixedUnit = 0x10000;  // 1.0 in FreeType's 16.16 numbers

FT_Library ownLibrary()
{
    // Never destroyed, like the faces opened with it (Qt's own teardown comes later).
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (const FT_Error error = FT_Init_FreeType(&made)) {
            qWarning("glyph cache: FT_Init_FreeType failed (error %d); turned glyphs are painted", error);
            return FT_Library{nullptr};
        }
        return made;
    }();
    return library;
}

// The sfnt table of our face, or nothing.
QByteArray sfntTable(FT_Face face, FT_ULong tag)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != FT_Err_Ok || length == 0)
        return {};
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != FT_Err_Ok)
        return {};
    return bytes;
}

// Fontconfig's patterns and sets, released with their owner.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// Reports what fontconfig could not make (out of memory); the face is drawn by the painter.
bool fontconfigFailed(const char* what, const QByteArray& of)
{
    qWarning("glyph cache: fontconfig could not make %s for %s; its glyphs are painted", what, of.constData());
    return false;
}

// The font file and face index fontconfig lists for the family whose head table is `head`:
// false unless exactly one face of the family has it.
bool findFontFile(const QString& family, const QByteArray& head,
                  const std::function<FT_Face(const QByteArray&, int)>& open, QByteArray& file, int& index)
{
    Pattern pattern(FcPatternCreate());
    ObjectSet objects(FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr));
    const QByteArray name = family.toUtf8();
    if (!pattern || !objects ||
        !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData())))
        return fontconfigFailed("a pattern", name);
    const FontSet listed(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!listed)
        return fontconfigFailed("the list of files", name);
    int found = 0;
    for (int i = 0; i < listed->nfont; ++i) {
        FcChar8* path = nullptr;
        int at = 0;
        if (FcPatternGetString(listed->fonts[i], FC_FILE, 0, &path) != FcResultMatch)
            continue;
        if (FcPatternGetInteger(listed->fonts[i], FC_INDEX, 0, &at) != FcResultMatch)
            at = 0;
        const QByteArray candidate(reinterpret_cast<const char*>(path));
        if (FT_Face face = open(candidate, at); face && sfntTable(face, kHeadTag) == head) {
            if (found > 0 && (candidate != file || at != index))
                return false;  // two faces alike: neither is proven
            file = candidate;
            index = at;
            found = 1;
        }
    }
    return found == 1;
}

// What fontconfig's configuration says for the face, asked as Qt's font database asks it when
// it makes the face: the family, file, index and pixel size, substituted and matched.
struct Rendering {
    bool autohint{false};
    bool synthetic{false};  // emboldened or transformed by the configuration
};
bool configuredRendering(const QString& family, const QByteArray& file, int index, qreal pixelSize, Rendering& r)
{
    const QByteArray name = family.toUtf8();
    Pattern pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData())) ||
        !FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(file.constData())) ||
        !FcPatternAddInteger(pattern.get(), FC_INDEX, index) ||
        !FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, pixelSize) ||
        !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return fontconfigFailed("the pattern of a face", file);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return fontconfigFailed("the match of a face", file);
    FcBool value = FcFalse;
    r.autohint = FcPatternGetBool(match.get(), FC_AUTOHINT, 0, &value) == FcResultMatch && value;
    const bool embolden = FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &value) == FcResultMatch && value;
    FcMatrix* matrix = nullptr;
    const bool turned = FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
                        (matrix->xx != 1 || matrix->xy != 0 || matrix->yx != 0 || matrix->yy != 1);
    r.synthetic = embolden || turned;
    return true;
}

// Whether the face at its size gives every probed glyph the design advance Qt's face gives it:
// the same size and no stretch.
bool sameAdvances(const QRawFont& raw, FT_Face face)
{
    const quint32 glyphs = std::min<quint32>(kAdvanceProbeGlyphs, static_cast<quint32>(face->num_glyphs));
    bool compared = false;
    for (quint32 glyph = 0; glyph < glyphs; ++glyph) {
        const QList<QPointF> qt = raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
        if (qt.size() != 1 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != FT_Err_Ok)
            return false;
        const qreal own = static_cast<qreal>(face->glyph->linearHoriAdvance) / kFixedUnit;
        if (std::abs(own - qt.front().x()) > kAdvanceTolerance)
            return false;
        compared = compared || own != 0;
    }
    return compared;
}

}  // namespace

struct GlyphCache::OwnFace {
    FT_Face face{nullptr};  // one of m_files
    FT_Size size{nullptr};  // ours, at the face number's pixel size
    int loadFlags{0};
    OwnFace() = default;
    OwnFace(const OwnFace&) = delete;
    OwnFace& operator=(const OwnFace&) = delete;
    ~OwnFace()
    {
        if (size)
            FT_Done_Size(size);
    }
};

FT_Face GlyphCache::openFontFile(const QByteArray& file, int index)
{
    const auto key = std::make_pair(file, index);
    if (const auto it = m_files.find(key); it != m_files.end())
        return it->second;
    FT_Library library = ownLibrary();
    if (!library || m_files.size() >= kMaxFontFiles)
        return nullptr;
    FT_Face face = nullptr;
    if (const FT_Error error = FT_New_Face(library, file.constData(), index, &face)) {
        qWarning("glyph cache: cannot open face %d of %s (FreeType error %d); its glyphs are painted", index,
                 file.constData(), error);
        face = nullptr;
    }
    m_files.emplace(key, face);
    return face;
}

const GlyphCache::OwnFace* GlyphCache::ownFace(uint32_t faceId)
{
    if (m_ownFaces.size() < m_faces.size()) {
        m_ownFaces.resize(m_faces.size());
        m_ownFaceLooked.resize(m_faces.size(), false);
        m_beyondOutline.resize(m_faces.size(), true);
    }
    if (!m_ownFaceLooked[faceId]) {
        m_ownFaceLooked[faceId] = true;
        m_ownFaces[faceId] = findOwnFace(faceId);
    }
    return m_ownFaces[faceId].get();
}

// Our FreeType face of the font file Qt's face was made from, found through fontconfig and
// proven by the bytes of its head table, with the size and loading Qt's face has: null for a
// face whose file is not proven, for colour, bitmap, variable and CFF faces, for synthetic bold
// or oblique, and for a face whose hinting is left to the platform.
const GlyphCache::ProvenFile& GlyphCache::provenFile(uint32_t faceId)
{
    if (m_provenFiles.size() < m_faces.size())
        m_provenFiles.resize(m_faces.size());
    ProvenFile& p = m_provenFiles[faceId];
    if (p.looked)
        return p;
    p.looked = true;
    const QRawFont& raw = m_faces[faceId];
    if (!raw.isValid())
        return p;
    const QByteArray head = raw.fontTable(kHeadTable);
    if (head.isEmpty() ||
        !findFontFile(raw.familyName(), head, [this](const QByteArray& f, int i) { return openFontFile(f, i); },
                      p.file, p.index))
        return p;
    Rendering rendering;
    if (!configuredRendering(raw.familyName(), p.file, p.index, raw.pixelSize(), rendering))
        return p;
    p.face = openFontFile(p.file, p.index);
    p.autohint = rendering.autohint;
    p.synthetic = rendering.synthetic;
    return p;
}

GlyphCache::ProvenFace GlyphCache::provenFace(uint32_t faceId)
{
    const ProvenFile& p = provenFile(faceId);
    return ProvenFace{p.face, p.autohint};
}

std::unique_ptr<GlyphCache::OwnFace> GlyphCache::findOwnFace(uint32_t faceId)
{
    const QRawFont& raw = m_faces[faceId];
    const ProvenFile& proven = provenFile(faceId);
    FT_Face face = proven.face;
    if (!face)
        return nullptr;
    const QByteArray& file = proven.file;
    const int index = proven.index;
    m_beyondOutline[faceId] = FT_HAS_COLOR(face) || !FT_IS_SCALABLE(face);
    // A face whose hinting is left to the platform may be unhinted for a scaled screen.
    const QFont::HintingPreference hinting = raw.hintingPreference();
    if (hinting == QFont::PreferDefaultHinting)
        return nullptr;
    const char* format = FT_Get_Font_Format(face);
    if (m_beyondOutline[faceId] || FT_HAS_MULTIPLE_MASTERS(face) || !format || qstrcmp(format, kTrueTypeFormat) != 0)
        return nullptr;
    // Bold or italic asked of a face that is neither is made up by Qt's face.
    bool bold = raw.weight() >= QFont::Bold;
    bool italic = raw.style() != QFont::StyleNormal;
    for (const AskedStyle& asked : m_askedStyles)
        if (asked.face == raw) {
            bold = bold || asked.bold;
            italic = italic || asked.italic;
        }
    if ((bold && !(face->style_flags & FT_STYLE_FLAG_BOLD)) || (italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)))
        return nullptr;
    if (proven.synthetic)
        return nullptr;
    auto own = std::make_unique<OwnFace>();
    own->face = face;
    if (const FT_Error error = FT_New_Size(face, &own->size)) {
        qWarning("glyph cache: no size of face %d of %s (FreeType error %d); its glyphs are painted", index,
                 file.constData(), error);
        own->size = nullptr;
        return nullptr;
    }
    if (FT_Activate_Size(own->size) != FT_Err_Ok ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(qRound(raw.pixelSize() * GlyphCache::kFixedOne)), 0, 0) != FT_Err_Ok)
        return nullptr;
    FT_Set_Transform(face, nullptr, nullptr);
    if (!sameAdvances(raw, face))
        return nullptr;
    own->loadFlags = FT_LOAD_DEFAULT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_BITMAP;
    own->loadFlags |= hinting == QFont::PreferNoHinting ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO;
    if (proven.autohint)
        own->loadFlags |= FT_LOAD_FORCE_AUTOHINT;
    return own;
}

void GlyphCache::setStyleAsked(const QRawFont& face, bool bold, bool italic)
{
    if (!bold && !italic)
        return;
    for (AskedStyle& asked : m_askedStyles)
        if (asked.face == face) {
            asked.bold = asked.bold || bold;
            asked.italic = asked.italic || italic;
            return;
        }
    m_askedStyles.push_back(AskedStyle{face, bold, italic});
    // A face number already found for it finds its own face again.
    for (std::size_t i = 0; i < m_faces.size() && i < m_ownFaceLooked.size(); ++i)
        if (m_faces[i] == face) {
            m_ownFaceLooked[i] = false;
            m_ownFaces[i].reset();
        }
}

// Whether the face may place a glyph's pixels beyond its outline's box: colour and bitmap
// faces, and any face not proven to be neither.
bool GlyphCache::placesBeyondOutline(uint32_t faceId)
{
    ownFace(faceId);
    return m_beyondOutline[faceId];
}

namespace {

// The pixel box FreeType gives a one-bit rendering of an outline with this box (26.6 units):
// rounded so that a pixel's centre is always inside, and never empty.
struct PixelBox {
    FT_Pos xMin, yMin, xMax, yMax;
};
// One axis: the ends rounded asymmetrically (a pixel's centre is always covered), and a pixel
// added on the side the remainders favour when the span collapsed.
void roundSpan(FT_Pos low, FT_Pos high, FT_Pos& first, FT_Pos& last)
{
    first = (low >> 6) + (((low & 63) + 31) >> 6);
    last = (high >> 6) + (((high & 63) + 32) >> 6);
    if (first == last) {
        if ((low & 63) + (high & 63) > 64)
            first -= 1;
        else
            last += 1;
    }
}
PixelBox monoPixelBox(const FT_BBox& cbox)
{
    PixelBox p{};
    roundSpan(cbox.xMin, cbox.xMax, p.xMin, p.xMax);
    roundSpan(cbox.yMin, cbox.yMax, p.yMin, p.yMax);
    return p;
}

}  // namespace

struct GlyphCache::Outline {
    FT_Library library{nullptr};
    FT_Outline outline{};
    Outline() = default;
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;
    ~Outline()
    {
        if (library)
            FT_Outline_Done(library, &outline);
    }
};

// The glyph's hinted outline, upright, loaded once as Qt loads it for a turned glyph (the
// hinting is done before the turn); null when it cannot be.
const GlyphCache::Outline* GlyphCache::outline(uint32_t faceId, const OwnFace& own, quint32 glyph)
{
    const uint64_t key = uint64_t{faceId} << 32 | glyph;
    if (const auto it = m_outlines.find(key); it != m_outlines.end())
        return it->second.get();
    if (m_outlines.size() >= kMaxOutlines)
        m_outlines.clear();
    std::unique_ptr<Outline>& made = m_outlines[key];
    FT_Face face = own.face;
    if (FT_Activate_Size(own.size) != FT_Err_Ok)
        return nullptr;
    FT_Error error = FT_Load_Glyph(face, glyph, own.loadFlags);
    if (error == FT_Err_Too_Few_Arguments)
        error = FT_Load_Glyph(face, glyph, own.loadFlags | FT_LOAD_FORCE_AUTOHINT);
    auto out = std::make_unique<Outline>();
    if (!error && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& source = face->glyph->outline;
        if (const FT_Error failed = FT_Outline_New(face->glyph->library, static_cast<FT_UInt>(source.n_points),
                                                   source.n_contours, &out->outline)) {
            qWarning("glyph cache: no outline of %d points for glyph %u (FreeType error %d); it is painted",
                     source.n_points, glyph, failed);
        } else {
            out->library = face->glyph->library;
            FT_Outline_Copy(&source, &out->outline);
        }
    }
    if (!out->library)
        return nullptr;
    made = std::move(out);
    return made.get();
}

// The mask of the outline turned by `degrees`, as FreeType renders it one bit deep once Qt
// has loaded it turned: the outline transformed by Qt's matrix for the turn, rendered into the
// pixel box FreeType gives it, placed by that box's left and top.
bool GlyphCache::rasterizeOutline(const Outline& o, qreal degrees, GlyphMask& m)
{
    QTransform turn;
    turn.rotate(degrees);
    FT_Matrix matrix;
    matrix.xx = FT_Fixed(turn.m11() * 65536);
    matrix.xy = FT_Fixed(-turn.m21() * 65536);
    matrix.yx = FT_Fixed(-turn.m12() * 65536);
    matrix.yy = FT_Fixed(turn.m22() * 65536);
    // The turned copy in arrays kept from glyph to glyph (FreeType only reads and moves its points).
    static std::vector<FT_Vector> points;
    static std::vector<char> tags;
    static std::vector<short> contours;
    const auto n = static_cast<std::size_t>(o.outline.n_points);
    points.assign(o.outline.points, o.outline.points + n);
    tags.assign(o.outline.tags, o.outline.tags + n);
    contours.assign(o.outline.contours, o.outline.contours + o.outline.n_contours);
    FT_Outline turned = o.outline;
    turned.points = points.data();
    turned.tags = tags.data();
    turned.contours = contours.data();
    turned.flags &= ~FT_OUTLINE_OWNER;
    FT_Outline_Transform(&turned, &matrix);
    FT_BBox cbox;
    FT_Outline_Get_CBox(&turned, &cbox);
    const PixelBox box = monoPixelBox(cbox);
    const auto width = static_cast<int>(box.xMax - box.xMin);
    const auto rows = static_cast<int>(box.yMax - box.yMin);
    m = GlyphMask();
    bool ok = width > 0 && rows > 0 && width <= kMaxOutlineBitmapSide && rows <= kMaxOutlineBitmapSide;
    if (ok) {
        const int pitch = (width + 7) / 8;
        m_bits.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(rows), 0);
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.rows = static_cast<unsigned>(rows);
        bitmap.width = static_cast<unsigned>(width);
        bitmap.pitch = pitch;
        bitmap.buffer = m_bits.data();
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        bitmap.num_grays = 2;
        FT_Outline_Translate(&turned, -box.xMin * 64, -box.yMin * 64);
        ok = FT_Outline_Get_Bitmap(o.library, &turned, &bitmap) == FT_Err_Ok;
        const int left = static_cast<int>(box.xMin);
        const int top = static_cast<int>(box.yMax);
        m_spansRead.clear();
        for (int row = 0; ok && row < rows; ++row) {
            const uchar* bits = m_bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch);
            int x = 0;
            while (x < width) {
                while (x < width && (x & 7) == 0 && bits[x >> 3] == 0)
                    x += 8;  // a byte of nothing at once
                while (x < width && !(bits[x >> 3] & (0x80 >> (x & 7))))
                    ++x;
                if (x >= width)
                    break;
                const int first = x;
                while (x < width && (bits[x >> 3] & (0x80 >> (x & 7))))
                    ++x;
                m_spansRead.push_back({static_cast<int16_t>(row - top), static_cast<int16_t>(first + left),
                                       static_cast<int16_t>(x + left)});
            }
        }
        m.spans.assign(m_spansRead.begin(), m_spansRead.end());
    }
    if (ok)
        finish(m);
    return ok;
}

void GlyphCache::finish(GlyphMask& m)
{
    m.spans.shrink_to_fit();
    if (m.spans.empty())
        return;
    m.left = std::numeric_limits<int>::max();
    m.right = std::numeric_limits<int>::min();
    for (const GlyphMask::Span& s : m.spans) {
        m.left = std::min<int>(m.left, s.x0);
        m.right = std::max<int>(m.right, s.x1);
    }
    m.top = m.spans.front().y;
    m.bottom = m.spans.back().y + 1;
}

GlyphMask GlyphCache::rasterize(uint32_t faceId, quint32 glyph, int32_t tenths)
{
    // A turned glyph from its hinted outline, turned and rendered here, when the face allows.
    if (m_outlinesUsed && tenths % kTenthsPerTurn != 0) {
        if (const OwnFace* own = ownFace(faceId)) {
            GlyphMask m;
            if (const Outline* o = outline(faceId, *own, glyph); o && rasterizeOutline(*o, -tenths / kTenthsPerDegree, m)) {
                ++m_counters.fromOutlines;
                fastpath::taken(fastpath::Shortcut::OutlineMasks);
                return m;
            }
        }
    }
    return rasterizeByPainter(faceId, glyph, tenths);
}

GlyphMask GlyphCache::rasterizeByPainter(uint32_t faceId, quint32 glyph, int32_t tenths)
{
    const QRawFont& face = m_faces[faceId];
    // The glyph's ink box, turned, with room for the rasterizer's rounding. A face that may put
    // pixels beyond its outline's box gets a whole em around it, and so does a glyph that set a
    // pixel on the edge of the room it was given (it might have reached further).
    const qreal degrees = -tenths / kTenthsPerDegree;
    QTransform turn;
    turn.rotate(degrees);
    const QRectF ink = turn.mapRect(face.boundingRect(glyph));
    const int wide = qCeil(face.pixelSize()) + kScratchMarginPx;
    GlyphMask m;
    if (!placesBeyondOutline(faceId) && rasterizeWithin(face, glyph, degrees, ink, kScratchMarginPx, m))
        return m;
    rasterizeWithin(face, glyph, degrees, ink, wide, m);
    return m;
}

bool GlyphCache::rasterizeWithin(const QRawFont& face, quint32 glyph, qreal degrees, const QRectF& ink, int margin,
                                 GlyphMask& m)
{
    m = GlyphMask();
    const int penX = margin - qFloor(ink.left());
    const int penY = margin - qFloor(ink.top());
    const QSize size(qCeil(ink.width()) + 2 * margin + 1, qCeil(ink.height()) + 2 * margin + 1);
    // The scratch image reads as nothing (alpha 0) wherever no glyph is being drawn: each glyph
    // is drawn inside its room and its room made nothing again as it is read.
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height()) {
        m_painter.reset();
        m_scratch = makeImage(size.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
        m_scratch.fill(Qt::transparent);
    }
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_scratch);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, false);
        m_painter->setPen(QColor(Qt::black));
    }
    QGlyphRun run;
    run.setRawFont(face);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    // The room in device pixels: the clip is set without the last glyph's transform.
    m_painter->resetTransform();
    m_painter->setClipRect(QRect(QPoint(0, 0), size));
    QTransform place;
    place.translate(penX, penY);
    place.rotate(degrees);
    m_painter->setTransform(place);
    m_painter->drawGlyphRun(QPointF(0, 0), run);
    // Every pixel the glyph touched is set, whatever its colour: a colour glyph becomes its
    // silhouette.
    bool onEdge = false;
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(m_scratch.scanLine(y));
        int x = 0;
        bool any = false;
        while (x < w) {
            while (x < w && qAlpha(row[x]) == 0)
                ++x;
            if (x == w)
                break;
            const int first = x;
            while (x < w && qAlpha(row[x]) != 0)
                ++x;
            any = true;
            onEdge = onEdge || first == 0 || x == w || y == 0 || y == h - 1;
            m.spans.push_back({static_cast<int16_t>(y - penY), static_cast<int16_t>(first - penX),
                               static_cast<int16_t>(x - penX)});
        }
        if (any)
            std::fill_n(row, w, QRgb{0});
    }
    finish(m);
    return !onEdge;
}

void GlyphCache::blit(const GlyphMask& m, QPoint at, QImage& image, QPoint origin, const QRect& clip, QRgb ink)
{
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Compared as numbers: a glyph's blit is too short for a call into QRect per glyph.
    const bool inside = m.right > m.left && m.bottom > m.top && at.x() + m.left >= clip.left() &&
                        at.x() + m.right - 1 <= clip.right() && at.y() + m.top >= clip.top() &&
                        at.y() + m.bottom - 1 <= clip.bottom();
    if (inside) {
        // Wholly inside: every span as it is.
        uchar* const penRow = bits + (at.y() - origin.y()) * stride;
        const int penX = at.x() - origin.x();
        for (const GlyphMask::Span& s : m.spans) {
            QRgb* row = reinterpret_cast<QRgb*>(penRow + s.y * stride) + penX;
            for (int x = s.x0; x < s.x1; ++x)
                row[x] = ink;
        }
        return;
    }
    for (const GlyphMask::Span& s : m.spans) {
        const int y = at.y() + s.y;
        if (y < clip.top() || y > clip.bottom())
            continue;
        const int x0 = std::max(at.x() + s.x0, clip.left());
        const int x1 = std::min(at.x() + s.x1, clip.right() + 1);
        if (x0 >= x1)
            continue;
        QRgb* row = reinterpret_cast<QRgb*>(bits + (y - origin.y()) * stride) + (x0 - origin.x());
        std::fill_n(row, x1 - x0, ink);
    }
}

}  // namespace vm::platform
