// One-bit glyph masks, rasterized once per face, pixel size, glyph and angle, and blitted with
// plain stores. One cache serves every label of the program, on the GUI thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QTransform>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

namespace vm::platform {

// The pixels a glyph sets, relative to its pen position on the device: runs of set pixels,
// row by row, which is how a one-bit mask is blitted.
struct GlyphMask {
    struct Span {
        int16_t y;
        int16_t x0;
        int16_t x1;  // one past the last set pixel
    };
    std::vector<Span> spans;
    // The box of the set pixels, [left, right) x [top, bottom) from the pen.
    int left{0};
    int top{0};
    int right{0};
    int bottom{0};
    std::size_t bytes() const { return sizeof(GlyphMask) + spans.capacity() * sizeof(Span); }
    QRect box() const { return QRect(left, top, right - left, bottom - top); }
};

class GlyphCache {
public:
    static GlyphCache& instance();

    // Whether glyphs of the face are drawn through masks: a face the painter draws as outlines
    // (large sizes) places them on fractional positions that a mask cannot reproduce.
    static bool cacheable(const QRawFont& face);

    // A number for the face, for the lookups of its glyphs (one per run of glyphs, not one
    // per glyph). Numbers stay valid until the cache is cleared.
    uint32_t faceId(const QRawFont& face);

    // The mask of a glyph of the face turned by `tenths` of a degree (counterclockwise),
    // rasterized on first use: colour glyphs give their silhouette.
    const GlyphMask& mask(uint32_t faceId, quint32 glyph, int32_t tenths);
    const GlyphMask& mask(const QRawFont& face, quint32 glyph, int32_t tenths) { return mask(faceId(face), glyph, tenths); }

    // The face at `scale` times its pixel size, made once per face and scale: the glyphs of a
    // surface of a device scale come from it. Being a face of its own, with its own number,
    // its masks are told apart from the unscaled face's by the key's face.
    QRawFont scaledFace(const QRawFont& face, qreal scale);

    // Our FreeType face of the font file the face was made from, proven by its head table and
    // found once per face number (null when it cannot be), with whether fontconfig's
    // configuration autohints it: the face the shaper and the outlines here both read.
    struct ProvenFace {
        FT_FaceRec_* face{nullptr};
        bool autohint{false};
    };
    ProvenFace provenFace(uint32_t faceId);

    // A face made for a font whose bold or italic its file lacks (a fallback face of a bold or
    // italic font): Qt's face makes the style up, so its glyphs are drawn by the painter. Kept
    // while the program runs, whatever clears the cache.
    void setStyleAsked(const QRawFont& face, bool bold, bool italic);

    // The glyph's ink box from its pen position, unturned (asked of the face once).
    QRectF ink(uint32_t faceId, quint32 glyph);

    // Where the painter puts a glyph whose pen is at `device`: x rounded down, y rounded, on
    // the painter's 1/64-pixel grid (inline: it is asked once for every glyph drawn).
    static QPoint placement(QPointF device)
    {
        // As the painter converts a position to its fixed-point grid: truncated toward zero.
        const auto fx = static_cast<int64_t>(device.x() * kFixedOne);
        const auto fy = static_cast<int64_t>(device.y() * kFixedOne);
        return QPoint(static_cast<int>(fx >> kFixedShift), static_cast<int>((fy + kFixedHalf) >> kFixedShift));
    }
    static constexpr int kFixedShift = 6;  // the painter's glyph positions are in 1/64 of a pixel
    static constexpr int kFixedHalf = 1 << (kFixedShift - 1);
    static constexpr qreal kFixedOne = 1 << kFixedShift;

    // Sets the ink colour of every pixel of the mask at `at`, within `clip` of the image
    // (whose pixel (0, 0) is `origin` on the device).
    static void blit(const GlyphMask& m, QPoint at, QImage& image, QPoint origin, const QRect& clip, QRgb ink);

    std::size_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_used; }
    std::size_t limit() const { return m_limit; }
    void setLimit(std::size_t bytes);  // for tests; evicts at once
    // Whether turned glyphs come from outlines rendered here (for tests that hold them to the
    // painter's drawing); clears the cache.
    void setOutlinesUsed(bool on)
    {
        clear();
        m_outlinesUsed = on;
    }
    void clear();

    struct Counters {
        std::size_t hits{0};
        std::size_t misses{0};
        std::size_t evictions{0};
        std::size_t fromOutlines{0};  // masks rendered from outlines here
    };
    Counters counters() const { return m_counters; }

private:
    GlyphCache();
    struct Key {
        uint32_t face{0};
        quint32 glyph{0};
        int32_t tenths{0};
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Entry {
        Key key;
        GlyphMask mask;
    };
    // The entries by key: an open-addressed table (linear probing, at most half full) whose
    // slots hold the keys themselves, so that a lookup or a removal reads one or two cache
    // lines of it instead of a chain of nodes spread through memory.
    struct Slot {
        Key key;
        bool used{false};
        std::list<Entry>::iterator entry;
    };
    // An entry's memory besides its spans: itself and its list node's two links, and the two
    // slots of a table at most half full.
    static constexpr std::size_t kEntryOverhead = sizeof(Entry) + 2 * sizeof(void*) + 2 * sizeof(Slot);
    // Faces numbered before the cache starts afresh (a program rarely uses more).
    static constexpr std::size_t kMaxFaces = 256;

