// Shaping as the painter's drawText does it: Qt's text engine itemizes the line by script and
// direction, each item is shaped with HarfBuzz in the face that has its characters (the
// selected one or a fallback), and the items are put in visual order. Each item is handed to
// HarfBuzz here the way the engine hands it over (the same split by face, buffer, segment
// properties, features and shapers, the same fix-ups of its output), through a HarfBuzz font
// that reads the face's glyphs and advances from a small table per face instead of asking
// Qt's face for every glyph; the items the engine would treat specially go through the engine
// itself. The advances and the cluster map measure every prefix in one pass over the glyphs.
//
// The same line is also shaped on public interfaces only (shapeLineOnPublicInterfaces):
// HarfBuzz through hb-ft on our own FreeType faces (the glyph cache's, proven to be Qt's), bidi
// levels and visual order from ICU, script runs from QChar::script and the fallback faces
// fontconfig sorts, each placed as Qt's painter places them. It is the line drawn for every font
// that needs nothing only Qt's text engine does (letter or word spacing, a change of case, no
// shaping).
#include "platform/qt/shaping_p.h"

#include <hb.h>
#include <hb-aat.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <unicode/ubidi.h>
#include <unicode/utypes.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <QCoreApplication>
#include <QSet>
#include <QVarLengthArray>
#include <private/qfontengine_p.h>
#include <private/qharfbuzzng_p.h>
#include <private/qrawfont_p.h>
#include <private/qstringiterator_p.h>
#include <private/qtextengine_p.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "platform/limits.h"
#include "platform/fastpath.h"
#include "platform/qt/glyphcache_p.h"

