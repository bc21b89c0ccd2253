// The label on a HiDPI screen: its surface widget painted on an image of a device pixel ratio
// above 1 (the image's ratio is what a paint draws at, so one process can show the same label
// at 1x, 1.5x and 2x side by side, without a scale factor that would hold for the whole test
// program), against the same label at 1x.
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"

namespace vm {
namespace {

constexpr Currency k12Points{120000};
constexpr OleColor kInk = rgb(0xC0, 0, 0);  // unlike every border colour
constexpr OleColor kPaper = rgb(0xFF, 0xFF, 0xFF);
constexpr QRgb kUnder = qRgb(0xFF, 0, 0xFF);  // what a see-through pixel shows
constexpr int kSettleTicks = 20;
constexpr int kWidth = 180;
constexpr int kHeight = 60;
// The rings of the thickest border, in logical pixels.
constexpr int kFrameBand = 2;

QRgb opaque(OleColor c)
{
    const OleColor r = resolveColor(c);
    return qRgb(redOf(r), greenOf(r), blueOf(r));
}

// The device pixel where logical coordinate v lands, rounded half up as the surfaces do.
int device(int v, double ratio) { return static_cast<int>(std::floor(v * ratio + 0.5)); }

struct Label {
    Label() : form(Form::Mode::Run), c(form.addNew())
    {
        c.Font()->setName(u"Liberation Sans");
        c.Font()->setSize(k12Points);
        c.setForeColor(kInk);
        c.setBackColor(kPaper);
        c.setBackStyle(vmOpaque);
        c.surface().setWidth(kWidth * double(Screen::twipsPerPixelX()));
        c.surface().setHeight(kHeight * double(Screen::twipsPerPixelY()));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < kSettleTicks && c.delayDrawArmed(); ++i)
            platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    }
    QWidget* widget() { return platform::surfaceWidget(c.surface()); }
    // The surface widget painted on an image of the ratio, over kUnder, in device pixels.
    QImage paintedAt(double ratio)
    {
        QWidget* w = widget();
        QImage img(device(w->width(), ratio), device(w->height(), ratio), QImage::Format_ARGB32);
        img.setDevicePixelRatio(ratio);
        img.fill(kUnder);
        // Without the window background, as a child is painted over its parent. A masked
        // widget is rendered from its mask's corner: that corner goes where it lies.
        const QRegion shows = w->mask().isEmpty() ? QRegion(w->rect()) : w->mask() & w->rect();
        w->render(&img, shows.boundingRect().topLeft(), QRegion(w->rect()), QWidget::DrawChildren);
        img.setDevicePixelRatio(1);
        return img;
    }
    QImage snapshot() { return pictureImage(*c.surface().snapshot()).convertToFormat(QImage::Format_ARGB32); }

    Form form;
    Vellumark& c;
};

bool isInk(QRgb p) { return (p | 0xFF000000u) == opaque(kInk); }

// The ink of a picture as rows and columns of flags.
std::vector<std::vector<bool>> inkRows(const QImage& img)
{
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(img.height()),
                                        std::vector<bool>(static_cast<std::size_t>(img.width())));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            rows[std::size_t(y)][std::size_t(x)] = isInk(img.pixel(x, y));
    return rows;
}

std::size_t distinctRows(const std::vector<std::vector<bool>>& rows)
{
    return std::set<std::vector<bool>>(rows.begin(), rows.end()).size();
}

