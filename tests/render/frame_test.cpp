// The eight border styles as a real control paints them over its caption picture.
#include <QImage>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/edge.h"
#include "platform/qt/gdi_p.h"
#include "platform/qt/picture_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/variant.h"

namespace vm {
namespace {

// Every pixel the tests sample should be this ink or a border colour. The paper differs from both,
// so a gap in the caption fails a comparison instead of passing as border.
constexpr OleColor kInk = rgb(0x10, 0x20, 0xC0);
constexpr OleColor kPaper = rgb(0xE0, 0x30, 0x30);
// An upper bound only: the loop using it stops as soon as the delayed draw is disarmed, and a
// control that kept rearming it could not hang the test.
constexpr int kSettleTicks = 20;

// The colour is resolved first, so a system colour index becomes its actual RGB before the
// channels are taken; qRgb then sets alpha to 0xFF.
QRgb opaque(OleColor c)
{
    const OleColor r = resolveColor(c);
    return qRgb(redOf(r), greenOf(r), blueOf(r));
}
QRgb system(int index) { return opaque(systemColor(index)); }

// A label whose caption covers its whole client area with ink, so that every pixel the
// border does not paint shows the caption.
struct Inked {
    // Sizes come in pixels and are converted to twips for the surface. The font size is a
    // Currency, scaled by 10000, so 240000 is 24 points. Six full blocks, centred both ways, spill
    // over the small areas used here.
    Inked(int w, int h) : c(form.addNew())
    {
        c.Font()->setName(u"DejaVu Sans");
        c.Font()->setSize(Currency{240000});
        c.setForeColor(kInk);
        c.setBackColor(kPaper);
        c.setAlignHoriz(vmCenter);
        c.setAlignVert(vmMiddle);
        c.setCaption(u"\u2588\u2588\u2588\u2588\u2588\u2588");
        c.surface().setWidth(w * double(Screen::twipsPerPixelX()));
        c.surface().setHeight(h * double(Screen::twipsPerPixelY()));
        // Simulated time runs until the pending draw has happened; otherwise the images and paint
        // counts taken later could include it.
        for (int i = 0; i < kSettleTicks && c.delayDrawArmed(); ++i)
            platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    }
    // The client area as it stands, without repainting it first.
    QImage shown() { return c.surface().painter().impl().canvas->toImage(); }
    // As the host shows it after a repaint.
    QImage painted() { return pictureImage(*c.surface().snapshot()).convertToFormat(QImage::Format_RGB32); }