namespace vm::platform {
namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLastC0Control = 0x1F;
constexpr char16_t kDelete = 0x7F;
constexpr char16_t kLastC1Control = 0x9F;
constexpr char16_t kFormFeed = 0x0C;
constexpr char32_t kHyphenMinus = 0x2D;
constexpr char32_t kHyphen = 0x2010;
// A glyph of a face that falls back to others carries the number of its face in its top byte.
constexpr int kFaceShift = 24;
constexpr glyph_t kGlyphMask = 0xFFFFFFu;
constexpr glyph_t kFaceMask = ~kGlyphMask;
constexpr qreal kChunkSlack = 1.0 / 64;  // pixels

// The slots of each of a face's tables, by code point or glyph modulo their number.
constexpr std::size_t kFaceTableSlots = 512;
constexpr uint32_t kNoKey = std::numeric_limits<uint32_t>::max();

ShapingCounters g_counters;

// --- Unicode properties as Qt's text engine gives them to HarfBuzz: from Qt's own tables. ---

// QChar::Script in its order (Qt 6.4), as HarfBuzz scripts.
const hb_script_t kScripts[] = {
    HB_SCRIPT_UNKNOWN, HB_SCRIPT_INHERITED, HB_SCRIPT_COMMON, HB_SCRIPT_LATIN, HB_SCRIPT_GREEK,
    HB_SCRIPT_CYRILLIC, HB_SCRIPT_ARMENIAN, HB_SCRIPT_HEBREW, HB_SCRIPT_ARABIC, HB_SCRIPT_SYRIAC,
    HB_SCRIPT_THAANA, HB_SCRIPT_DEVANAGARI, HB_SCRIPT_BENGALI, HB_SCRIPT_GURMUKHI, HB_SCRIPT_GUJARATI,
    HB_SCRIPT_ORIYA, HB_SCRIPT_TAMIL, HB_SCRIPT_TELUGU, HB_SCRIPT_KANNADA, HB_SCRIPT_MALAYALAM,
    HB_SCRIPT_SINHALA, HB_SCRIPT_THAI, HB_SCRIPT_LAO, HB_SCRIPT_TIBETAN, HB_SCRIPT_MYANMAR,
    HB_SCRIPT_GEORGIAN, HB_SCRIPT_HANGUL, HB_SCRIPT_ETHIOPIC, HB_SCRIPT_CHEROKEE,
    HB_SCRIPT_CANADIAN_SYLLABICS, HB_SCRIPT_OGHAM, HB_SCRIPT_RUNIC, HB_SCRIPT_KHMER, HB_SCRIPT_MONGOLIAN,
    HB_SCRIPT_HIRAGANA, HB_SCRIPT_KATAKANA, HB_SCRIPT_BOPOMOFO, HB_SCRIPT_HAN, HB_SCRIPT_YI,
    HB_SCRIPT_OLD_ITALIC, HB_SCRIPT_GOTHIC, HB_SCRIPT_DESERET, HB_SCRIPT_TAGALOG, HB_SCRIPT_HANUNOO,
    HB_SCRIPT_BUHID, HB_SCRIPT_TAGBANWA, HB_SCRIPT_COPTIC,
    HB_SCRIPT_LIMBU, HB_SCRIPT_TAI_LE, HB_SCRIPT_LINEAR_B, HB_SCRIPT_UGARITIC, HB_SCRIPT_SHAVIAN,
    HB_SCRIPT_OSMANYA, HB_SCRIPT_CYPRIOT, HB_SCRIPT_BRAILLE,
    HB_SCRIPT_BUGINESE, HB_SCRIPT_NEW_TAI_LUE, HB_SCRIPT_GLAGOLITIC, HB_SCRIPT_TIFINAGH,
    HB_SCRIPT_SYLOTI_NAGRI, HB_SCRIPT_OLD_PERSIAN, HB_SCRIPT_KHAROSHTHI,
    HB_SCRIPT_BALINESE, HB_SCRIPT_CUNEIFORM, HB_SCRIPT_PHOENICIAN, HB_SCRIPT_PHAGS_PA, HB_SCRIPT_NKO,
    HB_SCRIPT_SUNDANESE, HB_SCRIPT_LEPCHA, HB_SCRIPT_OL_CHIKI, HB_SCRIPT_VAI, HB_SCRIPT_SAURASHTRA,
    HB_SCRIPT_KAYAH_LI, HB_SCRIPT_REJANG, HB_SCRIPT_LYCIAN, HB_SCRIPT_CARIAN, HB_SCRIPT_LYDIAN,
    HB_SCRIPT_CHAM,
    HB_SCRIPT_TAI_THAM, HB_SCRIPT_TAI_VIET, HB_SCRIPT_AVESTAN, HB_SCRIPT_EGYPTIAN_HIEROGLYPHS,
    HB_SCRIPT_SAMARITAN, HB_SCRIPT_LISU, HB_SCRIPT_BAMUM, HB_SCRIPT_JAVANESE, HB_SCRIPT_MEETEI_MAYEK,
    HB_SCRIPT_IMPERIAL_ARAMAIC, HB_SCRIPT_OLD_SOUTH_ARABIAN, HB_SCRIPT_INSCRIPTIONAL_PARTHIAN,
    HB_SCRIPT_INSCRIPTIONAL_PAHLAVI, HB_SCRIPT_OLD_TURKIC, HB_SCRIPT_KAITHI,
    HB_SCRIPT_BATAK, HB_SCRIPT_BRAHMI, HB_SCRIPT_MANDAIC,
    HB_SCRIPT_CHAKMA, HB_SCRIPT_MEROITIC_CURSIVE, HB_SCRIPT_MEROITIC_HIEROGLYPHS, HB_SCRIPT_MIAO,
    HB_SCRIPT_SHARADA, HB_SCRIPT_SORA_SOMPENG, HB_SCRIPT_TAKRI,
    HB_SCRIPT_CAUCASIAN_ALBANIAN, HB_SCRIPT_BASSA_VAH, HB_SCRIPT_DUPLOYAN, HB_SCRIPT_ELBASAN,
    HB_SCRIPT_GRANTHA, HB_SCRIPT_PAHAWH_HMONG, HB_SCRIPT_KHOJKI, HB_SCRIPT_LINEAR_A, HB_SCRIPT_MAHAJANI,
    HB_SCRIPT_MANICHAEAN, HB_SCRIPT_MENDE_KIKAKUI, HB_SCRIPT_MODI, HB_SCRIPT_MRO,
    HB_SCRIPT_OLD_NORTH_ARABIAN, HB_SCRIPT_NABATAEAN, HB_SCRIPT_PALMYRENE, HB_SCRIPT_PAU_CIN_HAU,
    HB_SCRIPT_OLD_PERMIC, HB_SCRIPT_PSALTER_PAHLAVI, HB_SCRIPT_SIDDHAM, HB_SCRIPT_KHUDAWADI,
    HB_SCRIPT_TIRHUTA, HB_SCRIPT_WARANG_CITI,
    HB_SCRIPT_AHOM, HB_SCRIPT_ANATOLIAN_HIEROGLYPHS, HB_SCRIPT_HATRAN, HB_SCRIPT_MULTANI,
    HB_SCRIPT_OLD_HUNGARIAN, HB_SCRIPT_SIGNWRITING,
    HB_SCRIPT_ADLAM, HB_SCRIPT_BHAIKSUKI, HB_SCRIPT_MARCHEN, HB_SCRIPT_NEWA, HB_SCRIPT_OSAGE,
    HB_SCRIPT_TANGUT,
    HB_SCRIPT_MASARAM_GONDI, HB_SCRIPT_NUSHU, HB_SCRIPT_SOYOMBO, HB_SCRIPT_ZANABAZAR_SQUARE,
    HB_SCRIPT_DOGRA, HB_SCRIPT_GUNJALA_GONDI, HB_SCRIPT_HANIFI_ROHINGYA, HB_SCRIPT_MAKASAR,
    HB_SCRIPT_MEDEFAIDRIN, HB_SCRIPT_OLD_SOGDIAN, HB_SCRIPT_SOGDIAN,
    HB_SCRIPT_ELYMAIC, HB_SCRIPT_NANDINAGARI, HB_SCRIPT_NYIAKENG_PUACHUE_HMONG, HB_SCRIPT_WANCHO,
    HB_SCRIPT_CHORASMIAN, HB_SCRIPT_DIVES_AKURU, HB_SCRIPT_KHITAN_SMALL_SCRIPT, HB_SCRIPT_YEZIDI,
    HB_SCRIPT_CYPRO_MINOAN, HB_SCRIPT_OLD_UYGHUR, HB_SCRIPT_TANGSA, HB_SCRIPT_TOTO, HB_SCRIPT_VITHKUQI,
};
static_assert(std::size(kScripts) == QChar::ScriptCount, "one HarfBuzz script for every QChar::Script");

hb_script_t scriptOf(int script)
{
    return kScripts[script];
}

hb_unicode_general_category_t categoryOf(QChar::Category c)
{
    switch (c) {
    case QChar::Mark_NonSpacing: return HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK;
    case QChar::Mark_SpacingCombining: return HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
    case QChar::Mark_Enclosing: return HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
    case QChar::Number_DecimalDigit: return HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER;
    case QChar::Number_Letter: return HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER;
    case QChar::Number_Other: return HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER;
    case QChar::Separator_Space: return HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
    case QChar::Separator_Line: return HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR;
    case QChar::Separator_Paragraph: return HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR;
    case QChar::Other_Control: return HB_UNICODE_GENERAL_CATEGORY_CONTROL;
    case QChar::Other_Format: return HB_UNICODE_GENERAL_CATEGORY_FORMAT;
    case QChar::Other_Surrogate: return HB_UNICODE_GENERAL_CATEGORY_SURROGATE;
    case QChar::Other_PrivateUse: return HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE;
    case QChar::Other_NotAssigned: return HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED;
    case QChar::Letter_Uppercase: return HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER;
    case QChar::Letter_Lowercase: return HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER;
    case QChar::Letter_Titlecase: return HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER;
    case QChar::Letter_Modifier: return HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER;
    case QChar::Letter_Other: return HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER;
    case QChar::Punctuation_Connector: return HB_UNICODE_GENERAL_CATEGORY_CONNECT_PUNCTUATION;
    case QChar::Punctuation_Dash: return HB_UNICODE_GENERAL_CATEGORY_DASH_PUNCTUATION;
    case QChar::Punctuation_Open: return HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION;
    case QChar::Punctuation_Close: return HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION;
    case QChar::Punctuation_InitialQuote: return HB_UNICODE_GENERAL_CATEGORY_INITIAL_PUNCTUATION;
    case QChar::Punctuation_FinalQuote: return HB_UNICODE_GENERAL_CATEGORY_FINAL_PUNCTUATION;
    case QChar::Punctuation_Other: return HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION;
    case QChar::Symbol_Math: return HB_UNICODE_GENERAL_CATEGORY_MATH_SYMBOL;
    case QChar::Symbol_Currency: return HB_UNICODE_GENERAL_CATEGORY_CURRENCY_SYMBOL;
    case QChar::Symbol_Modifier: return HB_UNICODE_GENERAL_CATEGORY_MODIFIER_SYMBOL;
    case QChar::Symbol_Other: return HB_UNICODE_GENERAL_CATEGORY_OTHER_SYMBOL;
    }
    return HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED;
}

hb_unicode_combining_class_t combiningClass(hb_unicode_funcs_t*, hb_codepoint_t u, void*)
{
    return hb_unicode_combining_class_t(QChar::combiningClass(char32_t(u)));
}

hb_unicode_general_category_t generalCategory(hb_unicode_funcs_t*, hb_codepoint_t u, void*)
{
    return categoryOf(QChar::category(char32_t(u)));
}

hb_codepoint_t mirroring(hb_unicode_funcs_t*, hb_codepoint_t u, void*) { return QChar::mirroredChar(char32_t(u)); }

hb_script_t script(hb_unicode_funcs_t*, hb_codepoint_t u, void*) { return scriptOf(QChar::script(char32_t(u))); }

// Composition and decomposition through Qt's normalization, with the engine's reading of
// decompositions into more than two characters.
hb_bool_t compose(hb_unicode_funcs_t*, hb_codepoint_t a, hb_codepoint_t b, hb_codepoint_t* ab, void*)
{
    QString s;
    s += QChar::fromUcs4(char32_t(a));
    s += QChar::fromUcs4(char32_t(b));
    const QString normalized = s.normalized(QString::NormalizationForm_C);
    QStringIterator it(normalized);
    *ab = it.next();
    return !it.hasNext();
}

hb_bool_t decompose(hb_unicode_funcs_t*, hb_codepoint_t ab, hb_codepoint_t* a, hb_codepoint_t* b, void*)
{
    if (QChar::decompositionTag(char32_t(ab)) != QChar::Canonical)
        return false;
    QString normalized = QChar::decomposition(char32_t(ab));
    if (normalized.isEmpty())
        return false;
    QStringIterator it(normalized);
    *a = it.next();
    if (!it.hasNext()) {
        *b = 0;
        return *a != ab;
    }
    *b = it.next();
    if (!it.hasNext()) {
        // A character that decomposes to one that decomposes again is taken apart once only.
        const QString recomposed = normalized.normalized(QString::NormalizationForm_C);
        QStringIterator jt(recomposed);
        const hb_codepoint_t c = jt.next();
        if (c != *a && c != ab) {
            *a = c;
            *b = 0;
        }
        return true;
    }
    do {
        *b = it.next();
    } while (it.hasNext());
    normalized.chop(QChar::requiresSurrogates(char32_t(*b)) ? 2 : 1);
    const QString recomposed = normalized.normalized(QString::NormalizationForm_C);
    QStringIterator jt(recomposed);
    *a = jt.next();
    return true;
}

hb_unicode_funcs_t* unicodeFuncs()
{
    // Never destroyed: immutable, and shared by every buffer of the program.
    static hb_unicode_funcs_t* const funcs = [] {
        hb_unicode_funcs_t* f = hb_unicode_funcs_create(nullptr);
        hb_unicode_funcs_set_combining_class_func(f, combiningClass, nullptr, nullptr);
        hb_unicode_funcs_set_general_category_func(f, generalCategory, nullptr, nullptr);
        hb_unicode_funcs_set_mirroring_func(f, mirroring, nullptr, nullptr);
        hb_unicode_funcs_set_script_func(f, script, nullptr, nullptr);
        hb_unicode_funcs_set_compose_func(f, compose, nullptr, nullptr);
        hb_unicode_funcs_set_decompose_func(f, decompose, nullptr, nullptr);
        hb_unicode_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// --- A face ready for shaping. ---

// Qt's HarfBuzz font for the face asks the face for every glyph's index and advance; a
// sub-font of it answers those two from tables filled from the same calls to the face, and
// leaves every other question to Qt's font.
class FaceShaper {
public:
    explicit FaceShaper(QFontEngine* engine) : m_engine(engine)
    {
        QRawFontPrivate::get(m_raw)->setFontEngine(engine);
        // The face's hinting as its font asks it, for the glyph cache to load its outlines alike.
        QRawFontPrivate::get(m_raw)->hintingPreference = QFont::HintingPreference(engine->fontDef.hintingPreference);
        m_qtFont = hb_qt_font_get_for_engine(engine);
        m_font = hb_font_create_sub_font(m_qtFont);
        hb_font_set_funcs(m_font, funcs(), this, nullptr);
        m_glyphs.fill({kNoKey, 0});
        m_advances.fill({kNoKey, 0});
        m_inks.fill({kNoKey, QRectF()});
    }
    ~FaceShaper() { hb_font_destroy(m_font); }
    FaceShaper(const FaceShaper&) = delete;
    FaceShaper& operator=(const FaceShaper&) = delete;

    QFontEngine* engine() const { return m_engine; }
    const QRawFont& raw() const { return m_raw; }

    // The font to shape with, its advances as the face gives them with `designMetrics`.
    hb_font_t* font(uint designMetrics)
    {
        if (designMetrics != m_designMetrics) {
            m_advances.fill({kNoKey, 0});
            m_designMetrics = designMetrics;
        }
        // Qt's font reads the flag too, for what the sub-font leaves to it.
        hb_qt_font_set_use_design_metrics(m_qtFont, designMetrics);
        return m_font;
    }

    glyph_t glyphIndex(uint32_t ucs4)
    {
        Slot<glyph_t>& s = m_glyphs[ucs4 % kFaceTableSlots];
        if (s.key != ucs4)
            s = {ucs4, m_engine->glyphIndex(ucs4)};
        return s.value;
    }

    QFixed advance(glyph_t glyph)
    {
        Slot<int>& s = m_advances[glyph % kFaceTableSlots];
        if (s.key != glyph) {
            QFixed advance;
            QGlyphLayout g;
            g.numGlyphs = 1;
            g.glyphs = &glyph;
            g.advances = &advance;
            m_engine->recalcAdvances(&g, QFontEngine::ShaperFlags(m_designMetrics));
            s = {glyph, advance.value()};
        }
        return QFixed::fromFixed(s.value);
    }

    // The glyph's ink box as the glyph cache has it; `faceId` numbers the face there, asked
    // for the first glyph that is not yet in the table.
    QRectF ink(glyph_t glyph, GlyphCache& cache, uint32_t& faceId)
    {
        Slot<QRectF>& s = m_inks[glyph % kFaceTableSlots];
        if (s.key != glyph) {
            if (faceId == kNoKey)
                faceId = cache.faceId(m_raw);
            s = {glyph, cache.ink(faceId, glyph)};
        }
        return s.value;
    }

private:
    template <typename T>
    struct Slot {
        uint32_t key;
        T value;
    };

    static hb_bool_t nominalGlyph(hb_font_t*, void* data, hb_codepoint_t u, hb_codepoint_t* glyph, void*)
    {
        *glyph = static_cast<FaceShaper*>(data)->glyphIndex(u);
        return *glyph != 0;
    }
    static unsigned nominalGlyphs(hb_font_t*, void* data, unsigned count, const hb_codepoint_t* u, unsigned uStride,
                                  hb_codepoint_t* glyph, unsigned glyphStride, void*)
    {
        auto* self = static_cast<FaceShaper*>(data);
        for (unsigned i = 0; i < count; ++i) {
            *glyph = self->glyphIndex(*u);
            if (*glyph == 0)
                return i;
            u = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(u) + uStride);
            glyph = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(glyph) + glyphStride);
        }
        return count;
    }
    static hb_position_t hAdvance(hb_font_t*, void* data, hb_codepoint_t glyph, void*)
    {
        return static_cast<FaceShaper*>(data)->advance(glyph).value();
    }
    static void hAdvances(hb_font_t*, void* data, unsigned count, const hb_codepoint_t* glyph, unsigned glyphStride,
                          hb_position_t* advance, unsigned advanceStride, void*)
    {
        auto* self = static_cast<FaceShaper*>(data);
        for (unsigned i = 0; i < count; ++i) {
            *advance = self->advance(*glyph).value();
            glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyph) + glyphStride);
            advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(advance) + advanceStride);
        }
    }
    static hb_font_funcs_t* funcs()
    {
        // Never destroyed: immutable, and shared by every face's sub-font.
        static hb_font_funcs_t* const made = [] {
            hb_font_funcs_t* f = hb_font_funcs_create();
            hb_font_funcs_set_nominal_glyph_func(f, nominalGlyph, nullptr, nullptr);
            hb_font_funcs_set_nominal_glyphs_func(f, nominalGlyphs, nullptr, nullptr);
            hb_font_funcs_set_glyph_h_advance_func(f, hAdvance, nullptr, nullptr);
            hb_font_funcs_set_glyph_h_advances_func(f, hAdvances, nullptr, nullptr);
            hb_font_funcs_make_immutable(f);
            return f;
        }();
        return made;
    }

    QRawFont m_raw;  // holds the face while it is kept here
    QFontEngine* m_engine;
    hb_font_t* m_qtFont{nullptr};  // the face's own, Qt's
    hb_font_t* m_font{nullptr};
    uint m_designMetrics{0};
    std::array<Slot<glyph_t>, kFaceTableSlots> m_glyphs;
    std::array<Slot<int>, kFaceTableSlots> m_advances;
    std::array<Slot<QRectF>, kFaceTableSlots> m_inks;
};