std::vector<std::vector<bool>> transposed(const std::vector<std::vector<bool>>& rows)
{
    std::vector<std::vector<bool>> out(rows.empty() ? 0 : rows[0].size(), std::vector<bool>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            out[x][y] = rows[y][x];
    return out;
}

// The 1x picture at the ratio, each logical pixel spread over the device pixels it covers,
// with the surfaces' rounding.
QImage spread(const QImage& logical, double ratio)
{
    QImage out(device(logical.width(), ratio), device(logical.height(), ratio), QImage::Format_ARGB32);
    for (int y = 0; y < logical.height(); ++y)
        for (int x = 0; x < logical.width(); ++x)
            for (int dy = device(y, ratio); dy < device(y + 1, ratio); ++dy)
                for (int dx = device(x, ratio); dx < device(x + 1, ratio); ++dx)
                    out.setPixel(dx, dy, logical.pixel(x, y));
    return out;
}

// Whether some ink of `img` lies within `reach` pixels of (x, y).
bool inkNear(const QImage& img, int x, int y, int reach)
{
    for (int yy = std::max(0, y - reach); yy <= std::min(img.height() - 1, y + reach); ++yy)
        for (int xx = std::max(0, x - reach); xx <= std::min(img.width() - 1, x + reach); ++xx)
            if (isInk(img.pixel(xx, yy)))
                return true;
    return false;
}

// Ink pixels of `device` with no ink of the 1x picture within a logical pixel, and ink pixels
// of the 1x picture with no device ink within a device pixel of the place they cover.
std::string inkMismatch(const QImage& logical, const QImage& deviceImg, double ratio)
{
    int stray = 0;
    int missing = 0;
    for (int y = 0; y < deviceImg.height(); ++y)
        for (int x = 0; x < deviceImg.width(); ++x)
            if (isInk(deviceImg.pixel(x, y)) &&
                !inkNear(logical, static_cast<int>(x / ratio), static_cast<int>(y / ratio), 1))
                ++stray;
    for (int y = 0; y < logical.height(); ++y)
        for (int x = 0; x < logical.width(); ++x) {
            if (!isInk(logical.pixel(x, y)))
                continue;
            const int cx = (device(x, ratio) + device(x + 1, ratio)) / 2;
            const int cy = (device(y, ratio) + device(y + 1, ratio)) / 2;
            if (!inkNear(deviceImg, cx, cy, 1 + static_cast<int>(std::ceil(ratio))))
                ++missing;
        }
    return stray == 0 && missing == 0 ? std::string()
                                      : std::to_string(stray) + " stray and " + std::to_string(missing) + " missing";
}

int inkCount(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += isInk(img.pixel(x, y)) ? 1 : 0;
    return n;
}

TEST(HiDpiTest, TextAtTwiceTheResolutionIsDrawnFromTheFontNotEnlarged)
{
    Label l;
    l.c.setCaption(u"Hamburgefonstiv Quixotic");
    const QImage once = l.snapshot();
    const QImage twice = l.paintedAt(2);
    ASSERT_EQ(twice.size(), once.size() * 2);
    EXPECT_EQ(l.snapshot(), twice) << "the surface holds what it showed";

    // The 1x picture doubled has exactly its rows and columns, each twice; glyphs from the font
    // at 24 pixels have detail between them.
    const auto rowsOnce = inkRows(once);
    const auto rowsTwice = inkRows(twice);
    EXPECT_GT(distinctRows(rowsTwice), distinctRows(rowsOnce));
    EXPECT_GT(distinctRows(transposed(rowsTwice)), distinctRows(transposed(rowsOnce)));
    EXPECT_NE(twice, spread(once, 2));
    EXPECT_EQ(inkMismatch(once, twice, 2), "") << "the same text in the same place";
}

TEST(HiDpiTest, LayoutAndSavedSizesDoNotDependOnTheScreen)
{
    Label l;
    l.c.setAutoSize(true);
    l.c.setCaption(u"Auto\r\nsized");
    l.settle();
    const double w = l.c.surface().width();
    const double h = l.c.surface().height();
    const int32_t blockW = l.c.captionBlockWidth();
    const int32_t blockH = l.c.captionBlockHeight();
    const QImage once = l.snapshot();
    for (const double ratio : {2.0, 1.5}) {
        const QImage shown = l.paintedAt(ratio);
        EXPECT_EQ(shown.width(), device(static_cast<int>(std::lround(w / Screen::twipsPerPixelX())), ratio));
        EXPECT_EQ(l.c.surface().width(), w) << ratio;
        EXPECT_EQ(l.c.surface().height(), h) << ratio;
        EXPECT_EQ(l.c.captionBlockWidth(), blockW) << ratio;
        EXPECT_EQ(l.c.captionBlockHeight(), blockH) << ratio;
    }
    // Back on a 1x screen, the pixels of a 1x screen.
    EXPECT_EQ(l.paintedAt(1), once);
    EXPECT_EQ(l.snapshot(), once);
}

// Each border ring is one logical pixel: at 2x, two device pixels, exactly the 1x ring doubled.
// At 1.5 the rings take the device pixels of their logical ones, so that none is left unpainted
// between two rings nor at the corners.
TEST(HiDpiTest, EachBorderLineCoversTheDevicePixelsOfItsLogicalPixel)
{
    for (const double ratio : {2.0, 1.5}) {
        for (int32_t style = vmSingle; style <= vmBump; ++style) {
            Label l;
            l.c.setCaption(u"");
            l.c.setBorderStyle(style);
            const QImage once = l.snapshot();
            const QImage shown = l.paintedAt(ratio);
            const QImage expected = spread(once, ratio);
            ASSERT_EQ(shown.size(), expected.size());
            const int band = device(kFrameBand, ratio);
            int framePixels = 0;
            int wrong = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const bool inBand = x < band || y < band || x >= shown.width() - band - 1 ||
                                        y >= shown.height() - band - 1;
                    if (!inBand)
                        continue;
                    framePixels += expected.pixel(x, y) != opaque(kPaper) ? 1 : 0;
                    wrong += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                }
            EXPECT_GT(framePixels, 0) << "style " << style;
            EXPECT_EQ(wrong, 0) << "style " << style << " at " << ratio;
        }
    }
}

