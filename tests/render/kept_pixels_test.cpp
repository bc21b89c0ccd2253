// A pass holds only the pixels that show: the part of the turned block that lands in the
// control's picture, never the square the block turns in, and gives the same picture as a
// pass that holds the whole block.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/gdi.h"
#include "platform/limits.h"
#include "platform/picturebox.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "render/caption_layout.h"
#include "render/text_fixture.h"

namespace vm {
namespace {

constexpr Currency k18Points{180000};
constexpr int kSettleTicks = 20;
constexpr int kPictureW = 300;
constexpr int kPictureH = 200;
constexpr int kMarginAllowance = 200;  // the margin glyphs at the picture's edges need, both sides

struct Label {
    Label() : c(form.addNew())
    {
        c.Font()->setName(u"Liberation Sans");
        c.Font()->setSize(k18Points);
        c.setForeColor(rgb(0, 0, 0));
        c.setBackColor(rgb(0xFF, 0xFF, 0xFF));
        c.setShadowColor(rgb(0x80, 0x80, 0xFF));
        c.setBackStyle(vmOpaque);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < kSettleTicks && c.delayDrawArmed(); ++i)
            platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    }
    void resizePx(int w, int h)
    {
        c.surface().setWidth(w * double(Screen::twipsPerPixelX()));
        c.surface().setHeight(h * double(Screen::twipsPerPixelY()));
        settle();
    }
    QImage shot() { return pictureImage(*c.surface().snapshot()).convertToFormat(QImage::Format_RGB32); }

