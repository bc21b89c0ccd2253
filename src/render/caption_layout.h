// The caption layout: splitting, measuring, the rotated block's corners and bounds, and where the
// block lands in the control's picture. Plain arithmetic over measured extents and, for the
// overhang, over pixels the renderer has drawn; nothing here draws.
//
// layout runs the stages in order:
//   splitAndMeasure -> overhangBand (the widest line's pixels from the metrics) -> MeasureInkExtent
//   -> widenToInkExtent -> blockHeight -> squareSurface -> referenceCorners -> boundsWithShadow
//   -> placement -> lineReferencePoint and shadowPoint per line, and AutoSizeControl after
// compositing. It gives a plan, a value; the caller draws the plan.
//
// Every 16- and 32-bit integer result is overflow-checked and every real is rounded half to
// even; both raise vm::err::kOverflow, a non-finite real raises vm::err::kFloatingPoint. Where
// one property's value is what overflows (the shadow's offsets, the caption's number of lines),
// the message names it and the bound it passed, and ends with the plain reason ("Overflow").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"

namespace vm::layout {

// Width and height in pixels of a string in the current font (the platform's own type, so a
// font's measurements pass straight through).
using TextExtent = vm::TextExtent;

inline constexpr char16_t kCarriageReturn = u'\r';
inline constexpr char16_t kLineFeed = u'\n';

// AlignHorizConstants and AlignVertConstants values.
inline constexpr int32_t kAlignLeftJustify = 0;
inline constexpr int32_t kAlignRightJustify = 1;
inline constexpr int32_t kAlignCenter = 2;
inline constexpr int32_t kAlignFitWidth = 3;
inline constexpr int32_t kAlignTopJustify = 0;
inline constexpr int32_t kAlignBottomJustify = 1;
inline constexpr int32_t kAlignMiddle = 2;
inline constexpr int32_t kAlignFitHeight = 3;

// The size a newly placed control takes (the size-template label lblStandard), in twips.
inline constexpr double kStandardWidthTwips = 1815;
inline constexpr double kStandardHeightTwips = 495;

// The screen's twips per pixel at 96 pixels per inch; callers pass the screen's real factors.
inline constexpr double kTwipsPerPixelAt96Dpi = 15;

// Degrees to radians with the constant the angle has always been converted with, and the
// half turn derived from it (not M_PI: the corners must round the same way everywhere).
inline constexpr double kPiApprox = 3.14159265358979;
inline constexpr double kHalfTurnDegrees = 180;
inline constexpr double kRadiansPerDegree = kPiApprox / kHalfTurnDegrees;
inline constexpr double kPi = kRadiansPerDegree * kHalfTurnDegrees;

// The extent of text in the font the caption is measured in.
class Measurer {
public:
    virtual ~Measurer() = default;
    virtual TextExtent extent(std::u16string_view text) const = 0;
    // The extent of every prefix of the line (1, 2, ... size characters), replacing out's
    // contents. This one measures each prefix on its own (quadratic); a platform whose widths
    // add up overrides it with a single pass that gives the same numbers.
    virtual void prefixExtents(std::u16string_view line, std::vector<TextExtent>& out) const;
};

struct Point {
    int32_t x{0};
    int32_t y{0};
    friend bool operator==(const Point&, const Point&) = default;
};

// ---- 1. Line splitting and measuring -------------------------------------------------------

struct LineSplit {
    // 1-based: lines[0] always exists and is empty, lines[1..n] are the caption's lines. The
    // empty slot is what the overhang stage draws when there is no line (widest == 0).
    std::vector<std::u16string> lines{std::u16string{}};
    int16_t n{0};
    int16_t widest{0};  // the line that first reached W (the earlier one on ties), 0 if none
    int32_t W{0};       // greatest width of any prefix of any line
    int32_t h{0};       // greatest height
};

// CR and LF separate lines; runs of breaks end one line only, empty lines produce nothing.
// Measures every prefix of every line (one prefixExtents call per line), as if each character
// appended were followed by measuring the whole line so far. More than 32767 lines overflow.
LineSplit splitAndMeasure(std::u16string_view caption, const Measurer& measurer);

// ---- 2. Overhang measurement ---------------------------------------------------------------

// The band the widest line is drawn on to look for ink past its advance width. Twips are what
// the surface is sized with (W always by TPPX, h always by TPPY); the pixel sizes are those
// twips divided back per axis, as MeasureInkExtent scans them.
struct OverhangBand {
    double widthTwips{0};
    double heightTwips{0};
    double widthPx{0};
    double heightPx{0};
    Point pen;  // where the line starts: (h, 0) with the -90 degree font, else (0, 0)
    friend bool operator==(const OverhangBand&, const OverhangBand&) = default;
};

OverhangBand overhangBand(int32_t W, int32_t h, bool angleIsNonZero, double twipsPerPixelX, double twipsPerPixelY);

// A pixel of the band as a colour (0 is black), or -1 outside the surface.
using PixelReader = std::function<int64_t(int32_t x, int32_t y)>;

// One more than the coordinate of the farthest black pixel at or beyond w along the line
// (rows downward with angleIsNonZero, else columns rightward), or 0. Scans from the far edge
// of the band down to w, and across from 1 (row and column 0 are never read), with
// single-precision counters; a fractional counter reads the pixel it rounds to. A band too
// long for a single-precision counter to step through raises the overflow error.
int32_t MeasureInkExtent(int32_t w, bool angleIsNonZero, double bandWidthPx, double bandHeightPx,
                         const PixelReader& pixel);

// The same scan over a 32-bit pixel buffer, without a call per pixel. A pixel is black when it
// equals `black` exactly (0 for OLE colours, 0xFF000000 for opaque ARGB); pixels beyond the
// buffer are not black.
struct PixelBuffer {
    const uint32_t* pixels{nullptr};
    int32_t width{0};
    int32_t height{0};
    std::ptrdiff_t stride{0};  // in pixels, from one row to the next
    uint32_t black{0};
    // The band's pixel the buffer's first one is.
    int32_t left{0};
    int32_t top{0};
};

int32_t MeasureInkExtent(int32_t w, bool angleIsNonZero, double bandWidthPx, double bandHeightPx,
                         const PixelBuffer& band);

// W raised to the ink extent E: ArrayMax(W, E as a single-precision real), back to 32 bits.
int32_t widenToInkExtent(int32_t W, int32_t E);

// The smallest / largest element; the first one wins among equals. Visits the elements with a
// 16-bit counter, so more than 32767 elements overflow; an empty span is an invalid call.
double ArrayMin(std::span<const double> values);
double ArrayMax(std::span<const double> values);

// ---- 3. Block and surface size -------------------------------------------------------------

// H = n x h.
int32_t blockHeight(int16_t n, int32_t h);

// LabelAngle in radians; NaN and infinities raise the floating-point error.
double angleRadians(float labelAngle);

struct Surface {
    double sideTwips{0};  // width and height of the square scratch surface
    int32_t cx{0};
    int32_t cy{0};
    double a{0};  // LabelAngle in radians
    friend bool operator==(const Surface&, const Surface&) = default;
};

Surface squareSurface(int32_t W, int32_t H, float labelAngle, double twipsPerPixelX, double twipsPerPixelY);

// ---- 4. Reference corner -------------------------------------------------------------------

// How lines sit at their reference point. None: AlignHoriz outside 0..3, the surface keeps the
// mode it had.
enum class AlignMode { Left, Right, Centre, None };

struct Corners {
    AlignMode mode{AlignMode::None};
    // P0 start of the first line's top edge, P1 its end, P2 and P3 the far corners.
    std::array<Point, 4> p{};
    friend bool operator==(const Corners&, const Corners&) = default;
};

Corners referenceCorners(int32_t alignHoriz, int32_t W, int32_t H, int32_t cx, int32_t cy, double a);

// ---- 5. Bounds and shadow ------------------------------------------------------------------

struct Bounds {
    int32_t minX{0};
    int32_t maxX{0};
    int32_t minY{0};
    int32_t maxY{0};
    int32_t boxW{0};
    int32_t boxH{0};
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The axis-aligned bounds of P0..P3, widened by the shadow: a shadow offset below 1 lowers the
// minimum, any other raises the maximum. An edge or a side past 32 bits names the offset.
Bounds boundsWithShadow(const Corners& corners, int32_t shadowX, int32_t shadowY);

// Where a line's shadow copy is drawn: the line's point plus (shadowX, shadowY); a coordinate past
// 32 bits names the offset.
Point shadowPoint(Point at, int32_t shadowX, int32_t shadowY);

// ---- 6. Line reference points --------------------------------------------------------------

// Where line i (1..n) is drawn: i - 1 line heights from the centre along P0 -> P3. The shadow
// copy goes at this point plus (ShadowX, ShadowY). i outside 1..n is an invalid call.
// The 32-bit products (i - 1) x (x3 - x0) and (i - 1) x (y3 - y0) bound a caption: unturned,
// y3 - y0 is the block's height n x h (h the line height in pixels), so the last line needs
// (n - 1) x n x h below 2^31. layOut names that bound when a caption passes it.
Point lineReferencePoint(int16_t i, int16_t n, const Corners& corners, int32_t cx, int32_t cy);

// ---- 7. Placement --------------------------------------------------------------------------

struct Placement {
    // The size picCropped is given: the block's with AutoSize, else the control's.
    double pictureWidthTwips{0};
    double pictureHeightTwips{0};
    // The destination of the block's rectangle in picCropped, in pixels.
    int32_t dx{0};
    int32_t dy{0};
    int32_t dw{0};
    int32_t dh{0};
};

Placement placement(bool autoSize, int32_t alignHoriz, int32_t alignVert, const Bounds& bounds, double controlWidth,
                    double controlHeight, double twipsPerPixelX, double twipsPerPixelY);

// ---- AutoSizeControl ----------------------------------------------------------------------

struct AutoSizeInput {
    bool isNew{false};  // a newly placed control
    bool autoSize{false};
    double width{0};  // the control's outer size, twips
    double height{0};
    double scaleWidth{0};  // its inner size, twips
    double scaleHeight{0};
    double croppedWidth{0};  // picCropped's size, twips
    double croppedHeight{0};
};

struct ControlSize {
    double width{0};
    double height{0};
    friend bool operator==(const ControlSize&, const ControlSize&) = default;
};

// The size to give the control, Width first and then Height, or nothing to change.
std::optional<ControlSize> AutoSizeControl(const AutoSizeInput& in);

// ---- The whole layout ----------------------------------------------------------------------

struct LayoutInput {
    std::u16string_view caption;
    float labelAngle{0};
    int32_t alignHoriz{kAlignLeftJustify};
    int32_t alignVert{kAlignTopJustify};
    int32_t shadowX{0};
    int32_t shadowY{0};
    bool autoSize{false};
    double controlWidth{0};  // twips
    double controlHeight{0};
    double twipsPerPixelX{kTwipsPerPixelAt96Dpi};
    double twipsPerPixelY{kTwipsPerPixelAt96Dpi};
};

// The caption laid out: everything its drawing needs, in the order the stages compute it.
struct CaptionPlan {
    // How far the layout got: a stage that raises leaves the plan with the stages before it.
    enum class Stage : uint8_t {
        None,
        Measured,          // split
        OverhangMeasured,  // band, inkExtent, W
        BlockMeasured,     // H
        SurfaceReady,      // surface
        CornersReady,      // corners
        Placed,            // bounds, placement
        LinesLaidOut,      // linePoints, shadowPoints: all of them
    };
    Stage done{Stage::None};
    LineSplit split;  // W there is the measured width, before the overhang
    OverhangBand band;
    int32_t inkExtent{0};  // E
    int32_t W{0};          // after the overhang
    int32_t H{0};
    Surface surface;
    Corners corners;
    Bounds bounds;
    Placement placement;
    // Where line i is drawn and where its shadow copy goes, 1-based like split.lines ([0] unused).
    // A line whose point, or its shadow's, raised is in neither; a line whose shadow raised
    // is in linePoints only.
    std::vector<Point> linePoints{Point{}};
    std::vector<Point> shadowPoints{Point{}};

