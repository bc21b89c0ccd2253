// Turning the control's state into its picture: colours, the caption pass, the frame and
// the resize handling.
//
// The pass lays the caption out once, in logical pixels, whatever the screen; only its
// drawing is at the surface's device scale (platform/qt/canvas.h says how a surface draws
// at one). The overhang scan reads the pixels it drew, so its band is drawn at 1x; the lines,
// the cropped picture and with it the mask are drawn at the device scale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "control/vellumark.h"
#include "platform/fastpath.h"
#include "platform/limits.h"
#include "platform/numeric.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "render/caption_layout.h"
#include "render/frame.h"

namespace vm {

namespace {
constexpr OleColor kWhite = rgb(0xFF, 0xFF, 0xFF);
constexpr OleColor kBlack = rgb(0, 0, 0);
constexpr OleColor kGrayText = systemColor(syscolor::kGrayText);
constexpr float kMeasureRotation = -90;  // turned captions are measured running downward
constexpr int64_t kBytesPerPixel = 4;     // of the surfaces a caption is drawn on
constexpr uint32_t kOpaqueBlack = 0xFF000000u;  // as a surface holds black
// A part of a shrunk block larger than this a side (logical pixels) is looked into for pieces
// that no glyph reaches; a piece this small that one may reach is drawn whole.
constexpr int64_t kInkPieceSide = 256;

// The font the pass draws and measures with on a box: the turned one, or the box's own where
// the platform refused to turn it.
const TextFont& passFont(const clsFont& turned, const PictureBox& on)
{
    return turned.font() ? turned.font() : on.textFont();
}

// The rectangle [left, right) x [top, bottom) of a drawing, in 64 bits: coordinates of a
// long turned caption and the control's picture may lie far apart.
struct Window {
    int64_t left{0};
    int64_t top{0};
    int64_t right{0};
    int64_t bottom{0};
    int64_t width() const { return std::max<int64_t>(0, right - left); }
    int64_t height() const { return std::max<int64_t>(0, bottom - top); }
    friend bool operator==(const Window&, const Window&) = default;
    Window operator&(const Window& o) const
    {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
};

// The part of the overhang band the scan reads: from the line's advance width to the band's
// far end, along the line.
Window overhangWindow(const layout::OverhangBand& band, int32_t W, bool angleIsNonZero)
{
    const int64_t w = roundToLong(band.widthTwips / Screen::twipsPerPixelX());
    const int64_t h = roundToLong(band.heightTwips / Screen::twipsPerPixelY());
    return angleIsNonZero ? Window{0, W, w, h} : Window{W, 0, w, h};
}

// The source pixels [first, end) that destination pixel i takes when n source pixels are
// copied onto m, as the block transfer takes them: all of them when it shrinks, else one.
struct Range {
    int64_t first{0};
    int64_t end{0};
};

Range sourceSpan(int64_t i, int64_t n, int64_t m)
{
    const int64_t first = i * n / m;
    const int64_t last = n > m ? std::max(first, (i + 1) * n / m - 1) : first;
    return {first, last + 1};
}

// The picture's sides in pixels.
int64_t pictureWidthPx(const layout::Placement& place)
{
    return roundToLong(place.pictureWidthTwips / Screen::twipsPerPixelX());
}
int64_t pictureHeightPx(const layout::Placement& place)
{
    return roundToLong(place.pictureHeightTwips / Screen::twipsPerPixelY());
}

// Along one axis, the destination pixels that show (offset is where the block's first one
// lands, visible the picture's length) in strips of at most maxSource source pixels (or one
// destination pixel's worth), each with the source pixels it takes.
struct Strip {
    Range source;
    Range destination;
};

std::vector<Strip> stripsAlong(int64_t n, int64_t m, int64_t offset, int64_t visible, int64_t maxSource)
{
    std::vector<Strip> out;
    if (n <= 0 || m <= 0)
        return out;
    const int64_t end = std::min(m, visible - offset);
    if (n == m) {
        // One to one: each destination pixel takes its own source pixel.
        const int64_t step = std::max<int64_t>(1, maxSource);
        for (int64_t i = std::max<int64_t>(0, -offset); i < end; i += step) {
            const int64_t j = std::min(end, i + step);
            out.push_back({{i, j}, {i + offset, j + offset}});
        }
        return out;
    }
    for (int64_t i = std::max<int64_t>(0, -offset); i < end;) {
        const Range first = sourceSpan(i, n, m);
        Range taken = first;
        int64_t j = i + 1;
        for (; j < end; ++j) {
            const Range next = sourceSpan(j, n, m);
            if (next.end - first.first > maxSource)
                break;
            taken.end = std::max(taken.end, next.end);
        }
        out.push_back({taken, {i + offset, j + offset}});
        i = j;
    }
    return out;
}

// A part of the block to draw on its own: the drawing's pixels it holds and the picture's
// pixels they make.
struct Tile {
    Window source;
    Window destination;
};

// The parts of the block the picture shows, each small enough to be held on its own: one
// for a picture that shows the block without shrinking it, strips of it where Fit Width or
// Fit Height shrink a large block (every pixel of it takes part then).
std::vector<Tile> tilesOf(const layout::Bounds& b, const layout::Placement& place, double scale)
{
    const int64_t pictureW = pictureWidthPx(place);
    const int64_t pictureH = pictureHeightPx(place);
    // A part's bytes and sides count its device pixels.
    const int64_t budget = static_cast<int64_t>(static_cast<double>(limits::kMaxStripBytes / kBytesPerPixel) /
                                                (scale * scale));
    const int64_t side = static_cast<int64_t>(std::sqrt(static_cast<double>(budget)));
    const std::vector<Strip> rows = stripsAlong(b.boxH, place.dh, place.dy, pictureH, side);
    int64_t tallest = 0;
    for (const Strip& r : rows)
        tallest = std::max(tallest, r.source.end - r.source.first);
    // Low strips may be long, up to the side a surface may have.
    const int64_t widest = std::min<int64_t>(static_cast<int64_t>(limits::kMaxSurfaceSide / scale),
                                             std::max(side, budget / std::max<int64_t>(1, tallest)));
    const std::vector<Strip> columns = stripsAlong(b.boxW, place.dw, place.dx, pictureW, widest);
    std::vector<Tile> tiles;
    tiles.reserve(rows.size() * columns.size());
    for (const Strip& r : rows)
        for (const Strip& c : columns)
            tiles.push_back({Window{b.minX + c.source.first, b.minY + r.source.first, b.minX + c.source.end,
                                    b.minY + r.source.end},
                             Window{c.destination.first, r.destination.first, c.destination.end, r.destination.end}});
    return tiles;
}

// The surface becomes the window: its size, and the window's corner at its pixel (0, 0)
// (lines drawn on it go through drawingWindow(held)). It holds no pixel yet: every one is its
// background until drawn on. An empty window holds nothing.
Window sizeToWindow(PictureBox& box, const Window& window)
{
    const Window held = window.width() == 0 || window.height() == 0 ? Window{} : window;
    box.setSize(static_cast<double>(held.width()) * Screen::twipsPerPixelX(),
                static_cast<double>(held.height()) * Screen::twipsPerPixelY());
    return held;
}

// The same, every pixel held at once.
Window holdWindow(PictureBox& box, const Window& window)
{
    const Window held = sizeToWindow(box, window);
    box.painter().holdAll();
    return held;
}

// How the drawing lands on a surface sized to the window.
DrawingWindow drawingWindow(const Window& held)
{
    return {static_cast<int32_t>(held.left), static_cast<int32_t>(held.top), std::nullopt};
}

// A window as a drawing rectangle, when its corners are 32-bit coordinates.
std::optional<Rect> rectOf(const Window& w)
{
    auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    };
    if (!fits(w.left) || !fits(w.top) || !fits(w.right) || !fits(w.bottom))
        return std::nullopt;
    return Rect{static_cast<int32_t>(w.left), static_cast<int32_t>(w.top), static_cast<int32_t>(w.right),
                static_cast<int32_t>(w.bottom)};
}

// Splits a window into pieces no glyph reaches (`blank`, each found as large as it can be, at
// most maxBlankSide a side so that a surface may stand for it) and pieces of at most
// kInkPieceSide a side one may reach (`inked`), halving a piece that may be reached until it
// is that small: a long thin line makes pieces along itself only, so that what is drawn
// grows with the line, not with the box it spans.
template <class MayReach>
void splitByInk(const Window& window, int64_t maxBlankSide, MayReach&& mayReach, std::vector<Window>& inked,
                std::vector<Window>& blank)
{
    std::vector<Window> open{window};
    while (!open.empty()) {
        const Window w = open.back();
        open.pop_back();
        if (w.width() == 0 || w.height() == 0)
            continue;
        const bool reached = mayReach(w);
        if (!reached && w.width() <= maxBlankSide && w.height() <= maxBlankSide) {
            blank.push_back(w);
            continue;
        }
        const int64_t side = reached ? kInkPieceSide : maxBlankSide;
        const bool across = w.width() > side;
        const bool down = w.height() > side;
        if (!across && !down) {
            inked.push_back(w);
            continue;
        }
        const int64_t midX = across ? w.left + w.width() / 2 : w.right;
        const int64_t midY = down ? w.top + w.height() / 2 : w.bottom;
        open.push_back({w.left, w.top, midX, midY});
        if (across)
            open.push_back({midX, w.top, w.right, midY});
        if (down)
            open.push_back({w.left, midY, midX, w.bottom});
        if (across && down)
            open.push_back({midX, midY, w.right, w.bottom});
    }
}

// Whether the lines go straight into the picture, clipped to the block, instead of onto a
// scratch surface whose block is then copied: when the block lands one to one in one part at
// the surface's own resolution, and no second copy of it (the shadows of see-through text)
// needs its pixels. The picture's window onto the drawing must be representable.
bool drawsStraightIntoPicture(const layout::Bounds& b, const layout::Placement& place, std::size_t parts, double scale,
                              bool needsBlockAgain)
{
    if (!fastpath::on() || parts != 1 || scale != 1 || needsBlockAgain || place.dw != b.boxW || place.dh != b.boxH)
        return false;
    auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    };
    return fits(int64_t{b.minX} - place.dx) && fits(int64_t{b.minY} - place.dy) && fits(int64_t{b.minX} + b.boxW) &&
           fits(int64_t{b.minY} + b.boxH);
}

// The bytes of a logical w x h pixels at the scale, as a surface holds them.
int64_t surfaceBytes(int64_t w, int64_t h, double scale)
{
    auto side = [scale](int64_t v) { return static_cast<int64_t>(std::ceil(static_cast<double>(std::max<int64_t>(0, v)) * scale)); };
    return side(w) * side(h) * kBytesPerPixel;
}

// Whether a part is drawn in pieces, only where a glyph may reach (see splitByInk).
bool drawnInPieces(const Tile& t)
{
    return fastpath::on() && t.source.width() * t.source.height() > kInkPieceSide * kInkPieceSide;
}

// A side a surface may have at the scale, in logical pixels: a piece of a part that holds
// nothing still has a surface's size.
int64_t largestSurfaceSide(double scale)
{
    const auto bytesSide = static_cast<int64_t>(std::sqrt(static_cast<double>(limits::kMaxSurfaceBytes / kBytesPerPixel)));
    return std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(std::min<int64_t>(limits::kMaxSurfaceSide, bytesSide)) / scale));
}

