// A line shaped as the painter's drawText shapes it, on public interfaces only: bidi levels and
// visual order from ICU, script runs from QChar::script (Common and Inherited characters
// joining the run around them), the face of each character from the label's font or the
// fallback families fontconfig sorts for its script, and each run of one level, script and face
// shaped with HarfBuzz through hb-ft on our own FreeType faces (the glyph cache's, proven to be
// Qt's by their head tables), loaded with the flags Qt's face loads with. Small tables per face
// answer HarfBuzz's questions about glyphs and advances, and the glyphs are placed and inked in
// one pass; the advances and cluster ends measure every prefix in that pass too.
//
// What only Qt's text engine does (letter or word spacing, a change of case, no shaping), a
// face that cannot be shaped on our own, and every line when the fast paths are off, is laid out
// by QTextLayout, its public face: the glyph runs QTextLine gives and the extents of the
// cluster edges it reports.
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
#include <QTextLayout>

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
constexpr qreal kChunkSlack = 1.0 / 64;  // pixels

// The slots of each of a face's tables, by code point or glyph modulo their number.
constexpr std::size_t kFaceTableSlots = 512;
constexpr uint32_t kNoKey = std::numeric_limits<uint32_t>::max();

ShapingCounters g_counters;

constexpr bool ordinaryControl(char16_t c)
{
    return c <= kLastC0Control || (c >= kDelete && c <= kLastC1Control) || c == kLineSeparator ||
           c == kParagraphSeparator;
}

// Lengths in 1/64 pixels, as HarfBuzz and FreeType give them, rounded to whole pixels as Qt's
// painter rounds them (halves up).
constexpr int32_t kFixedOne = 64;
int32_t roundedFixed(int32_t v) { return (v + kFixedOne / 2) & -kFixedOne; }
int32_t fixedToPixels(int32_t v) { return roundedFixed(v) / kFixedOne; }
qreal fixedToReal(int32_t v) { return static_cast<qreal>(v) / kFixedOne; }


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

// Qt's script, category and combining class of the characters below kTableEnd (Latin and its punctuation, most
// of what a caption holds), from tables made once.
constexpr char32_t kTableEnd = 0x250;
struct CommonProperties {
    std::array<QChar::Script, kTableEnd> scripts{};
    std::array<hb_unicode_general_category_t, kTableEnd> categories{};
    std::array<hb_unicode_combining_class_t, kTableEnd> combiningClasses{};
};
CommonProperties makeCommonProperties()
{
    CommonProperties p;
    for (char32_t u = 0; u < kTableEnd; ++u) {
        p.scripts[u] = QChar::script(u);
        p.categories[u] = categoryOf(QChar::category(u));
        p.combiningClasses[u] = hb_unicode_combining_class_t(QChar::combiningClass(u));
    }
    return p;
}
// Made as the library loads (Qt's Unicode tables are plain data), so that a lookup, made for
// every character HarfBuzz shapes, asks no guard first.
const CommonProperties kCommonProperties = makeCommonProperties();
const CommonProperties& commonProperties() { return kCommonProperties; }

QChar::Script scriptOfCharacter(char32_t c)
{
    return c < kTableEnd ? commonProperties().scripts[c] : QChar::script(c);
}

hb_unicode_combining_class_t combiningClass(hb_unicode_funcs_t*, hb_codepoint_t u, void*)
{
    return u < kTableEnd ? commonProperties().combiningClasses[u]
                         : hb_unicode_combining_class_t(QChar::combiningClass(char32_t(u)));
}

hb_unicode_general_category_t generalCategory(hb_unicode_funcs_t*, hb_codepoint_t u, void*)
{
    return u < kTableEnd ? commonProperties().categories[u] : categoryOf(QChar::category(char32_t(u)));
}

hb_codepoint_t mirroring(hb_unicode_funcs_t*, hb_codepoint_t u, void*) { return QChar::mirroredChar(char32_t(u)); }

hb_script_t script(hb_unicode_funcs_t*, hb_codepoint_t u, void*) { return scriptOf(scriptOfCharacter(char32_t(u))); }

