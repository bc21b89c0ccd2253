// Vellumark: the label control. Multi-line captions at any angle, shadows, borders,
// transparent and knock-out backgrounds, hover tracking and hyperlinks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "control/enums.h"
#include "platform/capturewindow.h"
#include "platform/pointer.h"
#include "platform/color.h"
#include "platform/error.h"
#include "platform/picturebox.h"
#include "platform/surfacebudget.h"
#include "platform/timer.h"
#include "platform/usercontrol.h"
#include "render/caption_layout.h"
#include "render/clsfont.h"

namespace vm {

class Picture;
class StdFont;

class Vellumark final : protected UserControl {
    friend struct LabelProperties;  // the property table stores loaded values in the fields
    friend struct VellumarkAccess;  // what tests observe (vellumark_p.h)

public:
    // Size template of a newly placed control.
    static constexpr double kStandardWidthTwips = layout::kStandardWidthTwips;
    static constexpr double kStandardHeightTwips = layout::kStandardHeightTwips;
    static constexpr char16_t kDefaultCaption[] = u"Vellumark";
    // Where constituents are kept: just beyond the right edge of the visible area.
    static constexpr double kOffsideTwips = 100;
    static constexpr int kDelayDrawIntervalMs = 1;
    static constexpr int kMouseOverIntervalMs = 1;

    Vellumark();
    ~Vellumark() override;

    // The surface, for the host that sites the control and delivers its notifications.
    UserControl& surface() { return *this; }
    const UserControl& surface() const { return *this; }

    // The public surface, in interface order.
    OleColor BackColor() const;
    void setBackColor(OleColor color);
    OleColor ForeColor() const { return mForeColor; }
    void setForeColor(OleColor color);
    // The one font object: the same object on every call; changes made on it redraw.
    std::shared_ptr<StdFont> Font() const { return mFont; }
    // Copies the given font's attributes into the control's font.
    void setFont(const std::shared_ptr<StdFont>& font);
    int32_t BackStyle() const { return mBackStyle; }
    void setBackStyle(int32_t style);
    int32_t BorderStyle() const { return mBorderStyle; }
    void setBorderStyle(int32_t style);
    // Repaints the frame over the current picture; does not render the caption again.
    void Refresh();
    const std::u16string& Caption() const { return mCaption; }
    void setCaption(std::u16string caption);
    float LabelAngle() const { return mLabelAngle; }
    void setLabelAngle(float degrees);
    int32_t MousePointer() const;
    void setMousePointer(int32_t shape);
    std::shared_ptr<Picture> MouseIcon() const;
    void setMouseIcon(std::shared_ptr<Picture> icon);
    int32_t Alignment() const { return mAlignHoriz; }
    void setAlignment(int32_t align);
    int32_t AlignHoriz() const { return mAlignHoriz; }
    void setAlignHoriz(int32_t align);
    bool AutoSize() const { return mAutoSize; }
    void setAutoSize(bool on);
    int32_t AlignVert() const { return mAlignVert; }
    void setAlignVert(int32_t align);
    OleColor ShadowColor() const { return mShadowColor; }
    void setShadowColor(OleColor color);
    int32_t ShadowX() const { return mShadowX; }
    void setShadowX(int32_t pixels);
    int32_t ShadowY() const { return mShadowY; }
    void setShadowY(int32_t pixels);
    int32_t MouseOverEffect() const { return mMouseOverEffect; }
    void setMouseOverEffect(int32_t effect);
    int32_t Hyperlink() const { return mHyperlink; }
    void setHyperlink(int32_t type);
    const std::u16string& HyperUrl() const { return mHyperUrl; }
    void setHyperUrl(std::u16string url);
    const std::u16string& HyperCc() const { return mHyperCc; }
    void setHyperCc(std::u16string cc);
    const std::u16string& HyperBcc() const { return mHyperBcc; }
    void setHyperBcc(std::u16string bcc);
    const std::u16string& HyperSubject() const { return mHyperSubject; }
    void setHyperSubject(std::u16string subject);
    const std::u16string& HyperBody() const { return mHyperBody; }
    void setHyperBody(std::u16string body);
    // Shows the About dialog modally and returns when it is closed.
    void AboutBox();
    bool Enabled() const;
    void setEnabled(bool on);

    // Hands the address the hyperlink properties make to the desktop (nothing for None).
    void OpenHyperlink();
    // The address OpenHyperlink hands over; nothing for None.
    std::optional<std::u16string> HyperlinkAddress() const;

    // The host's extender object for this instance (library-internal).
    std::shared_ptr<Dispatch> GetExtender();

    // Whether a size change has armed the deferred render that has not run yet.
    bool delayDrawArmed() const { return tmrDelayDraw.enabled(); }
    // The error of the last rendering pass, until a pass succeeds. Loading runs the first pass
    // as an attempted step and timer ticks trap errors, so a host that must know whether
    // the control could draw itself (before saving it, say) asks here.
    const std::optional<HostError>& renderFailure() const { return m_renderFailure; }
    // The caption block's size in pixels as the last rendering pass laid it out (the picture
    // AutoSize would make), for a host that sizes the label to its text; 0 x 0 without a caption.
    int32_t captionBlockWidth() const { return m_captionBlockWidth; }
    int32_t captionBlockHeight() const { return m_captionBlockHeight; }