// The largest part of a tiled block, held on its own with its pixels of the picture (a part
// drawn in pieces holds one piece at a time).
int64_t largestTile(const std::vector<Tile>& tiles)
{
    int64_t largest = 0;
    for (const Tile& t : tiles) {
        const int64_t held = drawnInPieces(t) ? kInkPieceSide * kInkPieceSide : t.source.width() * t.source.height();
        largest = std::max(largest, held + t.destination.width() * t.destination.height());
    }
    // One part is the block itself, drawn on the scratch surface and copied into the picture.
    if (tiles.size() == 1)
        largest = tiles.front().source.width() * tiles.front().source.height();
    return largest;
}

TextAlign textAlignFor(layout::AlignMode mode)
{
    switch (mode) {
    case layout::AlignMode::Right: return TextAlign::Right;
    case layout::AlignMode::Centre: return TextAlign::Centre;
    default: return TextAlign::Left;
    }
}
}  // namespace

void Vellumark::Redraw()
{
    const OleColor text = (Enabled() || !ambientUserMode()) ? mForeColor : kGrayText;
    picText.setForeColor(text);
    picCropped.setForeColor(text);
    picText.setBackColor(BackColor());
    picCropped.setBackColor(BackColor());
    switch (mBackStyle) {
    case vmTransparentBackground:
        UserControl::setMaskColor(BackColor());
        UserControl::setBackStyle(0);
        break;
    case vmOpaque: UserControl::setBackStyle(1); break;
    case vmTransparentText:
        UserControl::setMaskColor(mForeColor);
        UserControl::setBackStyle(0);
        break;
    default: break;
    }
    RenderCaption(false);
}

