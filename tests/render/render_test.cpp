// The label's picture as the host shows it: text at its angle, shadows, the three background
// styles, colours, alignment and auto-size, and what bad values leave behind.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/variant.h"
#include "support/golden.h"

namespace vm {
namespace {

// Font sizes carry four decimal places in an integer, so 240000 is 24 points and the 140000 below
// is 14.
constexpr Currency k24Points{240000};
constexpr Currency k14Points{140000};
constexpr OleColor kInk = rgb(0, 0, 0);
constexpr OleColor kPaper = rgb(0xFF, 0xFF, 0xFF);
constexpr OleColor kRed = rgb(0xFF, 0, 0);
constexpr OleColor kBlue = rgb(0x10, 0x20, 0xC0);
// Bounds the loop in settle(): a label that armed its timer again on every tick would end the loop
// after 20 ticks instead of hanging the test.
constexpr int kSettleTicks = 20;

// Gives a colour as it appears in a shot. A system colour is resolved first, since pixels hold the
// resolved RGB, and qRgb sets alpha to 255, so the result can also be compared with whole pixels,
// as the sets from coloursOf() are.
QRgb opaque(OleColor c)
{
    const OleColor r = resolveColor(c);
    return qRgb(redOf(r), greenOf(r), blueOf(r));
}

// A label on its own form, in a large plain font and unambiguous colours.
struct Label {
    // Brings every label to the same known state: a large font, black on white, opaque, with no
    // render left pending by the setters. Tests that count passes or compare two labels depend on
    // this common start.
    explicit Label(Form::Mode mode = Form::Mode::Run) : form(mode), c(form.addNew())
    {
        c.Font()->setName(u"Liberation Sans");
        c.Font()->setSize(k24Points);
        c.setForeColor(kInk);
        c.setBackColor(kPaper);
        c.setBackStyle(vmOpaque);
        settle();
    }
    // Runs the deferred renders a resize armed, as the message loop would.
    void settle()
    {
        // Moves the clock by one timer interval at a time and stops as soon as nothing is armed,
        // so a settled label does not advance the time at all. An error thrown by a pass during a
        // tick leaves through here to the caller.
        for (int i = 0; i < kSettleTicks && c.delayDrawArmed(); ++i)
            platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    }
    // The fixed 32-bit format lets two shots be compared with == and keeps alpha readable, which
    // the background style tests need.
    QImage shot() { return pictureImage(*c.surface().snapshot()).convertToFormat(QImage::Format_ARGB32); }
    // Surfaces are measured in twips. Rounding to the nearest pixel absorbs the small error of the
    // floating-point division, which plain truncation could turn into one pixel too few.
    int widthPx() const { return static_cast<int>(std::lround(c.surface().width() / Screen::twipsPerPixelX())); }
    int heightPx() const { return static_cast<int>(std::lround(c.surface().height() / Screen::twipsPerPixelY())); }
    // Both sides are set before settle(), so the deferred pass sees the final size and not the new
    // width with the old height. At 15 twips a pixel, for example, 400 pixels become a width of
    // 6000.
    void resizePx(int w, int h)
    {
        c.surface().setWidth(w * double(Screen::twipsPerPixelX()));
        c.surface().setHeight(h * double(Screen::twipsPerPixelY()));
        settle();
    }

