// The angle dial: its geometry and angle table, snapping on the markers, mouse, buttons and
// keyboard, the pixels it draws, persistence, and golden pictures of its face.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/golden.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/propertybag.h"
#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "propertypage/rotator/ctlrotator.h"

using namespace vm;

namespace {

// Surface sizes are given in twips, 15 to a pixel here, so the 113-pixel dial is set as 1695.
constexpr double kTwips = 15;
constexpr int kPageDialSide = 113;  // what the property page gives the dial
constexpr double kPi = 3.14159265358979;

// Records what the dial tells its host.
class RecordingSite final : public ControlSite {
public:
    bool ambientUserMode() override { return false; }
    std::u16string ambientDisplayName() override { return u"ctlRotator1"; }
    std::shared_ptr<StdFont> ambientFont() override { return StdFont::create(); }
    std::shared_ptr<Dispatch> extender() override { return nullptr; }
    // The name arrives as a view, so it is stored as a string of its own that stays valid after
    // the call returns.
    void propertyChanged(std::u16string_view name) override { changed.emplace_back(name); }
    bool canPropertyChange(std::u16string_view) override { return true; }
    void raiseEvent(std::u16string_view, int32_t, std::span<Variant>) override {}
    WindowHandle containerWindow() override { return 0; }
    std::vector<std::u16string> changed;
};

// A dial on a page window, sized and initialised as the page does it, face drawn.
class Rotator : public ::testing::Test {
protected:
    void SetUp() override { make(kPageDialSide, kPageDialSide); }
    void TearDown() override
    {
        dial.reset();
        page.reset();
    }
    void make(int w, int h)
    {
        dial.reset();
        page = std::make_unique<QWidget>();
        page->resize(std::max(w, 200) + 50, std::max(h, 200) + 50);
        edit = new QLineEdit(page.get());
        edit->move(0, 0);
        dial = std::make_unique<ctlRotator>();
        dial->surface().setSite(&site);
        surface()->setParent(page.get());
        surface()->move(10, 30);
        dial->surface().setWidth(w * kTwips);
        dial->surface().setHeight(h * kTwips);
        dial->UserControl_InitProperties();
        platform::advanceTime(ctlRotator::kInitIntervalMs);
        dial->setOnChanged([this] { ++changes; });
        site.changed.clear();
    }
    QWidget* surface() { return platform::surfaceWidget(dial->surface()); }
    int64_t pixel(int x, int y) { return dial->surface().painter().pixel(x, y); }
    bool yellow(int x, int y) { return pixel(x, y) == int64_t{ctlRotator::kMarkerColor}; }
    void mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(x, y), surface()->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(surface(), &e);
    }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, x, y, b, b); }
    void moveTo(int x, int y, Qt::MouseButtons held) { mouse(QEvent::MouseMove, x, y, Qt::NoButton, held); }
    QToolButton* button(const char* caption)
    {
        for (QToolButton* b : surface()->findChildren<QToolButton*>())
            if (b->text() == QLatin1String(caption))
                return b;
        return nullptr;
    }
    static void clickWidget(QWidget* w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
    // The point at distance d from the centre in the direction of a (clockwise) angle.
    QPoint along(double angle, double d) const
    {
        const double theta = (360 - angle) * kPi / 180;
        return QPoint(int(std::nearbyint(dial->centerX() + d * std::cos(theta))),
                      int(std::nearbyint(dial->centerY() - d * std::sin(theta))));
    }

    // Scans the dial for a marker pixel whose unsnapped angle is the given one.
    bool findMarkerPixel(int angle, QPoint& at, int w, int h)
    {
        // Goes row by row and stops at the first match. If there is none, the caller's point is
        // left as it was.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (yellow(x, y) && dial->AngleFromPoint(float(x), float(y)) == angle) {
                    at = QPoint(x, y);
                    return true;
                }
        return false;
    }

    // Declared before the dial, which is given its address, so it is also destroyed after the
    // dial.
    RecordingSite site;
    std::unique_ptr<QWidget> page;
    QLineEdit* edit{nullptr};
    std::unique_ptr<ctlRotator> dial;
    int changes{0};
};