TEST(HiDpiTest, TurnedTextAtOneAndAHalfHasNoSeamsOrGaps)
{
    Label l;
    l.c.setBorderStyle(vmThickRaised);
    l.c.setShadowX(1);
    l.c.setShadowY(1);
    l.c.setShadowColor(rgb(0x80, 0x80, 0x80));
    l.c.setCaption(u"Turned -12 degrees");
    l.c.setLabelAngle(-12);
    const QImage once = l.snapshot();
    const QImage shown = l.paintedAt(1.5);
    EXPECT_EQ(inkMismatch(once, shown, 1.5), "");
    // As much ink as the text's area at 1.5 would have: nothing torn out, nothing doubled.
    const double ratio = static_cast<double>(inkCount(shown)) / inkCount(once);
    EXPECT_GT(ratio, 1.5);
    EXPECT_LT(ratio, 1.5 * 1.5 * 1.5);
    // Not the 1x picture spread out: its rows repeat every other one.
    EXPECT_NE(shown, spread(once, 1.5));
}

// A see-through label: the pointer's mask stays the 1x one; the picture's see-through device
// pixels show what is beneath, at the device resolution of the glyphs' edges.
TEST(HiDpiTest, ATransparentLabelKeepsItsLogicalMaskAndShowsThroughAtDeviceResolution)
{
    Label l;
    l.c.setBackStyle(vmTransparentBackground);
    l.c.setCaption(u"See through");
    const QImage once = l.snapshot();
    const QRegion maskOnce = l.widget()->mask();
    std::vector<QPoint> hits;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (l.c.surface().hitTest(x, y))
                hits.emplace_back(x, y);
    ASSERT_FALSE(hits.empty());

    // The first paint at a new ratio draws the label again, mask and all; what that paint
    // could show was the old mask's, so the one after it is the picture at 2x.
    l.paintedAt(2);
    const QImage shown = l.paintedAt(2);
    // In logical pixels: the pixels of the text at 2x, which may reach a pixel past it at 1x.
    const QRect maskNow = l.widget()->mask().boundingRect();
    EXPECT_TRUE(l.widget()->rect().contains(maskNow));
    EXPECT_TRUE(maskOnce.boundingRect().adjusted(-1, -1, 1, 1).contains(maskNow));
    EXPECT_TRUE(maskNow.adjusted(-1, -1, 1, 1).contains(maskOnce.boundingRect()));
    const QImage snap = l.snapshot();
    int seeThrough = 0;
    for (int y = 0; y < snap.height(); ++y)
        for (int x = 0; x < snap.width(); ++x) {
            const bool see = qAlpha(snap.pixel(x, y)) == 0;
            seeThrough += see ? 1 : 0;
            if (!isInk(snap.pixel(x, y)) && !see)
                ADD_FAILURE() << "only text belongs to the label: " << x << "," << y;
        }
    EXPECT_GT(seeThrough, 0);
    EXPECT_EQ(inkMismatch(once, snap, 2), "");
    // On the widget, what is see-through shows what is beneath it.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qAlpha(snap.pixel(x, y)) == 0 && shown.pixel(x, y) != kUnder)
                ADD_FAILURE() << "hides what is beneath at " << x << "," << y;
    int hitsKept = 0;
    for (const QPoint& p : hits)
        hitsKept += l.c.surface().hitTest(p.x(), p.y()) ? 1 : 0;
    EXPECT_GT(hitsKept, static_cast<int>(hits.size()) / 2) << "the pointer finds the text where it was";
}

}  // namespace
}  // namespace vm