void Vellumark::RenderCaption(bool invert)
{
    ++m_renderPasses;
    m_drawnPixels = 0;
    try {
        RenderCaptionPass(invert);
        m_renderFailure.reset();
    } catch (const HostError& e) {
        m_renderFailure = e;
        throw;
    }
}

// No caption, no caption picture: the mask of the last caption must not outlive it, or a
// transparent label would keep the old text's outline in its back colour.
void Vellumark::ClearCaptionPicture()
{
    switch (mBackStyle) {
    case vmTransparentBackground: UserControl::setMaskPicture(nullptr); break;  // all see-through
    case vmTransparentText:
        // Nothing is text, so the whole background shows: a mask in the back colour, which
        // differs from the mask colour (the fore colour) wherever the background is solid.
        picCropped.setDeviceScale(UserControl::deviceScale());
        picCropped.setPicture(nullptr);
        picCropped.setBackColor(BackColor());
        picCropped.setSize(width(), height());
        picCropped.freeze();
        UserControl::setMaskPicture(picCropped.picture());
        break;
    default: break;
    }
}

void Vellumark::RenderCaptionPass(bool invert)
{
    UserControl::setPicture(nullptr);
    m_surfaceCharge.release();
    if (mCaption.empty()) {
        m_captionBlockWidth = 0;
        m_captionBlockHeight = 0;
        ClearCaptionPicture();
        return;
    }
    layout::LayoutInput in;
    in.caption = mCaption;
    in.labelAngle = mLabelAngle;
    in.alignHoriz = mAlignHoriz;
    in.alignVert = mAlignVert;
    in.shadowX = mShadowX;
    in.shadowY = mShadowY;
    in.autoSize = mAutoSize;
    in.controlWidth = width();
    in.controlHeight = height();
    in.twipsPerPixelX = Screen::twipsPerPixelX();
    in.twipsPerPixelY = Screen::twipsPerPixelY();

    // Split and measure in the caption's font, turned to run downward when the caption is turned.
    picText.setFont(Font());
    // Rotation before the hand-over: a pass that failed on an angle the font cannot take
    // left that angle in the font object, and handing over a font would recreate it at that
    // angle and fail again. Same font creations either way.
    mRotatedFont->setRotation(mLabelAngle != 0 ? kMeasureRotation : 0);
    mRotatedFont->setRegisteredFont(picText.font());

    // The layout's metrics: extents in the measuring font, and for the overhang the widest
    // line drawn black on white on the text surface, read where ink past its width would be.
    class PassMetrics final : public layout::Metrics {
    public:
        PassMetrics(Vellumark& c, bool turned) : m_c(c), m_measuring(passFont(*c.mRotatedFont, c.picText)), m_turned(turned) {}
        TextExtent extent(std::u16string_view text) const override { return m_measuring.extent(text); }
        void prefixExtents(std::u16string_view line, std::vector<TextExtent>& out) const override
        {
            m_measuring.prefixExtents(line, out);
        }
        layout::PixelBuffer overhang(const layout::OverhangBand& band, int32_t W, std::u16string_view widestLine) override
        {
            PictureBox& picText = m_c.picText;
            savedBack = picText.backColor();
            savedFore = picText.foreColor();
            const Window window = overhangWindow(band, W, m_turned);
            // The line must start at the pen, so the band is drawn left-aligned whatever the
            // caption's alignment.
            const TextFont& font = passFont(*m_c.mRotatedFont, picText);
            // A line none of whose glyphs reaches the part read puts no ink there: nothing to draw.
            if (window.width() == 0 || window.height() == 0)
                return {};
            if (fastpath::on() &&
                !font.mayReach(TextAlign::Left, band.pen.x, band.pen.y, widestLine,
                               Rect{static_cast<int32_t>(window.left), static_cast<int32_t>(window.top),
                                    static_cast<int32_t>(window.right), static_cast<int32_t>(window.bottom)})) {
                fastpath::taken(fastpath::Shortcut::SkippedOverhangBand);
                return {};
            }
            picText.setBackColor(kWhite);
            picText.setForeColor(kBlack);
            picText.cls();
            picText.setPicture(nullptr);
            picText.setDeviceScale(1);
            const Window held = holdWindow(picText, window);
            Painter& painter = picText.painter();
            painter.text(font, TextAlign::Left, band.pen.x, band.pen.y, widestLine, picText.foreColor(),
                         drawingWindow(held));
            // The scan reads only the held part, straight from its pixels; anything else (the
            // white background among it) is no ink.
            const Painter::HeldPixels heldBand = painter.heldPixels();
            layout::PixelBuffer pixels;
            if (!heldBand.pixels)
                return pixels;
            pixels.pixels = heldBand.pixels;
            pixels.width = static_cast<int32_t>(heldBand.width);
            pixels.height = static_cast<int32_t>(heldBand.height);
            pixels.stride = heldBand.stride;
            pixels.black = kOpaqueBlack;
            pixels.left = static_cast<int32_t>(held.left + heldBand.left);
            pixels.top = static_cast<int32_t>(held.top + heldBand.top);
            return pixels;
        }

        // The text surface's colours before the band was drawn on it.
        OleColor savedBack{};
        OleColor savedFore{};

    private:
        Vellumark& m_c;
        TextFont m_measuring;
        bool m_turned;
    };
    PassMetrics metrics(*this, in.labelAngle != 0.0f);

    // The plan as far as it goes: a stage that raises leaves what the stages before it laid out,
    // which is drawn as it would have been before the failure is passed on.
    layout::CaptionPlan plan;
    std::exception_ptr failure;
    try {
        layout::layOut(in, metrics, plan);
    } catch (...) {
        failure = std::current_exception();
    }
    DrawCaption(plan, invert, metrics.savedBack, metrics.savedFore);
    if (failure)
        std::rethrow_exception(failure);
}

