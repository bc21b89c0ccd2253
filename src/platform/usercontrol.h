// The user-control surface: the window a control is built on, with the host's ambient and
// extender objects, its persistent picture and mask, and its notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/limits.h"
#include "platform/variant.h"

namespace vm {

class Picture;
class PropertyBag;
class StdFont;
namespace platform {
class SurfaceBudget;
}

using WindowHandle = std::uintptr_t;  // 0 is no window

// What the host gives a control it sites.
class ControlSite {
public:
    virtual ~ControlSite() = default;
    virtual bool ambientUserMode() = 0;
    virtual std::u16string ambientDisplayName() = 0;
    // The container's font; may raise when the host cannot give it.
    virtual std::shared_ptr<StdFont> ambientFont() = 0;
    virtual std::shared_ptr<Dispatch> extender() = 0;
    virtual void propertyChanged(std::u16string_view name) = 0;
    virtual bool canPropertyChange(std::u16string_view name) = 0;
    // Raise an event to the host; the handler may change the arguments (they are by reference).
    virtual void raiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args) = 0;
    virtual WindowHandle containerWindow() = 0;
    // The budget the drawing surfaces of the host's controls share; none by default.
    virtual std::shared_ptr<platform::SurfaceBudget> surfaceBudget() { return nullptr; }
    // What the picture budget of the host's form leaves for one more picture in place of
    // `replaced` (see Picture::loadFile); the whole budget by default.
    virtual std::int64_t picturePixelsLeft(const std::shared_ptr<Picture>& replaced)
    {
        (void)replaced;
        return limits::kMaxFormPicturePixels;
    }
};

// Standard mouse-pointer shapes.
namespace pointer {
inline constexpr int16_t kDefault = 0;
inline constexpr int16_t kLastStandard = 15;
inline constexpr int16_t kCustom = 99;
bool isValidShape(int32_t shape);
// The shapes by the names a Basic host gives them, in value order: 0 to kLastStandard, then
// kCustom.
inline constexpr std::u16string_view kNames[] = {
    u"vbDefault",  u"vbArrow",     u"vbCrosshair", u"vbIbeam",   u"vbIconPointer",    u"vbSizePointer",
    u"vbSizeNESW", u"vbSizeNS",    u"vbSizeNWSE",  u"vbSizeWE",  u"vbUpArrow",        u"vbHourglass",
    u"vbNoDrop",   u"vbArrowHourglass", u"vbArrowQuestion", u"vbSizeAll", u"vbCustom"};
inline constexpr int16_t valueOfName(std::size_t i) { return i <= std::size_t(kLastStandard) ? int16_t(i) : kCustom; }
}  // namespace pointer

// The extender's DragMode values by the names a Basic host gives them, in value order.
namespace dragmode {
inline constexpr std::u16string_view kNames[] = {u"vbManual", u"vbAutomatic"};
}  // namespace dragmode

// What assistive technology is told about a control: a link or static text, its name and its
// description.
struct AccessibleText {
    bool link{false};
    std::u16string name;
    std::u16string description;
};

class UserControl {
public:
    UserControl();
    virtual ~UserControl();
    UserControl(const UserControl&) = delete;
    UserControl& operator=(const UserControl&) = delete;

    // Host side: site the control before its first notification.
    void setSite(ControlSite* site) { m_site = site; }
    ControlSite* site() const { return m_site; }

    // Notifications, delivered by the host in this order: Initialize; InitProperties or
    // ReadProperties; Resize, Paint, mouse, drag and WriteProperties any number of times;
    // Terminate.
    virtual void UserControl_Initialize() {}
    virtual void UserControl_InitProperties() {}
    virtual void UserControl_ReadProperties(PropertyBag&) {}
    virtual void UserControl_WriteProperties(PropertyBag&) {}
    virtual void UserControl_Resize() {}
    virtual void UserControl_Paint() {}
    virtual void UserControl_Terminate() {}
    virtual void UserControl_MouseDown(int16_t, int16_t, float, float) {}
    virtual void UserControl_MouseMove(int16_t, int16_t, float, float) {}
    virtual void UserControl_MouseUp(int16_t, int16_t, float, float) {}
    virtual void UserControl_Click() {}
    // The pointer left the surface (the platform says so when it sees it; moves and the
    // position say where the pointer is).
    virtual void UserControl_PointerLeft() {}
    // The surface's window was placed in another parent: containerWindow() may be another window.
    virtual void UserControl_ContainerChanged() {}
    // Drag-and-drop notifications; the arguments are references the host's drag operation reads back.
    virtual void UserControl_OLESetData(std::shared_ptr<Dispatch>&, int16_t&) {}
    virtual void UserControl_OLEStartDrag(std::shared_ptr<Dispatch>&, int32_t&) {}
    virtual void UserControl_OLECompleteDrag(int32_t&) {}
    virtual void UserControl_OLEDragDrop(std::shared_ptr<Dispatch>&, int32_t&, int16_t&, int16_t&, float&, float&) {}
    virtual void UserControl_OLEDragOver(std::shared_ptr<Dispatch>&, int32_t&, int16_t&, int16_t&, float&, float&,
                                         int16_t&) {}
    virtual void UserControl_OLEGiveFeedback(int32_t&, bool&) {}
    // The system colours of the surface's window resolve differently now (the desktop's palette
    // changed): the control draws itself again; none of its properties changed.
    virtual void UserControl_SystemColorsChanged() {}
    // The surface is shown at another device pixel ratio now (deviceScale() tells it): the
    // control draws itself again at that resolution; none of its properties changed.
    virtual void UserControl_DeviceScaleChanged() {}
    // Enter or Space on the focused surface, or a screen reader's press: the keyboard action.
    virtual void UserControl_KeyAction() {}
    virtual AccessibleText UserControl_AccessibleText() { return {}; }