    // Must stay declared before c: members are initialised in the order of their declaration, and
    // c is bound to the label that form.addNew() returns.
    Form form;
    Vellumark& c;
};

// The bounding box of the pixels of one colour (alpha ignored).
struct Ink {
    // The start values lie beyond every real pixel, so the first match replaces all four edges.
    // The edges are inclusive: a single pixel at x = 5 gives left = right = 5 and a width of 1.
    // Without a match the box is meaningless and its width negative, which is why callers check
    // empty() first.
    int left{INT_MAX};
    int top{INT_MAX};
    int right{-1};
    int bottom{-1};
    long count{0};
    bool empty() const { return count == 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    // Dividing by 2.0 keeps the half pixel of an even width: columns 3 to 6 have their centre at
    // 4.5.
    double centreX() const { return (left + right) / 2.0; }
};

// A position outside the picture counts as not matching, so callers may probe with shifted or
// negative coordinates. Alpha is masked off, so a see-through pixel still matches by its RGB;
// tests that care about transparency check qAlpha separately.
bool is(const QImage& img, int x, int y, QRgb colour)
{
    return img.rect().contains(x, y) && (img.pixel(x, y) & RGB_MASK) == (colour & RGB_MASK);
}

// Scans row by row and widens the box with each matching pixel. Leaving out the rectangle, or
// passing a null one, scans the whole picture.
Ink inkOf(const QImage& img, QRgb colour, QRect within = {})
{
    if (within.isNull())
        within = img.rect();
    // Cuts the search area to the picture. QRect's right() and bottom() name the last column and
    // row inside it, hence the <= in the loops; an area wholly outside gives an empty Ink.
    within &= img.rect();
    Ink ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (is(img, x, y, colour)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

// The colours present, alpha included.
std::set<QRgb> coloursOf(const QImage& img)
{
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    return colours;
}

// Mean x of the ink in the columns [x0, x1) and mean y of it.
QPointF inkCentroid(const QImage& img, QRgb colour, int x0, int x1)
{
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (is(img, x, y, colour)) {
                sx += x;
                sy += y;
                ++n;
            }
    // Without any matching pixel the result is (-1, -1), a point outside every picture, instead of
    // a division by zero.
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

// Passes only when fn throws a HostError with this number. Returning normally is recorded as a
// failure, and an exception of another type is not caught here but goes on to the test framework.
// The first throw ends fn, so statements after it in the same lambda do not run.
template <class Fn>
void expectHostError(int number, Fn&& fn)
{
    try {
        fn();
        ADD_FAILURE() << "expected host error " << number;
    } catch (const HostError& e) {
        EXPECT_EQ(e.number(), number) << e.what();
    }
}

using test_support::describePixelOf;

// ---- exact colours -------------------------------------------------------------------------

struct ExactColourCase {
    // Becomes the last part of the test's name through the lambda of the instantiation, so it has
    // to be unique there and made of letters and digits.
    const char* name;
    OleColor fore;
    float angle;
};

// The test framework finds this by argument-dependent lookup and prints the case's name in its
// messages in place of the struct's raw bytes. It must therefore live in the same namespace as the
// struct.
void PrintTo(const ExactColourCase& c, std::ostream* os) { *os << c.name; }

class TextPixels : public ::testing::TestWithParam<ExactColourCase> {};

TEST_P(TextPixels, AreExactlyForeColourOrBackground)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Agile Wax");
    l.c.setForeColor(GetParam().fore);
    l.c.setLabelAngle(GetParam().angle);
    l.settle();
    const QImage img = l.shot();
    const std::set<QRgb> colours = coloursOf(img);
    // Equality of the sets demands more than the absence of blended colours: both colours must
    // occur, so a blank picture fails too.
    EXPECT_EQ(colours, (std::set<QRgb>{opaque(GetParam().fore), opaque(kPaper)}))
        << "text is drawn without anti-aliasing: only the two colours may appear";
}

// A case's full name is put together from these parts, as in
// Colours/TextPixels.AreExactlyForeColourOrBackground/BlueAtMinus45, which is what a test filter
// has to match.
INSTANTIATE_TEST_SUITE_P(Colours, TextPixels,
                         ::testing::Values(ExactColourCase{"Black", kInk, 0}, ExactColourCase{"BlackAt30", kInk, 30},
                                           ExactColourCase{"BlackAt90", kInk, 90},
                                           ExactColourCase{"Blue", kBlue, 0},
                                           ExactColourCase{"BlueAtMinus45", kBlue, -45}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- angles --------------------------------------------------------------------------------

TEST(LabelAngle, NinetyDegreesRunsTheLineDownward)
{
    Label l;
    l.c.setAutoSize(true);
    // One tall letter followed by low dots makes the two ends of the line differ, and its two
    // sides as well. From the picture alone one can then tell where the text starts and which way
    // its bottom faces.
    l.c.setCaption(u"l.........");
    const Ink flat = inkOf(l.shot(), opaque(kInk));
    l.c.setLabelAngle(90);
    l.settle();
    const QImage img = l.shot();
    const Ink ink = inkOf(img, opaque(kInk));
    ASSERT_FALSE(ink.empty());
    // Shows that the caption really is long and low before the turn; otherwise a tall picture
    // afterwards would prove nothing.
    EXPECT_GT(flat.width(), 3 * flat.height() / 2) << "unturned, the line is wider than tall";
    EXPECT_GT(ink.height(), 2 * ink.width()) << "turned by 90 degrees the ink is a column";
    EXPECT_GT(l.heightPx(), l.widthPx()) << "the auto-sized control turns with the block";

    // Clockwise: the "l" (first) is at the top and lies across; its dots follow below it, on
    // the left, where the baseline went.
    const int quarter = ink.height() / 4;
    // The first and last quarters of the ink's height, across the full picture width. With ink in
    // rows 4 to 103 a quarter is 25 rows, so the head covers rows 4 to 28 and the tail 79 to 103.
    const Ink head = inkOf(img, opaque(kInk), QRect(0, ink.top, img.width(), quarter));
    const Ink tail = inkOf(img, opaque(kInk), QRect(0, ink.bottom - quarter + 1, img.width(), quarter));
    ASSERT_FALSE(head.empty());
    ASSERT_FALSE(tail.empty());
    EXPECT_GT(head.width(), 2 * tail.width()) << "the tall first letter lies across the top";
    EXPECT_LT(tail.centreX(), ink.centreX()) << "the dots sit on the left: the text's bottom faces left";
}

struct SlopeCase {
    const char* name;
    float angle;
    // For 30 degrees this is 0.577: the line drops 0.577 pixels for each pixel to the right. The
    // sign is that of the angle because y grows downward on the screen.
    double slope;  // tan(angle), screen y down
};

void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.name; }

class TurnedLine : public ::testing::TestWithParam<SlopeCase> {};

// A positive angle turns the line clockwise on the screen: its ink runs along a slope of
// tan(angle), descending to the right, a negative one rising.
TEST_P(TurnedLine, InkRunsAlongTheAnglesSlope)
{
    const SlopeCase t = GetParam();
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"MMMMMMMMMMMM");
    l.c.setLabelAngle(t.angle);
    l.settle();
    const QImage img = l.shot();
    const Ink ink = inkOf(img, opaque(kInk));
    ASSERT_FALSE(ink.empty());
    const int third = ink.width() / 3;
    // Averaging a whole third of the ink evens out the shapes of single letters. The column ranges
    // exclude their end: ink in columns 10 to 309 has thirds of 100, giving [10, 110) on the left
    // and [210, 310) on the right.
    const QPointF left = inkCentroid(img, opaque(kInk), ink.left, ink.left + third);
    const QPointF right = inkCentroid(img, opaque(kInk), ink.right + 1 - third, ink.right + 1);
    // Over the span between the centroids of the first and last thirds of the ink.
    const double slope = (right.y() - left.y()) / (right.x() - left.x());
    // For 30 degrees the allowance accepts slopes from 0.477 to 0.677, roughly 25.5 to 34.1
    // degrees, so this checks the direction and the approximate angle, not the exact one.
    EXPECT_NEAR(slope, t.slope, 0.1);
    constexpr double kClearDrop = 20;  // pixels: well past what the letters' shapes make
    // A slope is a ratio and would also hold for a very short run of ink. The second check asks
    // for a real rise or fall in pixels between the two ends.
    if (t.angle > 0)
        EXPECT_GT(right.y(), left.y() + kClearDrop) << "descends to the right";
    else
        EXPECT_LT(right.y(), left.y() - kClearDrop) << "rises to the right";
}

INSTANTIATE_TEST_SUITE_P(Angles, TurnedLine,
                         ::testing::Values(SlopeCase{"ThirtyDegreesDescends", 30, 0.577},
                                           SlopeCase{"NegativeThirtyDegreesRises", -30, -0.577},
                                           SlopeCase{"FifteenDegreesDescends", 15, 0.268},
                                           SlopeCase{"NegativeFortyFiveDegreesRises", -45, -1.0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- shadow --------------------------------------------------------------------------------

struct ShadowCase {
    const char* name;
    // Offsets in pixels from the text to its shadow, positive to the right and down.
    int32_t x;
    int32_t y;
};

void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class Shadow : public ::testing::TestWithParam<ShadowCase> {};

// Predicts every pixel of the shadowed picture from the same caption drawn without a shadow, so
// both the place of the shadow and the order of drawing are checked.
TEST_P(Shadow, IsTheTextOffsetBehindIt)
{
    const ShadowCase s = GetParam();
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Ax\r\nWy");
    l.c.setShadowColor(kRed);
    l.settle();
    const QImage plain = l.shot();
    // The later count of red pixels means something only if red is absent while both offsets are
    // zero.
    ASSERT_EQ(inkOf(plain, opaque(kRed)).count, 0) << "no offset, no shadow";

    l.c.setShadowX(s.x);
    l.c.setShadowY(s.y);
    l.settle();
    const QImage shadowed = l.shot();

    // The picture grows by the offset; a negative offset moves the text right (down).
    EXPECT_EQ(shadowed.width(), plain.width() + std::abs(s.x));
    EXPECT_EQ(shadowed.height(), plain.height() + std::abs(s.y));
    // Where the unshadowed picture's origin lands in the shadowed one. For (2, 2) it is (0, 0) and
    // the shadow lies two pixels further right and down. For (-3, -1) the text moves to (3, 1),
    // and the shadow falls at 3 - 3 = 0 and 1 - 1 = 0, the text's former place.
    const int ox = std::max(0, -s.x), oy = std::max(0, -s.y);

    long red = 0, mismatches = 0;
    std::string first;
    auto fail = [&](const std::string& what) {
        // Keeps the description of the first mismatch and only counts the rest, so a shifted
        // picture gives one readable failure rather than one for each pixel.
        if (mismatches++ == 0)
            first = what;
    };
    for (int y = 0; y < shadowed.height(); ++y)
        for (int x = 0; x < shadowed.width(); ++x) {
            const bool text = is(plain, x - ox, y - oy, opaque(kInk));
            const bool under = is(plain, x - ox - s.x, y - oy - s.y, opaque(kInk));
            // The text is tested before the shadow because it is drawn over it: where both fall on
            // the same pixel, the text's colour has to win.
            if (text) {
                if (!is(shadowed, x, y, opaque(kInk)))
                    fail("text pixel not black at " + describePixelOf(shadowed, x, y));
            } else if (under) {
                ++red;
                if (!is(shadowed, x, y, opaque(kRed)))
                    fail("shadow pixel not red at " + describePixelOf(shadowed, x, y));
            } else if (!is(shadowed, x, y, opaque(kPaper))) {
                fail("background pixel not white at " + describePixelOf(shadowed, x, y));
            }
        }
    // Without this a picture whose shadow lay entirely under the text would pass the loop while
    // showing no shadow.
    EXPECT_GT(red, 0);
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Offsets, Shadow,
                         ::testing::Values(ShadowCase{"RightDown", 2, 2}, ShadowCase{"LeftUp", -3, -1},
                                           ShadowCase{"DownOnly", 0, 4}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---- background styles ---------------------------------------------------------------------

// One auto-sized caption in the three styles, compared pixel by pixel with the opaque one.
class BackStyles : public ::testing::Test {
protected:
    // Leaves an auto-sized opaque label and keeps its shot as the reference for where text
    // belongs. An assertion that fails in here makes the framework skip the test body, so no test
    // runs against an empty reference.
    void SetUp() override
    {
        l.c.setAutoSize(true);
        l.c.setCaption(u"Hog");
        l.settle();
        opaqueShot = l.shot();
        text = inkOf(opaqueShot, opaque(kInk));
        ASSERT_FALSE(text.empty());
    }
    // Reads the opaque reference shot, not the label's present picture, and is false outside that
    // shot. It may therefore be asked about positions in a picture that a shadow has made larger.
    bool textAt(int x, int y) const { return is(opaqueShot, x, y, opaque(kInk)); }
    // The window's own mask lets the pointer through exactly where the picture is see-through.
    void expectWidgetMaskMatches(const QImage& img)
    {
        // Fits only the see-through styles: an opaque window has an empty mask, which contains no
        // point, although all its pixels are opaque. The inequality of the two booleans counts a
        // pixel that is wrong in either direction.
        const QRegion mask = platform::surfaceWidget(l.c.surface())->mask();
        long wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                wrong += mask.contains(QPoint(x, y)) != (qAlpha(img.pixel(x, y)) == 255) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "pixels where the window mask and the picture's alpha disagree";
    }

    Label l;
    QImage opaqueShot;
    Ink text;
};

TEST_F(BackStyles, OpaqueBelongsEverywhere)
{
    for (int y = 0; y < opaqueShot.height(); ++y)
        for (int x = 0; x < opaqueShot.width(); ++x) {
            ASSERT_EQ(qAlpha(opaqueShot.pixel(x, y)), 255) << describePixelOf(opaqueShot, x, y);
            ASSERT_TRUE(l.c.surface().hitTest(x, y)) << x << ", " << y;
        }
    // An empty region is how QWidget reports that no mask is set, which is different from a mask
    // that covers the whole window.
    EXPECT_TRUE(platform::surfaceWidget(l.c.surface())->mask().isEmpty()) << "an opaque window has no mask";
}

TEST_F(BackStyles, TransparentBackgroundLeavesOnlyTheText)
{
    l.c.setBackStyle(vmTransparentBackground);
    const QImage img = l.shot();
    ASSERT_EQ(img.size(), opaqueShot.size());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool t = textAt(x, y);
            // Alpha must be exactly 0 or 255, so a half-transparent edge pixel fails. The hit test
            // is checked beside it because clicks and the picture must agree on which pixels
            // belong to the control.
            ASSERT_EQ(qAlpha(img.pixel(x, y)), t ? 255 : 0) << describePixelOf(img, x, y);
            ASSERT_EQ(l.c.surface().hitTest(x, y), t) << x << ", " << y;
            if (t) {
                ASSERT_TRUE(is(img, x, y, opaque(kInk))) << describePixelOf(img, x, y);
            }
        }
    expectWidgetMaskMatches(img);
}

// The window's mask is the text's pixels within the window as it is now: cut when the window
// shrinks below the picture, whole again when it grows back, before any pass draws again.
TEST_F(BackStyles, TheWindowMaskFollowsAResizeOfTheSamePicture)
{
    l.c.setBackStyle(vmTransparentBackground);
    l.c.setAutoSize(false);  // the size stays as set; the pass that would draw again is not run
    l.settle();
    const int w = opaqueShot.width();
    const int h = opaqueShot.height();
    const QWidget* window = platform::surfaceWidget(l.c.surface());
    struct Size {
        const char* name;
        int width;
        int height;
    };
    // The order matters, as each size starts from the one before. Growing after the cut to half
    // shows that the mask comes from the full picture again and not from the cut mask. In the
    // wider window the columns from w on hold no text and must stay out of the mask.
    for (const Size& size : {Size{"half", w / 2, h / 2}, Size{"wider", w + w / 2, h}, Size{"as drawn", w, h}}) {
        SCOPED_TRACE(size.name);
        l.c.surface().setWidth(size.width * double(Screen::twipsPerPixelX()));
        l.c.surface().setHeight(size.height * double(Screen::twipsPerPixelY()));
        const QRegion mask = window->mask();
        long wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                wrong += mask.contains(QPoint(x, y)) != (x < w && y < h && textAt(x, y)) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "pixels where the window mask and the text disagree";
        // The loop above looks only at positions inside the window, so mask pixels beyond its
        // edges have to be found by subtracting the window's rectangle.
        EXPECT_TRUE((mask - QRegion(0, 0, size.width, size.height)).isEmpty()) << "the mask reaches past the window";
    }
}

TEST_F(BackStyles, TransparentBackgroundKeepsTheShadow)
{
    l.c.setShadowColor(kRed);
    l.c.setShadowX(2);
    l.c.setShadowY(2);
    l.c.setBackStyle(vmTransparentBackground);
    l.settle();
    const QImage img = l.shot();
    long redOpaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Sorts the pixels by RGB alone, since is() ignores alpha. The see-through pixels are
            // expected to keep the background's RGB in the snapshot, and all others, text and
            // shadow alike, must be fully opaque.
            if (is(img, x, y, opaque(kPaper))) {
                ASSERT_EQ(qAlpha(p), 0) << describePixelOf(img, x, y);
            } else {
                ASSERT_EQ(qAlpha(p), 255) << describePixelOf(img, x, y);
            }
            redOpaque += is(img, x, y, opaque(kRed)) ? 1 : 0;
        }
    EXPECT_GT(redOpaque, 0);
}

// The reverse of the transparent background: the text's pixels become holes for picture and
// pointer alike, while everything around them stays solid background.
TEST_F(BackStyles, TransparentTextCutsTheTextOut)
{
    l.c.setBackStyle(vmTransparentText);
    const QImage img = l.shot();
    ASSERT_EQ(img.size(), opaqueShot.size());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool t = textAt(x, y);
            ASSERT_EQ(qAlpha(img.pixel(x, y)), t ? 0 : 255) << describePixelOf(img, x, y);
            ASSERT_EQ(l.c.surface().hitTest(x, y), !t) << x << ", " << y;
            if (!t) {
                ASSERT_TRUE(is(img, x, y, opaque(kPaper))) << describePixelOf(img, x, y);
            }
        }
    expectWidgetMaskMatches(img);
    // Without a shadow the picture shown is the mask itself.
    const auto picture = l.c.surface().picture();
    const auto mask = l.c.surface().maskPicture();
    // A label may have no picture at all, as after an empty caption, so both pointers are checked
    // before they are dereferenced.
    ASSERT_TRUE(picture && mask);
    EXPECT_EQ(pictureImage(*picture), pictureImage(*mask));
}

TEST_F(BackStyles, TransparentTextWithAShadowShowsTheShadowAndNoText)
{
    l.c.setShadowColor(kRed);
    // Positive offsets leave the text where the opaque shot has it and let the picture grow by two
    // pixels to the right and bottom. textAt() therefore still lines up, and the added strip lies
    // outside the reference, where it answers false and the pixels are expected to be opaque.
    l.c.setShadowX(2);
    l.c.setShadowY(2);
    l.c.setBackStyle(vmTransparentText);
    l.settle();
    const QImage img = l.shot();
    const auto picture = l.c.surface().picture();
    ASSERT_TRUE(picture);
    const QImage pic = pictureImage(*picture);
    // Looks at the picture before the mask is applied. The text has to be missing from it as well,
    // not merely hidden by the mask in the snapshot.
    EXPECT_EQ(inkOf(pic, opaque(kInk)).count, 0) << "the picture holds no text pixels";
    EXPECT_GT(inkOf(pic, opaque(kRed)).count, 0) << "the picture holds the shadow";
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (textAt(x, y)) {
                ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << "text is see-through at " << describePixelOf(img, x, y);
            } else {
                ASSERT_EQ(qAlpha(img.pixel(x, y)), 255) << describePixelOf(img, x, y);
            }
        }
    EXPECT_GT(inkOf(img, opaque(kRed)).count, 0) << "the shadow shows where no text covers it";
}

TEST_F(BackStyles, TransparentTextWorksWithASystemForeColour)
{
    // The default ForeColor is a system colour; the drawn pixels carry its resolved value.
    l.c.setForeColor(systemColor(syscolor::kButtonText));
    l.c.setShadowColor(kRed);
    l.c.setShadowX(1);
    l.c.setShadowY(1);
    l.c.setBackStyle(vmTransparentText);
    l.settle();
    const QImage img = l.shot();
    const QImage pic = pictureImage(*l.c.surface().picture());
    EXPECT_EQ(inkOf(pic, opaque(systemColor(syscolor::kButtonText))).count, 0) << "the text is left out";
    // Goes over the reference's size, because the shadow makes img one pixel wider and higher.
    // Only the text's pixels are checked here; their surroundings are covered by the test with a
    // plain ForeColor.
    for (int y = 0; y < opaqueShot.height(); ++y)
        for (int x = 0; x < opaqueShot.width(); ++x) {
            if (textAt(x, y)) {
                ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << describePixelOf(img, x, y);
            }
        }
}

TEST_F(BackStyles, AnUnknownStyleKeepsTheLastTransparency)
{
    // Starting from a see-through background makes the check tell: if the unknown value fell back
    // to opaque, the two shots would differ in every background pixel.
    l.c.setBackStyle(vmTransparentBackground);
    const QImage before = l.shot();
    l.c.setBackStyle(7);
    EXPECT_EQ(l.shot(), before);
}

// ---- colours by state ----------------------------------------------------------------------

struct EnabledCase {
    const char* name;
    Form::Mode mode;
    bool enabled;
    OleColor drawn;
};

void PrintTo(const EnabledCase& c, std::ostream* os) { *os << c.name; }

class TextColour : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(TextColour, FollowsEnabledAndMode)
{
    const EnabledCase e = GetParam();
    Label l(e.mode);
    l.c.setAutoSize(true);
    l.c.setCaption(u"Grey");
    l.c.setForeColor(kBlue);
    l.c.setEnabled(e.enabled);
    l.settle();
    const std::set<QRgb> colours = coloursOf(l.shot());
    EXPECT_EQ(colours, (std::set<QRgb>{opaque(e.drawn), opaque(kPaper)}));
}

// Of these cases only the disabled label at run time is drawn in the system grey; in design mode a
// disabled label keeps its own ForeColor.
INSTANTIATE_TEST_SUITE_P(
    States, TextColour,
    ::testing::Values(EnabledCase{"EnabledAtRunTime", Form::Mode::Run, true, kBlue},
                      EnabledCase{"DisabledAtRunTime", Form::Mode::Run, false, systemColor(syscolor::kGrayText)},
                      EnabledCase{"DisabledAtDesignTime", Form::Mode::Design, false, kBlue}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Two rules meet here. See-through text is normally cut out of the background, but a disabled
// label's text is drawn in grey, which the mask does not match, so the words stay readable and no
// pixel is see-through.
TEST(TextColour, DisabledTransparentTextIsPaintedGrey)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Grey");
    l.c.setBackStyle(vmTransparentText);
    l.c.setEnabled(false);
    const QImage img = l.shot();
    const Ink grey = inkOf(img, opaque(systemColor(syscolor::kGrayText)));
    ASSERT_GT(grey.count, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 255) << "grey is not the mask colour: " << describePixelOf(img, x, y);
}

TEST(TextColour, SurfacesKeepThePassColoursAfterThePass)
{
    Label l;
    l.c.setForeColor(kBlue);
    l.c.setBackColor(kRed);
    l.c.setCaption(u"Swap");
    // The overhang measurement paints black on white in between; the pass ends in the
    // control's own colours, which the deferred renders reuse.
    EXPECT_EQ(VellumarkAccess::textSurface(l.c).foreColor(), kBlue);
    EXPECT_EQ(VellumarkAccess::textSurface(l.c).backColor(), kRed);
    EXPECT_EQ(VellumarkAccess::croppedSurface(l.c).foreColor(), kBlue);
    EXPECT_EQ(VellumarkAccess::croppedSurface(l.c).backColor(), kRed);
    // The new width arms a deferred pass, which resizePx() runs through settle(). The surfaces
    // must still hold the control's colours after it.
    l.resizePx(l.widthPx() + 10, l.heightPx());
    EXPECT_EQ(VellumarkAccess::textSurface(l.c).foreColor(), kBlue);
    EXPECT_EQ(VellumarkAccess::textSurface(l.c).backColor(), kRed);
    const Ink blue = inkOf(l.shot(), opaque(kBlue));
    EXPECT_GT(blue.count, 0) << "the deferred render draws in the same colours";
}

TEST(TextColour, AFontChangeRedrawsAtOnce)
{
    Label l;
    l.c.setCaption(u"Bold");
    const QImage before = l.shot();
    const int passes = VellumarkAccess::renderPassCount(l.c);
    l.c.Font()->setBold(true);
    // There is no settle() between the change and this count, so the extra pass can only have run
    // inside the setter itself.
    EXPECT_EQ(VellumarkAccess::renderPassCount(l.c), passes + 1);
    const QImage after = l.shot();
    EXPECT_GT(inkOf(after, opaque(kInk)).count, inkOf(before, opaque(kInk)).count) << "bold is heavier";
}

// ---- empty caption -------------------------------------------------------------------------

// Clearing the caption leaves no trace of the old text, whatever the background style: a
// transparent label becomes see-through everywhere, one with see-through text shows its solid
// background, an opaque one its background. The pass still stops before the paint and keeps
// the size.
struct EmptyCaptionCase {
    const char* name;
    int32_t backStyle;
    bool belongs;  // whether every pixel is the control's afterwards
};

class EmptyCaption : public ::testing::TestWithParam<EmptyCaptionCase> {};

TEST_P(EmptyCaption, LeavesNoOutlineOfTheOldText)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setBackStyle(GetParam().backStyle);
    l.c.setShadowX(2);
    l.c.setShadowY(2);
    l.c.setCaption(u"Gone");
    l.settle();
    const QImage before = l.shot();
    // Counts the bytes equal to the first one. A blank picture has the same value in all of them,
    // 0xFF for opaque white, so a differing byte proves that there was something to clear.
    ASSERT_NE(std::count(before.bits(), before.bits() + before.sizeInBytes(), before.bits()[0]), before.sizeInBytes())
        << "the caption shows";
    const int w = l.widthPx(), h = l.heightPx();
    const int paints = VellumarkAccess::paintCount(l.c);
    const int passes = VellumarkAccess::renderPassCount(l.c);

    l.c.setCaption(u"");
    l.settle();
    // Read together with the next check: the pass does run, but it ends before painting. A test of
    // the pass counter alone would not tell these apart.
    EXPECT_EQ(VellumarkAccess::renderPassCount(l.c), passes + 1);
    EXPECT_EQ(VellumarkAccess::paintCount(l.c), paints) << "an empty caption ends the pass before the paint";
    EXPECT_EQ(l.c.surface().picture(), nullptr);
    EXPECT_EQ(l.widthPx(), w);
    EXPECT_EQ(l.heightPx(), h);
    const QImage after = l.shot();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(l.c.surface().hitTest(x, y), GetParam().belongs) << x << ", " << y;
            ASSERT_EQ(qAlpha(after.pixel(x, y)), GetParam().belongs ? 0xFF : 0) << x << ", " << y;
            if (GetParam().belongs) {
                // The expected value has alpha 255, so this compares the whole pixel and not just
                // its RGB.
                ASSERT_EQ(after.pixel(x, y), opaque(kPaper)) << x << ", " << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(BackStyles, EmptyCaption,
                         ::testing::Values(EmptyCaptionCase{"TransparentBackground", vmTransparentBackground, false},
                                           EmptyCaptionCase{"TransparentText", vmTransparentText, true},
                                           EmptyCaptionCase{"Opaque", vmOpaque, true}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(EmptyCaptionResize, RunsAPassThatOnlyClears)
{
    Label l;
    l.c.setCaption(u"");
    const int paints = VellumarkAccess::paintCount(l.c);
    const int passes = VellumarkAccess::renderPassCount(l.c);
    // In twips, so at 15 twips a pixel this is 10 pixels. The change must be enough to arm the
    // timer; the pass itself waits for the tick that settle() delivers.
    l.c.surface().setWidth(l.c.surface().width() + 150);
    EXPECT_TRUE(l.c.delayDrawArmed());
    l.settle();
    EXPECT_FALSE(l.c.delayDrawArmed());
    EXPECT_EQ(VellumarkAccess::renderPassCount(l.c), passes + 1);
    EXPECT_EQ(VellumarkAccess::paintCount(l.c), paints);
    EXPECT_EQ(coloursOf(l.shot()), std::set<QRgb>{opaque(kPaper)});
}

// ---- line breaks ---------------------------------------------------------------------------

TEST(LineBreaks, RunsOfBreaksEndOneLine)
{
    Label one, two, doubled;
    for (Label* l : {&one, &two, &doubled})
        l->c.setAutoSize(true);
    one.c.setCaption(u"AB");
    two.c.setCaption(u"AB\r\nC");
    // If each break ended a line, this caption would have an empty line in the middle and a block
    // three lines high, and its shot could not equal that of the two-line label.
    doubled.c.setCaption(u"AB\r\n\r\nC");
    for (Label* l : {&one, &two, &doubled})
        l->settle();
    EXPECT_EQ(doubled.shot(), two.shot()) << "CR LF CR LF gives two lines";
    // The heights must match exactly, which holds only if both lines have the same height and no
    // extra space is put between or around them.
    EXPECT_EQ(two.heightPx(), 2 * one.heightPx());
    EXPECT_EQ(two.widthPx(), one.widthPx()) << "the block is as wide as its widest line";
}

TEST(LineBreaks, OnlyBreaksShowTheBackgroundWithoutAutoSize)
{
    Label l;
    // Not an empty caption, so it does not take the path of one, yet nothing in it leaves ink.
    l.c.setCaption(u"\r\n\n\r");
    EXPECT_EQ(coloursOf(l.shot()), std::set<QRgb>{opaque(kPaper)});
}

// ---- alignment and auto-size ----------------------------------------------------------------

constexpr int kWideW = 400;
// Together with the width this must exceed the block of the caption "Hit" at 24 points; otherwise
// the ink would be cut at the edges and its bounds could not be compared with the block's.
constexpr int kWideH = 80;

struct AlignCase {
    const char* name;
    int32_t align;
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class AlignHoriz : public ::testing::TestWithParam<AlignCase> {};

// The block as the auto-sized label has it, then placed in a wide control: it keeps its
// height and lands left, right or centred, or stretches over the whole width.
TEST_P(AlignHoriz, PlacesTheBlockInTheControl)
{
    const int32_t align = GetParam().align;
    Label l;
    l.c.setAlignHoriz(align);
    l.c.setCaption(u"Hit");
    l.c.setAutoSize(true);
    l.settle();
    const Ink block = inkOf(l.shot(), opaque(kInk));
    // The width of the whole block, including the empty columns beside the ink. The alignments
    // place this box, so the expected positions are computed from it and not from the ink's width.
    const int boxW = l.widthPx();
    ASSERT_FALSE(block.empty());

    // AutoSize has to be off before the resize, as the deferred pass would otherwise size the
    // control back to its block.
    l.c.setAutoSize(false);
    l.resizePx(kWideW, kWideH);
    const QImage img = l.shot();
    const Ink ink = inkOf(img, opaque(kInk));
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.top, block.top);
    EXPECT_EQ(ink.bottom, block.bottom);
    switch (align) {
    case vmLeftJustify:
        EXPECT_EQ(ink.left, block.left);
        EXPECT_EQ(ink.right, block.right);
        break;
    case vmRightJustify:
        // The whole block moves by the free space: a block of 50 pixels in the 400 wide control
        // shifts its ink by 350.
        EXPECT_EQ(ink.left, block.left + kWideW - boxW);
        EXPECT_EQ(ink.right, block.right + kWideW - boxW);
        EXPECT_LE(kWideW - 1 - ink.right, 4) << "the ink reaches the right edge";
        break;
    case vmCenter:
        // The pixel of tolerance allows for either way of halving an odd width. For a block of 51
        // pixels 200 - 25 gives 175, while (400 - 51) / 2 gives 174.
        EXPECT_NEAR(ink.left, block.left + kWideW / 2 - boxW / 2, 1);
        EXPECT_NEAR(ink.centreX(), (kWideW - 1) / 2.0, 3) << "the ink sits in the middle";
        break;
    case vmFitWidth: {
        // Every column of the block becomes kWideW / boxW columns.
        const double f = double(kWideW) / boxW;
        EXPECT_NEAR(ink.left, block.left * f, f + 1);
        // Compares the edges just past the ink, because column r of the block covers the control
        // up to (r + 1) * f. With f = 8 a last column of 47 ends at 384. The tolerance is about
        // the width of one stretched column.
        EXPECT_NEAR(ink.right + 1, (block.right + 1) * f, f + 1);
        EXPECT_GT(ink.width(), kWideW * 3 / 4) << "the block is stretched over the whole width";
        break;
    }
    default: break;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AlignHoriz,
                         ::testing::Values(AlignCase{"LeftJustify", vmLeftJustify},
                                           AlignCase{"RightJustify", vmRightJustify},
                                           AlignCase{"Center", vmCenter}, AlignCase{"FitWidth", vmFitWidth}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(AlignVert, BottomAndMiddleMoveTheBlockDown)
{
    Label l;
    l.c.setCaption(u"Hit");
    l.c.setAutoSize(true);
    l.settle();
    const Ink block = inkOf(l.shot(), opaque(kInk));
    const int boxH = l.heightPx();
    l.c.setAutoSize(false);
    // Three block heights leave free space of exactly two, so the middle position is a whole
    // number and can be compared without tolerance. With a block of 37 pixels the control is 111
    // high, the bottom position is 74 and the middle one 37.
    l.resizePx(kWideW / 2, 3 * boxH);
    l.c.setAlignVert(vmBottomJustify);
    EXPECT_EQ(inkOf(l.shot(), opaque(kInk)).top, block.top + 2 * boxH);
    l.c.setAlignVert(vmMiddle);
    EXPECT_EQ(inkOf(l.shot(), opaque(kInk)).top, block.top + boxH);
    l.c.setAlignVert(vmFitHeight);
    const Ink tall = inkOf(l.shot(), opaque(kInk));
    // Each row of the block becomes three, and the tolerance is one such stretched row.
    EXPECT_NEAR(tall.height(), 3 * block.height(), 3);
}

TEST(AlignHoriz, RightJustifiedLinesEndTogether)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setAlignHoriz(vmRightJustify);
    l.c.setCaption(u"IIIIIIII\r\nII");
    l.settle();
    const QImage img = l.shot();
    // Both lines have the same height, so half the picture separates them.
    const int half = img.height() / 2;
    const Ink top = inkOf(img, opaque(kInk), QRect(0, 0, img.width(), half));
    const Ink bottom = inkOf(img, opaque(kInk), QRect(0, half, img.width(), img.height() - half));
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    // Both lines end in the same letter, so equal line ends mean equal ink ends. With different
    // last letters the space beside the glyphs could differ by some pixels.
    EXPECT_EQ(top.right, bottom.right);
    EXPECT_GT(bottom.left, top.left + top.width() / 2) << "the shorter line is not padded";
}

TEST(AlignHoriz, ValuesOutsideTheEnumerationShowOnlyTheBackground)
{
    Label l;
    l.c.setCaption(u"Hit");
    l.c.setAlignHoriz(9);
    EXPECT_EQ(coloursOf(l.shot()), std::set<QRgb>{opaque(kPaper)});
    // Puts back a valid horizontal alignment first, so that the second check depends on the bad
    // vertical one alone.
    l.c.setAlignHoriz(vmLeftJustify);
    l.c.setAlignVert(-1);
    EXPECT_EQ(coloursOf(l.shot()), std::set<QRgb>{opaque(kPaper)});
}

TEST(AutoSize, SizesTheControlToTheBlock)
{
    Label l;
    l.c.setCaption(u"Ab");
    l.c.setAutoSize(true);
    l.settle();
    const int w = l.widthPx(), h = l.heightPx();
    EXPECT_EQ(w, VellumarkAccess::croppedSurface(l.c).pixelWidth());
    EXPECT_EQ(h, VellumarkAccess::croppedSurface(l.c).pixelHeight());
    const QImage img = l.shot();
    EXPECT_EQ(img.size(), QSize(w, h));
    const Ink ink = inkOf(img, opaque(kInk));
    // The block is the text cell: the ink lies inside it, close to its edges but not on them
    // at the top (the cell keeps room above the capitals).
    ASSERT_FALSE(ink.empty());
    // Allows eight pixels for the empty columns on both sides taken together.
    EXPECT_LE(w - ink.width(), 8);
    EXPECT_GT(ink.top, 0);

    // A border is drawn over the picture; it takes no room of its own.
    l.c.setBorderStyle(vmThickRaised);
    l.c.setCaption(u"Ab");
    l.settle();
    EXPECT_EQ(l.widthPx(), w);
    EXPECT_EQ(l.heightPx(), h);
}

TEST(AutoSize, ResizingSnapsBackAfterTheDeferredRender)
{
    Label l;
    l.c.setCaption(u"Snap");
    l.c.setAutoSize(true);
    l.settle();
    const int w = l.widthPx(), h = l.heightPx();
    const QImage before = l.shot();
    // Taken after settle(), so that no pass still pending from the setup is counted as one caused
    // by the resizes.
    const int passes = VellumarkAccess::renderPassCount(l.c);

    l.c.surface().setWidth((w + 50) * double(Screen::twipsPerPixelX()));
    l.c.surface().setHeight((h + 20) * double(Screen::twipsPerPixelY()));
    EXPECT_TRUE(l.c.delayDrawArmed());
    EXPECT_EQ(VellumarkAccess::renderPassCount(l.c), passes) << "a resize does not render at once";
    l.settle();
    EXPECT_FALSE(l.c.delayDrawArmed());
    EXPECT_EQ(VellumarkAccess::renderPassCount(l.c), passes + 1) << "several resizes lead to one pass";
    EXPECT_EQ(l.widthPx(), w);
    EXPECT_EQ(l.heightPx(), h);
    EXPECT_EQ(l.shot(), before);
}

// With AutoSize the control takes the size of its block, so fitting the block to the control is a
// scale of one and must leave every pixel as it is.
TEST(AutoSize, FitAlignmentsStretchNothing)
{
    Label fit, plain;
    for (Label* l : {&fit, &plain}) {
        l->c.setCaption(u"Fit");
        l->c.setAutoSize(true);
    }
    fit.c.setAlignHoriz(vmFitWidth);
    fit.c.setAlignVert(vmFitHeight);
    fit.settle();
    plain.settle();
    EXPECT_EQ(fit.shot(), plain.shot());
}

// ---- bad values ----------------------------------------------------------------------------

struct BadShadowCase {
    const char* name;
    // Just one of the two offsets is non-zero in each case, and the test uses that to choose which
    // setter receives the bad value.
    int32_t x;
    int32_t y;
};

void PrintTo(const BadShadowCase& c, std::ostream* os) { *os << c.name; }

class BadShadow : public ::testing::TestWithParam<BadShadowCase> {};

TEST_P(BadShadow, RaisesOverflowKeepsTheValueAndRecovers)
{
    const BadShadowCase b = GetParam();
    // The reference never sees a bad value. Comparing with it at the end shows that the failed
    // pass left nothing behind in the other label.
    Label good;
    good.c.setAutoSize(true);
    good.c.setCaption(u"Ok");
    good.c.setShadowColor(kRed);
    good.c.setShadowX(2);
    good.c.setShadowY(2);
    good.settle();

    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Ok");
    l.c.setShadowColor(kRed);
    // Empties the record of notifications from the setup, so that whatever it holds after the
    // error would come from the failing setter.
    l.form.clearPropertyChanges();
    expectHostError(err::kOverflow, [&] {
        if (b.x)
            l.c.setShadowX(b.x);
        else
            l.c.setShadowY(b.y);
    });
    EXPECT_EQ(l.c.ShadowX(), b.x) << "the value stays stored";
    EXPECT_EQ(l.c.ShadowY(), b.y);
    EXPECT_TRUE(l.form.propertyChanges().empty()) << "the failed pass ends the setter before the notification";
    (void)l.shot();  // the host repaints what is there

    // The bad one first: while it is stored, every pass fails the same way.
    if (b.x) {
        l.c.setShadowX(2);
        l.c.setShadowY(2);
    } else {
        l.c.setShadowY(2);
        l.c.setShadowX(2);
    }
    l.settle();
    EXPECT_EQ(l.shot(), good.shot()) << "the next good value draws everything";
}

// Both ends of the range are tried because they are not symmetrical: the minimum has no positive
// counterpart in 32 bits, so it cannot simply be negated.
INSTANTIATE_TEST_SUITE_P(Extremes, BadShadow,
                         ::testing::Values(BadShadowCase{"XMax", std::numeric_limits<int32_t>::max(), 0},
                                           BadShadowCase{"XMin", std::numeric_limits<int32_t>::min(), 0},
                                           BadShadowCase{"YMax", 0, std::numeric_limits<int32_t>::max()},
                                           BadShadowCase{"YMin", 0, std::numeric_limits<int32_t>::min()}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct BadAngleCase {
    const char* name;
    float angle;
};

void PrintTo(const BadAngleCase& c, std::ostream* os) { *os << c.name; }

class BadAngle : public ::testing::TestWithParam<BadAngleCase> {};

TEST_P(BadAngle, RaisesTheFloatingPointErrorAndRecovers)
{
    Label good;
    good.c.setAutoSize(true);
    good.c.setCaption(u"Tilt");
    good.c.setLabelAngle(30);
    good.settle();

    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Tilt");
    l.settle();
    expectHostError(err::kFloatingPoint, [&] { l.c.setLabelAngle(GetParam().angle); });
    // NaN is not equal even to itself, so an EXPECT_EQ would fail for a value that was stored
    // correctly.
    if (std::isnan(GetParam().angle))
        EXPECT_TRUE(std::isnan(l.c.LabelAngle()));
    else
        EXPECT_EQ(l.c.LabelAngle(), GetParam().angle);
    (void)l.shot();
    l.c.setLabelAngle(30);
    l.settle();
    EXPECT_EQ(l.shot(), good.shot());
}

INSTANTIATE_TEST_SUITE_P(NonFinite, BadAngle,
                         ::testing::Values(BadAngleCase{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                           BadAngleCase{"Infinity", std::numeric_limits<float>::infinity()},
                                           BadAngleCase{"MinusInfinity", -std::numeric_limits<float>::infinity()}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// In tenths of a degree 1e30 becomes 1e31, while a 32-bit integer ends near 2.1e9. The angle is an
// ordinary finite number, so the error is an overflow and not the floating-point error that NaN
// and the infinities raise.
TEST(BadAngle, AnAngleBeyondTheFontsRangeRaisesOverflowAndRecovers)
{
    Label good;
    good.c.setCaption(u"Spin");
    good.c.setLabelAngle(15);
    Label l;
    l.c.setCaption(u"Spin");
    // Finite, but its escapement in tenths of a degree does not fit the font record.
    expectHostError(err::kOverflow, [&] { l.c.setLabelAngle(1e30f); });
    (void)l.shot();
    l.c.setLabelAngle(15);
    EXPECT_EQ(l.shot(), good.shot());
}

TEST(BadAngle, ADeferredPassWithABadAngleFailsAndTheNextGoodValueDraws)
{
    Label good;
    good.c.setCaption(u"Tilt");
    good.c.setLabelAngle(-10);
    Label l;
    l.c.setCaption(u"Tilt");
    expectHostError(err::kFloatingPoint, [&] { l.c.setLabelAngle(std::numeric_limits<float>::quiet_NaN()); });
    // Going 300 twips wider and back arms the deferred render yet ends at the original width, so
    // the final shot can be compared with a label that was not resized.
    l.c.surface().setWidth(l.c.surface().width() + 300);
    l.c.surface().setWidth(l.c.surface().width() - 300);
    ASSERT_TRUE(l.c.delayDrawArmed());
    // The tick's pass fails like the setter's; the error goes to whoever delivers ticks.
    try {
        // An error leaves settle() at the tick whose pass failed, so the check below sees the
        // timer as that failure left it.
        l.settle();
    } catch (const HostError& e) {
        EXPECT_EQ(e.number(), err::kFloatingPoint) << e.what();
    }
    EXPECT_FALSE(l.c.delayDrawArmed()) << "a failed tick does not fire again";
    l.c.setLabelAngle(-10);
    EXPECT_EQ(l.shot(), good.shot());
}

// ---- limits ----------------------------------------------------------------------------------

// A pass whose pictures would pass the surface limits fails with out of memory: the value stays
// stored, the label says so when asked, and the next drawable value draws again.
struct TooLargeCase {
    const char* name;
    std::u16string caption;
    float angle;
    int32_t shadow;
    bool autoSize;
};

void PrintTo(const TooLargeCase& c, std::ostream* os) { *os << c.name; }

class TooLarge : public ::testing::TestWithParam<TooLargeCase> {};

TEST_P(TooLarge, RaisesOutOfMemoryInThePassAndRecovers)
{
    const TooLargeCase t = GetParam();
    Label good;
    good.c.setCaption(u"Fits");
    good.resizePx(300, 200);

    Label l;
    l.c.setCaption(u"Fits");
    l.resizePx(300, 200);
    // Set while the caption still fits and the angle and shadow are zero, so this pass succeeds.
    // It has to stay outside the block below, which expects an error.
    l.c.setAutoSize(t.autoSize);
    l.form.clearPropertyChanges();
    // The setter that first passes a limit throws and ends the lambda, so the ones after it may
    // not run. The recovery therefore resets every property, whichever setter failed.
    expectHostError(err::kOutOfMemory, [&] {
        l.c.setLabelAngle(t.angle);
        l.c.setShadowX(t.shadow);
        l.c.setShadowY(t.shadow);
        l.c.setCaption(t.caption);
    });
    ASSERT_TRUE(l.c.renderFailure().has_value());
    EXPECT_EQ(l.c.renderFailure()->number(), err::kOutOfMemory);
    EXPECT_LE(l.widthPx(), limits::kMaxSurfaceSide) << "no surface past the limit was made";
    EXPECT_LE(l.heightPx(), limits::kMaxSurfaceSide);

    // Back to drawable values one by one; each pass fails until the last bad value is gone.
    runSteps({
        [&] { l.c.setCaption(u"Fits"); },
        [&] { l.c.setAutoSize(false); },
        [&] { l.c.setShadowX(0); },
        [&] { l.c.setShadowY(0); },
    });
    l.c.setLabelAngle(0);
    // The passes made while AutoSize was on may have changed the control's size, so it is set
    // again to match the reference before the shots are compared.
    l.resizePx(300, 200);
    EXPECT_FALSE(l.c.renderFailure().has_value());
    EXPECT_EQ(l.shot(), good.shot());
}

// A shadow widens each side of the picture by its offset, so an offset of 10000 gives sides longer
// than 10000 pixels even for a caption of two letters.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, TooLarge,
    ::testing::Values(TooLargeCase{"AutoSizedShadow", u"Hi", 0, 10000, true},
                      // Each side fits, the bytes do not: 10000 x 10000 pixels is 381 MiB.
                      TooLargeCase{"AutoSizedShadowPastTheBytes", u"Hi", 0, 9990, true},
                      // Without AutoSize only the picture's pixels are held; with it the block is the picture.
                      TooLargeCase{"LongTurnedLine", std::u16string(10000, u'W'), 37.5f, 0, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- font attributes -----------------------------------------------------------------------

// The rows (or, turned, the columns) whose ink spans nearly the whole text.
std::vector<int> fullRows(const QImage& img, const Ink& text, bool columns)
{
    // Counts the ink along each row, or along each column for turned text, and keeps those filled
    // for nine tenths of the text's length: for 80 pixels at least 72. The length comes from a box
    // measured beforehand, which must not be empty. The indices are ascending, so front() and
    // back() are the outermost bars.
    std::vector<int> found;
    const int lines = columns ? img.width() : img.height();
    const int span = columns ? text.height() : text.width();
    for (int i = 0; i < lines; ++i) {
        int n = 0;
        for (int j = 0; j < (columns ? img.height() : img.width()); ++j)
            n += is(img, columns ? i : j, columns ? j : i, opaque(kInk)) ? 1 : 0;
        if (n >= span * 9 / 10)
            found.push_back(i);
    }
    return found;
}

TEST(FontAttributes, UnderlineAndStrikethroughDrawBarsAcrossTheText)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Under");
    l.settle();
    const Ink plain = inkOf(l.shot(), opaque(kInk));
    // No row of the plain letters may pass as a bar; only then can the rows found later be put
    // down to the font attribute.
    ASSERT_TRUE(fullRows(l.shot(), plain, false).empty());

    l.c.Font()->setUnderline(true);
    l.settle();
    const std::vector<int> under = fullRows(l.shot(), plain, false);
    ASSERT_FALSE(under.empty()) << "no underline";
    // No letter of the caption goes below the baseline, so the bottom of the plain ink marks the
    // baseline and a bar under the text has to lie past it.
    EXPECT_GT(under.front(), plain.bottom) << "the underline lies below the baseline";

    // The underline goes off before the strikethrough comes on; otherwise both bars would be found
    // and the position checks would mix them up.
    l.c.Font()->setUnderline(false);
    l.c.Font()->setStrikethrough(true);
    l.settle();
    const std::vector<int> struck = fullRows(l.shot(), plain, false);
    ASSERT_FALSE(struck.empty()) << "no strikethrough";
    EXPECT_GT(struck.front(), plain.top);
    EXPECT_LT(struck.back(), plain.bottom) << "the strikethrough crosses the letters";
}

TEST(FontAttributes, TheUnderlineTurnsWithTheText)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Under");
    l.c.setLabelAngle(90);
    l.settle();
    const Ink plain = inkOf(l.shot(), opaque(kInk));
    l.c.Font()->setUnderline(true);
    l.settle();
    const std::vector<int> under = fullRows(l.shot(), plain, true);
    ASSERT_FALSE(under.empty()) << "no underline";
    // back() is the rightmost column found, so if it lies left of the letters, every column of the
    // bar does.
    EXPECT_LT(under.back(), plain.left) << "turned clockwise, the underline runs down the left";
}

TEST(FontAttributes, ItalicOverhangIsNotCutOff)
{
    // The last "f" leans past its advance; the block is widened to its ink, so the line drawn
    // alone shows exactly the ink it shows in a block made wide by a longer line below it.
    Label alone, wide;
    for (Label* l : {&alone, &wide}) {
        l->c.Font()->setItalic(true);
        l->c.setAutoSize(true);
    }
    alone.c.setCaption(u"fff");
    wide.c.setCaption(u"fff\r\nfffffffff");
    alone.settle();
    wide.settle();
    const QImage a = alone.shot();
    const QImage w = wide.shot();
    // With two lines of equal height the first line takes the same rows in both pictures, so they
    // can be compared without an offset.
    ASSERT_EQ(w.height(), 2 * a.height());
    ASSERT_GT(w.width(), a.width());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < w.width(); ++x) {
            // x runs over the wider picture, and is() answers false past the narrow one's edge.
            // Ink that the wide block shows there is thus reported as lost from the line drawn
            // alone.
            const bool inkAlone = is(a, x, y, opaque(kInk));
            ASSERT_EQ(is(w, x, y, opaque(kInk)), inkAlone) << "the single line lost ink " << describePixelOf(w, x, y);
        }
}

// ---- golden pictures -----------------------------------------------------------------------

// Compares with tests/render/golden/<test name>.png exactly. To write the pictures anew after
// an intended change: VM_UPDATE_GOLDEN=1 ctest -R Golden (then look at them before committing).
// A mismatch writes the actual picture to golden-actual/ in the build folder.
void expectGolden(const QImage& actual)
{
    // The path of this source file leads to the folder of expected pictures and the running test's
    // name picks the file, so renaming a golden test means renaming its picture too.
    test_support::expectGoldenPicture(__FILE__, test_support::currentTestName(), actual);
}

// Alignment, turning, shadow, border and auto-size all act on this one picture. A mismatch shows
// that one of them changed but not which; the tests above take them one at a time.
TEST(Golden, TurnedShadowedTwoLinesWithABorder)
{
    Label l;
    l.c.Font()->setSize(k14Points);
    l.c.setCaption(u"Vellum\r\nmark");
    l.c.setAlignHoriz(vmCenter);
    l.c.setLabelAngle(-20);
    l.c.setShadowColor(systemColor(syscolor::kButtonShadow));
    l.c.setShadowX(2);
    l.c.setShadowY(2);
    l.c.setBorderStyle(vmThickRaised);
    l.c.setAutoSize(true);
    l.settle();
    expectGolden(l.shot());
}

TEST(Golden, TransparentTextWithShadowInAFrame)
{
    Label l;
    l.c.Font()->setSize(k14Points);
    l.c.Font()->setBold(true);
    l.c.setBackColor(rgb(0x20, 0x60, 0xA0));
    // This colour marks the text to be cut out and is not expected to show in the picture: the
    // style leaves holes where the letters are, with the shadow visible beside them.
    l.c.setForeColor(rgb(0xFF, 0xFF, 0x00));
    l.c.setShadowColor(rgb(0, 0, 0));
    l.c.setShadowX(1);
    l.c.setShadowY(1);
    l.c.setCaption(u"Knock-out");
    l.c.setAlignHoriz(vmCenter);
    l.c.setAlignVert(vmMiddle);
    l.c.setBackStyle(vmTransparentText);
    l.c.setBorderStyle(vmEtched);
    // Without AutoSize the picture has this fixed size, whatever the text measures, and the block
    // is centred in it both ways.
    l.resizePx(120, 36);
    expectGolden(l.shot());
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {
// A control with no pixels is a valid state: setting a caption still runs a pass, which has to get
// through without dividing by the width or failing to make a picture.
TEST(EmptyArea, AControlOfNoWidthRendersWithoutError)
{
    Label l;
    const int passes = VellumarkAccess::renderPassCount(l.c);
    l.c.surface().setWidth(0);
    EXPECT_NO_THROW(l.c.setCaption(u"Nothing to show"));
    l.settle();
    // Only an increase is asked for, because the setter and the deferred render of the resize can
    // each add a pass.
    EXPECT_GT(VellumarkAccess::renderPassCount(l.c), passes);
    l.resizePx(80, 30);
    // The label is opaque, so any point within its 80 by 30 pixels has to be hit once it has an
    // area again.
    EXPECT_TRUE(l.c.surface().hitTest(5, 5)) << "a size again draws again";
}
}  // namespace
}  // namespace vm