    Form form{Form::Mode::Run};
    Vellumark& c;
};

std::u16string repeated(std::u16string_view phrase, std::size_t length)
{
    std::u16string s;
    while (s.size() < length)
        s += phrase;
    s.resize(length);
    return s;
}

// Lines of about 540 pixels in the label's font.
std::u16string captionOf(int lines)
{
    std::u16string caption;
    for (int line = 0; line < lines; ++line)
        caption += u"The quick brown fox jumps over the lazy dog\r\n";
    return caption;
}

struct KeptCase {
    const char* name;
    int32_t alignHoriz;
    int32_t alignVert;
    float angle;
    int32_t shadow;
    int32_t backStyle;
    int lines{12};
    int64_t points{k18Points.scaled};
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptPart : public ::testing::TestWithParam<KeptCase> {};

// The picture of a label that shows part of its block is that part of the block drawn whole
// (the same label with AutoSize, whose picture is the block).
TEST_P(KeptPart, IsTheSameCornerOfTheWholeBlock)
{
    const KeptCase t = GetParam();
    const std::u16string caption = captionOf(t.lines);
    auto setUp = [&](Label& l) {
        l.c.setCaption(caption);
        l.c.setLabelAngle(t.angle);
        l.c.setAlignHoriz(t.alignHoriz);
        l.c.setAlignVert(t.alignVert);
        l.c.setShadowX(t.shadow);
        l.c.setShadowY(t.shadow);
        l.c.setBackStyle(t.backStyle);
        l.c.Font()->setSize(Currency{t.points});
    };
    Label whole;
    setUp(whole);
    whole.c.setAutoSize(true);
    whole.settle();
    const QImage block = whole.shot();
    ASSERT_GT(block.width(), kPictureW);
    ASSERT_GT(block.height(), kPictureH);

    Label part;
    setUp(part);
    part.resizePx(kPictureW, kPictureH);
    const int x = t.alignHoriz == vmRightJustify ? block.width() - kPictureW : 0;
    const int y = t.alignVert == vmBottomJustify ? block.height() - kPictureH : 0;
    EXPECT_EQ(part.shot(), block.copy(x, y, kPictureW, kPictureH));
    const PictureBox& scratch = VellumarkAccess::textSurface(part.c);
    EXPECT_LE(scratch.pixelWidth(), kPictureW + kMarginAllowance) << "only the part that shows is held";
    EXPECT_LE(scratch.pixelHeight(), kPictureH + kMarginAllowance);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, KeptPart,
    ::testing::Values(KeptCase{"TopLeftTurned", vmLeftJustify, vmTopJustify, 37.5f, 0, vmOpaque},
                      KeptCase{"BottomRightTurnedWithShadow", vmRightJustify, vmBottomJustify, -30, 3, vmOpaque},
                      KeptCase{"TopLeftLevelWithShadow", vmLeftJustify, vmTopJustify, 0, -2, vmOpaque},
                      KeptCase{"TransparentTextWithShadow", vmLeftJustify, vmBottomJustify, 90, 2, vmTransparentText},
                      // A block of more than a part's pixels: the whole one is drawn in parts.
                      KeptCase{"LargeBlockTurned", vmRightJustify, vmTopJustify, 20, 2, vmOpaque, 60},
                      // Glyphs this large are drawn as outlines, not from masks.
                      KeptCase{"LargeGlyphsTurned", vmLeftJustify, vmBottomJustify, 33, 2, vmOpaque, 4, 720000}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct ShrinkCase {
    const char* name;
    bool fitWidth;
    bool fitHeight;
    int32_t backStyle;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

class Shrinking : public ::testing::TestWithParam<ShrinkCase> {};

// Fit Width and Fit Height shrinking a block larger than a part: drawn part by part, the
// picture is the whole block copied into it at once (every eliminated pixel ANDed in).
TEST_P(Shrinking, DrawsInPartsWhatOneCopyOfTheBlockGives)
{
    const ShrinkCase t = GetParam();
    auto setUp = [&](Label& l) {
        l.c.setCaption(captionOf(60));
        l.c.setLabelAngle(15);
        l.c.setShadowX(2);
        l.c.setShadowY(2);
        l.c.setBackStyle(t.backStyle);
    };
    Label whole;
    setUp(whole);
    whole.c.setAutoSize(true);
    whole.settle();
    const QImage block = whole.shot();
    ASSERT_GT(int64_t{block.width()} * block.height() * 4, static_cast<int64_t>(limits::kMaxStripBytes));

    Label fitted;
    setUp(fitted);
    fitted.c.setAlignHoriz(t.fitWidth ? vmFitWidth : vmLeftJustify);
    fitted.c.setAlignVert(t.fitHeight ? vmFitHeight : vmTopJustify);
    fitted.resizePx(kPictureW, kPictureH);

    PictureBox from;
    from.setSize(block.width() * double(Screen::twipsPerPixelX()), block.height() * double(Screen::twipsPerPixelY()));
    from.setPicture(pictureFromImage(block, PictureType::Bitmap));
    PictureBox expected;
    expected.setSize(kPictureW * double(Screen::twipsPerPixelX()), kPictureH * double(Screen::twipsPerPixelY()));
    expected.setBackColor(rgb(0xFF, 0xFF, 0xFF));
    expected.painter().stretch(0, 0, t.fitWidth ? kPictureW : block.width(), t.fitHeight ? kPictureH : block.height(),
                               from.painter(), 0, 0, block.width(), block.height());
    EXPECT_EQ(fitted.shot(), pictureImage(*expected.image()).convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(Fits, Shrinking,
                         ::testing::Values(ShrinkCase{"Width", true, false, vmOpaque},
                                           ShrinkCase{"Height", false, true, vmOpaque},
                                           ShrinkCase{"Both", true, true, vmOpaque}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct OverhangCase {
    const char* name;
    const char16_t* face;
    bool italic;
    const char* text;  // UTF-8
    float angle;
};

void PrintTo(const OverhangCase& c, std::ostream* os) { *os << c.name; }

class OverhangPart : public ::testing::TestWithParam<OverhangCase> {};

// The band's pixels as the scan takes them from a buffer.
constexpr uint32_t kBlackArgb = 0xFF000000u;
constexpr uint32_t kWhiteArgb = 0xFFFFFFFFu;

// The overhang scan over the part of the band past the line's advance finds what it finds
// over the whole band drawn the plain way: the layout with a reader of a whole band gives the
// block the pass makes.
TEST_P(OverhangPart, FindsWhatTheWholeBandShows)
{
    const OverhangCase t = GetParam();
    const QString q = QString::fromUtf8(t.text);
    const std::u16string caption(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
    Label l;
    l.c.Font()->setName(t.face);
    l.c.Font()->setItalic(t.italic);
    l.c.setLabelAngle(t.angle);
    l.c.setAutoSize(true);
    l.c.setCaption(caption);
    l.settle();

    // The same layout, measured and scanned here with the whole band drawn.
    const std::shared_ptr<StdFont> font = l.c.Font()->clone();
    constexpr float kMeasureRotation = -90;
    const TextFont measuring = TextFont::turned(*font, t.angle != 0 ? kMeasureRotation : 0);
    // Every pixel of the band, drawn the plain way on a surface of its size, read one by one.
    struct WholeBand final : layout::Metrics {
        explicit WholeBand(const TextFont& f) : m_font(f) {}
        TextExtent extent(std::u16string_view text) const override { return m_font.extent(text); }
        void prefixExtents(std::u16string_view line, std::vector<TextExtent>& out) const override
        {
            m_font.prefixExtents(line, out);
        }
        layout::PixelBuffer overhang(const layout::OverhangBand& b, int32_t, std::u16string_view widest) override
        {
            PictureBox band;
            band.setBackColor(rgb(0xFF, 0xFF, 0xFF));
            band.setForeColor(rgb(0, 0, 0));
            band.setSize(b.widthTwips, b.heightTwips);
            band.painter().text(m_font, TextAlign::Left, b.pen.x, b.pen.y, widest, band.foreColor());
            m_pixels.clear();
            for (int32_t y = 0; y < band.pixelHeight(); ++y)
                for (int32_t x = 0; x < band.pixelWidth(); ++x)
                    m_pixels.push_back(band.point(x, y) == 0 ? kBlackArgb : kWhiteArgb);
            layout::PixelBuffer out;
            out.pixels = m_pixels.data();
            out.width = band.pixelWidth();
            out.height = band.pixelHeight();
            out.stride = band.pixelWidth();
            out.black = kBlackArgb;
            return out;
        }
        const TextFont& m_font;
        std::vector<uint32_t> m_pixels;
    };
    layout::LayoutInput in;
    in.caption = caption;
    in.labelAngle = t.angle;
    in.autoSize = true;
    in.twipsPerPixelX = Screen::twipsPerPixelX();
    in.twipsPerPixelY = Screen::twipsPerPixelY();
    WholeBand metrics(measuring);
    const layout::CaptionPlan whole = layout::layout(in, metrics);

    EXPECT_GT(whole.inkExtent, whole.split.W) << "the case has ink past the advance";
    EXPECT_EQ(l.c.captionBlockWidth(), whole.bounds.boxW);
    EXPECT_EQ(l.shot().size(), QSize(whole.bounds.boxW, whole.bounds.boxH));
}

INSTANTIATE_TEST_SUITE_P(
    Overhangs, OverhangPart,
    ::testing::Values(OverhangCase{"ItalicSerif", u"Liberation Serif", true, "Half past ff", 0},
                      OverhangCase{"ItalicSerifTurned", u"Liberation Serif", true, "Half past ff", 90},
                      OverhangCase{"ItalicSerifAtAnAngle", u"Liberation Serif", true, "of\nHalf past ff", 30}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A 10,000-character turned line in a 300 x 200 label draws, holding about the picture's
// pixels (the square it turns in would be 160,000 pixels a side).
TEST(KeptPixels, ALongTurnedLineHoldsOnlyThePicture)
{
    Label l;
    l.resizePx(kPictureW, kPictureH);
    l.c.setLabelAngle(37.5f);
    l.c.setCaption(repeated(u"The quick brown fox jumps over the lazy dog. ", 10000));
    EXPECT_FALSE(l.c.renderFailure().has_value());
    const QImage shot = l.shot();
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ink += (shot.pixel(x, y) & RGB_MASK) == 0 ? 1 : 0;
    EXPECT_GT(ink, 0);
    const PictureBox& scratch = VellumarkAccess::textSurface(l.c);
    EXPECT_LE(scratch.pixelWidth(), kPictureW + kMarginAllowance);
    EXPECT_LE(scratch.pixelHeight(), kPictureH + kMarginAllowance);
}

// A block that lands one to one in the picture is drawn straight into it, clipped to the block:
// what the clip lets through is the unclipped drawing's ink inside it, and nothing else, with
// the clip in drawing coordinates whatever the surface's window onto the drawing.
TEST(KeptPixels, TextUnderAClipIsTheSameInkCutToIt)
{
    const std::u16string text = u"Clipped caption, gjy \u00C5\u00C9";
    const DrawingWindow origin{20, 10, std::nullopt};
    const Rect clip{150, 125, 230, 150};  // drawing coordinates
    for (const float degrees : {0.0f, 30.0f}) {
        text_test::Line whole(u"Liberation Sans", degrees);
        whole.window = origin;
        const QImage all = whole.draw(text);
        text_test::Line cut(u"Liberation Sans", degrees);
        cut.window = origin;
        cut.window.clip = clip;
        const QImage part = cut.draw(text);
        int inside = 0;
        int cutAway = 0;
        for (int y = 0; y < all.height(); ++y)
            for (int x = 0; x < all.width(); ++x) {
                const bool in = x + origin.x >= clip.left && x + origin.x < clip.right && y + origin.y >= clip.top &&
                                y + origin.y < clip.bottom;
                const bool inked = all.pixel(x, y) != text_test::kPaper;
                ASSERT_EQ(part.pixel(x, y), in ? all.pixel(x, y) : text_test::kPaper)
                    << "at " << x << "," << y << " turned " << degrees;
                inside += in && inked ? 1 : 0;
                cutAway += !in && inked ? 1 : 0;
            }
        EXPECT_GT(inside, 0) << degrees;
        EXPECT_GT(cutAway, 0) << degrees;
    }
}

// A pass makes its picture of an earlier picture's pixels once nothing holds that one, making
// the background again only where it was drawn on: every picture is the one a new label with
// the same properties draws, and a picture still held is never drawn on. Each step changes
// one property, so that each pass takes the pixels of a picture with other ink.
TEST(KeptPixels, ARedrawnLabelsPicturesAreThoseOfANewLabel)
{
    struct State {
        std::u16string caption{captionOf(6)};
        float angle{37.5f};
        int32_t shadow{2};
        OleColor back{rgb(0xFF, 0xFF, 0xFF)};
    };
    auto apply = [](Label& l, const State& s) {
        l.c.setCaption(s.caption);
        l.c.setLabelAngle(s.angle);
        l.c.setShadowX(s.shadow);
        l.c.setShadowY(s.shadow);
        l.c.setBackColor(s.back);
        l.settle();
    };
    struct Step {
        const char* name;
        void (*change)(State&);
    };
    const Step steps[] = {
        {"ShortCaption", [](State& s) { s.caption = u"Short"; }},
        {"OtherCaption", [](State& s) { s.caption = u"Other"; }},
        {"TurnedTheOtherWay", [](State& s) { s.angle = -60; }},
        {"LongCaptionAgain", [](State& s) { s.caption = captionOf(3); }},
        {"NewBackground", [](State& s) { s.back = rgb(0xE0, 0xF0, 0xFF); }},
        {"Level", [](State& s) { s.angle = 0; }},
        {"FirstBackgroundAgain", [](State& s) { s.back = rgb(0xFF, 0xFF, 0xFF); }},
        {"ShortAgain", [](State& s) { s.caption = u"Short"; }},
    };
    State state;
    Label redrawn;
    redrawn.resizePx(kPictureW, kPictureH);
    apply(redrawn, state);
    const std::shared_ptr<Picture> held = redrawn.c.surface().picture();
    ASSERT_TRUE(held);
    const QImage heldPixels = pictureImage(*held).copy();
    for (const Step& step : steps) {
        step.change(state);
        apply(redrawn, state);
        Label fresh;
        fresh.resizePx(kPictureW, kPictureH);
        apply(fresh, state);
        EXPECT_EQ(redrawn.shot(), fresh.shot()) << step.name;
    }
    EXPECT_EQ(pictureImage(*held), heldPixels) << "the first picture, held all along";
}

}  // namespace
}  // namespace vm
