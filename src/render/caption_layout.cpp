/*
 * Computes where each line of a caption and its shadow is drawn, and how large the picture holding
 * them is, from font extents and the pixels of one test line. layOutWith drives the work: each
 * stage reads what earlier stages stored in the CaptionPlan and writes its own result there, so
 * the plan is the only state they share and their order is fixed. The public layOut overloads
 * differ only in where the widest line's ink extent comes from. Integer steps that can pass their
 * range go through checked arithmetic and raise, which leaves the plan at the last finished stage.
 */
#include "render/caption_layout.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/numeric.h"

namespace vm::layout {

// Starts at length 1, so "abc" gives the extents of "a", "ab" and "abc", and an empty line gives
// none. splitAndMeasure relies on getting exactly one extent per character and rejects any other
// count.
void Measurer::prefixExtents(std::u16string_view line, std::vector<TextExtent>& out) const
{
    out.clear();
    out.reserve(line.size());
    for (std::size_t length = 1; length <= line.size(); ++length)
        out.push_back(extent(line.substr(0, length)));
}

namespace {

bool isLineBreak(char16_t c) { return c == kCarriageReturn || c == kLineFeed; }

[[noreturn]] void raiseInvalidCall() { raise(err::kInvalidCall, "Invalid procedure call or argument"); }

// Runs a checked step; an overflow in it is raised again with what overflowed in front of the
// reason. `what` makes the words only when they are needed.
template <class Step, class What>
auto naming(What&& what, Step&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const HostError& e) {
        // Other errors pass through unchanged, since the words from `what` describe an overflow
        // only.
        if (e.number() != err::kOverflow)
            throw;
        raise(err::kOverflow, what() + ": " + e.what());
    }
}

// For "ShadowX" and -3 this gives "ShadowX -3", the start of the overflow messages.
std::string shadowOffsetText(const char* property, int32_t offset)
{
    return std::string(property) + " " + std::to_string(offset);
}

// An edge moved by a shadow offset.
int32_t shifted(int32_t edge, int32_t offset, const char* property)
{
    return naming([&] { return shadowOffsetText(property, offset) + " moves the shadow past the 32-bit drawing coordinates"; },
                  [&] { return checkedAdd(edge, offset); });
}

constexpr char kShadowX[] = "ShadowX";
constexpr char kShadowY[] = "ShadowY";

// Single-precision loop counters step through whole numbers exactly up to 2^24; past it a step
// of one rounds back (the counter stands still for ever) or skips pixels. Reaching that point is
// reported as an overflow instead.
constexpr int32_t kSingleStepLimit = 1 << 24;

float stepDown(float counter)
{
    const float next = counter - 1.0f;
    // The difference is exact in double, so any rounding in the float step shows up as a mismatch.
    // From 16777216 the step to 16777215 is exact; from 16777218 it would land on 16777216 and
    // skip a pixel, and from 16777220 it would stay where it is.
    if (static_cast<double>(next) != static_cast<double>(counter) - 1.0)
        raise(err::kOverflow, "Overflow");
    return next;
}

// The scan of MeasureInkExtent; isBlack(x, y) reads one pixel.
template <class IsBlack>
int32_t scanInk(int32_t w, bool angleIsNonZero, double bandWidthPx, double bandHeightPx, IsBlack&& isBlack)
{
    // "along" runs with the line (rows when rotated, columns otherwise), "across" over the band.
    const float alongFrom = static_cast<float>(angleIsNonZero ? bandHeightPx : bandWidthPx);
    const float acrossTo = static_cast<float>(angleIsNonZero ? bandWidthPx : bandHeightPx);
    const float alongTo = static_cast<float>(w);
    // With w = 50 and a band 66 pixels long, the scan visits 66 down to 50. Going from the far
    // edge inwards means the first black pixel found is the farthest one, so the scan can stop
    // there: ink at 52 returns 53.
    for (float along = alongFrom; along >= alongTo; along = stepDown(along)) {
        const int32_t a = roundToLong(along);
        // The across counter starts at 1 and so only takes whole values: it is kept as an integer.
        for (int32_t c = 1; static_cast<double>(c) <= static_cast<double>(acrossTo); ++c) {
            // The reader takes (x, y). With an angle the line runs down the band, so the along
            // position is the row; without one it is the column.
            if (angleIsNonZero ? isBlack(c, a) : isBlack(a, c))
                return roundToLong(along + 1.0f);
            // A single-precision counter would stand still from here, as 16777216 + 1 rounds back
            // to 16777216. The pixel at this position has already been read.
            if (c == kSingleStepLimit)
                raise(err::kOverflow, "Overflow");
        }
    }
    // No ink gives 0, which widenToInkExtent then ignores in favour of W.
    return 0;
}

template <class Better>
double arrayPick(std::span<const double> values, Better better)
{
    if (values.empty())
        raiseInvalidCall();
    // Starting from a real element rather than from 0 keeps the result right when all values lie
    // on one side of zero. The loop compares this element with itself first, which changes nothing
    // under a strict comparison.
    double current = values[0];
    for (int16_t i = 0; static_cast<std::size_t>(i) < values.size(); i = checkedAdd(i, int16_t{1})) {
        if (better(values[static_cast<std::size_t>(i)], current))
            current = values[static_cast<std::size_t>(i)];
    }
    return current;
}

}  // namespace