struct OwnFaces;
struct SegmentScratch;

// The faces kept ready and the one buffer every item is shaped in, until the application goes.
struct Shaper {
    Shaper()
    {
        buffer = hb_buffer_create();
        hb_buffer_set_unicode_funcs(buffer, unicodeFuncs());
    }
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    FaceShaper& face(QFontEngine* engine)
    {
        // Most recent at the back.
        for (auto it = faces.rbegin(); it != faces.rend(); ++it)
            if ((*it)->engine() == engine) {
                if (it != faces.rbegin())
                    std::rotate(std::prev(it.base()), it.base(), faces.end());
                return *faces.back();
            }
        if (faces.size() >= limits::kMaxShapingFaces)
            faces.erase(faces.begin());
        faces.push_back(std::make_unique<FaceShaper>(engine));
        return *faces.back();
    }

    hb_buffer_t* buffer;
    std::vector<std::unique_ptr<FaceShaper>> faces;
    // The faces of each font shaped on public interfaces, by what makes them: the face of the
    // font record, the size of its face, its hinting and style strategy (most recent at the back).
    struct OwnFacesKey {
        FaceKey face;
        qreal pixels;
        int hinting;
        int strategy;
        friend bool operator==(const OwnFacesKey&, const OwnFacesKey&) = default;
    };
    std::vector<std::pair<OwnFacesKey, std::unique_ptr<OwnFaces>>> ownFaces;
    std::unique_ptr<OwnFaces>& ownFacesOf(const FontEntry& f)
    {
        const OwnFacesKey key{f.key, f.raw.pixelSize(), int(f.font.hintingPreference()), int(f.font.styleStrategy())};
        for (auto it = ownFaces.rbegin(); it != ownFaces.rend(); ++it)
            if (it->first == key) {
                if (it != ownFaces.rbegin())
                    std::rotate(std::prev(it.base()), it.base(), ownFaces.end());
                return ownFaces.back().second;
            }
        if (ownFaces.size() >= limits::kMaxShapingFaces)
            ownFaces.erase(ownFaces.begin());
        ownFaces.emplace_back(key, nullptr);
        return ownFaces.back().second;
    }
    std::vector<char> cmap;  // an item's glyph layout for the engine's split by face
    std::unique_ptr<SegmentScratch> scratchKept;
    SegmentScratch& scratch();
};

// Released with the application, while the faces it holds are still Qt's to release, and
// never by the program's exit.
Shaper* g_shaper = nullptr;
bool g_releasedWithApplication = false;

void releaseShaper()
{
    delete g_shaper;
    g_shaper = nullptr;
}

void releaseWithApplication()
{
    g_releasedWithApplication = false;
    releaseShaper();
}

Shaper& shaper()
{
    if (!g_shaper) {
        g_shaper = new Shaper;
        if (!g_releasedWithApplication) {
            qAddPostRoutine(releaseWithApplication);
            g_releasedWithApplication = true;
        }
    }
    return *g_shaper;
}

// --- The glyphs of a stretch of text, item after item, as Qt's text engine lays them out. ---

constexpr uint8_t kClusterStart = 1;
constexpr uint8_t kDontPrint = 2;

struct ItemGlyphs {
    int first{0};  // in the stretch's glyphs
    int count{0};
    QFixed width;  // of the glyphs that print
};

struct ShapedGlyph {
    glyph_t index;  // with the number of its face in the top byte
    QFixed advance;
    QFixedPoint offset;
    uint8_t attributes;
    QFixed effectiveAdvance() const { return (attributes & kDontPrint) ? QFixed() : advance; }
};

struct StretchGlyphs {
    std::vector<ShapedGlyph> glyphs;
    // Per UTF-16 unit of the stretch: the first glyph of its cluster, from its item's first.
    std::vector<uint16_t> clusters;

    int size() const { return static_cast<int>(glyphs.size()); }
    void resize(int n) { glyphs.resize(static_cast<std::size_t>(n)); }
    ShapedGlyph& operator[](int g) { return glyphs[static_cast<std::size_t>(g)]; }
    const ShapedGlyph& operator[](int g) const { return glyphs[static_cast<std::size_t>(g)]; }
};

// What the engine hides of a cluster's first glyph, for the character that starts it.
void applyVisibilityRules(char16_t ucs, ShapedGlyph& glyph, QFontEngine* face)
{
    switch (ucs) {
    case u'\n':
    case kFormFeed:
    case u'\r':
    case kLineSeparator:
    case kParagraphSeparator:
        glyph.attributes |= kDontPrint;
        break;
    case QChar::SoftHyphen:
        if (!face->symbol) {
            // Shaped as a hyphen (for a break there, which a line of its own never has).
            const glyph_t faceBits = glyph.index & kFaceMask;
            glyph_t hyphen = face->glyphIndex(kHyphenMinus);
            if (hyphen == 0)
                hyphen = face->glyphIndex(kHyphen);
            if (hyphen == 0)
                hyphen = face->glyphIndex(QChar::SoftHyphen);
            glyph.index = hyphen;
            if (hyphen != 0) {
                glyph.index |= faceBits;
                QGlyphLayout one;
                one.numGlyphs = 1;
                one.glyphs = &glyph.index;
                one.advances = &glyph.advance;
                face->recalcAdvances(&one, {});
            }
            glyph.attributes |= kDontPrint;
        }
        break;
    default:
        break;
    }
}

struct ItemText {
    const QScriptItem* si;
    const char16_t* text;  // the item's units
    int length;
    int unit;  // of its first unit in the stretch
};

// The item shaped as QTextEngine::shapeText shapes it, into `out`; false where HarfBuzz
// gives nothing (the engine's own path then shapes it).
bool shapeDirectly(const ItemText& item, QFontEngine* itemEngine, bool kerning, uint designMetrics,
                   StretchGlyphs& out, ItemGlyphs& result)
{
    const int length = item.length;
    const char16_t* const string = item.text;
    Shaper& sh = shaper();

    // The item split by the face its characters come from, keeping surrogate pairs together:
    // (first unit, face) pairs.
    QVarLengthArray<std::pair<int, uint>, 8> parts;
    if (itemEngine->type() == QFontEngine::Multi) {
        sh.cmap.resize(static_cast<std::size_t>(length) * QGlyphLayout::SpaceNeeded);
        QGlyphLayout initial(sh.cmap.data(), length);
        int n = length;
        if (!itemEngine->stringToCMap(reinterpret_cast<const QChar*>(string), length, &initial, &n,
                                      QFontEngine::GlyphIndicesOnly))
            return false;
        uint last = std::numeric_limits<uint>::max();
        for (int i = 0, g = 0; i < length; ++i, ++g) {
            const uint face = initial.glyphs[g] >> kFaceShift;
            if (face != last) {
                parts.push_back({i, face});
                last = face;
            }
            if (QChar::isHighSurrogate(string[i]) && i + 1 < length && QChar::isLowSurrogate(string[i + 1]))
                ++i;
        }
    } else {
        parts.push_back({0, 0});
    }

    hb_buffer_t* buffer = sh.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_pre_allocate(buffer, static_cast<unsigned>(length));
    if (!hb_buffer_allocation_successful(buffer))
        return false;
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.direction = item.si->analysis.bidiLevel % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    props.script = scriptOf(item.si->analysis.script);
    props.language = hb_language_get_default();
    // Ligatures stay on: a line with letter spacing goes through the engine itself.
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), kerning ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
    static const char* const shapers[] = {"graphite2", "ot", "fallback", nullptr};

    result.first = out.size();
    result.count = 0;
    result.width = QFixed();
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const int partStart = parts[k].first;
        const uint partLength = static_cast<uint>((k + 1 < parts.size() ? parts[k + 1].first : length) - partStart);
        const uint faceIndex = parts[k].second;
        QFontEngine* face = itemEngine->type() != QFontEngine::Multi
                                ? itemEngine
                                : static_cast<QFontEngineMulti*>(itemEngine)->engine(static_cast<int>(faceIndex));
        FaceShaper& fs = sh.face(face);

        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(string) + partStart, static_cast<int>(partLength),
                            0, static_cast<int>(partLength));
        hb_buffer_set_segment_properties(buffer, &props);
        // A symbol face may have its own glyphs for code points that are otherwise ignorable.
        hb_buffer_set_flags(buffer, face->symbol ? HB_BUFFER_FLAG_PRESERVE_DEFAULT_IGNORABLES : HB_BUFFER_FLAG_DEFAULT);
        if (!hb_shape_full(fs.font(designMetrics), buffer, features, static_cast<unsigned>(std::size(features)), shapers))
            return false;
        if (HB_DIRECTION_IS_BACKWARD(props.direction))
            hb_buffer_reverse(buffer);

        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        if (count == 0)
            return false;
        const int base = out.size();
        const int shaped = base - result.first;  // glyphs of the item before this part
        out.resize(base + static_cast<int>(count));
        uint16_t* clusters = out.clusters.data() + item.unit + partStart;
        // The engine's fix-up of the cluster map, which keeps it monotonic: each unit gets the
        // first glyph of the last cluster at or before it.
        uint strPos = 0;
        uint lastCluster = std::numeric_limits<uint>::max();
        uint lastGlyph = static_cast<uint>(shaped);
        // Each glyph is done with once its cluster's rules are applied: its face in its top
        // byte, its advance rounded where the face places glyphs on whole pixels only.
        const glyph_t faceBits = faceIndex << kFaceShift;
        const bool wholePixels = !face->supportsHorizontalSubPixelPositions();
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph& glyph = out[base + static_cast<int>(i)];
            glyph.index = infos[i].codepoint;
            glyph.advance = QFixed::fromFixed(positions[i].x_advance);
            glyph.offset = QFixedPoint(QFixed::fromFixed(positions[i].x_offset), QFixed::fromFixed(positions[i].y_offset));
            glyph.attributes = 0;
            const uint cluster = infos[i].cluster;
            if (lastCluster != cluster) {
                glyph.attributes |= kClusterStart;
                while (lastCluster++ < cluster && strPos < partLength)
                    clusters[strPos++] = static_cast<uint16_t>(lastGlyph);
                lastGlyph = i + static_cast<uint>(shaped);
                lastCluster = cluster;
                applyVisibilityRules(string[partStart + static_cast<int>(strPos)], glyph, face);
            }
            glyph.index |= faceBits;
            if (wholePixels)
                glyph.advance = glyph.advance.round();
            result.width += glyph.effectiveAdvance();
        }
        while (strPos < partLength)
            clusters[strPos++] = static_cast<uint16_t>(lastGlyph);
    }
    result.count = out.size() - result.first;
    return true;
}