    // Surface notifications.
    void UserControl_Initialize() override;
    void UserControl_InitProperties() override;
    void UserControl_ReadProperties(PropertyBag& bag) override;
    void UserControl_WriteProperties(PropertyBag& bag) override;
    void UserControl_Resize() override;
    void UserControl_Paint() override;
    void UserControl_Terminate() override;
    void UserControl_OLESetData(std::shared_ptr<Dispatch>& Data, int16_t& DataFormat) override;
    void UserControl_OLEStartDrag(std::shared_ptr<Dispatch>& Data, int32_t& AllowedEffects) override;
    void UserControl_OLECompleteDrag(int32_t& Effect) override;
    void UserControl_OLEDragDrop(std::shared_ptr<Dispatch>& Data, int32_t& Effect, int16_t& Button, int16_t& Shift,
                                 float& x, float& y) override;
    void UserControl_OLEDragOver(std::shared_ptr<Dispatch>& Data, int32_t& Effect, int16_t& Button, int16_t& Shift,
                                 float& x, float& y, int16_t& State) override;
    void UserControl_OLEGiveFeedback(int32_t& Effect, bool& DefaultCursors) override;

    void UserControl_PointerLeft() override;
    void UserControl_ContainerChanged() override;
    void UserControl_MouseDown(int16_t Button, int16_t Shift, float X, float Y) override;
    void UserControl_MouseMove(int16_t Button, int16_t Shift, float X, float Y) override;
    void UserControl_MouseUp(int16_t Button, int16_t Shift, float X, float Y) override;
    void UserControl_Click() override;
    void UserControl_KeyAction() override;
    void UserControl_SystemColorsChanged() override;
    void UserControl_DeviceScaleChanged() override;
    AccessibleText UserControl_AccessibleText() override;

    // Whether the pointer counts as over the control.
    bool mouseOver() const { return tmrMouseOver.enabled(); }
    WindowHandle captureWindow() const;

private:
    void InitializeDisplay();
    // At run time the control hears the pointer moves of its container, from its display's
    // start to its termination.
    void WatchContainer();
    void mFont_FontChanged(std::u16string_view attribute);
    void tmrDelayDraw_Timer();
    void Redraw();
    void RenderCaption(bool invert);
    void RenderCaptionPass(bool invert);
    void DrawCaption(const layout::CaptionPlan& plan, bool invert, OleColor savedBack, OleColor savedFore);
    // Holds what the pass will draw on (scratchPixels of logical scratch surface besides the
    // picture and the shown surface) of the form's surface budget, or raises out of memory.
    void ChargeSurfaces(const layout::Placement& place, int64_t scratchPixels, double scale);
    void ClearCaptionPicture();
    void AutoSizeControl(bool isNew);
    // A pointer move the container heard, at its client point.
    void ContainerMouseMove(ScreenPoint client);
    // The size AutoSize gives the label around a picture of the given twips; none: it keeps its own.
    std::optional<layout::ControlSize> AutoSizeFor(bool isNew, double pictureWidth, double pictureHeight) const;
    void SetMouseOver(bool over);
    void tmrMouseOver_Timer();
    void picMouseCapture_MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void picMouseCapture_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void picMouseCapture_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    void ApplyMouseOverEffect(bool over);
    void swapParentPointer(bool over);
    void ShowToolTip(bool show);
    // A click's last step, which the keyboard also takes: the link opens, then Click.
    void CompleteClick();
    // A label takes keyboard focus at run time only when it has a link to follow.
    void UpdateKeyboardAction();
    void raiseMouse(std::u16string_view event, int16_t& Button, int16_t& Shift, float& X, float& Y);
    // Raise an event of the control's event interface by name; args are by reference.
    void raise(std::u16string_view event, std::span<Variant> args = {});
    template <class T, class V>
    void storeAndRedraw(T& field, V&& value, std::u16string_view name);
    template <class T, class V>
    void storeAndNotify(T& field, V&& value, std::u16string_view name);
    template <class... Refs>
    void forwardEvent(std::u16string_view name, Refs&... refs);

    // Member fields, in declaration order.
    std::unique_ptr<clsFont> mRotatedFont;
    int32_t mHyperlink{0};
    std::u16string mHyperUrl;
    std::u16string mHyperCc;
    std::u16string mHyperBcc;
    std::u16string mHyperSubject;
    std::u16string mHyperBody;
    int32_t mMouseOverEffect{0};
    OleColor mShadowColor{0};
    int32_t mShadowX{0};
    int32_t mShadowY{0};
    int32_t mAlignVert{0};
    int32_t mAlignHoriz{0};
    bool mAutoSize{false};
    float mLabelAngle{0};
    std::u16string mCaption;
    int32_t mBackStyle{0};
    OleColor mForeColor{0};
    int16_t mBorderStyle{0};
    std::shared_ptr<StdFont> mFont;
    int16_t mSavedPointer{0};
    std::shared_ptr<Picture> mSavedIcon;

    // Constituents of the surface.
    std::unique_ptr<CaptureWindow> picMouseCapture;
    // The container's pointer moves, heard at run time only.
    ContainerWatch m_containerWatch;
    bool m_hearsContainer{false};
    PictureBox picText;
    PictureBox picCropped;
    // How the caption's lines sit at their points: a caption whose alignment is none of the
    // four keeps the way the one before it sat.
    TextAlign m_lineAlign{TextAlign::Left};
    Timer tmrMouseOver;
    Timer tmrDelayDraw;

    int m_fontSubscription{0};
    // Set once the first display has run: a palette change before it has nothing to redraw.
    bool m_displayed{false};
    int m_renderPasses{0};
    // Logical pixels of the drawing the last pass drew lines on (each part of it counted once).
    int64_t m_drawnPixels{0};
    int m_paints{0};
    std::optional<HostError> m_renderFailure;
    // What this label's picture, mask and pass hold of its form's surface budget.
    platform::SurfaceCharge m_surfaceCharge;
    int32_t m_captionBlockWidth{0};
    int32_t m_captionBlockHeight{0};
};

}  // namespace vm