    bool reached(Stage stage) const { return done >= stage; }
    // How many lines, with their shadows, have their places.
    int32_t linesPlaced() const { return static_cast<int32_t>(shadowPoints.size()) - 1; }
};

// What the layout asks of the font it is drawn in, besides extents: the pixels of the widest line
// drawn black on a white band of band's size at band.pen (a buffer without pixels is all white).
// Only the part of the band past W, the line's advance, along the line is read.
class Metrics : public Measurer {
public:
    virtual PixelBuffer overhang(const OverhangBand& band, int32_t W, std::u16string_view widestLine) = 0;
};

// Lays the caption out into plan, stage by stage (see the top of this file). A stage that
// raises leaves plan as the stages before it made it (plan.done says which), with the lines
// placed before the one that raised, so that a caller can draw what was laid out before it
// fails.
void layOut(const LayoutInput& in, Metrics& metrics, CaptionPlan& plan);

// The same without drawing, measured with the measurer: the pixel reader reads the overhang band
// as if the widest line had been drawn on it at band.pen, and without one the overhang is none
// (E = 0, the band not scanned).
void layOut(const LayoutInput& in, const Measurer& measurer, const PixelReader& pixel, CaptionPlan& plan);

// The whole plan, from layOut.
CaptionPlan layout(const LayoutInput& in, Metrics& metrics);
CaptionPlan layout(const LayoutInput& in, const Measurer& measurer, const PixelReader& pixel = nullptr);

}  // namespace vm::layout