// The item shaped by the engine itself, its glyphs copied into `out`.
void shapeThroughEngine(QTextEngine& engine, int k, const ItemText& item, StretchGlyphs& out, ItemGlyphs& result)
{
    engine.shape(k);
    const QScriptItem& si = engine.layoutData->items.at(k);
    const QGlyphLayout glyphs = engine.shapedGlyphs(&si);
    const unsigned short* clusters = engine.logClusters(&si);
    result.first = out.size();
    result.count = glyphs.numGlyphs;
    result.width = si.width;
    out.resize(result.first + glyphs.numGlyphs);
    for (int i = 0; i < glyphs.numGlyphs; ++i) {
        ShapedGlyph& glyph = out[result.first + i];
        glyph.index = glyphs.glyphs[i];
        // Justification is applied to a justified line only, never here.
        glyph.advance = glyphs.advances[i];
        glyph.offset = glyphs.offsets[i];
        glyph.attributes = static_cast<uint8_t>((glyphs.attributes[i].clusterStart ? kClusterStart : 0) |
                                                (glyphs.attributes[i].dontPrint ? kDontPrint : 0));
    }
    std::copy(clusters, clusters + item.length, out.clusters.begin() + item.unit);
}


// The language fontconfig is asked for with a script's fallbacks, as Qt's font database asks
// (none for the scripts shared by many languages).
const char* languageOf(QChar::Script script)
{
    static const char* const kLanguages[] = {
        "", "", "", "en", "el", "ru", "hy", "he", "ar", "syr", "dv", "hi", "bn", "pa", "gu", "or", "ta", "te",
        "kn", "ml", "si", "th", "lo", "bo", "my", "ka", "ko", "am", "chr", "cr", "sga", "non", "km", "mn", "ja",
        "ja", "zh-tw", "", "ii"};
    return static_cast<std::size_t>(script) < std::size(kLanguages) ? kLanguages[script] : "";
}

// --- The same line on public interfaces only: HarfBuzz through hb-ft on our own FreeType
// faces, ICU's bidi, script runs from QChar::script and the fallback faces fontconfig sorts. ---

// A face ready for hb-ft: our FreeType face of the raw font's file (the glyph cache's, proven
// by its head table) at the raw font's pixel size, loaded with the flags Qt's face loads with.
class OwnShapingFace {
public:
    explicit OwnShapingFace(QRawFont raw) : m_raw(std::move(raw))
    {
        GlyphCache& cache = GlyphCache::instance();
        const GlyphCache::ProvenFace proven = cache.provenFace(cache.faceId(m_raw));
        FT_Face face = proven.face;
        if (!face)
            return;
        if (const FT_Error error = FT_New_Size(face, &m_size)) {
            qWarning("shaping: no size of %s (FreeType error %d); its lines are shaped by Qt",
                     qPrintable(m_raw.familyName()), error);
            m_size = nullptr;
            return;
        }
        if (FT_Activate_Size(m_size) != FT_Err_Ok)
            return;
        const bool bitmaps = !FT_IS_SCALABLE(face);
        if (bitmaps) {
            // A face of bitmaps only: its strike nearest the size, its advances scaled from it.
            if (face->num_fixed_sizes <= 0)
                return;
            int best = 0;
            const qreal wanted = m_raw.pixelSize() * kFixedPerPixel;  // as the strikes' sizes, 1/64 pixels
            for (int i = 1; i < face->num_fixed_sizes; ++i)
                if (std::abs(face->available_sizes[i].y_ppem - wanted) < std::abs(face->available_sizes[best].y_ppem - wanted))
                    best = i;
            if (FT_Select_Size(face, best) != FT_Err_Ok)
                return;
            // Qt's face scales the strike by its height in pixels.
            if (face->available_sizes[best].height <= 0)
                return;
            m_bitmapScale = static_cast<int>(int64_t{qRound(m_raw.pixelSize() * kFixedPerPixel)} * kFixedPerPixel /
                                             (int64_t{face->available_sizes[best].height} * kFixedPerPixel));
            if (m_bitmapScale == 0)
                return;
        } else if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(qRound(m_raw.pixelSize() * kFixedPerPixel)), 0,
                                    0) != FT_Err_Ok) {
            return;
        }
        m_face = face;
        m_ft = hb_ft_font_create(face, nullptr);
        if (!m_ft)
            return;
        int flags = FT_LOAD_DEFAULT;
        if (bitmaps) {
            flags |= FT_LOAD_COLOR;
        } else {
            // Qt's face takes the glyphs of a size beyond those it caches as unhinted outlines,
            // and their advances unhinted too.
            const bool outlines = m_raw.pixelSize() > kLargestHintedPixels;
            switch (outlines ? QFont::PreferNoHinting : m_raw.hintingPreference()) {
            case QFont::PreferNoHinting: flags |= FT_LOAD_NO_HINTING; break;
            case QFont::PreferVerticalHinting: flags |= FT_LOAD_TARGET_LIGHT; break;
            default: flags |= FT_LOAD_TARGET_MONO; break;
            }
            if (proven.autohint)
                flags |= FT_LOAD_FORCE_AUTOHINT;
        }
        hb_ft_font_set_load_flags(m_ft, flags);
        m_wholePixels = m_raw.hintingPreference() != QFont::PreferNoHinting &&
                        m_raw.hintingPreference() != QFont::PreferVerticalHinting;
        m_font = hb_font_create_sub_font(m_ft);
        hb_font_set_funcs(m_font, funcs(), this, nullptr);
        // The size in pixels, as Qt's HarfBuzz font has it: anchors on outline points are read.
        const auto ppem = static_cast<unsigned>(qRound(m_raw.pixelSize()));
        hb_font_set_ppem(m_font, ppem, ppem);
    }
    ~OwnShapingFace()
    {
        if (m_font)
            hb_font_destroy(m_font);
        if (m_ft)
            hb_font_destroy(m_ft);
        if (m_size)
            FT_Done_Size(m_size);
    }
    OwnShapingFace(const OwnShapingFace&) = delete;
    OwnShapingFace& operator=(const OwnShapingFace&) = delete;

    bool ready() const { return m_font != nullptr; }
    const QRawFont& raw() const { return m_raw; }
    // The glyph's ink box as the glyph cache has it, kept in a small table; `faceId` numbers
    // the face there, asked for the first glyph not yet in the table.
    QRectF ink(quint32 glyph, GlyphCache& cache, uint32_t& faceId)
    {
        InkSlot& s = m_inks[glyph % kFaceTableSlots];
        if (s.glyph != glyph) {
            if (faceId == kNoKey)
                faceId = cache.faceId(m_raw);
            s = {glyph, cache.ink(faceId, glyph)};
        }
        return s.ink;
    }
    bool wholePixels() const { return m_wholePixels; }
    bool has(char32_t c)
    {
        hb_codepoint_t glyph = 0;
        return nominalGlyph(m_font, this, c, &glyph, nullptr);
    }
    // Whether the face has substitutions for the script, or rules of Apple's layout instead.
    bool supportsScript(QChar::Script script) const
    {
        hb_face_t* face = hb_font_get_face(m_font);
        if (hb_aat_layout_has_substitution(face))
            return true;
        unsigned count = HB_OT_MAX_TAGS_PER_SCRIPT;
        hb_tag_t tags[HB_OT_MAX_TAGS_PER_SCRIPT];
        hb_ot_tags_from_script_and_language(scriptOf(script), HB_LANGUAGE_INVALID, &count, tags, nullptr, nullptr);
        return hb_ot_layout_table_select_script(face, HB_OT_TAG_GSUB, count, tags, nullptr, nullptr);
    }
    // The font, its size made FreeType's current one of the shared face.
    hb_font_t* font()
    {
        FT_Activate_Size(m_size);
        return m_font;
    }