    // Must stay declared before c: members are initialised in declaration order, and c refers to a
    // control that form creates.
    Form form{Form::Mode::Run};
    Vellumark& c;
};

// Colours by ring depth: the outermost ring is depth 0. nullopt: the caption shows.
struct BorderCase {
    const char* name;
    int32_t style;
    // These four hold system colour indexes, not RGB values; system() turns them into pixels when
    // compared.
    std::optional<int> topLeft0;
    std::optional<int> topLeft1;
    std::optional<int> bottomRight0;
    std::optional<int> bottomRight1;
};

using namespace syscolor;
// Rows must follow the numeric order of the styles, because tests also index this table by style,
// as in kBorders[vmBump]. ThickRaised reads: left side k3DLight at x = 0 and kButtonHighlight at x
// = 1, right side k3DDarkShadow at w - 1 and kButtonShadow at w - 2.
const BorderCase kBorders[] = {
    {"NoBorder", vmNoBorder, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"Single", vmSingle, kWindowFrame, std::nullopt, kWindowFrame, std::nullopt},
    {"ThinRaised", vmThinRaised, kButtonHighlight, std::nullopt, k3DDarkShadow, std::nullopt},
    {"ThickRaised", vmThickRaised, k3DLight, kButtonHighlight, k3DDarkShadow, kButtonShadow},
    {"ThinInset", vmThinInset, k3DDarkShadow, std::nullopt, kButtonHighlight, std::nullopt},
    {"ThickInset", vmThickInset, kButtonShadow, k3DDarkShadow, kButtonHighlight, k3DLight},
    {"Etched", vmEtched, kButtonShadow, kButtonHighlight, kButtonHighlight, kButtonShadow},
    {"Bump", vmBump, k3DLight, k3DDarkShadow, k3DDarkShadow, k3DLight},
};

std::string at(int x, int y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Checks the middle of every side at depths 0, 1 and 2 (2 is always the caption).
void expectBorder(const QImage& img, const BorderCase& b)
{
    const int w = img.width(), h = img.height();
    const QRgb ink = opaque(kInk);
    auto expected = [&](const std::optional<int>& c) { return c ? system(*c) : ink; };
    const std::optional<int> none;
    for (int depth = 0; depth <= 2; ++depth) {
        const std::optional<int>& tl = depth == 0 ? b.topLeft0 : depth == 1 ? b.topLeft1 : none;
        const std::optional<int>& br = depth == 0 ? b.bottomRight0 : depth == 1 ? b.bottomRight1 : none;
        struct Side {
            const char* name;
            int x, y;
            QRgb want;
        };
        // Midpoints keep clear of the corners, where the two colours meet. In a 41x23 image at
        // depth 1 the samples are (1, 11), (20, 1), (39, 11) and (20, 21).
        const Side sides[] = {{"left", depth, h / 2, expected(tl)},
                              {"top", w / 2, depth, expected(tl)},
                              {"right", w - 1 - depth, h / 2, expected(br)},
                              {"bottom", w / 2, h - 1 - depth, expected(br)}};
        // Alpha is forced on in both values, so only RGB is compared whatever the image format
        // stores there.
        for (const Side& s : sides)
            EXPECT_EQ(img.pixel(s.x, s.y) | 0xFF000000u, s.want | 0xFF000000u)
                << b.name << " " << img.width() << "x" << img.height() << ": " << s.name << " side, depth " << depth
                << " at " << at(s.x, s.y);
    }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BorderCase.
void PrintTo(const BorderCase& c, std::ostream* os) { *os << c.name; }

class Border : public ::testing::TestWithParam<BorderCase> {};

TEST_P(Border, PaintsItsRingsOverTheCaption)
{
    for (const QSize size : {QSize(10, 10), QSize(41, 23)}) {
        Inked l(size.width(), size.height());
        // Set after the control has settled and read back through shown(), so the setter itself
        // must have drawn the border.
        l.c.setBorderStyle(GetParam().style);
        const QImage img = l.shown();
        ASSERT_EQ(img.size(), size);
        expectBorder(img, GetParam());
        // Repainting draws the same border again.
        expectBorder(l.painted(), GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, Border, ::testing::ValuesIn(kBorders),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Border, CaptionCoversTheWholeClientArea)
{
    // The other border tests rely on it: without a border every pixel is ink.
    Inked l(41, 23);
    const QImage img = l.painted();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(img.pixel(x, y) | 0xFF000000u, opaque(kInk) | 0xFF000000u) << at(x, y);
}

TEST(Border, ValuesOutsideTheStylesDrawNone)
{
    Inked plain(30, 20);
    const QImage none = plain.painted();
    // 8 is the first value past the table, and the last two are the 16-bit extremes. The property
    // keeps each value as given, yet the whole image must equal that of a control whose border was
    // never set.
    for (const int32_t style : {8, -1, 255, 32767, -32768}) {
        Inked l(30, 20);
        l.c.setBorderStyle(style);
        EXPECT_EQ(l.c.BorderStyle(), style);
        EXPECT_EQ(l.painted(), none) << "BorderStyle " << style;
    }
}

TEST(Border, ChangingTheStyleRepaintsAtOnce)
{
    Inked l(41, 23);
    l.c.setBorderStyle(vmThinRaised);
    expectBorder(l.shown(), kBorders[vmThinRaised]);
    // Counted after the first change, so the differences below belong to the second style alone.
    const int paints = VellumarkAccess::paintCount(l.c);
    const int passes = VellumarkAccess::renderPassCount(l.c);

    l.c.setBorderStyle(vmThickInset);
    EXPECT_EQ(VellumarkAccess::paintCount(l.c), paints + 1);
    EXPECT_EQ(VellumarkAccess::renderPassCount(l.c), passes) << "only the frame is repainted";
    expectBorder(l.shown(), kBorders[vmThickInset]);

    l.c.setBorderStyle(vmThickInset);
    EXPECT_EQ(VellumarkAccess::paintCount(l.c), paints + 1) << "the same value again does not repaint";
}

TEST(Border, LivesOnTheWindowNotInThePicture)
{
    Inked l(41, 23);
    l.c.setBorderStyle(vmThickRaised);
    // The same corner is read twice: the picture has ink there, while the window shows the
    // outermost ThickRaised ring.
    const auto picture = l.c.surface().picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(pictureImage(*picture).pixel(0, 0) | 0xFF000000u, opaque(kInk) | 0xFF000000u);
    EXPECT_EQ(l.shown().pixel(0, 0) | 0xFF000000u, system(k3DLight) | 0xFF000000u);
}

TEST(Border, PaintRestoresTheCaptionUnderNoBorder)
{
    Inked l(41, 23);
    // Something drawn on the window since the last paint is gone after the next one.
    Painter& painter = l.c.surface().painter();
    painter.edge(painter.clientRect(), kEdgeRaised, kBfRect);
    // Proves the edge really reached the window; without this the final loop could pass with
    // nothing to erase.
    ASSERT_NE(l.shown().pixel(0, 0) | 0xFF000000u, opaque(kInk) | 0xFF000000u);
    l.c.surface().UserControl_Paint();
    const QImage img = l.shown();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(img.pixel(x, y) | 0xFF000000u, opaque(kInk) | 0xFF000000u) << at(x, y);
}

TEST(Border, RefreshDrawsTheFrameAgain)
{
    Inked l(41, 23);
    l.c.setBorderStyle(vmBump);
    l.c.surface().Cls();  // the frame is wiped, as by a host that repaints only the picture
    // (0, 11) is the middle of the left side, where Bump would show k3DLight. Ink there means the
    // frame is gone but the caption remains, so Refresh has a frame to restore.
    ASSERT_EQ(l.shown().pixel(0, 11) | 0xFF000000u, opaque(kInk) | 0xFF000000u);
    l.c.Refresh();
    expectBorder(l.shown(), kBorders[vmBump]);
}

}  // namespace
}  // namespace vm