TEST_F(Rotator, GeometryFollowsTheSizeAndTheRadiusTheWidth)
{
    EXPECT_EQ(dial->centerX(), 56) << "113 / 2 = 56.5 rounds to the even 56";
    EXPECT_EQ(dial->centerY(), 56);
    // At both sizes the radius is 20 less than the horizontal centre: 56 - 20 = 36 here and 100 -
    // 20 = 80 below. The height of 100 has no part in it.
    EXPECT_FLOAT_EQ(dial->radius(), 36);
    make(200, 100);
    EXPECT_EQ(dial->centerX(), 100);
    EXPECT_EQ(dial->centerY(), 50);
    EXPECT_FLOAT_EQ(dial->radius(), 80);
    // The markers above and below the centre lie outside the visible height; the one to the
    // right is drawn.
    EXPECT_TRUE(yellow(180, 50));
    // With the centre at y = 50 and a radius of 80, these two markers would sit at y = -30 and y =
    // 130.
    for (int y = 0; y < 100; ++y)
        EXPECT_FALSE(yellow(100, y)) << y;
}

TEST_F(Rotator, AngleFromPointCoversEveryCase)
{
    const int cx = dial->centerX(), cy = dial->centerY();
    struct Case {
        float dx, dy;
        int angle;
    };
    // Offsets are in screen direction, so a positive dy is below. For (20, -7) the result is 360 -
    // 19.29 = 340.71, rounded to 341; for (-20, 7) it is 180 - 19.29 = 160.71, rounded to 161. The
    // half-pixel rows rely on the centre being the even 56: 56.5 rounds to 56 and 57.5 to 58.
    const Case cases[] = {
        {10, 0, 0},      // right of the centre: 0, not 360
        {0, 0, 360},     // the centre itself
        {0, 10, 90},     // below
        {-10, 0, 180},   // left (dy = 0 goes with dx < 0 and dy <= 0)
        {0, -10, 270},   // above
        {10, -10, 315},  // above right
        {-10, -10, 225}, // above left
        {-10, 10, 135},  // below left
        {10, 10, 45},    // below right
        {20, -7, 341},   // atan(7/20) = 19.29 degrees above the right
        {-20, 7, 161},
        {0.5f, 0, 360},  // dx rounds to the even 0: the centre
        {1.5f, 0, 0},    // dx rounds to 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(dial->AngleFromPoint(cx + c.dx, cy + c.dy), c.angle) << c.dx << ", " << c.dy;
}

TEST_F(Rotator, MarkersArePaintedYellowAtTheTwelvePositions)
{
    for (int label = 0; label < 360; label += 30) {
        const QPoint p = along(label, dial->radius());
        EXPECT_TRUE(yellow(p.x(), p.y())) << label;
        // A marker 7 pixels wide reaches 3 to either side of its middle. Probing at 2 inside and
        // at 5 outside leaves a pixel of slack, because the rounded point may be one off the drawn
        // middle.
        EXPECT_TRUE(yellow(p.x() + 2, p.y() - 2)) << label;
        EXPECT_FALSE(yellow(p.x() + 5, p.y())) << label << ": the marker is 7 pixels wide";
    }
}

TEST_F(Rotator, ClickOnAMarkerSnapsAndBesideItDoesNot)
{
    for (int label = 0; label < 360; label += 30) {
        const QPoint c = along(label, dial->radius());
        const QPoint off = c + QPoint(2, 2);  // a few pixels off the marker's direction
        ASSERT_TRUE(yellow(off.x(), off.y())) << label;
        const int unsnapped = dial->AngleFromPoint(float(off.x()), float(off.y()));
        // Makes sure the probe can tell the difference: if the plain angle were already the label,
        // a dial that does not snap would pass too. For label 0 the probe is (94, 58), where
        // atan(2/38) gives 3 degrees.
        ASSERT_NE(unsnapped, label) << label;
        press(off.x(), off.y());
        // The remainder lets a full turn of 360 count as the marker at 0.
        EXPECT_EQ(std::fmod(dial->Angle(), 360.0f), float(label)) << label;
        // Five pixels to the side is off the marker, though the direction is still close. For
        // label 0 this is (97, 58), which must stay at 3 degrees.
        const QPoint beside = c + QPoint(5, 2);
        ASSERT_FALSE(yellow(beside.x(), beside.y())) << label;
        press(beside.x(), beside.y());
        EXPECT_EQ(dial->Angle(), float(dial->AngleFromPoint(float(beside.x()), float(beside.y())))) << label;
    }
    // Twelve labels with two presses each.
    EXPECT_EQ(changes, 24) << "every click is a change";
}

TEST_F(Rotator, SnappingRoundsHalvesToEven)
{
    // Small dials, whose neighbouring markers overlap, have marker pixels half-way between two;
    // which size has one for a given angle depends on the rounding of the marker corners.
    struct Case {
        int unsnapped, snapped;
    };
    // Snapping goes by steps of 30: 75 / 30 = 2.5 and 105 / 30 = 3.5. A normal dial has no such
    // marker pixel: at radius 36 the half-way direction passes 36 * sin(15) = 9.3 pixels from the
    // marker's middle, well outside a 7-pixel square.
    const Case cases[] = {{75, 60}, {105, 120}};  // 2.5 goes down to 2, 3.5 up to 4
    for (const Case& c : cases) {
        QPoint at;
        bool found = false;
        // The search ends before another make() once a pixel is found, so the dial that has the
        // pixel is the one pressed below.
        for (int side = 44; side <= 90 && !found; ++side) {
            make(side, side);
            found = findMarkerPixel(c.unsnapped, at, side, side);
        }
        // Without a match the point would still be (0, 0), and the press would test something
        // else.
        ASSERT_TRUE(found) << c.unsnapped;
        press(at.x(), at.y());
        EXPECT_EQ(dial->Angle(), float(c.snapped)) << c.unsnapped;
    }
}

TEST_F(Rotator, LeftDragFollowsWithoutSnappingOtherButtonsDoNot)
{
    press(dial->centerX() + 20, dial->centerY(), Qt::RightButton);
    EXPECT_EQ(dial->Angle(), 0) << "a press with any button sets the angle";
    // The dial stood at its default of 0 and the press gave 0 again, yet it counts as a change.
    EXPECT_EQ(changes, 1);
    moveTo(dial->centerX(), dial->centerY() + 20, Qt::RightButton);
    // Left held together with another button is not a left drag either; the angle stays.
    moveTo(dial->centerX() - 20, dial->centerY(), Qt::LeftButton | Qt::RightButton);
    moveTo(dial->centerX(), dial->centerY() - 20, Qt::NoButton);
    EXPECT_EQ(dial->Angle(), 0);
    EXPECT_EQ(changes, 1);

    // There was no left press before this move: the held buttons reported by the move itself
    // decide.
    moveTo(dial->centerX(), dial->centerY() + 20, Qt::LeftButton);
    EXPECT_EQ(dial->Angle(), 90);
    // The point is (76, 89), 20 right of and 33 below the centre. Its plain angle is 59, so a snap
    // to 60 would show.
    const QPoint off = along(60, dial->radius()) + QPoint(2, 2);
    ASSERT_TRUE(yellow(off.x(), off.y()));
    moveTo(off.x(), off.y(), Qt::LeftButton);
    EXPECT_EQ(dial->Angle(), float(dial->AngleFromPoint(float(off.x()), float(off.y())))) << "a drag does not snap";
    EXPECT_EQ(surface()->cursor().shape(), Qt::ArrowCursor) << "dragging shows the default pointer";
    // One press and two left drags; the three ignored moves add nothing.
    EXPECT_EQ(changes, 3);
}

TEST_F(Rotator, CrossHairOverMarkers)
{
    const QPoint m = along(120, dial->radius());
    moveTo(m.x(), m.y(), Qt::NoButton);
    EXPECT_EQ(surface()->cursor().shape(), Qt::CrossCursor);
    // This point is about 14 pixels from the centre, well inside the ring of markers at 36, so the
    // pointer must change back.
    moveTo(dial->centerX() + 10, dial->centerY() + 10, Qt::NoButton);
    EXPECT_EQ(surface()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(changes, 0);
}

TEST_F(Rotator, ExternalWritesRedrawButRaiseNoChanged)
{
    dial->setAngle(45);
    EXPECT_EQ(dial->Angle(), 45);
    EXPECT_EQ(changes, 0);
    // The site hears of the write exactly once, while the callback that counts user changes stays
    // silent.
    EXPECT_EQ(site.changed, std::vector<std::u16string>{u"Angle"});
    // Distance 25 is clear of both the hub and the markers, so the pointer alone can colour this
    // pixel.
    const QPoint p = along(45, 25);
    EXPECT_EQ(pixel(p.x(), p.y()), int64_t{ctlRotator::kPointerColor});
    const QPoint old = along(0, 25);
    EXPECT_NE(pixel(old.x(), old.y()), int64_t{ctlRotator::kPointerColor}) << "the old pointer is gone";
}

TEST_F(Rotator, NudgesTurnByOneDegreeWithoutWrapping)
{
    QToolButton* up = button("+");
    QToolButton* down = button("-");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->arrowType(), Qt::RightArrow);
    EXPECT_EQ(down->arrowType(), Qt::LeftArrow);
    EXPECT_EQ(down->geometry(), QRect(0, 0, 17, 17));
    EXPECT_EQ(up->geometry(), QRect(kPageDialSide - 17, 0, 17, 17));
    // Starting at the ends of the range shows that there is no wrapping: 360 goes on to 361, and 0
    // goes down through -1 to -2. The two setAngle calls are not among the three changes.
    dial->setAngle(360);
    clickWidget(up);
    EXPECT_EQ(dial->Angle(), 361);
    dial->setAngle(0);
    clickWidget(down);
    clickWidget(down);
    EXPECT_EQ(dial->Angle(), -2);
    EXPECT_EQ(changes, 3);
}

TEST_F(Rotator, PixelsOfPointerHubAndTurnedSample)
{
    // A system colour is a reference to a colour setting, while a pixel holds a plain colour, so
    // it is resolved before comparing.
    const OleColor ink = resolveColor(systemColor(syscolor::kButtonText));
    for (float angle : {0.0f, 45.0f, 180.0f, 300.0f}) {
        SCOPED_TRACE(angle);
        dial->setAngle(angle);
        EXPECT_EQ(pixel(dial->centerX(), dial->centerY()), int64_t{ctlRotator::kHubColor});
        EXPECT_EQ(pixel(dial->centerX() + 2, dial->centerY() - 2), int64_t{ctlRotator::kHubColor});
        int blue = 0;
        // From 5 to 36 - 4 = 32 leaves out the hub at one end and the marker at the other, which
        // gives 28 points.
        const int from = 5, to = int(dial->radius()) - 4;
        for (int d = from; d <= to; ++d) {
            const QPoint p = along(angle, d);
            blue += pixel(p.x(), p.y()) == int64_t{ctlRotator::kPointerColor};
        }
        // At least 21 of the 28 must match. The rest is slack for points whose rounding differs
        // from that of the drawn line.
        EXPECT_GE(blue, (to - from + 1) * 3 / 4) << "the pointer runs along the angle";
        // The sample letter's ink, inside the marker circle: its mean direction is the pointer's,
        // give or take the letter's height beside the baseline.
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kPageDialSide; ++y)
            for (int x = 0; x < kPageDialSide; ++x) {
                const double dx = x - dial->centerX(), dy = y - dial->centerY();
                // A circle of 36 - 6 = 30 pixels keeps out the markers and the corners, where the
                // buttons and the focus indication use other drawing that could share this colour.
                if (std::hypot(dx, dy) < dial->radius() - 6 && pixel(x, y) == int64_t{ink}) {
                    sx += dx;
                    sy += dy;
                    ++n;
                }
            }
        // With no ink the sums would be 0 and atan2 would give 0, which would pass at angle 0
        // without any letter.
        ASSERT_GT(n, 10) << "the letter is drawn";
        const double direction = std::atan2(sy, sx) * 180 / kPi;  // clockwise on the screen
        // Adding 720 keeps the remainder positive, and the step below folds it to -180..180. A
        // pointer at 300 with ink at -65 gives 355, which becomes -5.
        double off = std::fmod(direction - angle + 720, 360);
        if (off > 180)
            off -= 360;
        EXPECT_LT(std::abs(off), 30) << "ink lies at " << direction;
    }
}