private:
    // A character with a variation selector the face has no glyph for is drawn as the
    // character alone, the selector taken into its glyph (as Qt's HarfBuzz font answers).
    static hb_bool_t variationGlyph(hb_font_t* font, void*, hb_codepoint_t u, hb_codepoint_t, hb_codepoint_t* glyph,
                                    void*)
    {
        return hb_font_get_nominal_glyph(hb_font_get_parent(font), u, glyph);
    }
    // A point of the glyph's hinted outline for an anchor, as Qt's HarfBuzz font answers: loaded
    // with FreeType's default hinting and given upward, against the downward direction of the
    // offsets it shapes (what moves a mark placed by an outline point, as Qt places it).
    static hb_bool_t contourPoint(hb_font_t*, void* data, hb_codepoint_t glyph, unsigned point, hb_position_t* x,
                                  hb_position_t* y, void*)
    {
        const auto* self = static_cast<OwnShapingFace*>(data);
        FT_Face face = self->m_face;
        FT_Activate_Size(self->m_size);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != FT_Err_Ok || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;
        const FT_Outline& outline = face->glyph->outline;
        if (outline.n_points == 0) {
            *x = 0;
            *y = 0;
            return true;
        }
        if (point >= static_cast<unsigned>(outline.n_points))
            return false;
        *x = static_cast<hb_position_t>(outline.points[point].x);
        *y = static_cast<hb_position_t>(-outline.points[point].y);
        return true;
    }
    // A character's glyph and a glyph's advance from small tables, filled from hb-ft's answers.
    static hb_bool_t nominalGlyph(hb_font_t* font, void* data, hb_codepoint_t u, hb_codepoint_t* glyph, void*)
    {
        auto* self = static_cast<OwnShapingFace*>(data);
        GlyphSlot& s = self->m_glyphs[u % kFaceTableSlots];
        if (s.key != u) {
            hb_codepoint_t found = 0;
            if (!hb_font_get_nominal_glyph(hb_font_get_parent(font), u, &found))
                found = 0;
            s = {u, found};
        }
        *glyph = s.value;
        return s.value != 0;
    }
    static unsigned nominalGlyphs(hb_font_t* font, void* data, unsigned count, const hb_codepoint_t* u,
                                  unsigned uStride, hb_codepoint_t* glyph, unsigned glyphStride, void*)
    {
        for (unsigned i = 0; i < count; ++i) {
            if (!nominalGlyph(font, data, *u, glyph, nullptr))
                return i;
            u = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(u) + uStride);
            glyph = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(glyph) + glyphStride);
        }
        return count;
    }
    static hb_position_t cachedAdvance(hb_font_t* font, void* data, hb_codepoint_t glyph, void*)
    {
        auto* self = static_cast<OwnShapingFace*>(data);
        AdvanceSlot& s = self->m_advances[glyph % kFaceTableSlots];
        if (s.key != glyph)
            s = {glyph, self->m_bitmapScale != 0 ? scaledAdvance(font, data, glyph, nullptr)
                                                 : hb_font_get_glyph_h_advance(hb_font_get_parent(font), glyph)};
        return s.value;
    }
    static void cachedAdvances(hb_font_t* font, void* data, unsigned count, const hb_codepoint_t* glyph,
                               unsigned glyphStride, hb_position_t* advance, unsigned advanceStride, void*)
    {
        for (unsigned i = 0; i < count; ++i) {
            *advance = cachedAdvance(font, data, *glyph, nullptr);
            glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyph) + glyphStride);
            advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(advance) + advanceStride);
        }
    }
    // The strike's advances at the face's pixel size.
    static hb_position_t scaledAdvance(hb_font_t*, void* data, hb_codepoint_t glyph, void*)
    {
        const auto* self = static_cast<OwnShapingFace*>(data);
        if (FT_Load_Glyph(self->m_face, glyph, FT_LOAD_DEFAULT | FT_LOAD_COLOR) != FT_Err_Ok)
            return 0;
        // In 1/64 pixels, as Qt's face multiplies them.
        return static_cast<hb_position_t>((self->m_face->glyph->metrics.horiAdvance * self->m_bitmapScale +
                                           kFixedPerPixel / 2) / kFixedPerPixel);
    }
    static hb_font_funcs_t* funcs()
    {
        // Never destroyed: immutable, and shared by every face.
        static hb_font_funcs_t* const made = [] {
            hb_font_funcs_t* f = hb_font_funcs_create();
            hb_font_funcs_set_nominal_glyph_func(f, nominalGlyph, nullptr, nullptr);
            hb_font_funcs_set_nominal_glyphs_func(f, nominalGlyphs, nullptr, nullptr);
            hb_font_funcs_set_variation_glyph_func(f, variationGlyph, nullptr, nullptr);
            hb_font_funcs_set_glyph_contour_point_func(f, contourPoint, nullptr, nullptr);
            hb_font_funcs_set_glyph_h_advance_func(f, cachedAdvance, nullptr, nullptr);
            hb_font_funcs_set_glyph_h_advances_func(f, cachedAdvances, nullptr, nullptr);
            hb_font_funcs_make_immutable(f);
            return f;
        }();
        return made;
    }

    static constexpr int kFixedPerPixel = 64;
    static constexpr qreal kLargestHintedPixels = 64;
    QRawFont m_raw;
    FT_Face m_face{nullptr};
    FT_Size m_size{nullptr};
    hb_font_t* m_ft{nullptr};  // hb-ft's font of our face
    hb_font_t* m_font{nullptr};  // over it, with the answers above
    int m_bitmapScale{0};  // the strike's scale to the pixel size, in 1/64
    struct InkSlot {
        quint32 glyph{kNoKey};
        QRectF ink;
    };
    struct GlyphSlot {
        hb_codepoint_t key{kNoKey};
        hb_codepoint_t value{0};
    };
    struct AdvanceSlot {
        hb_codepoint_t key{kNoKey};
        hb_position_t value{0};
    };
    std::array<GlyphSlot, kFaceTableSlots> m_glyphs{};
    std::array<AdvanceSlot, kFaceTableSlots> m_advances{};
    std::array<InkSlot, kFaceTableSlots> m_inks{};
    bool m_wholePixels{true};
};

// The families fontconfig sorts after the font's own for a script, as Qt's font database
// asks: the family, the slant and the script's language, substituted, sorted untrimmed, each
// family once and the font's own left out.
QStringList fallbackFamilies(const QFont& font, QChar::Script script)
{
    QStringList families;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        qWarning("shaping: fontconfig could not make a pattern for %s", qPrintable(font.family()));
        return families;
    }
    const QByteArray family = font.family().toUtf8();
    bool made = FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData())) &&
                FcPatternAddInteger(pattern, FC_SLANT, font.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    const char* language = languageOf(script);
    if (made && language && *language) {
        FcLangSet* ls = FcLangSetCreate();
        made = ls && FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>(language)) &&
               FcPatternAddLangSet(pattern, FC_LANG, ls);
        if (ls)
            FcLangSetDestroy(ls);
    }
    if (!made || !FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        qWarning("shaping: fontconfig could not make the fallback pattern of %s", family.constData());
        FcPatternDestroy(pattern);
        return families;
    }
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set) {
        qWarning("shaping: fontconfig could not sort the fallbacks of %s", family.constData());
        return families;
    }
    QSet<QString> seen{font.family().toLower()};
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &value) != FcResultMatch)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(value));
        if (seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        families << name;
    }
    FcFontSetDestroy(set);
    return families;
}

// Whether a script is shaped only with the face's own OpenType rules for it (Qt's font
// database takes no face for these scripts that lacks them).
bool requiresOpenType(QChar::Script script)
{
    return (script >= QChar::Script_Syriac && script <= QChar::Script_Sinhala) || script == QChar::Script_Khmer ||
           script == QChar::Script_Nko;
}

// The faces of a font: its own and its fallbacks, made as they are needed.
struct OwnFaces {
    std::vector<std::unique_ptr<OwnShapingFace>> faces;  // [0] the font's own
    QFont font;
    std::map<int, QStringList> families;  // by script
    std::map<QString, std::size_t> byFamily;

    OwnShapingFace* face(std::size_t i) { return faces[i].get(); }

    // The face a character of the script is drawn from: the script's first face when it has
    // it, else the first fallback that has it, else the script's first face (its own box for a
    // character no face has).
    std::size_t faceFor(char32_t c, QChar::Script script)
    {
        Known& known = m_known[c % kKnownSlots];
        if (known.c == c && known.script == script)
            return known.face;
        const std::size_t primary = primaryFor(script);
        std::size_t face = primary;
        if (!faces[primary]->has(c)) {
            // The font's own face is never among the fallbacks: 0 is none of them.
            face = firstHaving(script, [&](OwnShapingFace& fallback) { return fallback.has(c); });
            if (face == 0)
                face = primary;
        }
        known = Known{c, script, face};
        return face;
    }
    // The face found for each of the last characters, by code point modulo the slots.
    static constexpr std::size_t kKnownSlots = 512;
    struct Known {
        char32_t c{std::numeric_limits<char32_t>::max()};
        QChar::Script script{QChar::Script_Unknown};
        std::size_t face{0};
    };
    std::array<Known, kKnownSlots> m_known{};

    // The face a run of the script starts from: the font's own unless the script needs
    // OpenType rules the face lacks, else the first fallback that has them.
    std::size_t primaryFor(QChar::Script script)
    {
        if (const auto it = primaries.find(script); it != primaries.end())
            return it->second;
        std::size_t primary = 0;
        if (requiresOpenType(script) && !faces[0]->supportsScript(script))
            primary = firstHaving(script, [&](OwnShapingFace& face) { return face.supportsScript(script); });
        primaries.emplace(script, primary);
        return primary;
    }
    std::map<int, std::size_t> primaries;