// Draws the plan's caption into the picture, stage by stage as far as the plan goes.
void Vellumark::DrawCaption(const layout::CaptionPlan& plan, bool invert, OleColor savedBack, OleColor savedFore)
{
    using Stage = layout::CaptionPlan::Stage;
    const double scale = UserControl::deviceScale();
    Painter& dc = picText.painter();

    // The pass's colours.
    if (plan.reached(Stage::OverhangMeasured)) {
        picText.cls();
        picText.setBackColor(invert ? savedFore : savedBack);
        picText.setForeColor(invert ? savedBack : savedFore);
        picCropped.setBackColor(picText.backColor());
        picCropped.setForeColor(picText.foreColor());
    }
    if (plan.reached(Stage::BlockMeasured))
        picText.setPicture(nullptr);
    // The square the block turns in is never held: lines are drawn in its coordinates onto a
    // surface of the part that is kept (see below).
    if (plan.reached(Stage::CornersReady) && plan.corners.mode != layout::AlignMode::None)
        m_lineAlign = textAlignFor(plan.corners.mode);
    if (!plan.reached(Stage::Placed))
        return;

    // Every line at its angle, each with its shadow drawn just before it, on the part of the
    // block the picture shows; a block shrunk into the picture is drawn part by part after
    // the lines are laid out, each part on its own.
    const layout::Bounds& bounds = plan.bounds;
    const layout::Placement& place = plan.placement;
    const bool shadow = mShadowX != 0 || mShadowY != 0;
    // Line i, given as its text or shaped once a pass (ShapedText).
    auto drawLine = [&](PictureBox& on, const DrawingWindow& window, int32_t i, const auto& line) {
        const TextFont& font = passFont(*mRotatedFont, on);
        if (shadow) {
            const layout::Point copy = plan.shadowPoints[static_cast<std::size_t>(i)];
            on.painter().text(font, m_lineAlign, copy.x, copy.y, line, mShadowColor, window);
        }
        const layout::Point at = plan.linePoints[static_cast<std::size_t>(i)];
        on.painter().text(font, m_lineAlign, at.x, at.y, line, on.foreColor(), window);
    };
    // The plain way: the whole block on one scratch surface, copied at once.
    const Window block{bounds.minX, bounds.minY, int64_t{bounds.minX} + bounds.boxW,
                       int64_t{bounds.minY} + bounds.boxH};
    const std::vector<Tile> tiles = fastpath::on() ? tilesOf(bounds, place, scale) : std::vector<Tile>{Tile{block, Window{}}};
    if (tiles.size() != 1 || tiles.front().source != block)
        fastpath::taken(fastpath::Shortcut::HeldParts);
    picText.setDeviceScale(scale);
    picCropped.setPicture(nullptr);
    mRotatedFont->setRotation(0 - mLabelAngle);
    const bool direct =
        drawsStraightIntoPicture(bounds, place, tiles.size(), scale, mBackStyle == vmTransparentText && shadow);
    ChargeSurfaces(place, direct ? 0 : largestTile(tiles), scale);
    if (tiles.size() == 1) {
        // Straight into the picture, the lines are drawn only where it shows the block.
        const Window shown = direct ? block & Window{bounds.minX - place.dx, bounds.minY - place.dy,
                                                     bounds.minX - place.dx + pictureWidthPx(place),
                                                     bounds.minY - place.dy + pictureHeightPx(place)}
                                    : tiles.front().source;
        m_drawnPixels = shown.width() * shown.height();
    }
    Window kept;
    if (direct) {
        fastpath::taken(fastpath::Shortcut::StraightIntoPicture);
        kept = holdWindow(picText, Window{});
        picCropped.setDeviceScale(scale);
        picCropped.setSize(place.pictureWidthTwips, place.pictureHeightTwips);
        picCropped.painter().holdAll();
        const DrawingWindow window{bounds.minX - place.dx, bounds.minY - place.dy,
                                   Rect{bounds.minX, bounds.minY, bounds.minX + bounds.boxW, bounds.minY + bounds.boxH}};
        for (int32_t i = 1; i <= plan.linesPlaced(); ++i)
            drawLine(picCropped, window, i, plan.split.lines[static_cast<std::size_t>(i)]);
    } else {
        kept = holdWindow(picText, tiles.size() == 1 ? tiles.front().source : Window{});
        if (tiles.size() == 1)
            for (int32_t i = 1; i <= plan.linesPlaced(); ++i)
                drawLine(picText, drawingWindow(kept), i, plan.split.lines[static_cast<std::size_t>(i)]);
    }
    if (!plan.reached(Stage::LinesLaidOut))
        return;
    picText.freeze();
    m_captionBlockWidth = bounds.boxW;
    m_captionBlockHeight = bounds.boxH;

    // Cut the block out and place it. `copy` takes the held part of the block (at `held` in
    // the drawing) into the picture.
    auto copyHeld = [&](const Window& held, auto&& copy) {
        copy(picCropped.painter(), place.dx, place.dy, static_cast<int32_t>(bounds.minX - held.left),
             static_cast<int32_t>(bounds.minY - held.top));
    };
    // Each part drawn on its own: onto a surface of its pixels of the picture (the copy
    // writes only those), which then go into the picture as they are.
    std::optional<PictureBox> partBox;
    // The lines shaped once a pass in the pass's font, for the reach tests and the drawing of
    // every piece of a shrunk part (shapedLines[i - 1] is line i).
    std::vector<ShapedText> shapedLines;
    auto shapeLinesOnce = [&] {
        if (!shapedLines.empty())
            return;
        const TextFont& font = passFont(*mRotatedFont, picText);
        for (int32_t i = 1; i <= plan.split.n; ++i)
            shapedLines.push_back(font.shape(plan.split.lines[static_cast<std::size_t>(i)]));
    };
    // Whether a line, or its shadow, may put ink on a window of the drawing.
    auto mayReach = [&](const Window& w) {
        const std::optional<Rect> r = rectOf(w);
        if (!r)
            return true;
        const TextFont& font = passFont(*mRotatedFont, picText);
        for (int32_t i = 1; i <= plan.split.n; ++i) {
            const ShapedText& line = shapedLines[static_cast<std::size_t>(i - 1)];
            const layout::Point at = plan.linePoints[static_cast<std::size_t>(i)];
            if (font.mayReach(m_lineAlign, at.x, at.y, line, *r))
                return true;
            if (shadow) {
                const layout::Point copy = plan.shadowPoints[static_cast<std::size_t>(i)];
                if (font.mayReach(m_lineAlign, copy.x, copy.y, line, *r))
                    return true;
            }
        }
        return false;
    };
    // A large part is drawn only in the pieces a glyph may reach; the others are the
    // background as they stand. Where the copy combines the pixels that shrink into one
    // (`combines`), each piece's share is ANDed into the part's pixels (stretchAnded), which
    // start as the AND's identity; else each piece writes the pixels it is copied onto.
    auto copyTiled = [&](auto&& copy, bool combines) {
        PictureBox& part = partBox ? *partBox : partBox.emplace();
        part.setDeviceScale(scale);
        std::vector<Window> inked;
        std::vector<Window> blank;
        for (const Tile& tile : tiles) {
            inked.clear();
            blank.clear();
            const bool inPieces = drawnInPieces(tile);
            if (inPieces) {
                shapeLinesOnce();
                splitByInk(tile.source, largestSurfaceSide(scale), mayReach, inked, blank);
                if (!blank.empty())
                    fastpath::taken(fastpath::Shortcut::BlankParts);
            } else {
                inked.push_back(tile.source);
            }
            const bool anded = combines && inPieces;
            const Window& to = tile.destination;
            const auto w = static_cast<int32_t>(to.width());
            const auto h = static_cast<int32_t>(to.height());
            const auto left = static_cast<int32_t>(to.left);
            const auto top = static_cast<int32_t>(to.top);
            part.setBackColor(anded ? kWhite : picCropped.backColor());
            part.setSize(w * Screen::twipsPerPixelX(), h * Screen::twipsPerPixelY());
            if (anded)
                part.painter().holdAll();
            else
                part.painter().stretch(0, 0, w, h, picCropped.painter(), left, top, w, h);
            auto copyPiece = [&](const Window& held) {
                copy(part.painter(), place.dx - left, place.dy - top, static_cast<int32_t>(bounds.minX - held.left),
                     static_cast<int32_t>(bounds.minY - held.top), anded);
            };
            for (const Window& piece : blank) {
                picText.setPicture(nullptr);
                copyPiece(sizeToWindow(picText, piece));
            }
            for (const Window& piece : inked) {
                picText.setPicture(nullptr);
                const Window held = holdWindow(picText, piece);
                m_drawnPixels += held.width() * held.height();
                shapeLinesOnce();
                for (int32_t i = 1; i <= plan.split.n; ++i)
                    drawLine(picText, drawingWindow(held), i, shapedLines[static_cast<std::size_t>(i - 1)]);
                copyPiece(held);
            }
            picCropped.painter().stretch(left, top, w, h, part.painter(), 0, 0, w, h);
        }
    };
    auto placeBlock = [&](auto&& copy, bool combines) {
        if (tiles.size() == 1)
            copyHeld(kept, [&](Painter& to, int32_t x, int32_t y, int32_t fromX, int32_t fromY) {
                copy(to, x, y, fromX, fromY, false);
            });
        else
            copyTiled(copy, combines);
    };
    if (!direct) {
        picCropped.setDeviceScale(scale);
        picCropped.setSize(place.pictureWidthTwips, place.pictureHeightTwips);
        // Held whole before the copy, so that the picture made of it is its pixels as they are.
        picCropped.painter().holdAll();
        placeBlock(
            [&](Painter& to, int32_t x, int32_t y, int32_t fromX, int32_t fromY, bool anded) {
                if (anded)
                    to.stretchAnded(x, y, place.dw, place.dh, dc, fromX, fromY, bounds.boxW, bounds.boxH);
                else
                    to.stretch(x, y, place.dw, place.dh, dc, fromX, fromY, bounds.boxW, bounds.boxH);
            },
            true);
    }
    picCropped.freeze();

    switch (mBackStyle) {
    case vmTransparentBackground: UserControl::setMaskPicture(picCropped.picture()); break;
    case vmTransparentText:
        UserControl::setMaskPicture(picCropped.picture());
        if (shadow) {
            picCropped.setPicture(nullptr);
            placeBlock(
                [&](Painter& to, int32_t x, int32_t y, int32_t fromX, int32_t fromY, bool) {
                    to.blitKeyed(x, y, place.dw, place.dh, dc, fromX, fromY, bounds.boxW, bounds.boxH,
                                 picText.foreColor());
                },
                false);
            picCropped.freeze();
        }
        break;
    default: break;
    }

    UserControl::setPicture(picCropped.picture());
    UserControl_Paint();
    AutoSizeControl(false);

    if (invert) {
        picText.setBackColor(savedBack);
        picText.setForeColor(savedFore);
    }
}

