/*
 * Shows one tooltip window for the controls of a thread, which attach and detach through a user
 * count. A caller sets TipText and TargetWindow before MonitorControl(true), which takes the
 * target's screen rectangle and starts the timer. Each tick then tests the pointer against that
 * rectangle, and the tip appears after 80 ticks of 10 ms, about 800 ms. Leaving the rectangle
 * stops the timer and hides the tip.
 */
#include "interaction/frmtooltip.h"

#include "interaction/tooltip.h"
#include "platform/color.h"
#include "platform/numeric.h"
#include "platform/screen.h"
#include "platform/pointer.h"

#include <memory>

namespace vm {

namespace {
constexpr OleColor kToolTipBackground = systemColor(syscolor::kInfoBackground);
constexpr OleColor kBorderColor = systemColor(syscolor::kWindowText);
}  // namespace

frmToolTip::frmToolTip()
{
    tmrTooltip.setInterval(kTickIntervalMs);
    tmrTooltip.setOnTick([this] { tmrTooltip_Timer(); });
    m_form.setBackColor(kToolTipBackground);
    m_form.setBorderColor(kBorderColor);
    m_form.onMouseMove = [this] { HideForm(); };
    Form_Load();
}

void frmToolTip::Form_Load()
{
    mMargin = kMarginTwips;
    m_form.setLabelPosition(mMargin, mMargin);
}

void frmToolTip::Form_Resize()
{
    // The outline is painted around the whole window whatever its size.
}

void frmToolTip::lblToolTip_Change()
{
    m_form.resize(m_form.labelWidth() + 2 * mMargin, m_form.labelHeight() + 2 * mMargin);
    Form_Resize();
}

void frmToolTip::MonitorControl(bool monitor)
{
    if (!monitor) {
        tmrTooltip.setEnabled(false);
        HideForm();
    } else if (TargetWindow != 0) {
        if (mLastWindow != TargetWindow) {
            tmrTooltip.setEnabled(false);
            HideForm();
        }
        // Taken again on every call, since the ticks test only this stored rectangle and would not
        // notice a moved control.
        mTargetRect = windowScreenRect(TargetWindow);
        // Only a stopped timer starts counting afresh: repeated calls for the same control
        // keep the count and the tick phase.
        if (!tmrTooltip.enabled())
            tmrTooltip.setEnabled(true);
    }
    mLastWindow = TargetWindow;
}

void frmToolTip::HideForm()
{
    // The tick's hit test reads the position without checking visibility, so the hidden window is
    // parked with its right edge at 0.
    m_form.move(-m_form.width(), m_form.top());
    m_form.hide();
    mTicks = 0;
}

void frmToolTip::tmrTooltip_Timer()
{
    const ScreenPoint p = pointerPosition();
    const double tppx = Screen::twipsPerPixelX();
    const double tppy = Screen::twipsPerPixelY();
    if (m_form.left() / tppx < p.x && p.x < (m_form.left() + m_form.width()) / tppx && m_form.top() / tppy < p.y &&
        p.y < (m_form.top() + m_form.height()) / tppy)
        HideForm();
    if (mTargetRect.left < p.x && p.x < mTargetRect.right && mTargetRect.top < p.y && p.y < mTargetRect.bottom) {
        // Counting on past 80 makes the equality below hold for one tick only, so the tip is not
        // shown again each tick; the cap keeps the int16_t from overflowing.
        if (mTicks < kMaxTicks)
            ++mTicks;
        if (mTicks == kShowAfterTicks)
            ShowTip();
    } else {
        MonitorControl(false);
    }
}

void frmToolTip::ShowTip()
{
    const ScreenPoint p = pointerPosition();
    const int32_t x = roundToLong(double(p.x) * Screen::twipsPerPixelX());
    const int32_t y = roundToLong(double(p.y) * Screen::twipsPerPixelY());
    m_form.setLabelCaption(TipText);
    // Must follow the new caption and precede reading w and h, because it fits the window to the
    // label.
    lblToolTip_Change();
    const double w = m_form.width();
    const double h = m_form.height();
    double left = roundToLong(x - w / 2);
    if (left < 0)
        left = 0;
    // With a screen 15360 wide, w 2000 and x 15000, left goes from 14000 to 13360.
    if (w + left > Screen::width())
        left = roundToLong(Screen::width() - w);
    double top = y + kBelowPointerTwips;
    if (top < 0)
        top = 0;
    // Flips above the pointer instead of sliding up, which could cover it.
    if (h + top > Screen::height())
        top = y - h;
    m_form.move(left, top);
    m_form.showNoActivate();
}

// ---- the shared window ------------------------------------------------------------------

namespace {
thread_local std::unique_ptr<frmToolTip> t_shared;
thread_local int16_t t_users = 0;
}  // namespace

frmToolTip* SharedToolTip() { return t_shared.get(); }

void AttachToolTip()
{
    // Created before counting, so a constructor that throws leaves the count at 0.
    if (t_users == 0)
        t_shared = std::make_unique<frmToolTip>();
    t_users = checkedAdd(t_users, int16_t{1});
}

void DetachToolTip()
{
    if (t_users == 0)
        return;
    --t_users;
    if (t_users == 0)
        t_shared.reset();
}

int ToolTipUserCount() { return t_users; }

}  // namespace vm