// Composition and decomposition through Qt's normalization, with the engine's reading of
// decompositions into more than two characters.
hb_bool_t compose(hb_unicode_funcs_t*, hb_codepoint_t a, hb_codepoint_t b, hb_codepoint_t* ab, void*)
{
    QString s;
    s += QChar::fromUcs4(char32_t(a));
    s += QChar::fromUcs4(char32_t(b));
    const QList<uint> composed = s.normalized(QString::NormalizationForm_C).toUcs4();
    if (composed.isEmpty())
        return false;
    *ab = composed.front();
    return composed.size() == 1;
}

hb_bool_t decompose(hb_unicode_funcs_t*, hb_codepoint_t ab, hb_codepoint_t* a, hb_codepoint_t* b, void*)
{
    if (QChar::decompositionTag(char32_t(ab)) != QChar::Canonical)
        return false;
    QString normalized = QChar::decomposition(char32_t(ab));
    const QList<uint> parts = normalized.toUcs4();
    if (parts.isEmpty())
        return false;
    *a = parts[0];
    if (parts.size() == 1) {
        *b = 0;
        return *a != ab;
    }
    *b = parts[1];
    if (parts.size() == 2) {
        // A character that decomposes to one that decomposes again is taken apart once only.
        const QList<uint> recomposed = normalized.normalized(QString::NormalizationForm_C).toUcs4();
        const hb_codepoint_t c = recomposed.isEmpty() ? *a : recomposed.front();
        if (c != *a && c != ab) {
            *a = c;
            *b = 0;
        }
        return true;
    }
    *b = parts.back();
    normalized.chop(QChar::requiresSurrogates(char32_t(*b)) ? 2 : 1);
    const QList<uint> recomposed = normalized.normalized(QString::NormalizationForm_C).toUcs4();
    if (!recomposed.isEmpty())
        *a = recomposed.front();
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

    hb_buffer_t* buffer;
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
            const qreal wanted = m_raw.pixelSize() * kFixedOne;  // as the strikes' sizes, 1/64 pixels
            for (int i = 1; i < face->num_fixed_sizes; ++i)
                if (std::abs(face->available_sizes[i].y_ppem - wanted) < std::abs(face->available_sizes[best].y_ppem - wanted))
                    best = i;
            if (FT_Select_Size(face, best) != FT_Err_Ok)
                return;
            // Qt's face scales the strike by its height in pixels.
            if (face->available_sizes[best].height <= 0)
                return;
            m_bitmapScale = static_cast<int>(int64_t{qRound(m_raw.pixelSize() * kFixedOne)} * kFixedOne /
                                             (int64_t{face->available_sizes[best].height} * kFixedOne));
            if (m_bitmapScale == 0)
                return;
        } else if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(qRound(m_raw.pixelSize() * kFixedOne)), 0,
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
                                           kFixedOne / 2) / kFixedOne);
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
            const std::size_t at = faceNamed(name);
            if (faces[at]->ready() && has(*faces[at]))
                return at;
        }
        return 0;
    }

    // The fallback face of a family: the font with that family alone, in the font's style
    // strategy and hinting.
    std::size_t faceNamed(const QString& name)
    {
        if (const auto known = byFamily.find(name); known != byFamily.end())
            return known->second;
        QFont fallback(font);
        fallback.setFamilies({name});
        fallback.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
        const QRawFont raw = QRawFont::fromFont(fallback);
        GlyphCache::instance().setStyleAsked(raw, font.weight() >= QFont::Bold, font.italic());
        auto made = std::make_unique<OwnShapingFace>(raw);
        const std::size_t at = faces.size();
        faces.push_back(std::move(made));
        byFamily.emplace(name, at);
        return at;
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

// What a stretch is shaped with, kept from one stretch to the next so that a line allocates
// nothing per character once the tables are as long as its longest stretch.
struct SegmentScratch {
    std::vector<UBiDiLevel> found;  // as ICU gives them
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

// The bidi levels of the text as one paragraph, its direction from its first strong character,
// from ICU; a text of characters below the first right-to-left block is all at level 0 without
// asking.
bool bidiLevels(std::u16string_view text, std::vector<UBiDiLevel>& levels)
{
    const int n = static_cast<int>(text.size());
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < kFirstRightToLeftBlock; })) {
        levels.assign(text.size(), 0);
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(n, 0, &status), ubidi_close);
    if (U_FAILURE(status) || !bidi) {
        qWarning("shaping: ICU could not open a bidi paragraph of %d units (%s)", n, u_errorName(status));
        return false;
    }
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), n, UBIDI_DEFAULT_LTR, nullptr, &status);
    const UBiDiLevel* found = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_FAILURE(status) || !found) {
        qWarning("shaping: ICU could not find the bidi levels of %d units (%s)", n, u_errorName(status));
        return false;
    }
    levels.assign(found, found + n);
    return true;
}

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
    std::vector<UBiDiLevel>& levels = work.levels;
    if (!bidiLevels(text, work.found))
        return false;
    levels = work.found;
    // An embedding or override control, and the one that ends it, is at the level outside it
    // (the lower of the characters around it), as Qt's text engine places it.
    const UBiDiLevel* found = work.found.data();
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
    // The items (runs of one level and script) in visual order, and within an item its pieces
    // of one face from its left end, as QTextLine gives them (a right-to-left item's pieces in
    // the reverse of their logical order); a right-to-left piece's glyphs kept in logical
    // order, as its characters come.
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
        int32_t pieceX = x;
        for (std::size_t piece = first; piece < end; ++piece) {
            const SegmentScratch::Run& r = runs[rightToLeft ? first + end - 1 - piece : piece];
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
            pieceX += r.width;
        }
        x = pieceX;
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

