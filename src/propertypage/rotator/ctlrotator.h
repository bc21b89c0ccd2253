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

    float Angle() const { return m_angle; }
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
    int32_t centerX() const { return m_centerX; }
    int32_t centerY() const { return m_centerY; }
    float radius() const { return m_radius; }

    // Surface notifications. A new dial takes its defaults, a loaded one reads "Angle"; both
    // arm the one-shot draw of the face, and a dial that gets neither stays blank.
    void UserControl_InitProperties() override;
    void UserControl_ReadProperties(PropertyBag& bag) override;
    void UserControl_WriteProperties(PropertyBag& bag) override;
    void UserControl_Resize() override;
    void UserControl_DeviceScaleChanged() override;
    void UserControl_MouseDown(int16_t button, int16_t shift, float x, float y) override;
    void UserControl_MouseMove(int16_t button, int16_t shift, float x, float y) override;

private:
    void computeGeometry();
    void drawBevelBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, OleColor color, int16_t depth);
    void printAligned(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::u16string_view text,
                      std::u16string_view alignment, float fraction, std::optional<OleColor> color = std::nullopt);
    void drawDialFace();
    void drawPointer();
    void placeButtons();
    void initTimerTick();
    void nudge(float step);
    bool keyDown(int16_t keyCode, int16_t shift);
    // A change made by the user: store, draw, announce.
    void turn(float degrees);
    void print(std::u16string_view text, const TextFont& in);
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;

    float m_angle{kDefaultAngle};
    int32_t m_centerX{0};
    int32_t m_centerY{0};
    float m_radius{0};
    clsFont m_sampleFont;

    // The surface's drawing state: its fore colour, its own font and its current position.
    OleColor m_foreColor{systemColor(syscolor::kButtonText)};
    TextFont m_faceFont;
    double m_currentX{0};
    double m_currentY{0};

    // The face as drawn last, kept as the background every pointer is drawn over.
    std::shared_ptr<Picture> m_face;
    Timer m_initTimer;
    QPointer<QToolButton> m_nudgeDown;
    QPointer<QToolButton> m_nudgeUp;
    // The focus sink: it takes the focus from a nudge button just clicked, out of sight.
    QPointer<QToolButton> m_focusSink;
    std::unique_ptr<KeyboardFocus> m_keyboard;
    std::function<void()> m_onChanged;
};

}  // namespace vm
