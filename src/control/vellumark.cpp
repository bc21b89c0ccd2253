/*
 * Drives a text-label control: it wires two timers and a capture window to their handlers, brings
 * the control from creation to display and shutdown, and implements the property writers and event
 * forwarding. The font object, the hover poll and the capture window are shared state that
 * outlives single calls. Most writers follow one path, which is to store the value, redraw and
 * tell the host, while loading initial values bypasses them. UserControl_Initialize must run
 * before anything touches the font, because the constructor does not create it. InitializeDisplay
 * then marks the control as displayed, and UserControl_Terminate stops the container watch.
 */
#include "control/vellumark.h"

#include <array>

#include "platform/dialogs.h"
#include "control/event_args.h"
#include "control/properties.h"
#include "control/typelib.h"
#include "interaction/tooltip.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/numeric.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "vellumark_version.h"

namespace vm {

Vellumark::Vellumark()
{
    tmrDelayDraw.setInterval(kDelayDrawIntervalMs);
    UserControl::setDrawsAtDeviceScale(true);
    // Ticks and the capture window's input are the surface's own work, as its events are.
    tmrDelayDraw.setOnTick([this] { runAsSurface([this] { tmrDelayDraw_Timer(); }); });
    tmrMouseOver.setInterval(kMouseOverIntervalMs);
    // The exit poll runs at the shortest interval the platform keeps, and only while over.
    tmrMouseOver.setPrecise(true);
    tmrMouseOver.setOnTick([this] { runAsSurface([this] { tmrMouseOver_Timer(); }); });
    picMouseCapture = std::make_unique<CaptureWindow>(surface());
    picMouseCapture->onMouseDown = [this](int16_t b, int16_t s, float x, float y) {
        // The inner lambda holds the arguments by reference, so it has to run before this callback
        // returns; if the call were ever queued, it would need copies.
        runAsSurface([&] { picMouseCapture_MouseDown(b, s, x, y); });
    };
    picMouseCapture->onMouseMove = [this](int16_t b, int16_t s, float x, float y) {
        runAsSurface([&] { picMouseCapture_MouseMove(b, s, x, y); });
    };
    picMouseCapture->onMouseUp = [this](int16_t b, int16_t s, float x, float y) {
        runAsSurface([&] { picMouseCapture_MouseUp(b, s, x, y); });
    };
}

Vellumark::~Vellumark()
{
    // The handler captures this, and callers may still hold the shared font after the control is
    // gone. Without unsubscribing, a later font change would call into a destroyed object. Both
    // tests cover a control that was never initialized.
    if (mFont && m_fontSubscription)
        mFont->unsubscribe(m_fontSubscription);
}

// ---- lifecycle -------------------------------------------------------------------------

void Vellumark::UserControl_Initialize()
{
    mRotatedFont = std::make_unique<clsFont>();
    mFont = StdFont::create();
    // Any later change to this one object, including one made by a caller who holds it, arrives
    // here. Replacing mFont would lose the subscription, so writers copy attributes into it
    // instead.
    m_fontSubscription = mFont->subscribe([this](std::u16string_view attribute) { mFont_FontChanged(attribute); });
    UserControl::setFont(mFont);
    AttachToolTip();
}

void Vellumark::UserControl_InitProperties()
{
    runSteps({
        [&] {
            // A missing container font is an error, not a reason to fall back on a default. The
            // attributes are copied, so the control never shares the container's font object.
            const std::shared_ptr<StdFont> ambient = ambientFont();
            if (!ambient)
                vm::raise(err::kObjectNotSet, "The container has no font");
            font::copyAttributes(*ambient, *mFont, font::kAmbientOrder);
        },
        [&] {
            // Initial values go through the table's load function, not the writers, so this loop
            // asks no permission and sends no notifications. Members without an initial value keep
            // what their field already holds.
            for (const typelib::Member& m : LabelProperties::kMembers)
                if (m.initial)
                    m.saved.load(*this, m.initial());
        },
        [&] { AutoSizeControl(true); },
        [&] { setCaption(ambientDisplayName()); },
        [&] {
            // Reached with an empty caption when, for example, the container supplies an empty
            // display name.
            if (Caption().empty())
                setCaption(kDefaultCaption);
        },
        [&] { InitializeDisplay(); },
    });
}

void Vellumark::InitializeDisplay()
{
    // Set before the first drawing; until then a change of system colours is ignored.
    m_displayed = true;
    UpdateKeyboardAction();
    Redraw();
    // In design mode the control is drawn but does not watch its container.
    if (!ambientUserMode())
        return;
    // Raised before the watch starts and cleared in UserControl_Terminate before it stops, so the
    // flag covers the whole time the watch runs.
    m_hearsContainer = true;
    WatchContainer();
}

void Vellumark::UserControl_Terminate()
{
    m_hearsContainer = false;
    runSteps({
        [&] { m_containerWatch.stop(); },
        [&] { DetachToolTip(); },
        [&] { picMouseCapture->releaseCapture(); },
    });
}

void Vellumark::mFont_FontChanged(std::u16string_view)
{
    // The base is handed the same object again after its attributes changed. The qualified name
    // matters: the control's own setFont would copy the font onto itself and notify the host.
    UserControl::setFont(mFont);
    Redraw();
}

// The desktop's colours changed: the picture is drawn again from the same properties, so
// nothing is reported as changed and the form stays unmodified.
void Vellumark::UserControl_SystemColorsChanged()
{
    if (m_displayed)
        Redraw();
}

void Vellumark::tmrDelayDraw_Timer()
{
    // Makes each start a single tick. Switching off comes first, so that a restart of the timer
    // during rendering is not cancelled here.
    tmrDelayDraw.setEnabled(false);
    RenderCaption(false);
}

// ---- the public surface ----------------------------------------------------------------

// The writers' common paths: store, redraw, notify; or store, notify. The property table
// (control/properties.h) says which one each writer takes.
template <class T, class V>
void Vellumark::storeAndRedraw(T& field, V&& value, std::u16string_view name)
{
    // There is no comparison with the old value, so assigning the same colour twice redraws and
    // notifies twice. After the forward, value may have been moved from and must not be read
    // again.
    field = std::forward<V>(value);
    Redraw();
    PropertyChanged(name);
}

template <class T, class V>
void Vellumark::storeAndNotify(T& field, V&& value, std::u16string_view name)
{
    field = std::forward<V>(value);
    PropertyChanged(name);
}

OleColor Vellumark::BackColor() const { return UserControl::backColor(); }
void Vellumark::setBackColor(OleColor color)
{
    // The colour is kept by the base class. Without the qualifier this writer would call itself
    // endlessly.
    UserControl::setBackColor(color);
    Redraw();
    PropertyChanged(u"BackColor");
}

void Vellumark::setForeColor(OleColor color) { storeAndRedraw(mForeColor, color, u"ForeColor"); }

void Vellumark::setFont(const std::shared_ptr<StdFont>& font)
{
    // Checked before copying, so a null font leaves the current one untouched.
    if (!font)
        vm::raise(err::kObjectNotSet, "Object variable not set: Font needs a font object");
    // Copies, so that the one font object callers hold stays the control's font.
    font::copyAttributes(*font, *mFont, font::kFontWriterOrder);
    Redraw();
    PropertyChanged(u"Font");
}

void Vellumark::setBackStyle(int32_t style) { storeAndRedraw(mBackStyle, style, u"BackStyle"); }

void Vellumark::setBorderStyle(int32_t style)
{
    // Writing the style already in force, say 1 over 1, skips the repaint but still notifies. The
    // comparison uses the full 32-bit value, before it is narrowed to 16 bits.
    if (style != mBorderStyle) {
        mBorderStyle = narrowChecked<int16_t>(style);
        UserControl_Paint();
    }
    PropertyChanged(u"BorderStyle");
}

void Vellumark::Refresh() { UserControl::Refresh(); }

void Vellumark::setCaption(std::u16string caption)
{
    // The host is asked before anything is stored. On refusal the writer returns silently: the old
    // caption stays and no Change event is raised.
    if (!CanPropertyChange(u"Caption"))
        return;
    mCaption = std::move(caption);
    AccessibleNameChanged();
    Redraw();
    // Raised after the store and the redraw, so a handler that reads the caption gets the new
    // text.
    raise(u"Change");
    PropertyChanged(u"Caption");
}

void Vellumark::setLabelAngle(float degrees) { storeAndRedraw(mLabelAngle, degrees, u"LabelAngle"); }

int32_t Vellumark::MousePointer() const { return UserControl::mousePointer(); }
void Vellumark::setMousePointer(int32_t shape)
{
    // The value is narrowed with a check before the base sees it; 16 bits hold at most 32767.
    UserControl::setMousePointer(narrowChecked<int16_t>(shape));
    PropertyChanged(u"MousePointer");
}

std::shared_ptr<Picture> Vellumark::MouseIcon() const { return UserControl::mouseIcon(); }
void Vellumark::setMouseIcon(std::shared_ptr<Picture> icon)
{
    UserControl::setMouseIcon(std::move(icon));
    PropertyChanged(u"MouseIcon");
}

void Vellumark::setAlignment(int32_t align)
{
    // Shares its field with AlignHoriz, so writing either one changes both. Unlike setAlignHoriz,
    // this writer does not notify the host.
    mAlignHoriz = align;
    Redraw();
}

void Vellumark::setAlignHoriz(int32_t align) { storeAndRedraw(mAlignHoriz, align, u"AlignHoriz"); }

void Vellumark::setAutoSize(bool on) { storeAndRedraw(mAutoSize, on, u"AutoSize"); }

void Vellumark::setAlignVert(int32_t align) { storeAndRedraw(mAlignVert, align, u"AlignVert"); }

void Vellumark::setShadowColor(OleColor color) { storeAndRedraw(mShadowColor, color, u"ShadowColor"); }

void Vellumark::setShadowX(int32_t pixels) { storeAndRedraw(mShadowX, pixels, u"ShadowX"); }

void Vellumark::setShadowY(int32_t pixels) { storeAndRedraw(mShadowY, pixels, u"ShadowY"); }

void Vellumark::setMouseOverEffect(int32_t effect) { storeAndRedraw(mMouseOverEffect, effect, u"MouseOverEffect"); }

void Vellumark::setHyperlink(int32_t type)
{
    mHyperlink = type;
    // The link type affects keyboard handling, so that is refreshed here in place of a redraw.
    // InitializeDisplay makes the same call for a value that was loaded directly.
    UpdateKeyboardAction();
    PropertyChanged(u"Hyperlink");
}

void Vellumark::setHyperUrl(std::u16string url) { storeAndNotify(mHyperUrl, std::move(url), u"HyperUrl"); }

void Vellumark::setHyperCc(std::u16string cc) { storeAndNotify(mHyperCc, std::move(cc), u"HyperCc"); }

void Vellumark::setHyperBcc(std::u16string bcc) { storeAndNotify(mHyperBcc, std::move(bcc), u"HyperBcc"); }

void Vellumark::setHyperSubject(std::u16string subject) { storeAndNotify(mHyperSubject, std::move(subject), u"HyperSubject"); }

void Vellumark::setHyperBody(std::u16string body) { storeAndNotify(mHyperBody, std::move(body), u"HyperBody"); }

void Vellumark::AboutBox()
{
    ShowAboutDialog(window(), AboutInfo{u"Vellumark", fromUtf8(kVellumarkVersion),
                                      u"An enhanced text label: multi-line captions at any angle, shadows, borders, "
                                      u"transparent backgrounds, hover effects, tooltips and hyperlinks."});
}

bool Vellumark::Enabled() const { return UserControl::enabled(); }
void Vellumark::setEnabled(bool on)
{
    UserControl::setEnabled(on);
    Redraw();
    PropertyChanged(u"Enabled");
}

std::shared_ptr<Dispatch> Vellumark::GetExtender() { return extender(); }

// ---- events ----------------------------------------------------------------------------

void Vellumark::raise(std::u16string_view event, std::span<Variant> args)
{
    // The type library is the only source of the event's dispid, so a new event must be listed
    // there before it can be raised. An unknown name raises an error instead of being dropped.
    const typelib::Event* e = typelib::findEvent(toUtf8(event));
    if (!e)
        vm::raise(err::kNotSupported, "The control has no event " + toUtf8(event));
    RaiseEvent(event, e->dispid, args);
}

void Vellumark::UserControl_OLESetData(std::shared_ptr<Dispatch>& Data, int16_t& DataFormat)
{
    // The handler's parameters are non-const references, as in the other drag-and-drop handlers,
    // so values changed through them reach whoever called the handler.
    forwardEvent(u"OLESetData", Data, DataFormat);
}
void Vellumark::UserControl_OLEStartDrag(std::shared_ptr<Dispatch>& Data, int32_t& AllowedEffects)
{
    forwardEvent(u"OLEStartDrag", Data, AllowedEffects);
}
void Vellumark::UserControl_OLECompleteDrag(int32_t& Effect) { forwardEvent(u"OLECompleteDrag", Effect); }
void Vellumark::UserControl_OLEDragDrop(std::shared_ptr<Dispatch>& Data, int32_t& Effect, int16_t& Button,
                                        int16_t& Shift, float& x, float& y)
{
    forwardEvent(u"OLEDragDrop", Data, Effect, Button, Shift, x, y);
}
void Vellumark::UserControl_OLEDragOver(std::shared_ptr<Dispatch>& Data, int32_t& Effect, int16_t& Button,
                                        int16_t& Shift, float& x, float& y, int16_t& State)
{
    forwardEvent(u"OLEDragOver", Data, Effect, Button, Shift, x, y, State);
}
void Vellumark::UserControl_OLEGiveFeedback(int32_t& Effect, bool& DefaultCursors)
{
    forwardEvent(u"OLEGiveFeedback", Effect, DefaultCursors);
}



}  // namespace vm