// The whole text as one line of a layout, in the given direction, from x = 0 (its visual left
// end whatever the direction).
QTextLine layOutAsOneLine(QTextLayout& layout, Qt::LayoutDirection direction)
{
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setNumColumns(static_cast<int>(layout.text().size()));
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return line;
}

// Each cluster's advance of a text of one direction, in 1/64 pixels, added at its last unit,
// from a layout of the text alone in that direction. QTextLine gives a grapheme's edges: its
// trailing edge is the next cluster's leading one, so that the graphemes after the first of a
// ligature share it and lead from inside the ligature; a cluster's advance is the distance from
// its first grapheme's leading edge to their trailing one. A grapheme may hold more than one
// cluster: a non-joiner, or a mark the label's face has where the character before it is not
// in it (or the other way round: they come from different faces), starts one, and the clusters
// after the first take the rest of the grapheme's advance, up to the next grapheme's leading
// edge, at the grapheme's last unit. An object the layout has no document to size takes no room
// here (its initial width only moves what follows it).
//
// QTextLine finds an edge by walking its item from the line's start, so the text is laid out in
// lines of about kMeasuringColumns characters (broken where a line may break, never inside a
// cluster; the items are shaped whole as before): each edge costs a short walk.
constexpr int kMeasuringColumns = 64;
void clusterAdvances(const QFont& font, Qt::LayoutDirection direction, const QRawFont& face, std::u16string_view text,
                     int32_t* unitAdvance)
{
    const int n = static_cast<int>(text.size());
    QTextLayout layout(QString::fromUtf16(text.data(), n), font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setNumColumns(kMeasuringColumns);
    layout.endLayout();
    if (layout.lineCount() == 0)
        return;
    auto next = [&](int pos) { return std::max(pos + 1, layout.nextCursorPosition(pos, QTextLayout::SkipCharacters)); };
    auto fixed = [](qreal x) { return static_cast<int32_t>(qRound(x * kFixedOne)); };
    auto codePoint = [&](int u) {
        const char16_t c = text[static_cast<std::size_t>(u)];
        if (QChar::isHighSurrogate(c) && u + 1 < n && QChar::isLowSurrogate(text[static_cast<std::size_t>(u) + 1]))
            return QChar::surrogateToUcs4(c, text[static_cast<std::size_t>(u) + 1]);
        return char32_t(c);
    };
    int lineIndex = 0;
    int g = 0;
    while (g < n) {
        // The line that holds the grapheme answers for its whole cluster.
        QTextLine line = layout.lineAt(lineIndex);
        while (lineIndex + 1 < layout.lineCount() && g >= line.textStart() + line.textLength())
            line = layout.lineAt(++lineIndex);
        const qreal leading = line.cursorToX(g, QTextLine::Leading);
        const qreal trailing = line.cursorToX(g, QTextLine::Trailing);
        const int graphemeEnd = std::min(next(g), n);
        int end = graphemeEnd;
        while (end < n && line.cursorToX(end, QTextLine::Trailing) == trailing &&
               line.cursorToX(end, QTextLine::Leading) != trailing)
            end = next(end);
        end = std::min(end, n);
        int firstEnd = end;  // the end of the first cluster
        for (int u = g + 1, before = g; u < graphemeEnd && firstEnd == end; ++u) {
            if (QChar::isLowSurrogate(text[static_cast<std::size_t>(u)]))
                continue;
            const char32_t c = codePoint(u);
            if (c == kZeroWidthNonJoiner ||
                (QChar::isMark(c) && face.supportsCharacter(c) != face.supportsCharacter(codePoint(before))))
                firstEnd = u;
            before = u;
        }
        if (text[static_cast<std::size_t>(g)] != kObjectReplacement)
            unitAdvance[firstEnd - 1] += fixed(std::abs(trailing - leading));
        if (firstEnd != end)
            unitAdvance[end - 1] += fixed(std::abs(line.cursorToX(end, QTextLine::Leading) - trailing));
        g = end;
    }
}

struct Builder {
    FontEntry& f;
    ShapedLine& out;
    int32_t pen{0};  // where the next piece starts, from the visual left end, in 1/64 pixels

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
        const QPointF position(fixedToReal(pen), f.ascent);
        GlyphCache& cache = GlyphCache::instance();
        addRun(f.raw, {glyph}, {position}, {cache.ink(cache.faceId(f.raw), glyph).translated(position)});
        pen += advance * kFixedOne;
        out.extents[at] = fixedToPixels(pen);
    }

    // A stretch of ordinary characters laid out by QTextLayout as one paragraph, as the
    // painter's drawText lays out a string: its glyph runs, each drawn in the face of the
    // label's font or the fallback of that family, and each unit's extent from the edges of
    // the clusters QTextLine reports.
    bool addLaidOut(OwnFaces& faces, std::u16string_view text, std::size_t at)
    {
        ++g_counters.lines;
        g_counters.units += text.size();
        QTextLayout layout(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), f.font);
        const QTextLine line = layOutAsOneLine(layout, Qt::LayoutDirectionAuto);
        if (!line.isValid())
            return true;

        // Each cluster's advance, at its last unit, from each run of one level laid out alone in
        // its direction (QTextLine places the cursor where the direction changes at the end of
        // the run before it, not at its cluster's edge). No cluster is shaped across runs.
        std::vector<int32_t> unitAdvance(text.size(), 0);
        std::vector<UBiDiLevel> levels;
        if (!bidiLevels(text, levels))
            return false;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = start + 1;
            while (end < text.size() && levels[end] == levels[start])
                ++end;
            clusterAdvances(f.font, levels[start] % 2 ? Qt::RightToLeft : Qt::LeftToRight, f.raw,
                            text.substr(start, end - start), unitAdvance.data() + start);
            start = end;
        }
        int32_t running = 0;
        for (std::size_t u = 0; u < text.size(); ++u) {
            running += unitAdvance[u];
            out.extents[at + u] = fixedToPixels(pen + running);
        }

        // The runs from the visual left end, which goes to the pen whatever the paragraph's
        // direction; the baseline at the selected font's ascent.
        const QPointF shift(fixedToReal(pen), f.ascent - line.ascent());
        GlyphCache& cache = GlyphCache::instance();
        const QString ownFamily = f.raw.familyName();
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            if (glyphs.isEmpty())
                continue;
            const QString family = run.rawFont().familyName();
            const QRawFont face = family == ownFamily ? f.raw : faces.face(faces.faceNamed(family))->raw();
            const uint32_t faceId = cache.faceId(face);
            QList<QPointF> places = run.positions();
            std::vector<QRectF> inks(static_cast<std::size_t>(glyphs.size()));
            for (qsizetype k = 0; k < glyphs.size(); ++k) {
                places[k] += shift;
                inks[static_cast<std::size_t>(k)] = cache.ink(faceId, glyphs[k]).translated(places[k]);
            }
            addRun(face, glyphs, std::move(places), std::move(inks));
        }
        pen += running;
        return true;
    }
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