    // Surface state.
    OleColor backColor() const;
    void setBackColor(OleColor c);
    bool enabled() const;
    void setEnabled(bool on);
    // The drawing font of the surface (the object itself).
    std::shared_ptr<StdFont> font() const;
    void setFont(std::shared_ptr<StdFont> font);
    int16_t mousePointer() const;
    // Raises invalid property value (380) for a shape that is not a standard one.
    void setMousePointer(int16_t shape);
    std::shared_ptr<Picture> mouseIcon() const;
    void setMouseIcon(std::shared_ptr<Picture> icon);
    std::shared_ptr<Picture> picture() const;
    void setPicture(std::shared_ptr<Picture> picture);
    std::shared_ptr<Picture> maskPicture() const;
    void setMaskPicture(std::shared_ptr<Picture> mask);
    OleColor maskColor() const;
    void setMaskColor(OleColor c);
    // 0 transparent (only mask pixels unlike the mask colour belong to the control), 1 opaque.
    int16_t backStyle() const;
    void setBackStyle(int16_t style);

    // Size in twips; a change raises UserControl_Resize at once.
    double width() const;
    double height() const;
    void setWidth(double twips);
    void setHeight(double twips);
    // The host's sizing of a control it is about to load: the window takes the saved size
    // without a resize notification, which a control receives only once it has loaded; its
    // first rendering pass then draws at that size.
    void setSizeBeforeLoading(double widthTwips, double heightTwips);
    double scaleWidth() const;
    double scaleHeight() const;
    // Position in the container, in twips.
    double left() const;
    double top() const;
    void move(double leftTwips, double topTwips);
    bool visible() const;
    void setVisible(bool on);

    WindowHandle window() const;
    // The surface's rectangle on the screen, in pixels (right and bottom exclusive).
    Rect screenRect() const;
    Painter& painter();
    // Device pixels per logical pixel of the screen the surface shows on (the ratio it was
    // last painted at, from 1 to limits::kMaxDeviceScale) for a surface that draws at it, 1
    // for any other: the surface's own drawing is at that resolution, and a control draws its
    // pictures at it too. Sizes stay logical.
    double deviceScale() const;
    // Off by default: a control that writes device pixels of its own keeps a 1x surface,
    // enlarged when shown.
    void setDrawsAtDeviceScale(bool on);
    WindowHandle containerWindow() const;
    // Repaint the client area with the background colour and the picture.
    void Cls();
    // Ask the host to repaint; runs UserControl_Paint.
    void Refresh();

    // Ambient and container services, through the site.
    bool ambientUserMode() const;
    std::u16string ambientDisplayName() const;
    std::shared_ptr<StdFont> ambientFont() const;
    std::shared_ptr<Dispatch> extender() const;
    void PropertyChanged(std::u16string_view name);
    bool CanPropertyChange(std::u16string_view name);
    void RaiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args);

    // Keyboard: a surface with a keyboard action takes the focus from the Tab key while the host
    // keeps it a tab stop, shows a focus frame over its picture (never in it) and hears Enter
    // and Space. Without one it takes no focus, as plain text does.
    void setKeyboardAction(bool on);
    bool keyboardAction() const;
    // Host side: the extender's TabStop; true until the host says otherwise.
    void setTabStop(bool on);
    bool tabStop() const;
    bool hasFocus() const;
    // Tells assistive technology that UserControl_AccessibleText's name changed.
    void AccessibleNameChanged();
    // Runs f as the surface's own work, as its events and paints are: system colours resolve
    // from the surface window's inherited palette.
    void runAsSurface(const std::function<void()>& f);

    // The client area as the host shows it, with alpha 0 where the surface is see-through.
    std::shared_ptr<Picture> snapshot();
    // Whether the pixel (client pixels) belongs to the control (opaque, or a mask pixel).
    bool hitTest(int32_t x, int32_t y) const;

    struct Impl;
    Impl& impl() { return *d; }
    const Impl& impl() const { return *d; }

private:
    ControlSite* m_site{nullptr};
    std::unique_ptr<Impl> const d;
};

}  // namespace vm