TEST_F(Rotator, KeyboardNudgesAndStepsKeepingTheFocus)
{
    // Focus can only be given in an active window, so this test shows the page, and lets the
    // pending events run before it relies on the focus.
    page->show();
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    platform::processEvents();
    edit->setFocus();
    platform::processEvents();
    // The focus widget is looked up at each call, so keys go where the focus has moved in the
    // meantime.
    const auto key = [](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &e);
    };
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), surface()) << "the dial is a tab stop";
    EXPECT_EQ(pixel(0, kPageDialSide - 1), int64_t{resolveColor(systemColor(syscolor::kButtonText))})
        << "the focus shows";
    dial->setAngle(45);
    struct Step {
        int key;
        float angle;
    };
    // Arrow keys turn by 1. The page keys go to the next multiple of 30 in their direction, not by
    // 30: 46 goes to 60 and 89 to 60, while 60, already a multiple, goes on to 90 or 30. There is
    // no stop at 0.
    const Step steps[] = {{Qt::Key_Right, 46}, {Qt::Key_PageUp, 60}, {Qt::Key_PageUp, 90}, {Qt::Key_Left, 89},
                          {Qt::Key_PageDown, 60}, {Qt::Key_Down, 59}, {Qt::Key_Up, 60}, {Qt::Key_PageDown, 30},
                          {Qt::Key_PageDown, 0}, {Qt::Key_PageDown, -30}};
    int expected = 0;
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(dial->Angle(), s.angle) << s.key;
        EXPECT_EQ(changes, ++expected);
        EXPECT_EQ(QApplication::focusWidget(), surface());
    }
    // After a nudge the focus sits on the invisible sink, still in the dial, and keys still work.
    clickWidget(button("+"));
    QWidget* sink = QApplication::focusWidget();
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(surface()->isAncestorOf(sink));
    EXPECT_NE(sink, button("+"));
    EXPECT_FALSE(sink->geometry().intersects(surface()->rect())) << "the sink is out of sight";
    key(Qt::Key_Right);
    // The steps ended at -30; the click and this key add one each.
    EXPECT_EQ(dial->Angle(), -28);
    // Tab leaves the dial for the next stop: neither the buttons nor the sink are in the order.
    key(Qt::Key_Tab);
    // The edit is the one other stop on the page, so the tab order comes round to it.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_NE(pixel(0, kPageDialSide - 1), int64_t{resolveColor(systemColor(syscolor::kButtonText))})
        << "the focus indication goes with the focus";
}