// The faces of the font, made on first use.
OwnFaces& ownFaces(FontEntry& f)
{
    std::unique_ptr<OwnFaces>& faces = shaper().ownFacesOf(f);
    if (!faces) {
        faces = std::make_unique<OwnFaces>();
        faces->font = f.font;
        faces->faces.push_back(std::make_unique<OwnShapingFace>(f.raw));
    }
    return *faces;
}

// The line's stretches between its control characters, each shaped by `segment(text, at)`,
// the controls drawn as the selected face's own glyphs; null when a stretch cannot be shaped.
template <class Segment>
std::shared_ptr<ShapedLine> shapeStretches(FontEntry& f, std::u16string_view text, Segment&& segment)
{
    auto shaped = std::make_shared<ShapedLine>();
    shaped->extents.assign(text.size(), 0);
    Builder b{f, *shaped};
    std::size_t i = 0;
    while (i < text.size()) {
        if (ordinaryControl(text[i])) {
            b.addControl(text[i], i);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !ordinaryControl(text[end]))
            ++end;
        if (!segment(b, text.substr(i, end - i), i))
            return nullptr;
        i = end;
    }
    shaped->width = fixedToPixels(b.pen);
    return shaped;
}

}  // namespace

bool isOrdinaryControl(char16_t c) { return ordinaryControl(c); }