    std::size_t firstHaving(QChar::Script script, const std::function<bool(OwnShapingFace&)>& has)
    {
        auto it = families.find(script);
        if (it == families.end())
            it = families.emplace(script, fallbackFamilies(font, script)).first;
        for (const QString& name : it->second) {
            std::size_t at = 0;
            if (const auto known = byFamily.find(name); known != byFamily.end()) {
                at = known->second;
            } else {
                QFont fallback(font);
                fallback.setFamilies({name});
                fallback.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
                const QRawFont raw = QRawFont::fromFont(fallback);
                GlyphCache::instance().setStyleAsked(raw, font.weight() >= QFont::Bold, font.italic());
                auto made = std::make_unique<OwnShapingFace>(raw);
                at = faces.size();
                faces.push_back(std::move(made));
                byFamily.emplace(name, at);
            }
            if (faces[at]->ready() && has(*faces[at]))
                return at;
        }
        return 0;
    }
};

bool joinsAny(QChar::Script s)
{
    return s == QChar::Script_Common || s == QChar::Script_Inherited || s == QChar::Script_Unknown;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char16_t kFirstRightToLeftBlock = 0x0590;  // Hebrew
constexpr char16_t kFirstEmbeddingControl = 0x202A;  // LRE; to RLO at 0x202E
constexpr char16_t kLastEmbeddingControl = 0x202E;

bool isEmbeddingControl(char16_t c) { return c >= kFirstEmbeddingControl && c <= kLastEmbeddingControl; }
constexpr char16_t kObjectReplacement = 0xFFFC;
// Qt's text engine leaves the width of an object it has no document to size at its initial
// -1 pixel, which moves what follows one pixel to the left.
constexpr int kObjectWidthPx = -1;
constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kZeroWidthNonJoiner = 0x200C;

// Lengths in 1/64 pixels, as HarfBuzz and FreeType give them, rounded to whole pixels as Qt's
// painter rounds them (halves up).
constexpr int32_t kFixedOne = 64;
int32_t roundedFixed(int32_t v) { return (v + kFixedOne / 2) & -kFixedOne; }
int32_t fixedToPixels(int32_t v) { return roundedFixed(v) / kFixedOne; }
qreal fixedToReal(int32_t v) { return static_cast<qreal>(v) / kFixedOne; }

// QChar::script of the characters below kScriptTableEnd (Latin and its punctuation), from a
// table made once.
constexpr char32_t kScriptTableEnd = 0x250;
QChar::Script scriptOfCharacter(char32_t c)
{
    static const auto table = [] {
        std::array<QChar::Script, kScriptTableEnd> t{};
        for (char32_t u = 0; u < kScriptTableEnd; ++u)
            t[u] = QChar::script(u);
        return t;
    }();
    return c < kScriptTableEnd ? table[c] : QChar::script(c);
}

// What a stretch is shaped with, kept from one stretch to the next so that a line allocates
// nothing per character once the tables are as long as its longest stretch.
struct SegmentScratch {
    std::vector<UBiDiLevel> levels;
    std::vector<QChar::Script> scripts;
    std::vector<std::size_t> faces;
    std::vector<char32_t> ucs;
    std::vector<int32_t> unitAdvance;  // each cluster's advance, at its last unit
    std::vector<int> ends;
    struct Glyph {
        quint32 index;
        int32_t advance;  // 1/64 pixels
        QPointF offset;
        bool printing;
    };
    struct Run {
        int start, length;
        UBiDiLevel level;
        std::size_t face;
        std::size_t firstGlyph, glyphCount;  // in glyphs
        int32_t width;
    };
    std::vector<Glyph> glyphs;
    std::vector<Run> runs;
    std::vector<std::pair<std::size_t, std::size_t>> items;  // [first run, end)
    std::vector<UBiDiLevel> itemLevels;
    std::vector<int32_t> order;
};

// A stretch of ordinary characters shaped on public interfaces: bidi levels from ICU, runs of
// one level, script and face shaped with HarfBuzz, placed in visual order from `pen` (1/64
// pixels), each unit's extent the advance of the clusters up to the one it ends, in logical
// order. Each run of one face goes to addRun(face, glyphs, places, inks).
template <class AddRun>
bool shapeSegmentOwn(FontEntry& f, OwnFaces& faces, SegmentScratch& work, std::u16string_view text, std::size_t at,
                     ShapedLine& out, int32_t& pen, AddRun&& addRun)
{
    ++g_counters.lines;
    g_counters.units += text.size();
    const int n = static_cast<int>(text.size());
    const auto size = static_cast<std::size_t>(n);
    // A line of characters below the first right-to-left block is all at level 0: ICU is asked
    // only about the others.
    const bool leftToRightOnly =
        std::all_of(text.begin(), text.end(), [](char16_t c) { return c < kFirstRightToLeftBlock; });
    std::vector<UBiDiLevel>& levels = work.levels;
    if (leftToRightOnly) {
        levels.assign(size, 0);
    } else {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(n, 0, &status), ubidi_close);
        if (U_FAILURE(status) || !bidi) {
            qWarning("shaping: ICU could not open a bidi paragraph of %d units (%s)", n, u_errorName(status));
            return false;
        }
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), n, UBIDI_DEFAULT_LTR, nullptr,
                      &status);
        const UBiDiLevel* found = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
        if (U_FAILURE(status) || !found) {
            qWarning("shaping: ICU could not find the bidi levels of %d units (%s)", n, u_errorName(status));
            return false;
        }
        levels.assign(found, found + n);
        // An embedding or override control, and the one that ends it, is at the level outside
        // it (the lower of the characters around it), as Qt's text engine places it.
        for (int i = 0; i < n; ++i) {
            if (!isEmbeddingControl(text[i]))
                continue;
            int before = i - 1;
            while (before >= 0 && isEmbeddingControl(text[before]))
                --before;
            int after = i + 1;
            while (after < n && isEmbeddingControl(text[after]))
                ++after;
            UBiDiLevel level = found[i];
            if (before >= 0)
                level = found[before];
            if (after < n)
                level = before >= 0 ? std::min(level, found[after]) : found[after];
            levels[static_cast<std::size_t>(i)] = level;
        }
    }
    // Code points (a lone surrogate as the replacement character), their scripts (Common,
    // Inherited and Unknown joining the run before them, or the first after them) and faces.
    std::vector<QChar::Script>& scripts = work.scripts;
    std::vector<std::size_t>& faceOf = work.faces;
    std::vector<char32_t>& ucs = work.ucs;
    scripts.assign(size, QChar::Script_Common);
    faceOf.assign(size, 0);
    ucs.assign(size, 0);
    for (int i = 0; i < n; ++i) {
        char32_t c = text[i];
        const bool pair = QChar::isHighSurrogate(text[i]) && i + 1 < n && QChar::isLowSurrogate(text[i + 1]);
        if (pair)
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        else if (QChar::isSurrogate(text[i]))
            c = kReplacementCharacter;
        ucs[i] = c;
        scripts[i] = scriptOfCharacter(c);
        if (pair) {
            ucs[i + 1] = c;
            scripts[i + 1] = scripts[i];
            ++i;
        }
    }
    QChar::Script last = QChar::Script_Common;
    int firstReal = n;
    for (int i = 0; i < n; ++i) {
        if (joinsAny(scripts[i])) {
            scripts[i] = last;
        } else {
            if (firstReal == n)
                firstReal = i;
            last = scripts[i];
        }
    }
    for (int i = 0; i < firstReal && firstReal < n; ++i)
        scripts[i] = scripts[firstReal];
    for (int i = 0; i < n; ++i) {
        // A joiner after a character of a fallback face is shaped in that face, when it has it.
        const bool joins = ucs[i] == kZeroWidthJoiner || ucs[i] == kZeroWidthNonJoiner;
        if (joins && i > 0 && faceOf[i - 1] != 0 && faces.face(faceOf[i - 1])->has(ucs[i]))
            faceOf[i] = faceOf[i - 1];
        else
            faceOf[i] = faces.faceFor(ucs[i], scripts[i]);
        if (ucs[i] > 0xFFFF && i + 1 < n) {
            faceOf[i + 1] = faceOf[i];
            ++i;
        }
    }
    // Runs of one level, script and face; an object replacement character is a run of its own
    // that draws nothing.
    std::vector<SegmentScratch::Run>& runs = work.runs;
    runs.clear();
    for (int i = 0; i < n;) {
        int end = i + 1;
        if (text[i] != kObjectReplacement)
            while (end < n && levels[end] == levels[i] && scripts[end] == scripts[i] && faceOf[end] == faceOf[i] &&
                   text[end] != kObjectReplacement)
                ++end;
        runs.push_back({i, end - i, levels[i], faceOf[i], 0, 0, 0});
        i = end;
    }
    hb_buffer_t* buffer = shaper().buffer;
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), f.font.kerning() ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
    static const char* const shapers[] = {"graphite2", "ot", "fallback", nullptr};
    std::vector<int32_t>& unitAdvance = work.unitAdvance;
    unitAdvance.assign(size, 0);
    std::vector<SegmentScratch::Glyph>& glyphs = work.glyphs;
    glyphs.clear();
    std::vector<int>& ends = work.ends;
    for (SegmentScratch::Run& r : runs) {
        r.firstGlyph = glyphs.size();
        if (text[r.start] == kObjectReplacement) {
            r.width = kObjectWidthPx * kFixedOne;
            continue;
        }
        OwnShapingFace* face = faces.face(r.face);
        if (!face->ready())
            return false;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()) + r.start, r.length, 0, r.length);
        hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
        props.direction = r.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
        props.script = scriptOf(scripts[r.start]);
        props.language = hb_language_get_default();
        hb_buffer_set_segment_properties(buffer, &props);
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_DEFAULT);
        // HarfBuzz gives a right-to-left run's glyphs from its left end, as they are placed.
        if (!hb_shape_full(face->font(), buffer, features, static_cast<unsigned>(std::size(features)), shapers)) {
            qWarning("shaping: HarfBuzz could not shape %d units in %s", r.length, qPrintable(face->raw().familyName()));
            return false;
        }
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        // Where each glyph's cluster ends: the next larger cluster value, which HarfBuzz's
        // monotonic clusters give from the glyph after (left to right) or before it.
        ends.resize(count);
        const bool backward = r.level % 2 != 0;
        int next = r.length;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned g = backward ? k : count - 1 - k;
            const unsigned neighbour = backward ? g - 1 : g + 1;
            if (k > 0 && infos[neighbour].cluster != infos[g].cluster)
                next = static_cast<int>(infos[neighbour].cluster);
            ends[g] = next;
        }
        const bool wholePixels = face->wholePixels();
        int32_t width = 0;
        for (unsigned g = 0; g < count; ++g) {
            const uint32_t cluster = infos[g].cluster;
            // A soft hyphen inside a line shows nothing and takes no room.
            const bool printing = text[r.start + static_cast<int>(cluster)] != kSoftHyphen;
            int32_t advance = printing ? positions[g].x_advance : 0;
            if (wholePixels)
                advance = roundedFixed(advance);
            glyphs.push_back({infos[g].codepoint, advance,
                              QPointF(fixedToReal(positions[g].x_offset), -fixedToReal(positions[g].y_offset)),
                              printing});
            width += advance;
            unitAdvance[static_cast<std::size_t>(r.start + ends[g] - 1)] += advance;
        }
        r.glyphCount = count;
        r.width = width;
    }
    int32_t running = 0;
    for (std::size_t u = 0; u < size; ++u) {
        running += unitAdvance[u];
        out.extents[at + u] = fixedToPixels(pen + running);
    }
    // The items (runs of one level and script) in visual order; within an item its pieces of
    // one face in logical order, placed from the item's right end in a right-to-left item, and
    // a right-to-left piece's glyphs kept in logical order, as its characters come.
    auto& items = work.items;
    auto& itemLevels = work.itemLevels;
    items.clear();
    itemLevels.clear();
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const bool joined = k > 0 && runs[k].level == runs[k - 1].level &&
                            scripts[runs[k].start] == scripts[runs[k - 1].start] &&
                            text[runs[k].start] != kObjectReplacement && text[runs[k - 1].start] != kObjectReplacement;
        if (joined) {
            items.back().second = k + 1;
        } else {
            items.emplace_back(k, k + 1);
            itemLevels.push_back(runs[k].level);
        }
    }
    std::vector<int32_t>& order = work.order;
    order.resize(items.size());
    if (!items.empty())
        ubidi_reorderVisual(itemLevels.data(), static_cast<int32_t>(items.size()), order.data());
    GlyphCache& cache = GlyphCache::instance();
    int32_t x = pen;
    for (const int32_t v : order) {
        const auto [first, end] = items[static_cast<std::size_t>(v)];
        const bool rightToLeft = itemLevels[static_cast<std::size_t>(v)] % 2 != 0;
        int32_t itemWidth = 0;
        for (std::size_t k = first; k < end; ++k)
            itemWidth += runs[k].width;
        int32_t pieceX = rightToLeft ? x + itemWidth : x;
        for (std::size_t k = first; k < end; ++k) {
            const SegmentScratch::Run& r = runs[k];
            if (rightToLeft)
                pieceX -= r.width;
            const SegmentScratch::Glyph* g = glyphs.data() + r.firstGlyph;
            const SegmentScratch::Glyph* const gEnd = g + r.glyphCount;
            qsizetype printing = 0;
            for (const SegmentScratch::Glyph* p = g; p != gEnd; ++p)
                printing += p->printing ? 1 : 0;
            if (printing > 0) {
                OwnShapingFace& face = *faces.face(r.face);
                uint32_t faceId = kNoKey;
                QList<quint32> indexes(printing);
                QList<QPointF> places(printing);
                std::vector<QRectF> inks(static_cast<std::size_t>(printing));
                // A right-to-left piece's glyphs in logical order: filled from the back.
                const qsizetype step = rightToLeft ? -1 : 1;
                qsizetype slot = rightToLeft ? printing - 1 : 0;
                quint32* index = indexes.data();
                QPointF* place = places.data();
                int32_t gx = pieceX;
                const qreal baseline = f.ascent;
                for (; g != gEnd; ++g) {
                    if (g->printing) {
                        index[slot] = g->index;
                        place[slot] = QPointF(fixedToReal(gx), baseline) + g->offset;
                        inks[static_cast<std::size_t>(slot)] = face.ink(g->index, cache, faceId).translated(place[slot]);
                        slot += step;
                    }
                    gx += g->advance;
                }
                addRun(face, std::move(indexes), std::move(places), std::move(inks));
            }
            if (!rightToLeft)
                pieceX += r.width;
        }
        x += itemWidth;
    }
    pen += running;
    return true;
}

