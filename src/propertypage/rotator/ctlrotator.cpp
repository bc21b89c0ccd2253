#include "propertypage/rotator/ctlrotator.h"

#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <string>

#include "platform/gdi.h"
#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/propertybag.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "propertypage/childwidgets.h"

namespace vm {

namespace {

constexpr char16_t kAngleKey[] = u"Angle";
constexpr char16_t kSample[] = u"    A";  // the spaces keep the letter clear of the hub
constexpr char16_t kAlignLeft[] = u"left";
constexpr char16_t kAlignRight[] = u"right";
constexpr char16_t kAlignCenter[] = u"center";
constexpr float kLabelFraction = 0.5f;

// The face's font: Arial's metric twin among the pinned fonts, 8.25 points, bold.
constexpr char16_t kFaceFontName[] = u"Liberation Sans";
constexpr int64_t kFaceFontSizeScaled = 82500;

// The standard cross-hair mouse pointer, shown over a marker.
constexpr int16_t kPointerCrossHair = 2;
// Exactly the left button, as the button state of a mouse move reports it.
constexpr int16_t kLeftButtonOnly = 1;

constexpr OleColor kLightEdge = systemColor(syscolor::k3DLight);
constexpr OleColor kDarkEdge = systemColor(syscolor::k3DDarkShadow);
constexpr OleColor kDeepLightEdge = systemColor(syscolor::kButtonHighlight);
constexpr OleColor kDeepDarkEdge = systemColor(syscolor::kButtonShadow);

constexpr int32_t kThinLine = 1;
constexpr int32_t kPointerWidth = 3;
constexpr int16_t kMarkerHalfSide = 3;
constexpr int16_t kHubHalfSide = 3;
constexpr int16_t kBevelDepth = 1;
constexpr float kPointerShortfall = 3;  // the pointer stops short of the marker circle
constexpr float kSampleOffset = 5;      // the sample starts this far out from the centre
constexpr float kLabelOffset = 12;      // the labels lie this far outside the marker circle
constexpr float kLabelShiftLeft = 3;
constexpr float kFullTurn = 360;
constexpr float kHalfTurn = 180;
constexpr float kQuarterTurns3 = 270;
constexpr float kQuarterTurn = 90;
constexpr float kNudgeStep = 1;

// π as the dial has always used it, to the digits it was written with.
constexpr double kPi = 3.14159265358979;
constexpr double kDegreesPerRadian = 180 / kPi;

// The screen direction of an angle: counterclockwise from the right, in radians.
double thetaOf(double angle) { return (kFullTurn - angle) * kPi / kHalfTurn; }

int16_t sub(int16_t a, int i) { return checkedSub(a, static_cast<int16_t>(i)); }
int16_t add(int16_t a, int i) { return checkedAdd(a, static_cast<int16_t>(i)); }

}  // namespace

ctlRotator::ctlRotator()
{
    auto face = StdFont::create();
    face->setName(kFaceFontName);
    face->setSize(Currency{kFaceFontSizeScaled});
    face->setBold(true);
    // The face is drawn at the screen's resolution, not enlarged from its logical pixels.
    UserControl::setDrawsAtDeviceScale(true);
    UserControl::setFont(face);
    m_faceFont = TextFont::turned(*face, 0);
    setBackColor(systemColor(syscolor::kButtonFace));

    m_initTimer.setInterval(kInitIntervalMs);
    m_initTimer.setOnTick([this] { initTimerTick(); });

    QWidget* dial = platform::surfaceWidget(*this);
    m_nudgeDown = childwidgets::button(dial, "cmdNudgeDown", QStringLiteral("-"), Qt::LeftArrow);
    m_nudgeUp = childwidgets::button(dial, "cmdNudgeUp", QStringLiteral("+"), Qt::RightArrow);
    m_focusSink = childwidgets::button(dial, "cmdFocus", QString());
    for (QToolButton* b : {m_nudgeDown.data(), m_nudgeUp.data(), m_focusSink.data()}) {
        // The keyboard reaches the dial through its surface; the buttons stay out of the Tab order.
        childwidgets::offerKeysFirst(*b, [this](int16_t code, int16_t shift) { return keyDown(code, shift); });
    }
    childwidgets::onClick(*m_nudgeDown, [this] { nudge(-kNudgeStep); });
    childwidgets::onClick(*m_nudgeUp, [this] { nudge(kNudgeStep); });

    m_keyboard = std::make_unique<KeyboardFocus>(childwidgets::windowOf(*this));
    m_keyboard->setTabStop(true);
    m_keyboard->setOnKeyDown([this](int16_t code, int16_t shift) { return keyDown(code, shift); });
    // The focus indication is drawn with the pointer.
    m_keyboard->setOnFocusChange([this](bool) { drawPointer(); });
    placeButtons();
}

ctlRotator::~ctlRotator()
{
    // The keyboard's handlers draw; they go before the surface they draw on.
    m_keyboard.reset();
    // The buttons go before the surface they are on (unless a host's widget took them along).
    for (QToolButton* b : {m_nudgeDown.data(), m_nudgeUp.data(), m_focusSink.data()})
        delete b;
}

void ctlRotator::setAngle(float degrees)
{
    m_angle = degrees;
    drawPointer();
    PropertyChanged(kAngleKey);
}

void ctlRotator::setAccessibleName(std::u16string_view name) { m_keyboard->setAccessibleName(name); }

int32_t ctlRotator::pixelWidth() const { return roundToLong(width() / Screen::twipsPerPixelX()); }
int32_t ctlRotator::pixelHeight() const { return roundToLong(height() / Screen::twipsPerPixelY()); }

void ctlRotator::computeGeometry()
{
    m_centerX = roundToLong(pixelWidth() / 2.0);
    m_centerY = roundToLong(pixelHeight() / 2.0);
    // The width alone decides the radius: a dial wider than tall puts markers out of sight.
    m_radius = static_cast<float>(m_centerX - kRadiusInset);
}

void ctlRotator::drawBevelBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, OleColor color, int16_t depth)
{
    Painter& dc = painter();
    dc.fill(x1, y1, x2, y2, color);
    if (depth < 1)
        return;
    dc.line(x1, y1, sub(x2, 1), y1, kLightEdge, kThinLine);
    dc.line(x1, y1, x1, sub(y2, 1), kLightEdge, kThinLine);
    dc.line(x1, y2, add(x2, 1), y2, kDarkEdge, kThinLine);
    dc.line(x2, y1, x2, y2, kDarkEdge, kThinLine);
    for (int16_t i = 1; i < depth; ++i) {
        dc.line(add(x1, i), add(y1, i), sub(x2, i), add(y1, i), kDeepLightEdge, kThinLine);
        dc.line(add(x1, i), add(y1, i), add(x1, i), sub(y2, i), kDeepLightEdge, kThinLine);
        dc.line(add(x1, i), sub(y2, i), add(sub(x2, i), 1), sub(y2, i), kDeepDarkEdge, kThinLine);
        dc.line(sub(x2, i), add(y1, i), sub(x2, i), sub(y2, i), kDeepDarkEdge, kThinLine);
    }
}