TEST_F(Rotator, ButtonsCarryTheirNamesForAutomation)
{
    EXPECT_EQ(surface()->findChild<QToolButton*>(QStringLiteral("cmdNudgeDown")), button("-"));
    EXPECT_EQ(surface()->findChild<QToolButton*>(QStringLiteral("cmdNudgeUp")), button("+"));
    // The sink is the button that has the focus after a nudge.
    page->show();
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    platform::processEvents();
    clickWidget(button("+"));
    QToolButton* sink = surface()->findChild<QToolButton*>(QStringLiteral("cmdFocus"));
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sink);
}

TEST_F(Rotator, AccessibleNameIsThePages)
{
    dial->setAccessibleName(u"LabelAngle");
    EXPECT_EQ(surface()->accessibleName(), QStringLiteral("LabelAngle"));
}

TEST_F(Rotator, PersistenceRoundTripAndDefaults)
{
    HostPropertyBag bag;
    dial->UserControl_WriteProperties(bag);
    EXPECT_FALSE(bag.contains(u"Angle")) << "the default is not stored";
    dial->setAngle(123.5f);
    dial->UserControl_WriteProperties(bag);
    ASSERT_TRUE(bag.contains(u"Angle"));
    EXPECT_EQ(bag.find(u"Angle")->kind(), VarKind::Single);

    ctlRotator loaded;
    loaded.surface().setSizeBeforeLoading(kPageDialSide * kTwips, kPageDialSide * kTwips);
    loaded.UserControl_ReadProperties(bag);
    EXPECT_EQ(loaded.Angle(), 123.5f);
    const auto at = [&](int x, int y) { return loaded.surface().painter().pixel(x, y); };
    EXPECT_NE(at(56 + 36, 56), int64_t{ctlRotator::kMarkerColor}) << "blank until the first tick";
    platform::advanceTime(ctlRotator::kInitIntervalMs);
    EXPECT_EQ(at(56 + 36, 56), int64_t{ctlRotator::kMarkerColor}) << "the face, once sited and sized";

    HostPropertyBag empty;
    ctlRotator fresh;
    fresh.setAngle(7);
    fresh.UserControl_ReadProperties(empty);
    EXPECT_EQ(fresh.Angle(), 0);
}

