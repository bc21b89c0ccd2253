// ctlRotator: the angle dial of the property page. A round dial with a marker every 30 degrees,
// a pointer and a turned sample letter at the current angle, and two buttons that turn it by
// one degree. Clicking or dragging on the dial sets the angle; a click on a marker snaps to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QPointer>

#include "platform/color.h"
#include "platform/keyboardfocus.h"
#include "platform/timer.h"
#include "platform/usercontrol.h"
#include "render/clsfont.h"

class QToolButton;

namespace vm {

class Picture;
class PropertyBag;
class StdFont;

class ctlRotator final : protected UserControl {
public:
    // Angles are degrees clockwise on the screen from the direction to the right.
    static constexpr float kDefaultAngle = 0;
    static constexpr float kMarkerStep = 30;
    static constexpr int kMarkerCount = 12;
    // The marker circle lies this far inside the dial's half width, which leaves room for
    // the labels outside it.
    static constexpr int32_t kRadiusInset = 20;
    static constexpr int kInitIntervalMs = 1;
    static constexpr int32_t kNudgeSide = 17;  // pixels

    static constexpr OleColor kMarkerColor = rgb(0xFF, 0xFF, 0x00);
    static constexpr OleColor kPointerColor = rgb(0x00, 0x00, 0xFF);
    static constexpr OleColor kHubColor = rgb(0xFF, 0x00, 0x00);

    ctlRotator();
    ~ctlRotator() override;

    // The surface, for the page that places, sizes and loads the dial.
    UserControl& surface() { return *this; }
    const UserControl& surface() const { return *this; }

    float Angle() const { return mAngle; }
    // Redraws the pointer and tells the host; raises no Changed, which is for the user's
    // changes only.
    void setAngle(float degrees);
    // Changed: after every change the user makes (click, drag, nudge, key).
    void setOnChanged(std::function<void()> handler) { m_onChanged = std::move(handler); }
    void setAccessibleName(std::u16string_view name);

    // The angle of the direction from the centre to (x, y) in pixels: 0 to the right, 90
    // below, 180 to the left, 270 above, and 360 for the centre itself.
    int16_t AngleFromPoint(float x, float y) const;

    // The geometry the dial is drawn with, in pixels.
    int32_t centerX() const { return mCenterX; }
    int32_t centerY() const { return mCenterY; }
    float radius() const { return mRadius; }

    // Surface notifications. A new dial takes its defaults, a loaded one reads "Angle"; both
    // arm the one-shot draw of the face, and a dial that gets neither stays blank.
    void UserControl_InitProperties() override;
    void UserControl_ReadProperties(PropertyBag& bag) override;
    void UserControl_WriteProperties(PropertyBag& bag) override;
    void UserControl_Resize() override;
    void UserControl_DeviceScaleChanged() override;
    void UserControl_MouseDown(int16_t Button, int16_t Shift, float X, float Y) override;
    void UserControl_MouseMove(int16_t Button, int16_t Shift, float X, float Y) override;

private:
    void ComputeGeometry();
    void DrawBevelBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, OleColor color, int16_t depth);
    void PrintAligned(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::u16string_view text,
                      std::u16string_view alignment, float fraction, std::optional<OleColor> color = std::nullopt);
    void DrawDialFace();
    void DrawPointer();
    void picRotator_Resize();
    void tmrInit_Timer();
    void nudge(float step);
    bool KeyDown(int16_t keyCode, int16_t shift);
    // A change made by the user: store, draw, announce.
    void Turn(float degrees);
    void Print(std::u16string_view text);
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;

    float mAngle{kDefaultAngle};
    int32_t mCenterX{0};
    int32_t mCenterY{0};
    float mRadius{0};
    clsFont mSampleFont;

    // The surface's drawing state: its fore colour, its own font and its current position.
    OleColor mForeColor{systemColor(syscolor::kButtonText)};
    FontHandle mFaceFont{0};
    double mCurrentX{0};
    double mCurrentY{0};

    // The face as drawn last, kept as the background every pointer is drawn over.
    std::shared_ptr<Picture> m_face;
    Timer tmrInit;
    QPointer<QToolButton> m_nudgeDown;
    QPointer<QToolButton> m_nudgeUp;
    // The focus sink: it takes the focus from a nudge button just clicked, out of sight.
    QPointer<QToolButton> m_focusSink;
    std::unique_ptr<KeyboardFocus> m_keyboard;
    std::function<void()> m_onChanged;
};

}  // namespace vm