// Works through the caption in one pass. "ab\r\n\r\ncd" gives n = 2 with lines "", "ab" and "cd",
// because each break character is skipped on its own and a line starts only at a non-break
// character.
LineSplit splitAndMeasure(std::u16string_view caption, const Measurer& measurer)
{
    LineSplit r;
    std::vector<TextExtent> prefixes;
    std::size_t pos = 0;
    while (pos < caption.size()) {
        if (isLineBreak(caption[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < caption.size() && !isLineBreak(caption[end]))
            ++end;
        // Counted before the line is stored, so n stays the index of the line just added; lines[0]
        // is the empty slot.
        r.n = checkedAdd(r.n, int16_t{1});
        const std::u16string_view line = caption.substr(pos, end - pos);
        r.lines.emplace_back(line);
        measurer.prefixExtents(line, prefixes);
        if (prefixes.size() != line.size())
            throw std::logic_error("Measurer::prefixExtents must give one extent per character");
        // All prefixes count, not just the whole line, so W also covers a line that is wider part
        // way through than at its end. If no prefix is wider than 0, widest stays 0 and the
        // overhang stage gets the empty lines[0].
        for (const TextExtent& e : prefixes) {
            if (e.cx > r.W) {
                r.W = e.cx;
                r.widest = r.n;
            }
            if (e.cy > r.h)
                r.h = e.cy;
        }
        pos = end;
    }
    return r;
}

// The band is longer than the line by one line height, which is the room searched for overhanging
// ink. With W = 50, h = 16 and 15 twips per pixel it is 66 x 16 pixels without an angle and 16 x
// 66 with one.
OverhangBand overhangBand(int32_t W, int32_t h, bool angleIsNonZero, double twipsPerPixelX, double twipsPerPixelY)
{
    OverhangBand band;
    const double lineTwips = W * twipsPerPixelX;
    const double heightTwips = h * twipsPerPixelY;
    if (angleIsNonZero) {
        band.widthTwips = heightTwips;
        band.heightTwips = lineTwips + heightTwips;
        band.pen = Point{h, 0};
    } else {
        band.widthTwips = lineTwips + heightTwips;
        band.heightTwips = heightTwips;
        band.pen = Point{0, 0};
    }
    // With an angle, a height converted by the Y factor becomes a width divided by the X factor.
    // With factors 15 and 30 and h = 16, the band is 480 twips and so 32 pixels wide, not 16. The
    // scan needs these pixel sizes, not h itself.
    band.widthPx = band.widthTwips / twipsPerPixelX;
    band.heightPx = band.heightTwips / twipsPerPixelY;
    return band;
}

int32_t MeasureInkExtent(int32_t w, bool angleIsNonZero, double bandWidthPx, double bandHeightPx,
                         const PixelReader& pixel)
{
    // Only exactly 0 is black, so the reader's -1 for a position outside the surface never counts
    // as ink.
    return scanInk(w, angleIsNonZero, bandWidthPx, bandHeightPx,
                   [&pixel](int32_t x, int32_t y) { return pixel(x, y) == 0; });
}

int32_t MeasureInkExtent(int32_t w, bool angleIsNonZero, double bandWidthPx, double bandHeightPx,
                         const PixelBuffer& band)
{
    const bool empty = band.pixels == nullptr;
    const auto alongFrom = static_cast<float>(angleIsNonZero ? bandHeightPx : bandWidthPx);
    const auto acrossTo = static_cast<float>(angleIsNonZero ? bandWidthPx : bandHeightPx);
    // Below 2^24 on both axes the scan can be clipped to the buffer. A longer band takes the
    // scanInk path at the end, where the overflow has to be raised at the same position as with a
    // pixel reader.
    if (std::fabs(alongFrom) < static_cast<float>(kSingleStepLimit) && acrossTo < static_cast<float>(kSingleStepLimit)) {
        // No counter can overflow, so only the buffer's pixels can stop the scan: the along
        // positions are visited in the same order, and across each only the buffer's part is read.
        if (empty)
            return 0;
        const int64_t alongOrigin = angleIsNonZero ? band.top : band.left;
        const int64_t alongLength = angleIsNonZero ? band.height : band.width;
        const int64_t acrossOrigin = angleIsNonZero ? band.left : band.top;
        const int64_t acrossLength = angleIsNonZero ? band.width : band.height;
        // The range is the overlap of 1..acrossTo with the buffer's own positions. Without an
        // overlap lastAcross is below firstAcross and the inner loop reads nothing.
        const int64_t firstAcross = std::max<int64_t>(1, acrossOrigin);
        const int64_t lastAcross =
            std::min<int64_t>(static_cast<int64_t>(std::floor(static_cast<double>(acrossTo))), acrossOrigin + acrossLength - 1);
        for (float along = alongFrom; along >= static_cast<float>(w); along = stepDown(along)) {
            const int64_t a = int64_t{roundToLong(along)} - alongOrigin;
            // The buffer may cover only part of the band. With left = 50 and width = 16, along 66
            // gives a = 16 and is skipped, and along 65 gives a = 15, the last column.
            if (a < 0 || a >= alongLength)
                continue;
            for (int64_t c = firstAcross; c <= lastAcross; ++c) {
                const int64_t across = c - acrossOrigin;
                const uint32_t pixel = angleIsNonZero ? band.pixels[a * band.stride + across]
                                                      : band.pixels[across * band.stride + a];
                if (pixel == band.black)
                    return roundToLong(along + 1.0f);
            }
        }
        return 0;
    }
    // An empty buffer is scanned here too, all of it as not black, so that an overlong band still
    // raises. The 64-bit differences keep the subtraction of the buffer's origin from overflowing.
    return scanInk(w, angleIsNonZero, bandWidthPx, bandHeightPx, [&band, empty](int32_t bandX, int32_t bandY) {
        const int64_t x = int64_t{bandX} - band.left;
        const int64_t y = int64_t{bandY} - band.top;
        if (empty || x < 0 || y < 0 || x >= band.width || y >= band.height)
            return false;
        return band.pixels[static_cast<std::ptrdiff_t>(y) * band.stride + x] == band.black;
    });
}

// W = 50 and E = 53 give 53, while E = 0 leaves W as it is. Passing E through single precision
// changes it only above 2^24: 16777217 becomes 16777216.
int32_t widenToInkExtent(int32_t W, int32_t E)
{
    const std::array<double, 2> candidates{static_cast<double>(W), static_cast<double>(static_cast<float>(E))};
    return roundToLong(ArrayMax(candidates));
}

double ArrayMin(std::span<const double> values)
{
    return arrayPick(values, [](double element, double current) { return element < current; });
}

double ArrayMax(std::span<const double> values)
{
    return arrayPick(values, [](double element, double current) { return element > current; });
}

int32_t blockHeight(int16_t n, int32_t h) { return checkedMul(int32_t{n}, h); }

double angleRadians(float labelAngle) { return checkFinite(static_cast<double>(labelAngle) * kRadiansPerDegree); }

// With equal factors the centre lies W + H pixels from each edge: W = 50, H = 32 and 15 twips per
// pixel give a side of 2460 twips and cx = cy = 82. No corner of a block anchored at the centre is
// farther away than its diagonal, which is at most W + H, so the block fits at any angle.
Surface squareSurface(int32_t W, int32_t H, float labelAngle, double twipsPerPixelX, double twipsPerPixelY)
{
    Surface s;
    s.sideTwips = W * twipsPerPixelX * 2 + H * twipsPerPixelY * 2;
    s.cx = roundToLong(s.sideTwips / twipsPerPixelX / 2);
    s.cy = roundToLong(s.sideTwips / twipsPerPixelY / 2);
    s.a = angleRadians(labelAngle);
    return s;
}

// The surface's centre is the point the alignment holds fixed: the line's start for left, its end
// for right, its middle for centre.
Corners referenceCorners(int32_t alignHoriz, int32_t W, int32_t H, int32_t cx, int32_t cy, double a)
{
    Corners c;
    Point& p0 = c.p[0];
    switch (alignHoriz) {
    case kAlignLeftJustify:
    case kAlignFitWidth:
        c.mode = AlignMode::Left;
        p0 = Point{cx, cy};
        break;
    case kAlignRightJustify:
        c.mode = AlignMode::Right;
        // Adding half a turn steps backwards along the line. At angle 0 with W = 50 and cx = 82,
        // P0 is at x = 32 and P1 lands back on 82.
        p0 = Point{roundToLong(W * std::cos(a + kPi) + cx), roundToLong(W * std::sin(a + kPi) + cy)};
        break;
    case kAlignCenter:
        c.mode = AlignMode::Centre;
        p0 = Point{roundToLong(W / 2.0 * std::cos(a + kPi) + cx), roundToLong(W / 2.0 * std::sin(a + kPi) + cy)};
        break;
    default:
        c.mode = AlignMode::None;
        p0 = Point{0, 0};
        break;
    }
    // Each corner from the already rounded one before it.
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    Point& p1 = c.p[1];
    p1 = Point{roundToLong(W * cosA + p0.x), roundToLong(W * sinA + p0.y)};
    // The block extends along (-sin a, cos a), which is down the screen at angle 0. At 90 degrees
    // with W = 50, H = 32 and P0 = (82, 82), P1 is (82, 132), P2 is (50, 132) and P3 is (50, 82).
    c.p[2] = Point{roundToLong(p1.x - H * sinA), roundToLong(H * cosA + p1.y)};
    c.p[3] = Point{roundToLong(p0.x - H * sinA), roundToLong(H * cosA + p0.y)};
    return c;
}

Bounds boundsWithShadow(const Corners& corners, int32_t shadowX, int32_t shadowY)
{
    const auto& p = corners.p;
    const std::array<double, 4> xs{double(p[0].x), double(p[1].x), double(p[2].x), double(p[3].x)};
    const std::array<double, 4> ys{double(p[0].y), double(p[1].y), double(p[2].y), double(p[3].y)};
    Bounds b;
    b.minX = roundToLong(ArrayMin(xs));
    b.maxX = roundToLong(ArrayMax(xs));
    b.minY = roundToLong(ArrayMin(ys));
    b.maxY = roundToLong(ArrayMax(ys));
    // Only one side moves, so the box covers both the text and its shadow: ShadowX 3 moves maxX
    // right by 3, and -2 moves minX left by 2. An offset of 0 takes the first branch and changes
    // nothing.
    if (shadowX < 1)
        b.minX = shifted(b.minX, shadowX, kShadowX);
    else
        b.maxX = shifted(b.maxX, shadowX, kShadowX);
    if (shadowY < 1)
        b.minY = shifted(b.minY, shadowY, kShadowY);
    else
        b.maxY = shifted(b.maxY, shadowY, kShadowY);
    // Both edges can fit in 32 bits while their distance does not: -200000000 and 2000000000 are
    // 2200000000 apart.
    b.boxW = naming([&] { return shadowOffsetText(kShadowX, shadowX) + " makes the caption's box wider than 2^31 - 1 pixels"; },
                    [&] { return checkedSub(b.maxX, b.minX); });
    b.boxH = naming([&] { return shadowOffsetText(kShadowY, shadowY) + " makes the caption's box taller than 2^31 - 1 pixels"; },
                    [&] { return checkedSub(b.maxY, b.minY); });
    return b;
}

Point shadowPoint(Point at, int32_t shadowX, int32_t shadowY)
{
    return Point{shifted(at.x, shadowX, kShadowX), shifted(at.y, shadowY, kShadowY)};
}

Point lineReferencePoint(int16_t i, int16_t n, const Corners& corners, int32_t cx, int32_t cy)
{
    // Also keeps n = 0 away from the division below.
    if (n < 1 || i < 1 || i > n)
        raiseInvalidCall();
    const int32_t before = checkedSub(i, int16_t{1});
    const Point& p0 = corners.p[0];
    const Point& p3 = corners.p[3];
    // Multiplying before dividing by n means the only rounding is the final one, so errors don't
    // add up from line to line. The price is a large 32-bit product, whose overflow is raised.
    const int32_t alongX = checkedMul(before, checkedSub(p3.x, p0.x));
    const int32_t alongY = checkedMul(before, checkedSub(p3.y, p0.y));
    return Point{roundToLong(alongX / static_cast<double>(n) + cx), roundToLong(alongY / static_cast<double>(n) + cy)};
}

Placement placement(bool autoSize, int32_t alignHoriz, int32_t alignVert, const Bounds& bounds, double controlWidth,
                    double controlHeight, double twipsPerPixelX, double twipsPerPixelY)
{
    Placement r;
    // With AutoSize the picture is exactly the block, so the alignments have no effect and dx and
    // dy stay 0.
    if (autoSize) {
        r.pictureWidthTwips = bounds.boxW * twipsPerPixelX;
        r.pictureHeightTwips = bounds.boxH * twipsPerPixelY;
        r.dw = bounds.boxW;
        r.dh = bounds.boxH;
        return r;
    }
    r.pictureWidthTwips = controlWidth;
    r.pictureHeightTwips = controlHeight;
    const double wc = controlWidth / twipsPerPixelX;
    const double hc = controlHeight / twipsPerPixelY;
    // For a control 3000 twips wide at 15 twips per pixel, wc is 200; a box 50 wide then gets dx =
    // 150 when right-justified and 75 when centred. A box wider than the control gives a negative
    // dx. Fitting uses the control's whole width from 0, and an unknown value leaves the
    // destination width 0.
    switch (alignHoriz) {
    case kAlignLeftJustify:
        r.dw = bounds.boxW;
        break;
    case kAlignRightJustify:
        r.dx = roundToLong(wc - bounds.boxW);
        r.dw = bounds.boxW;
        break;
    case kAlignCenter:
        r.dx = roundToLong(wc / 2 - bounds.boxW / 2.0);
        r.dw = bounds.boxW;
        break;
    case kAlignFitWidth:
        r.dw = roundToLong(wc);
        break;
    default:
        break;
    }
    switch (alignVert) {
    case kAlignTopJustify:
        r.dh = bounds.boxH;
        break;
    case kAlignBottomJustify:
        r.dy = roundToLong(hc - bounds.boxH);
        r.dh = bounds.boxH;
        break;
    case kAlignMiddle:
        r.dy = roundToLong(hc / 2 - bounds.boxH / 2.0);
        r.dh = bounds.boxH;
        break;
    case kAlignFitHeight:
        r.dh = roundToLong(hc);
        break;
    default:
        break;
    }
    return r;
}

std::optional<ControlSize> AutoSizeControl(const AutoSizeInput& in)
{
    // Checked first, so a new control takes the standard size whether or not AutoSize is set.
    if (in.isNew)
        return ControlSize{kStandardWidthTwips, kStandardHeightTwips};
    if (!in.autoSize)
        return std::nullopt;
    // The frame is the outer size minus the inner size and is added back around the picture. With
    // width 1830, scaleWidth 1800 and a picture 750 wide, the control becomes 780 wide.
    const int32_t frameH = roundToLong(in.height - in.scaleHeight);
    const int32_t frameW = roundToLong(in.width - in.scaleWidth);
    return ControlSize{in.croppedWidth + frameW, in.croppedHeight + frameH};
}

namespace {

// The stages in order into plan; inkOf(band, widest) gives the ink extent E of the widest line.
template <class InkOf>
void layOutWith(const LayoutInput& in, const Measurer& measurer, InkOf&& inkOf, CaptionPlan& plan)
{
    using Stage = CaptionPlan::Stage;
    CaptionPlan fresh;
    // Resets plan before any stage runs, so an error in the first stage doesn't leave old results
    // behind. The old contents stay alive in `fresh` until the function returns.
    std::swap(plan, fresh);
    plan.split = splitAndMeasure(in.caption, measurer);
    plan.done = Stage::Measured;
    const bool angleIsNonZero = in.labelAngle != 0.0f;
    plan.band = overhangBand(plan.split.W, plan.split.h, angleIsNonZero, in.twipsPerPixelX, in.twipsPerPixelY);
    // inkOf reads plan.split.W through its captured plan, so the split must already be stored
    // here.
    plan.inkExtent = inkOf(plan.band, plan.split.lines[static_cast<std::size_t>(plan.split.widest)], angleIsNonZero);
    plan.W = widenToInkExtent(plan.split.W, plan.inkExtent);
    plan.done = Stage::OverhangMeasured;
    plan.H = blockHeight(plan.split.n, plan.split.h);
    plan.done = Stage::BlockMeasured;
    plan.surface = squareSurface(plan.W, plan.H, in.labelAngle, in.twipsPerPixelX, in.twipsPerPixelY);
    plan.done = Stage::SurfaceReady;
    plan.corners = referenceCorners(in.alignHoriz, plan.W, plan.H, plan.surface.cx, plan.surface.cy, plan.surface.a);
    plan.done = Stage::CornersReady;
    // Bounds and placement share one stage: if placement raises, bounds is already filled but done
    // still says CornersReady.
    plan.bounds = boundsWithShadow(plan.corners, in.shadowX, in.shadowY);
    plan.placement = placement(in.autoSize, in.alignHoriz, in.alignVert, plan.bounds, in.controlWidth,
                               in.controlHeight, in.twipsPerPixelX, in.twipsPerPixelY);
    plan.done = Stage::Placed;
    plan.linePoints.reserve(static_cast<std::size_t>(plan.split.n) + 1);
    plan.shadowPoints.reserve(static_cast<std::size_t>(plan.split.n) + 1);
    // A wider counter than the lines' own: a caption of exactly 32767 lines must not overflow it.
    for (int32_t i = 1; i <= plan.split.n; ++i) {
        const auto line = static_cast<int16_t>(i);
        const Point at = naming(
            [&] {
                return "Caption of " + std::to_string(plan.split.n) + " lines of " + std::to_string(plan.split.h) +
                       " pixels is too long to lay out: the 32-bit line offset (i - 1) x (x3 - x0) or (i - 1) x "
                       "(y3 - y0) passes 2^31 - 1 at line " +
                       std::to_string(i) + " (n lines of h pixels need about n^2 x h below 2^31)";
            },
            [&] { return lineReferencePoint(line, plan.split.n, plan.corners, plan.surface.cx, plan.surface.cy); });
        // Stored before the shadow is computed, so an overflow in the shadow still leaves the
        // line's own point in the plan.
        plan.linePoints.push_back(at);
        plan.shadowPoints.push_back(shadowPoint(at, in.shadowX, in.shadowY));
    }
    plan.done = Stage::LinesLaidOut;
}

}  // namespace

void layOut(const LayoutInput& in, Metrics& metrics, CaptionPlan& plan)
{
    layOutWith(
        in, metrics,
        [&](const OverhangBand& band, std::u16string_view widest, bool angleIsNonZero) {
            return MeasureInkExtent(plan.split.W, angleIsNonZero, band.widthPx, band.heightPx,
                                    metrics.overhang(band, plan.split.W, widest));
        },
        plan);
}

// The plan is local, so an error loses the finished stages. A caller that wants to draw them must
// use layOut with its own plan.
CaptionPlan layout(const LayoutInput& in, Metrics& metrics)
{
    CaptionPlan plan;
    layOut(in, metrics, plan);
    return plan;
}

void layOut(const LayoutInput& in, const Measurer& measurer, const PixelReader& pixel, CaptionPlan& plan)
{
    layOutWith(
        in, measurer,
        [&](const OverhangBand& band, std::u16string_view, bool angleIsNonZero) {
            // Calling an empty std::function would throw, so the reader is tested first.
            return pixel ? MeasureInkExtent(plan.split.W, angleIsNonZero, band.widthPx, band.heightPx, pixel) : 0;
        },
        plan);
}

CaptionPlan layout(const LayoutInput& in, const Measurer& measurer, const PixelReader& pixel)
{
    CaptionPlan plan;
    layOut(in, measurer, pixel, plan);
    return plan;
}

}  // namespace vm::layout