// Before any surface of the pass is made: what the label will hold (the surface it is shown
// on, its picture, a second picture for the mask of see-through text with a shadow, and the
// scratch surface of the block or of its largest part) against its form's budget.
void Vellumark::ChargeSurfaces(const layout::Placement& place, int64_t scratchPixels, double scale)
{
    const int64_t pictureW = pictureWidthPx(place);
    const int64_t pictureH = pictureHeightPx(place);
    const int64_t picture = surfaceBytes(pictureW, pictureH, scale);
    // The surface holds what it shows in pixels of its own: at its size now, and at the size
    // AutoSize gives it around this picture once the pass is done.
    auto shownBytes = [&](double w, double h) {
        return surfaceBytes(roundToLong(w / Screen::twipsPerPixelX()), roundToLong(h / Screen::twipsPerPixelY()), scale);
    };
    int64_t shown = shownBytes(width(), height());
    if (const auto size = AutoSizeFor(false, place.pictureWidthTwips, place.pictureHeightTwips)) {
        // A label's size is bounded as when it is set by any other path, so that a form holding
        // it can be saved.
        const int64_t w = roundToLong(size->width / Screen::twipsPerPixelX());
        const int64_t h = roundToLong(size->height / Screen::twipsPerPixelY());
        if (w > limits::kMaxFormSide || h > limits::kMaxFormSide)
            vm::raise(err::kOutOfMemory, "Out of memory: AutoSize would make the label " + toUtf8(ambientDisplayName()) +
                                         " " + std::to_string(w) + " x " + std::to_string(h) +
                                         " pixels, more than the " + std::to_string(limits::kMaxFormSide) +
                                         " pixels a side a label may have");
        shown = std::max(shown, shownBytes(size->width, size->height));
    }
    const bool secondPicture = mBackStyle == vmTransparentText && (mShadowX != 0 || mShadowY != 0);
    const int64_t scratch = static_cast<int64_t>(std::ceil(static_cast<double>(scratchPixels) * scale * scale)) * kBytesPerPixel;
    const int64_t bytes = shown + picture * (secondPicture ? 2 : 1) + scratch;
    ControlSite* host = UserControl::site();
    m_surfaceCharge.hold(host ? host->surfaceBudget() : nullptr, bytes,
                         "the label " + toUtf8(ambientDisplayName()));
}