    // Turned glyphs of faces of outlines are made here from their hinted outlines, loaded from
    // our own FreeType face of the same font file; the others, and every upright glyph, are
    // drawn with the painter onto a scratch image and read back.
    GlyphMask rasterize(uint32_t faceId, quint32 glyph, int32_t tenths);
    GlyphMask rasterizeByPainter(uint32_t faceId, quint32 glyph, int32_t tenths);
    // How a face number's glyphs are loaded from our own FreeType face: found once per face
    // number, null when the face is drawn by the painter.
    struct OwnFace;
    const OwnFace* ownFace(uint32_t faceId);
    std::unique_ptr<OwnFace> findOwnFace(uint32_t faceId);
    // Our FreeType face of a font file, opened once (null when it cannot be).
    FT_FaceRec_* openFontFile(const QByteArray& file, int index);
    struct Outline;  // a FreeType outline and its library
    const Outline* outline(uint32_t faceId, const OwnFace& own, quint32 glyph);
    bool rasterizeOutline(const Outline& o, qreal degrees, GlyphMask& m);
    static void finish(GlyphMask& m);
    // The mask drawn in a room of `margin` pixels around the turned ink box; false when a pixel
    // was set on the room's edge.
    bool rasterizeWithin(const QRawFont& face, quint32 glyph, qreal degrees, const QRectF& ink, int margin, GlyphMask& m);
    bool placesBeyondOutline(uint32_t faceId);
    void evictTo(std::size_t bytes);

    std::list<Entry> m_lru;  // most recently used at the front
    std::vector<Slot> m_slots;  // a power of two of them, or none
    std::size_t m_used{0};
    std::size_t findSlot(const Key& key, std::size_t hash) const;  // the slot of key, or m_slots.size()
    void addSlot(const Key& key, std::size_t hash, std::list<Entry>::iterator entry);
    void removeSlot(std::size_t slot);
    // The entry found last for each few bits of a key's hash: most lookups of a pass are
    // answered here without a walk through the table.
    static constexpr std::size_t kFrontSlots = 1024;
    static std::size_t frontSlot(std::size_t hash) { return hash & (kFrontSlots - 1); }
    std::array<std::list<Entry>::iterator, kFrontSlots> m_front{};
    std::bitset<kFrontSlots> m_frontValid;
    std::vector<QRawFont> m_faces;  // by number
    // Our FreeType faces by number (null once found not to be proven), and made for each.
    std::vector<std::unique_ptr<OwnFace>> m_ownFaces;
    std::vector<bool> m_ownFaceLooked;
    std::vector<bool> m_beyondOutline;
    // The proven file of each face number, found once.
    struct ProvenFile {
        bool looked{false};
        FT_FaceRec_* face{nullptr};
        QByteArray file;
        int index{0};
        bool autohint{false};
        bool synthetic{false};
    };
    const ProvenFile& provenFile(uint32_t faceId);
    std::vector<ProvenFile> m_provenFiles;
    struct AskedStyle {
        QRawFont face;
        bool bold;
        bool italic;
    };
    std::vector<AskedStyle> m_askedStyles;
    // Font files opened for their outlines, by path and face index (null when they cannot be),
    // kept open while the program runs.
    std::map<std::pair<QByteArray, int>, FT_FaceRec_*> m_files;
    // Scaled faces by the number of their face and the scale (a raw font with a new pixel size
    // is a new font engine, never equal to another one made the same way).
    std::unordered_map<uint32_t, std::vector<std::pair<qreal, QRawFont>>> m_scaled;
    std::unordered_map<uint64_t, QRectF> m_inks;  // by face number and glyph
    static constexpr std::size_t kMaxInks = std::size_t{1} << 16;
    std::size_t m_bytes{0};
    std::size_t m_limit;
    Counters m_counters;
    // Hinted outlines by face number and glyph, dropped all at once past this many.
    static constexpr std::size_t kMaxOutlines = 4096;
    static constexpr int kMaxOutlineBitmapSide = 1024;
    std::unordered_map<uint64_t, std::unique_ptr<Outline>> m_outlines;
    std::vector<uchar> m_bits;  // a one-bit rendering being read
    // Its spans as they are read, copied into the mask at their final count (one allocation a
    // mask, not one for each time the mask's own vector grows).
    std::vector<GlyphMask::Span> m_spansRead;
    bool m_outlinesUsed{true};
    QImage m_scratch;
    std::unique_ptr<QPainter> m_painter;  // on m_scratch, kept from glyph to glyph
};

}  // namespace vm::platform
