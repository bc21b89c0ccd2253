// Turning the control's state into its picture: colours, the caption pass, the frame and
// the resize handling.
#include "control/vellumark.h"
#include "platform/numeric.h"
#include "platform/screen.h"
#include "render/caption_layout.h"
#include "render/frame.h"

namespace vm {

namespace {
constexpr OleColor kWhite = rgb(0xFF, 0xFF, 0xFF);
constexpr OleColor kBlack = rgb(0, 0, 0);
constexpr OleColor kGrayText = systemColor(syscolor::kGrayText);
constexpr float kMeasureRotation = -90;  // turned captions are measured running downward

// Text extents in the font selected into a surface.
class SurfaceMeasurer final : public layout::Measurer {
public:
    explicit SurfaceMeasurer(const DeviceContext& dc) : m_dc(dc) {}
    TextExtent extent(std::u16string_view text) const override { return m_dc.GetTextExtentPoint32(text); }
    void prefixExtents(std::u16string_view line, std::vector<TextExtent>& out) const override
    {
        m_dc.prefixExtents(line, out);
    }

private:
    const DeviceContext& m_dc;
};

uint32_t textAlignFor(layout::AlignMode mode)
{
    switch (mode) {
    case layout::AlignMode::Right: return gdi::kTaRight;
    case layout::AlignMode::Centre: return gdi::kTaCenter;
    default: return gdi::kTaLeft;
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
    DeviceContext& dc = picText.hdc();
    OleColor savedBack{};
    OleColor savedFore{};
    layout::LayoutSteps steps;

    // Split and measure in the caption's font, turned to run downward when the caption is turned.
    picText.setFont(Font());
    // Rotation before the hand-over: a pass that failed on an angle the font cannot take
    // left that angle in the font object, and handing over a font would recreate it at that
    // angle and fail again. Same font creations either way.
    mRotatedFont->setRotation(mLabelAngle != 0 ? kMeasureRotation : 0);
    mRotatedFont->setRegisteredFont(picText.font());
    FontHandle previous = dc.SelectObject(mRotatedFont->Handle());
    steps.measured = [&](const layout::LineSplit&) { dc.SelectObject(previous); };

    // Overhang: draw the widest line black on white and look for ink past its width. The line
    // must start at the pen, so the band is drawn left-aligned whatever the last pass left.
    steps.drawOverhang = [&](const layout::OverhangBand& band, std::u16string_view widestLine) -> layout::PixelReader {
        savedBack = picText.backColor();
        savedFore = picText.foreColor();
        picText.setBackColor(kWhite);
        picText.setForeColor(kBlack);
        picText.cls();
        picText.setPicture(nullptr);
        picText.setSize(band.widthTwips, band.heightTwips);
        picText.setCurrentX(band.pen.x);
        picText.setCurrentY(band.pen.y);
        const uint32_t passAlign = dc.SetTextAlign(gdi::kTaLeft);
        previous = dc.SelectObject(mRotatedFont->Handle());
        picText.print(widestLine);
        dc.SelectObject(previous);
        dc.SetTextAlign(passAlign);
        return [this](int32_t x, int32_t y) { return picText.point(x, y); };
    };

    // The pass's colours.
    steps.overhangMeasured = [&](int32_t, int32_t) {
        picText.cls();
        picText.setBackColor(invert ? savedFore : savedBack);
        picText.setForeColor(invert ? savedBack : savedFore);
        picCropped.setBackColor(picText.backColor());
        picCropped.setForeColor(picText.foreColor());
    };
    steps.blockMeasured = [&](int32_t) { picText.setPicture(nullptr); };

    // The square the block turns in, aligned as its corners say.
    steps.surfaceReady = [&](const layout::Surface& square) { picText.setSize(square.sideTwips, square.sideTwips); };
    steps.cornersReady = [&](const layout::Corners& corners) {
        if (corners.mode != layout::AlignMode::None)
            dc.SetTextAlign(textAlignFor(corners.mode));
    };

    // Every line at its angle, each with its shadow drawn just before it.
    steps.boundsReady = [&](const layout::Bounds&) {
        picCropped.setPicture(nullptr);
        mRotatedFont->setRotation(0 - mLabelAngle);
        previous = dc.SelectObject(mRotatedFont->Handle());
    };
    const bool shadow = mShadowX != 0 || mShadowY != 0;
    steps.drawLine = [&](int16_t, std::u16string_view line, layout::Point at) {
        const OleColor lineColor = picText.foreColor();
        if (shadow) {
            picText.setCurrentX(checkedAdd(at.x, mShadowX));
            picText.setCurrentY(checkedAdd(at.y, mShadowY));
            picText.setForeColor(mShadowColor);
            picText.print(line);
        }
        picText.setCurrentX(at.x);
        picText.setCurrentY(at.y);
        picText.setForeColor(lineColor);
        picText.print(line);
    };
    steps.linesDrawn = [&] {
        dc.SelectObject(previous);
        picText.freeze();
    };

    const layout::LayoutResult result = layout::computeLayout(in, SurfaceMeasurer(dc), steps);
    const layout::Bounds& bounds = result.bounds;
    const layout::Placement& place = result.placement;
    m_captionBlockWidth = bounds.boxW;
    m_captionBlockHeight = bounds.boxH;

    // Cut the block out and place it.
    picCropped.setSize(place.pictureWidthTwips, place.pictureHeightTwips);
    StretchBlt(picCropped.hdc(), place.dx, place.dy, place.dw, place.dh, dc, bounds.minX, bounds.minY, bounds.boxW,
               bounds.boxH, kSrcCopy);
    picCropped.freeze();

    switch (mBackStyle) {
    case vmTransparentBackground: UserControl::setMaskPicture(picCropped.picture()); break;
    case vmTransparentText:
        UserControl::setMaskPicture(picCropped.picture());
        if (shadow) {
            picCropped.setPicture(nullptr);
            TransparentBlt(picCropped.hdc(), place.dx, place.dy, place.dw, place.dh, dc, bounds.minX, bounds.minY,
                           bounds.boxW, bounds.boxH, picText.foreColor());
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

void Vellumark::AutoSizeControl(bool isNew)
{
    layout::AutoSizeInput in;
    in.isNew = isNew;
    in.autoSize = mAutoSize;
    in.width = width();
    in.height = height();
    in.scaleWidth = scaleWidth();
    in.scaleHeight = scaleHeight();
    in.croppedWidth = picCropped.width();
    in.croppedHeight = picCropped.height();
    if (const auto size = layout::AutoSizeControl(in)) {
        UserControl::setWidth(size->width);
        UserControl::setHeight(size->height);
    }
}

void Vellumark::UserControl_Paint()
{
    ++m_paints;
    Cls();
    PaintFrame(hDC(), hDC().clientRect(), mBorderStyle);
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