void ctlRotator::printAligned(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::u16string_view text,
                              std::u16string_view alignment, float fraction, std::optional<OleColor> color)
{
    const TextExtent extent = m_faceFont.extent(text);
    const std::u16string how = foldCase(alignment);
    const bool known = how == kAlignLeft || how == kAlignRight || how == kAlignCenter;
    if (how == kAlignLeft)
        m_currentX = x1;
    else if (how == kAlignRight)
        m_currentX = double(x2) - extent.cx;
    else if (how == kAlignCenter)
        m_currentX = x1 + (x2 - x1) / 2.0 - extent.cx / 2.0;
    if (known)
        m_currentY = y1 + double(y2 - y1) * fraction - double(extent.cy) * fraction;
    if (color)
        m_foreColor = *color;
    print(text, m_faceFont);
}

void ctlRotator::print(std::u16string_view text, const TextFont& in)
{
    painter().text(in, TextAlign::Left, roundToLong(m_currentX), roundToLong(m_currentY), text, m_foreColor);
}

void ctlRotator::drawDialFace()
{
    setPicture(nullptr);
    m_face.reset();
    Cls();
    for (int step = 0; step < kMarkerCount; ++step) {
        const double degrees = step * kMarkerStep;
        const double c = std::cos(degrees * kPi / kHalfTurn);
        const double s = std::sin(degrees * kPi / kHalfTurn);
        const double x = m_centerX + c * m_radius;
        const double y = m_centerY - s * m_radius;
        drawBevelBox(roundToInteger(x - kMarkerHalfSide), roundToInteger(y - kMarkerHalfSide),
                     roundToInteger(x + kMarkerHalfSide), roundToInteger(y + kMarkerHalfSide), kMarkerColor,
                     kBevelDepth);
        // Labels run counter-clockwise from 0 at the right, so they read as clockwise angles.
        const int label = step == 0 ? 0 : static_cast<int>(kFullTurn - degrees);
        const double out = m_radius + kLabelOffset;
        const int16_t lx2 = roundToInteger(m_centerX + out * c);
        const int16_t lx1 = roundToInteger(m_centerX + out * c - kLabelShiftLeft);
        const int16_t ly = roundToInteger(m_centerY - out * s);
        printAligned(lx1, ly, lx2, ly, fromUtf8(std::to_string(label)), kAlignCenter, kLabelFraction);
    }
    // The face becomes the background that every pointer is drawn over. A dial without
    // pixels (one side still 0 while the host sizes it) has no face to keep.
    const bool hasPixels = pixelWidth() > 0 && pixelHeight() > 0;
    m_face = hasPixels ? snapshot() : nullptr;
    Cls();
    setPicture(m_face);
    drawPointer();
}