Shaper::~Shaper() { hb_buffer_destroy(buffer); }

SegmentScratch& Shaper::scratch()
{
    if (!scratchKept)
        scratchKept = std::make_unique<SegmentScratch>();
    return *scratchKept;
}

// --- The shaped line. ---

struct Builder {
    FontEntry& f;
    ShapedLine& out;
    bool throughEngine;  // every item through Qt's text engine
    QFixed pen;          // where the next piece starts, from the visual left end

    // A run of one face, its glyphs at their places on the line, with their inks.
    void addRun(const QRawFont& face, QList<quint32> glyphs, QList<QPointF> positions, std::vector<QRectF> inks)
    {
        std::vector<QRectF> chunks;
        chunks.reserve(static_cast<std::size_t>((glyphs.size() + ShapedLine::kInkChunk - 1) / ShapedLine::kInkChunk));
        // A chunk's box from the extremes of its glyphs' inks, a little larger than they are so
        // that no rounding can leave a glyph's ink outside it.
        qreal left = 0, top = 0, right = 0, bottom = 0;
        bool inked = false;
        // The line's ink grows by each chunk's extremes: the same edges as uniting glyph by glyph.
        auto closeChunk = [&] {
            if (inked)
                out.ink |= QRectF(QPointF(left, top), QPointF(right, bottom));
            chunks.push_back(inked ? QRectF(left, top, right - left, bottom - top)
                                         .adjusted(-kChunkSlack, -kChunkSlack, kChunkSlack, kChunkSlack)
                                   : QRectF());
            inked = false;
        };
        for (std::size_t i = 0; i < inks.size(); ++i) {
            if (i > 0 && i % ShapedLine::kInkChunk == 0)
                closeChunk();
            const QRectF& ink = inks[i];
            if (ink.isEmpty())
                continue;
            if (!inked) {
                left = ink.left();
                top = ink.top();
                right = ink.right();
                bottom = ink.bottom();
                inked = true;
            } else {
                left = qMin(left, ink.left());
                top = qMin(top, ink.top());
                right = qMax(right, ink.right());
                bottom = qMax(bottom, ink.bottom());
            }
        }
        if (!inks.empty())
            closeChunk();
        out.glyphCount += static_cast<std::size_t>(glyphs.size());
        QGlyphRun run;
        run.setRawFont(face);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        out.runs.push_back(std::move(run));
        out.inks.push_back(std::move(inks));
        std::vector<QRectF> groups;
        groups.reserve(chunks.size() / static_cast<std::size_t>(ShapedLine::kInkChunk) + 1);
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            if (c % ShapedLine::kInkChunk == 0)
                groups.emplace_back();
            // Empty chunks hold no ink and leave the group as it is.
            if (!chunks[c].isEmpty())
                groups.back() = groups.back().isEmpty() ? chunks[c] : groups.back() | chunks[c];
        }
        out.chunkInks.push_back(std::move(chunks));
        out.groupInks.push_back(std::move(groups));
    }

    // A control character: the selected face's glyph for it, at its advance.
    void addControl(char16_t c, std::size_t at)
    {
        const auto [glyph, advance] = f.glyph(c);
        const QPointF position(pen.toReal(), f.ascent);
        GlyphCache& cache = GlyphCache::instance();
        addRun(f.raw, {glyph}, {position}, {cache.ink(cache.faceId(f.raw), glyph).translated(position)});
        pen += advance;
        out.extents[at] = pen.round().toInt();
    }

    // A stretch of ordinary characters, shaped and ordered as one paragraph, as the painter
    // draws a string: itemized by the engine and shaped item by item, the items in
    // bidirectional order, each item's glyphs split by the face (selected or fallback) they
    // come from.
    void addSegment(std::u16string_view text, std::size_t at)
    {
        ++g_counters.lines;
        g_counters.units += text.size();
        const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        QStackTextEngine engine(s, f.font);
        engine.option.setTextDirection(Qt::LayoutDirectionAuto);
        engine.itemize();
        const int count = static_cast<int>(engine.layoutData->items.size());

        // What the engine would do other than shape each item plainly with HarfBuzz (change
        // its case, space its letters or words, leave it unshaped) it does itself.
        const QFont& font = f.font;
        const bool plainFont = font.letterSpacing() == 0 && font.wordSpacing() == 0 &&
                               (font.styleStrategy() & QFont::PreferNoShaping) == 0;
        const uint designMetrics = engine.option.useDesignMetrics() ? uint(QFontEngine::DesignMetrics) : 0;

        StretchGlyphs& glyphs = m_glyphs;
        glyphs.resize(0);
        glyphs.clusters.assign(text.size(), 0);
        std::vector<ItemGlyphs>& items = m_items;
        items.assign(static_cast<std::size_t>(count), {});
        const auto* units = reinterpret_cast<const char16_t*>(s.utf16());
        for (int k = 0; k < count; ++k) {
            const QScriptItem& si = engine.layoutData->items.at(k);
            const ItemText item{&si, units + si.position, engine.length(k), si.position};
            ItemGlyphs& shaped = items[static_cast<std::size_t>(k)];
            const int before = glyphs.size();
            const bool direct = !throughEngine && plainFont && si.analysis.flags == QScriptAnalysis::None;
            if (!direct || !shapeDirectly(item, engine.fontEngine(si), font.kerning(), designMetrics, glyphs, shaped)) {
                glyphs.resize(before);
                shapeThroughEngine(engine, k, item, glyphs, shaped);
            } else {
                fastpath::taken(fastpath::Shortcut::DirectShaping);
            }
        }

        // The advances of the clusters in logical order, item by item.
        QFixed running;
        std::vector<int>& starts = m_starts;
        for (int k = 0; k < count; ++k) {
            const QScriptItem& si = engine.layoutData->items.at(k);
            const ItemGlyphs& item = items[static_cast<std::size_t>(k)];
            const uint16_t* clusters = glyphs.clusters.data() + si.position;
            const int length = engine.length(k);
            // The first glyph of each cluster; a cluster's glyphs run to the next one's first,
            // which in the usual order of the map is the next unit's.
            const bool ordered = std::is_sorted(clusters, clusters + length);
            if (!ordered) {
                starts.assign(clusters, clusters + length);
                std::sort(starts.begin(), starts.end());
                starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            }
            auto advanceOf = [&](int c) {
                const int first = clusters[c];
                int end = item.count;
                if (ordered) {
                    if (c + 1 < length)
                        end = clusters[c + 1];
                } else if (const auto next = std::upper_bound(starts.begin(), starts.end(), first);
                           next != starts.end()) {
                    end = *next;
                }
                QFixed sum;
                for (int g = first; g < end; ++g)
                    sum += glyphs[item.first + g].effectiveAdvance();
                return sum;
            };
            for (int c = 0; c < length; ++c) {
                const std::size_t unit = at + static_cast<std::size_t>(si.position + c);
                const bool endsCluster = c + 1 == length || clusters[c + 1] != clusters[c];
                if (endsCluster)
                    running += advanceOf(c);
                out.extents[unit] = (pen + running).round().toInt();
            }
        }

        // The items from the visual left end, which goes to the pen whatever the paragraph's
        // direction; the baseline at the selected font's ascent.
        QVarLengthArray<quint8> levels(count);
        QVarLengthArray<int> order(count);
        for (int k = 0; k < count; ++k)
            levels[k] = static_cast<quint8>(engine.layoutData->items.at(k).analysis.bidiLevel);
        QTextEngine::bidiReorder(count, levels.data(), order.data());
        const QPointF origin(pen.toReal(), f.ascent);
        QFixed x;
        for (int v = 0; v < count; ++v) {
            const QScriptItem& si = engine.layoutData->items.at(order[v]);
            const ItemGlyphs& item = items[static_cast<std::size_t>(order[v])];
            const bool rightToLeft = si.analysis.bidiLevel % 2 != 0;
            QFontEngine* itemEngine = engine.fontEngine(si);
            if (itemEngine->type() != QFontEngine::Multi) {
                addPiece(itemEngine, item.first, item.count, rightToLeft, origin + QPointF(x.toReal(), 0));
            } else {
                // Each face's stretch of glyphs in turn, from the item's left end for a
                // left-to-right item, from its right end for a right-to-left one.
                auto* multi = static_cast<QFontEngineMulti*>(itemEngine);
                QFixed pieceX = rightToLeft ? x + item.width : x;
                const int last = item.first + item.count;
                int first = item.first;
                while (first < last) {
                    const int face = static_cast<int>(glyphs[first].index >> kFaceShift);
                    int end = first + 1;
                    QFixed width = glyphs[first].effectiveAdvance();
                    while (end < last && static_cast<int>(glyphs[end].index >> kFaceShift) == face)
                        width += glyphs[end++].effectiveAdvance();
                    if (rightToLeft)
                        pieceX -= width;
                    multi->ensureEngineAt(face);
                    addPiece(multi->engine(face), first, end - first, rightToLeft,
                             origin + QPointF(pieceX.toReal(), 0));
                    if (!rightToLeft)
                        pieceX += width;
                    first = end;
                }
            }
            x += item.width;
        }
        pen += running;
    }

    // The glyphs of one face placed as the painter places them from `at` (as
    // QFontEngine::getGlyphPositions does, untransformed): those that print, each at the pen
    // plus its offset, the pen going right, or left from the piece's right end for a
    // right-to-left piece.
    void addPiece(QFontEngine* face, int first, int count, bool rightToLeft, QPointF at)
    {
        const StretchGlyphs& glyphs = m_glyphs;
        const int end = first + count;
        int printing = 0;
        QFixed xpos;
        for (int g = first; g < end; ++g)
            if (!(glyphs[g].attributes & kDontPrint)) {
                ++printing;
                if (rightToLeft)
                    xpos += glyphs[g].advance;
            }
        if (printing == 0)
            return;
        FaceShaper& fs = shaper().face(face);
        GlyphCache& cache = GlyphCache::instance();
        uint32_t faceId = kNoKey;
        QList<quint32> indexes(printing);
        QList<QPointF> positions(printing);
        std::vector<QRectF> inks(static_cast<std::size_t>(printing));
        quint32* index = indexes.data();
        QPointF* position = positions.data();
        QRectF* ink = inks.data();
        for (int g = first; g < end; ++g) {
            const ShapedGlyph& glyph = glyphs[g];
            if (glyph.attributes & kDontPrint)
                continue;
            if (rightToLeft)
                xpos -= glyph.advance;
            const QFixedPoint fixed(xpos + glyph.offset.x, glyph.offset.y);
            if (!rightToLeft)
                xpos += glyph.advance;
            *index = glyph.index & kGlyphMask;
            *position = fixed.toPointF() + at;
            *ink++ = fs.ink(*index++, cache, faceId).translated(*position++);
        }
        addRun(fs.raw(), std::move(indexes), std::move(positions), std::move(inks));
    }

    std::vector<int> m_starts;
    StretchGlyphs m_glyphs;
    std::vector<ItemGlyphs> m_items;
};

