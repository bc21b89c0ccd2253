// Mouse tracking: when the pointer is over the control, the container's moves, the capture,
// the exit poll, the mouse events, and the mouse-over effects.
#include "control/event_args.h"
#include "control/vellumark.h"
#include "interaction/frmtooltip.h"
#include "interaction/modfunctions.h"
#include "platform/error.h"
#include "platform/pointer.h"
#include "platform/stdfont.h"

namespace vm {

namespace {
bool strictlyInside(const Rect& r, ScreenPoint p) { return r.left < p.x && r.top < p.y && p.x < r.right && p.y < r.bottom; }

// The container's client coordinates arrive as two unsigned 16-bit values: a point to the left
// of or above the container lies far to its right or below it.
constexpr int32_t kClientCoordinateMask = 0xFFFF;
int32_t clientCoordinate(int32_t v) { return v & kClientCoordinateMask; }
}  // namespace

WindowHandle Vellumark::captureWindow() const { return picMouseCapture->window(); }

void Vellumark::WatchContainer()
{
    if (m_hearsContainer)
        m_containerWatch.start(containerWindow(), [this](ScreenPoint client) { ContainerMouseMove(client); });
}

void Vellumark::UserControl_ContainerChanged() { WatchContainer(); }

void Vellumark::ContainerMouseMove(ScreenPoint client)
{
    const Rect rect = screenRect();
    const ScreenPoint at = m_containerWatch.toScreen({clientCoordinate(client.x), clientCoordinate(client.y)});
    if (strictlyInside(rect, at))
        SetMouseOver(true);
}

void Vellumark::SetMouseOver(bool over)
{
    if (over) {
        if (tmrMouseOver.enabled())
            return;
        tmrMouseOver.setEnabled(true);
        runSteps({
            [&] { raise(u"MouseEnter"); },
            [&] { picMouseCapture->setCapture(); },
            [&] { swapParentPointer(true); },
            [&] { ApplyMouseOverEffect(true); },
        });
    } else {
        if (!tmrMouseOver.enabled())
            return;
        tmrMouseOver.setEnabled(false);
        runSteps({
            [&] { raise(u"MouseExit"); },
            [&] { picMouseCapture->releaseCapture(); },
            [&] { swapParentPointer(false); },
            [&] { ApplyMouseOverEffect(false); },
        });
    }
}

void Vellumark::tmrMouseOver_Timer()
{
    if (strictlyInside(screenRect(), pointerPosition()))
        return;
    ShowToolTip(false);
    SetMouseOver(false);
}

// The surface heard the pointer leave: the exit test need not wait for the next tick. The poll
// stays what decides: the test is the tick's own, and a pointer still inside keeps the state.
void Vellumark::UserControl_PointerLeft()
{
    if (mouseOver())
        tmrMouseOver_Timer();
}

void Vellumark::raiseMouse(std::u16string_view event, int16_t& Button, int16_t& Shift, float& X, float& Y)
{
    // The four values are passed by reference and overwritten with what the handler leaves in
    // them. The callers hand over their own parameters, so such changes end with the call.
    forwardEvent(event, Button, Shift, X, Y);
}

void Vellumark::UserControl_MouseDown(int16_t Button, int16_t Shift, float X, float Y)
{
    ShowToolTip(false);
    raiseMouse(u"MouseDown", Button, Shift, X, Y);
}

void Vellumark::UserControl_MouseMove(int16_t, int16_t, float, float)
{
    // Raises no MouseMove event of its own: SetMouseOver moves the capture to picMouseCapture,
    // whose move handler raises it.
    ShowToolTip(true);
    SetMouseOver(true);
}

void Vellumark::UserControl_MouseUp(int16_t Button, int16_t Shift, float X, float Y)
{
    raiseMouse(u"MouseUp", Button, Shift, X, Y);
}

void Vellumark::UserControl_Click() { CompleteClick(); }

void Vellumark::CompleteClick()
{
    // The link is opened before Click is raised, so a handler that changes the hyperlink
    // properties affects the next click, not this one.
    if (mHyperlink != vmLinkNone)
        OpenHyperlink();
    raise(u"Click");
}

void Vellumark::picMouseCapture_MouseDown(int16_t Button, int16_t Shift, float X, float Y)
{
    ShowToolTip(false);
    raiseMouse(u"MouseDown", Button, Shift, X, Y);
}

void Vellumark::picMouseCapture_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    // While captured, moves left of or above the window arrive with negative coordinates; they
    // raise no event.
    if (X < 0 || Y < 0)
        return;
    // With a button held the tooltip stays hidden, as MouseDown left it.
    if (Button == 0)
        ShowToolTip(true);
    raiseMouse(u"MouseMove", Button, Shift, X, Y);
}

void Vellumark::picMouseCapture_MouseUp(int16_t Button, int16_t Shift, float X, float Y)
{
    picMouseCapture->setCapture();
    raiseMouse(u"MouseUp", Button, Shift, X, Y);
    CompleteClick();
}

// The parent shows the control's pointer and icon while the pointer is over the control.
void Vellumark::swapParentPointer(bool over)
{
    std::shared_ptr<Dispatch> parent;
    attempt([&] {
        if (const auto ext = GetExtender())
            parent = ext->getProperty(u"Parent").toObject();
    });
    if (!parent)
        return;
    // Over: the parent's value is kept and the control's shown; not over: the kept one goes back.
    const auto swap = [&](std::u16string_view name, auto& kept, auto read, const Variant& mine) {
        const Variant current = parent->getProperty(name);
        if (!IsAccessible(current))
            return;
        if (over) {
            kept = read(current);
            parent->setProperty(name, mine);
        } else {
            parent->setProperty(name, Variant(kept));
        }
    };
    runSteps({
        [&] { swap(u"MousePointer", mSavedPointer, [](const Variant& v) { return v.toInteger(); }, Variant(MousePointer())); },
        [&] { swap(u"MouseIcon", mSavedIcon, [](const Variant& v) { return v.toPicture(); }, Variant(MouseIcon())); },
    });
}

void Vellumark::ApplyMouseOverEffect(bool over)
{
    if (!Enabled())
        return;
    bool invert = false;
    // A toggle undoes itself, so the same line serves entering and leaving: a plain font turns
    // bold on entering and plain again on leaving. Only the inversion has to look at over.
    switch (mMouseOverEffect) {
    case vmToggleBold: mFont->setBold(!mFont->bold()); break;
    case vmToggleItalic: mFont->setItalic(!mFont->italic()); break;
    case vmToggleUnderline: mFont->setUnderline(!mFont->underline()); break;
    case vmToggleStrikethrough: mFont->setStrikethrough(!mFont->strikethrough()); break;
    case vmInvertColors: invert = over; break;
    default: break;
    }
    if (mMouseOverEffect != vmEffectNone)
        RenderCaption(invert);
}

void Vellumark::ShowToolTip(bool show)
{
    std::u16string text;
    bool readable = false;
    attempt([&] {
        const Variant v = GetExtender()->getProperty(u"ToolTipText");
        readable = IsAccessible(v);
        if (readable)
            text = v.toString();
    });
    if (!readable)
        return;
    frmToolTip* tip = SharedToolTip();
    if (!tip)
        return;
    if (show) {
        if (!Enabled() || text.empty())
            return;
        runSteps({
            [&] { tip->TipText = text; },
            [&] { tip->TargetWindow = window(); },
            [&] { tip->MonitorControl(true); },
        });
    } else {
        attempt([&] { tip->MonitorControl(false); });
    }
}

}  // namespace vm