std::optional<layout::ControlSize> Vellumark::AutoSizeFor(bool isNew, double pictureWidth, double pictureHeight) const
{
    layout::AutoSizeInput in;
    in.isNew = isNew;
    in.autoSize = mAutoSize;
    in.width = width();
    in.height = height();
    in.scaleWidth = scaleWidth();
    in.scaleHeight = scaleHeight();
    in.croppedWidth = pictureWidth;
    in.croppedHeight = pictureHeight;
    return layout::AutoSizeControl(in);
}

void Vellumark::AutoSizeControl(bool isNew)
{
    if (const auto size = AutoSizeFor(isNew, picCropped.width(), picCropped.height())) {
        UserControl::setWidth(size->width);
        UserControl::setHeight(size->height);
    }
}

void Vellumark::UserControl_Paint()
{
    ++m_paints;
    Cls();
    PaintFrame(painter(), painter().clientRect(), mBorderStyle);
}

void Vellumark::UserControl_DeviceScaleChanged()
{
    if (m_displayed)
        Redraw();
}

void Vellumark::UserControl_Resize()
{
    const double offside = width() + kOffsideTwips;
    picText.setLeft(offside);
    picCropped.setLeft(offside);
    tmrDelayDraw.setEnabled(true);
    AutoSizeControl(false);
}

}  // namespace vm