struct CachedLine {
    FaceKey face;
    std::size_t hash{0};  // of the text: lines that share a long prefix are told apart at once
    std::u16string text;
    std::shared_ptr<const ShapedLine> shaped;
};

std::vector<CachedLine>& cache()
{
    static std::vector<CachedLine> kept;
    return kept;
}

std::shared_ptr<ShapedLine> shape(FontEntry& f, std::u16string_view text, bool throughEngine)
{
    auto shaped = std::make_shared<ShapedLine>();
    shaped->extents.assign(text.size(), 0);
    Builder b{f, *shaped, throughEngine, QFixed(), {}, {}, {}};
    std::size_t i = 0;
    while (i < text.size()) {
        if (isOrdinaryControl(text[i])) {
            b.addControl(text[i], i);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isOrdinaryControl(text[end]))
            ++end;
        b.addSegment(text.substr(i, end - i), i);
        i = end;
    }
    shaped->width = b.pen.round().toInt();
    return shaped;
}

}  // namespace

bool isOrdinaryControl(char16_t c)
{
    return c <= kLastC0Control || (c >= kDelete && c <= kLastC1Control) || c == kLineSeparator ||
           c == kParagraphSeparator;
}

std::shared_ptr<const ShapedLine> shapeLine(FontEntry& f, std::u16string_view text)
{
    if (!fastpath::on())
        return shapeLineThroughTextEngine(f, text);
    const FaceKey& face = f.key;
    auto& kept = cache();
    // The line asked for last is asked for again most often (a reach test and the drawing of
    // one line for every part of a block): compared without hashing a long line each time.
    if (!kept.empty() && kept.back().face == face && kept.back().text.size() == text.size() &&
        std::memcmp(kept.back().text.data(), text.data(), text.size() * sizeof(char16_t)) == 0) {
        fastpath::taken(fastpath::Shortcut::ShapingCache);
        return kept.back().shaped;
    }
    const std::size_t hash = std::hash<std::u16string_view>{}(text);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->hash == hash && it->text == text && it->face == face) {
            fastpath::taken(fastpath::Shortcut::ShapingCache);
            // Most recent at the back.
            std::rotate(it, it + 1, kept.end());
            return kept.back().shaped;
        }

    const QFont& font = f.font;
    std::shared_ptr<const ShapedLine> shaped;
    if (font.letterSpacing() == 0 && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase &&
        (font.styleStrategy() & QFont::PreferNoShaping) == 0) {
        shaped = shapeLineOnPublicInterfaces(f, text);
        if (shaped)
            fastpath::taken(fastpath::Shortcut::DirectShaping);
    }
    if (!shaped)
        shaped = shape(f, text, false);

    std::size_t units = text.size();
    for (const CachedLine& c : kept)
        units += c.text.size();
    while (!kept.empty() && (kept.size() >= limits::kMaxShapedLines || units > limits::kMaxShapedUnits)) {
        units -= kept.front().text.size();
        kept.erase(kept.begin());
    }
    kept.push_back(CachedLine{face, hash, std::u16string(text), shaped});
    return shaped;
}

std::shared_ptr<const ShapedLine> shapeLineThroughTextEngine(FontEntry& f, std::u16string_view text)
{
    return shape(f, text, true);
}

std::shared_ptr<const ShapedLine> shapeLineOnPublicInterfaces(FontEntry& f, std::u16string_view text)
{
    auto shaped = std::make_shared<ShapedLine>();
    shaped->extents.assign(text.size(), 0);
    Builder b{f, *shaped, false, QFixed(), {}, {}, {}};
    std::unique_ptr<OwnFaces>& faces = shaper().ownFacesOf(f);
    if (!faces) {
        faces = std::make_unique<OwnFaces>();
        faces->font = f.font;
        faces->faces.push_back(std::make_unique<OwnShapingFace>(f.raw));
    }
    if (!faces->faces[0]->ready())
        return nullptr;
    auto addRun = [&](OwnShapingFace& face, QList<quint32> glyphs, QList<QPointF> places, std::vector<QRectF> inks) {
        b.addRun(face.raw(), std::move(glyphs), std::move(places), std::move(inks));
    };
    SegmentScratch& work = shaper().scratch();
    std::size_t i = 0;
    while (i < text.size()) {
        if (isOrdinaryControl(text[i])) {
            b.addControl(text[i], i);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isOrdinaryControl(text[end]))
            ++end;
        int32_t pen = b.pen.value();
        if (!shapeSegmentOwn(f, *faces, work, text.substr(i, end - i), i, *shaped, pen, addRun))
            return nullptr;
        b.pen = QFixed::fromFixed(pen);
        i = end;
    }
    shaped->width = b.pen.round().toInt();
    return shaped;
}

ShapingCounters shapingCounters() { return g_counters; }

void clearShapingCache()
{
    cache().clear();
    releaseShaper();
}

}  // namespace vm::platform