std::shared_ptr<const ShapedLine> shapeLine(FontEntry& f, std::u16string_view text)
{
    if (!fastpath::on())
        return shapeLineThroughTextLayout(f, text);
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

    // What only QTextLayout does (letter or word spacing, a change of case, no shaping), and
    // a face that cannot be shaped on our own, is laid out by QTextLayout.
    const QFont& font = f.font;
    std::shared_ptr<const ShapedLine> shaped;
    if (font.letterSpacing() == 0 && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase &&
        (font.styleStrategy() & QFont::PreferNoShaping) == 0) {
        shaped = shapeLineOnPublicInterfaces(f, text);
        if (shaped)
            fastpath::taken(fastpath::Shortcut::DirectShaping);
    }
    if (!shaped)
        shaped = shapeLineThroughTextLayout(f, text);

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

std::shared_ptr<const ShapedLine> shapeLineThroughTextLayout(FontEntry& f, std::u16string_view text)
{
    OwnFaces& faces = ownFaces(f);
    return shapeStretches(f, text, [&](Builder& b, std::u16string_view stretch, std::size_t at) {
        return b.addLaidOut(faces, stretch, at);
    });
}

std::shared_ptr<const ShapedLine> shapeLineOnPublicInterfaces(FontEntry& f, std::u16string_view text)
{
    OwnFaces& faces = ownFaces(f);
    if (!faces.faces[0]->ready())
        return nullptr;
    SegmentScratch& work = shaper().scratch();
    return shapeStretches(f, text, [&](Builder& b, std::u16string_view stretch, std::size_t at) {
        return shapeSegmentOwn(f, faces, work, stretch, at, b.out, b.pen,
                               [&](OwnShapingFace& face, QList<quint32> glyphs, QList<QPointF> places,
                                   std::vector<QRectF> inks) {
                                   b.addRun(face.raw(), std::move(glyphs), std::move(places), std::move(inks));
                               });
    });
}

ShapingCounters shapingCounters() { return g_counters; }

void clearShapingCache()
{
    cache().clear();
    releaseShaper();
}

}  // namespace vm::platform