// On a screen of two device pixels to the pixel the face is drawn at that resolution (the
// letters and the pointer have detail finer than a pixel's 2 x 2 block), and it still answers
// in its pixels: a click on a marker snaps.
TEST_F(Rotator, DrawsAtTheDeviceResolution)
{
    constexpr int kRatio = 2;
    QWidget* w = surface();
    QImage img(w->width() * kRatio, w->height() * kRatio, QImage::Format_ARGB32);
    img.setDevicePixelRatio(kRatio);
    img.fill(Qt::black);
    w->render(&img, QPoint(), QRegion(w->rect()), QWidget::RenderFlags());
    img.setDevicePixelRatio(1);
    EXPECT_EQ(dial->surface().deviceScale(), kRatio);
    int finer = 0;
    for (int y = 0; y + 1 < img.height(); y += kRatio)
        for (int x = 0; x + 1 < img.width(); x += kRatio) {
            const QRgb p = img.pixel(x, y);
            if (img.pixel(x + 1, y) != p || img.pixel(x, y + 1) != p || img.pixel(x + 1, y + 1) != p)
                ++finer;
        }
    EXPECT_GT(finer, 0) << "every 2 x 2 block is one colour: the face was enlarged";
    // The pointer's line at 0 degrees runs right from the centre, in its colour at this scale too.
    EXPECT_EQ(img.pixel((dial->centerX() + 15) * kRatio, dial->centerY() * kRatio) | 0xFF000000u,
              0xFF000000u | qRgb(0x00, 0x00, 0xFF));
    for (int label = 0; label < 360; label += 90) {
        const QPoint off = along(label, dial->radius()) + QPoint(2, 2);
        ASSERT_TRUE(yellow(off.x(), off.y())) << label;
        press(off.x(), off.y());
        EXPECT_EQ(std::fmod(dial->Angle(), 360.0f), float(label)) << label;
    }
}

// Compares with tests/propertypage/golden/<name>.png exactly. To write the pictures anew after
// an intended change: VM_UPDATE_GOLDEN=1 ctest -R Rotator.Golden (then look at them).
// A mismatch writes the actual picture to golden-actual/ in the build folder.
void expectGolden(const std::string& name, const QImage& actual)
{
    // __FILE__ is expanded here and not in the helper, so the helper receives the path of this
    // test.
    test_support::expectGoldenPicture(__FILE__, name, actual);
}

TEST_F(Rotator, GoldenFaces)
{
    struct Row {
        const char* name;
        float angle;
    };
    // 0 and 300 point at a marker, 45 between two.
    const Row rows[] = {{"RotatorAt0", 0}, {"RotatorAt45", 45}, {"RotatorAt300", 300}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dial->setAngle(r.angle);
        expectGolden(r.name, pictureImage(*dial->surface().snapshot()));
    }
}

}  // namespace
