// Fonts, device contexts and the block transfers the renderer draws with.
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

// Text-alignment modes: the top of the text cell is always at the reference point.
inline constexpr uint32_t kTaLeft = 0;
inline constexpr uint32_t kTaRight = 2;
inline constexpr uint32_t kTaCenter = 6;

// The device capability that gives pixels per logical inch vertically.
inline constexpr int kLogPixelsY = 90;
}  // namespace gdi

// A font created by the platform; 0 is no font.
using FontHandle = uint32_t;

// Create a font from the record; 0 when the platform refuses it.
FontHandle CreateFontIndirect(const LogFont& record);
// Delete a font; false for a handle that is not a live font.
bool DeleteObject(FontHandle font);
// The screen's device capability (gdi::kLogPixelsY).
int GetDeviceCaps(int index);
// The record a live font was created from (nullptr for dead handles); for inspection.
const LogFont* FontRecord(FontHandle font);
// How many fonts are alive: a leak shows as a count that keeps growing.
std::size_t LiveFontCount();
// The face name of a record as text.
std::u16string FaceNameOf(const LogFont& record);
// The record for a font object turned by rotationDegrees (counterclockwise): the height from
// points and the resolution, escapement and orientation in tenths of a degree, proof quality,
// TrueType-only precision and no OEM character set when the rotation is turned.
LogFont LogFontFor(const StdFont& font, float rotationDegrees, int pixelsPerInchY);
// A font made the way a surface makes its own: unrotated, from the font object.
FontHandle CreateFontFor(const StdFont& font);

struct TextExtent {
    int32_t cx{0};
    int32_t cy{0};
    friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

struct Rect {
    int32_t left{0};
    int32_t top{0};
    int32_t right{0};
    int32_t bottom{0};
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The drawing state of one surface: its selected font, alignment mode and colours.
// The canvas behind it belongs to the surface. Coordinates are logical pixels; a surface of a
// device scale above 1 (a HiDPI screen) draws them at its device resolution.
class DeviceContext {
public:
    struct Impl;
    explicit DeviceContext(std::unique_ptr<Impl> impl);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Select a font; returns the one selected before. Selecting 0 keeps the current font
    // and returns 0, as the platform does with a refused handle.
    FontHandle SelectObject(FontHandle font);
    uint32_t SetTextAlign(uint32_t mode);
    uint32_t textAlign() const;
    // The point of the drawing that lands on the surface's pixel (0, 0): a surface the size of
    // the part of a drawing that is kept holds only that part, and text and edges drawn in the
    // drawing's coordinates put there only the glyphs that reach it. Returns the old one.
    struct Origin {
        int32_t x{0};
        int32_t y{0};
        friend bool operator==(const Origin&, const Origin&) = default;
    };
    Origin SetWindowOrg(Origin origin);
    Origin windowOrg() const;
    // Text drawn from now on puts pixels only inside the rectangle (drawing coordinates); none
    // lets it reach the whole surface. Returns the one before.
    std::optional<Rect> SetClipRect(std::optional<Rect> clip);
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
    // Width and height in pixels of the string in the selected font, unrotated: the advance of
    // the line shaped as a whole (fallback faces for characters the font lacks, bidirectional
    // order, no kerning), and the selected font's cell height.
    TextExtent GetTextExtentPoint32(std::u16string_view text) const;
    // The running extent of the line's clusters in logical order, per character (a character
    // inside a cluster carries the extent before it), in one pass over the shaped line.
    void prefixExtents(std::u16string_view text, std::vector<TextExtent>& out) const;
    // Draw text at (x, y) in the selected font and the given colour, glyph pixels only (colour
    // glyphs as silhouettes), honouring the alignment mode and the font's escapement; only the
    // glyphs that reach the surface are drawn. A right or centred line starts its width (or half
    // of it) back along its baseline, at the nearest pixel of the drawing, halves to even.
    void TextOut(int32_t x, int32_t y, std::u16string_view text, OleColor color);
    // Whether TextOut(x, y, text) on a surface of device scale 1 could set a pixel inside r
    // (drawing coordinates), by the boxes of the glyphs it would put: false means it sets none.
    bool TextMayReach(int32_t x, int32_t y, std::u16string_view text, const Rect& r) const;
    // The classic 3-D edge (edge.h has the values).
    bool DrawEdge(const Rect& rect, uint32_t edge, uint32_t flags);
    Rect clientRect() const;

    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// Copy a rectangle, stretched where the sizes differ; when shrinking, eliminated pixels are
// combined with a logical AND (the default stretching mode). Only SRCCOPY is offered.
inline constexpr uint32_t kSrcCopy = 0x00CC0020;
bool StretchBlt(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, uint32_t rop);
// The same stretch, its result ANDed into the destination's pixels instead of written over
// them: a block copied in pieces makes, piece by piece, what one StretchBlt of it makes.
bool AndStretched(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src,
                  int32_t sx, int32_t sy, int32_t sw, int32_t sh);
// Copy a rectangle, stretched where needed, leaving out the source pixels of one colour.
bool TransparentBlt(DeviceContext& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DeviceContext& src,
                    int32_t sx, int32_t sy, int32_t sw, int32_t sh, OleColor transparent);

}  // namespace vm