void ctlRotator::drawPointer()
{
    Cls();
    Painter& dc = painter();
    const double theta = thetaOf(m_angle);
    const double tip = m_radius - kPointerShortfall;
    dc.line(m_centerX, m_centerY, roundToLong(m_centerX + tip * std::cos(theta)),
            roundToLong(m_centerY - tip * std::sin(theta)), kPointerColor, kPointerWidth);

    m_sampleFont.setRegisteredFont(font());
    m_sampleFont.setRotation(-m_angle);
    m_currentX = m_centerX + kSampleOffset * std::cos(theta);
    m_currentY = m_centerY - kSampleOffset * std::sin(theta);
    // A sample the platform refuses to turn is drawn in the face's font.
    print(kSample, m_sampleFont.font() ? m_sampleFont.font() : m_faceFont);

    const int16_t cx = narrowChecked<int16_t>(m_centerX);
    const int16_t cy = narrowChecked<int16_t>(m_centerY);
    drawBevelBox(sub(cx, kHubHalfSide), sub(cy, kHubHalfSide), add(cx, kHubHalfSide), add(cy, kHubHalfSide), kHubColor,
                 kBevelDepth);
    if (m_keyboard && m_keyboard->focusWithin())
        dc.focusRect(dc.clientRect(), m_foreColor);
    Refresh();
}

int16_t ctlRotator::AngleFromPoint(float x, float y) const
{
    const int16_t dx = roundToInteger(double(x) - m_centerX);
    const int16_t dy = roundToInteger(double(y) - m_centerY);
    // The screen's y axis turned upward: a is counterclockwise from the right.
    double a = 0;
    if (dx == 0) {
        a = dy > 0 ? kQuarterTurns3 : dy < 0 ? kQuarterTurn : 0;
    } else {
        const double t = std::atan(std::abs(double(dy) / dx)) * kDegreesPerRadian;
        if (dx > 0 && dy < 0)
            a = t;
        else if (dx < 0 && dy <= 0)
            a = kHalfTurn - t;
        else if (dx < 0)
            a = kHalfTurn + t;
        else if (dy > 0)
            a = kFullTurn - t;
        else
            a = kFullTurn;
    }
    return static_cast<int16_t>(kFullTurn - roundToInteger(a));
}

