// Fonts, and the painter the control draws on its surfaces with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"

namespace vm {

class StdFont;

// The logical-font record the platform creates fonts from.
struct LogFont {
    static constexpr std::size_t kFaceSize = 32;  // including the terminating NUL

    int32_t height{0};  // negative: character height without internal leading, in pixels
    int32_t width{0};
    int32_t escapement{0};  // tenths of a degree, counterclockwise on the screen
    int32_t orientation{0};
    int32_t weight{0};
    uint8_t italic{0};
    uint8_t underline{0};
    uint8_t strikeOut{0};
    uint8_t charSet{0};
    uint8_t outPrecision{0};
    uint8_t clipPrecision{0};
    uint8_t quality{0};
    uint8_t pitchAndFamily{0};
    std::array<char, kFaceSize> faceName{};
    // The face's whole name, which the field above may cut: the font is matched by it.
    std::u16string fullName;
};

namespace gdi {
inline constexpr uint8_t kOutPrecisionDefault = 0;
inline constexpr uint8_t kOutPrecisionTrueTypeOnly = 7;
inline constexpr uint8_t kClipPrecisionDefault = 0;
inline constexpr uint8_t kQualityProof = 2;
inline constexpr uint8_t kDefaultPitchAnyFamily = 0;
inline constexpr uint8_t kFlagOn = 255;
inline constexpr uint8_t kCharsetAnsi = 0;
inline constexpr uint8_t kCharsetOem = 255;
}  // namespace gdi

// The face name of a record as text.
std::u16string FaceNameOf(const LogFont& record);
// The record for a font object turned by rotationDegrees (counterclockwise): the height from
// points and the resolution, escapement and orientation in tenths of a degree, proof quality,
// TrueType-only precision and no OEM character set when the rotation is turned.
LogFont LogFontFor(const StdFont& font, float rotationDegrees, int pixelsPerInchY);
// The screen's pixels per logical inch, vertically: the resolution fonts are made for.
int screenPixelsPerInchY();

namespace platform {
struct FontEntry;
struct ShapedLine;
}

// How a line sits at the point it is drawn at: the top of its cell is always there, and the
// line starts there (Left), ends there (Right) or has its middle there (Centre).
enum class TextAlign : uint8_t { Left, Right, Centre };

struct TextExtent {
    int32_t cx{0};
    int32_t cy{0};
    friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

class ShapedText;

struct Rect {
    int32_t left{0};
    int32_t top{0};
    int32_t right{0};
    int32_t bottom{0};
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A font made by the platform from a logical-font record: a value, its copies share one font.
// An empty one (the platform refused the record) measures nothing and draws nothing.
class TextFont {
public:
    TextFont() = default;
    // The font of the record; empty when the platform refuses it.
    static TextFont fromRecord(const LogFont& record);
    // The font of a font object turned by rotationDegrees (LogFontFor at the screen's resolution).
    static TextFont turned(const StdFont& font, float rotationDegrees);

    explicit operator bool() const { return m_entry != nullptr; }
    // The record the font was made from; nullptr for an empty font.
    const LogFont* record() const;

    // Width and height in pixels of the string, unrotated: the advance of the line shaped as a
    // whole (fallback faces for characters the font lacks, bidirectional order, no kerning), and
    // the font's cell height.
    TextExtent extent(std::u16string_view text) const;
    // The running extent of the line's clusters in logical order, per character (a character
    // inside a cluster carries the extent before it), in one pass over the shaped line.
    void prefixExtents(std::u16string_view text, std::vector<TextExtent>& out) const;
    // Whether the line drawn at (x, y) of a drawing on a surface of device scale 1 could set a
    // pixel inside r (drawing coordinates), by the boxes of the glyphs it would put: false means
    // it sets none.
    bool mayReach(TextAlign align, int32_t x, int32_t y, std::u16string_view text, const Rect& r) const;

    // The line shaped once in this font, for the many reach tests and drawings a pass asks of the
    // same line.
    ShapedText shape(std::u16string_view text) const;
    // mayReach of a line shaped before: it is not looked up again (a long line is not compared
    // again each time). A line shaped in another font is shaped again in this one.
    bool mayReach(TextAlign align, int32_t x, int32_t y, const ShapedText& line, const Rect& r) const;