void ctlRotator::turn(float degrees)
{
    m_angle = degrees;
    drawPointer();
    if (const std::function<void()> handler = m_onChanged)
        handler();
}

void ctlRotator::UserControl_MouseDown(int16_t, int16_t, float xTwips, float yTwips)
{
    const double x = xTwips / Screen::twipsPerPixelX();
    const double y = yTwips / Screen::twipsPerPixelY();
    float angle = AngleFromPoint(static_cast<float>(x), static_cast<float>(y));
    // Inside a marker the angle is the marker's own.
    if (painter().pixel(roundToLong(x), roundToLong(y)) == kMarkerColor)
        angle = static_cast<float>(kMarkerStep * roundHalfEven(angle / kMarkerStep));
    turn(angle);
}

void ctlRotator::UserControl_MouseMove(int16_t button, int16_t, float xTwips, float yTwips)
{
    const double x = xTwips / Screen::twipsPerPixelX();
    const double y = yTwips / Screen::twipsPerPixelY();
    if (button == kLeftButtonOnly) {
        setMousePointer(pointer::kDefault);
        turn(AngleFromPoint(static_cast<float>(x), static_cast<float>(y)));
        return;
    }
    const bool onMarker = painter().pixel(roundToLong(x), roundToLong(y)) == kMarkerColor;
    setMousePointer(onMarker ? kPointerCrossHair : pointer::kDefault);
}

void ctlRotator::nudge(float step)
{
    // No wrap: the page takes any angle.
    turn(m_angle + step);
    // Off the button just clicked, so that it shows no focus of its own.
    m_focusSink->setFocus(Qt::OtherFocusReason);
}

bool ctlRotator::keyDown(int16_t keyCode, int16_t shift)
{
    if (shift != 0)
        return false;
    switch (keyCode) {
    case key::kRight:
    case key::kUp: turn(m_angle + kNudgeStep); return true;
    case key::kLeft:
    case key::kDown: turn(m_angle - kNudgeStep); return true;
    case key::kPageUp:
        turn(static_cast<float>(kMarkerStep * (std::floor(m_angle / kMarkerStep) + 1)));
        return true;
    case key::kPageDown:
        turn(static_cast<float>(kMarkerStep * (std::ceil(m_angle / kMarkerStep) - 1)));
        return true;
    default: return false;
    }
}

void ctlRotator::UserControl_InitProperties()
{
    m_angle = kDefaultAngle;
    // With the geometry, the buttons: a host may have sized the dial without a resize.
    placeButtons();
    m_initTimer.setEnabled(true);
}

void ctlRotator::UserControl_ReadProperties(PropertyBag& bag)
{
    attempt([&] { m_angle = bag.ReadProperty(kAngleKey, Variant(kDefaultAngle)).toSingle(); });
    placeButtons();
    m_initTimer.setEnabled(true);
}

void ctlRotator::UserControl_WriteProperties(PropertyBag& bag)
{
    attempt([&] { bag.WriteProperty(kAngleKey, Variant(m_angle), Variant(kDefaultAngle)); });
}

void ctlRotator::initTimerTick()
{
    m_initTimer.setEnabled(false);
    drawDialFace();
}

void ctlRotator::UserControl_DeviceScaleChanged()
{
    // The face kept as the background is of the old resolution: drawn anew, with the pointer
    // (a dial that has not drawn its face yet stays blank).
    if (m_face)
        drawDialFace();
}

void ctlRotator::UserControl_Resize()
{
    placeButtons();
    drawDialFace();
}

void ctlRotator::placeButtons()
{
    const int32_t w = pixelWidth();
    const int32_t h = pixelHeight();
    m_nudgeDown->setGeometry(0, 0, kNudgeSide, kNudgeSide);
    m_nudgeUp->setGeometry(w - kNudgeSide, 0, kNudgeSide, kNudgeSide);
    // Just past the bottom-right corner: inside the dial's window, so it can take the focus,
    // and clipped away by it.
    m_focusSink->setGeometry(w, h, kNudgeSide, kNudgeSide);
    computeGeometry();
}

}  // namespace vm