    platform::FontEntry* entry() const { return m_entry.get(); }

private:
    std::shared_ptr<platform::FontEntry> m_entry;
};

// A line of text shaped in a font (TextFont::shape): a value a pass holds for the lines it
// tests and draws many times. Its copies share the shaping.
class ShapedText {
public:
    ShapedText() = default;
    std::u16string_view text() const { return m_text; }

private:
    friend class TextFont;
    friend class Painter;
    TextFont m_font;
    std::u16string m_text;
    std::shared_ptr<const platform::ShapedLine> m_shaped;
};

// How many fonts are alive: a leak shows as a count that keeps growing.
std::size_t LiveFontCount();

// Where a drawing lands on a surface: the point of the drawing at the surface's pixel (0, 0),
// and the rectangle (drawing coordinates) text puts pixels in; without one it reaches the whole
// surface. A surface the size of the part of a drawing that is kept holds only that part, and
// text drawn in the drawing's coordinates puts there only the glyphs that reach it.
struct DrawingWindow {
    int32_t x{0};
    int32_t y{0};
    std::optional<Rect> clip;
};

// What the control draws with on one surface: its own pixels (the canvas behind it belongs to
// the surface), and nothing selected: every call takes the font, colour and place it needs.
// Coordinates are logical pixels; a surface of a device scale above 1 (a HiDPI screen) draws
// them at its device resolution.
class Painter {
public:
    struct Impl;
    explicit Painter(std::unique_ptr<Impl> impl);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Hold every pixel of the surface now, in the background: drawing that will cover most of
    // a surface then never grows what is held, line by line.
    void holdAll();
    // The held device pixels of the surface (0xFFRRGGBB), row by row, for reading many at a time; a
    // pixel outside them is the background. Valid until the surface is drawn on or changed.
    struct HeldPixels {
        const uint32_t* pixels{nullptr};
        int32_t left{0};
        int32_t top{0};
        int32_t width{0};
        int32_t height{0};
        std::ptrdiff_t stride{0};  // in pixels
        uint32_t background{0};
    };
    HeldPixels heldPixels() const;
    // Draw a line of text at (x, y) of the drawing in the font and colour, glyph pixels only
    // (colour glyphs as silhouettes), placed as align says and turned with the font's
    // escapement; only the glyphs that reach the surface are drawn. A right or centred line
    // starts its width (or half of it) back along its baseline, at the nearest pixel of the
    // drawing, halves to even.
    void text(const TextFont& font, TextAlign align, int32_t x, int32_t y, std::u16string_view text, OleColor color,
              const DrawingWindow& window = {});
    // The same of a line shaped before (TextFont::shape): it is not looked up again. A line
    // shaped in another font is shaped again in this one, and with the shortcuts off every
    // line is shaped afresh.
    void text(const TextFont& font, TextAlign align, int32_t x, int32_t y, const ShapedText& line, OleColor color,
              const DrawingWindow& window = {});
    // The classic 3-D edge (edge.h has the values).
    bool edge(const Rect& rect, uint32_t edge, uint32_t flags);
    Rect clientRect() const;

    // Lines, boxes and pixels, for controls that draw their own face. Nothing is anti-aliased,
    // so drawn pixels carry exactly the resolved colour and read back so with pixel().
    //
    // A line from (x1, y1) towards (x2, y2). A line one pixel wide leaves out its end point, so
    // that lines drawn end to end meet without overlapping; a wider line is a pen of that width
    // with round ends and reaches past both points by half its width.
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor color, int32_t width);
    // Fills the box with the corners (x1, y1) and (x2, y2), both included, in either order.
    void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor color);
    // The dotted rectangle that shows the keyboard focus, just inside the rectangle's edges.
    void focusRect(const Rect& rect, OleColor color);
    // The colour (0x00BBGGRR) of a pixel, or -1 outside the surface.
    int64_t pixel(int32_t x, int32_t y) const;

    // Copy a rectangle of src, stretched where the sizes differ; when shrinking, the pixels
    // that fall together are combined with a logical AND. False when a surface or a rectangle
    // is missing.
    bool stretch(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Painter& src, int32_t sx, int32_t sy, int32_t sw,
                 int32_t sh);
    // The same stretch, its result ANDed into the pixels here instead of written over them: a
    // block copied in pieces makes, piece by piece, what one stretch of it makes.
    bool stretchAnded(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Painter& src, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh);
    // Copy a rectangle, stretched where needed, leaving out the source pixels of the key colour.
    bool blitKeyed(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Painter& src, int32_t sx, int32_t sy, int32_t sw,
                   int32_t sh, OleColor key);

    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vm
