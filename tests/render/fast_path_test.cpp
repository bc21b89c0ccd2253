// The drawing's shortcuts against the plain way of drawing: over a generated table of labels,
// both draw the same pixels; the plain way takes none of the shortcuts; and the plain way's
// own placement of a centred block is the one the rounding rule gives, so that both cannot be
// wrong the same way.
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/fastpath.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"

namespace vm {
namespace {

using fastpath::Shortcut;

constexpr OleColor kInk = rgb(0, 0, 0);
constexpr OleColor kPaper = rgb(0xFF, 0xFF, 0xFF);
constexpr OleColor kShade = rgb(0x80, 0x80, 0x80);
constexpr Currency k12Points{120000};
constexpr Currency k72Points{720000};  // drawn by the painter, not from masks
constexpr int kSettleTicks = 20;

// Runs what is inside with every shortcut off, and turns them on again however it ends.
struct Plainly {
    Plainly() { fastpath::setOn(false); }
    ~Plainly() { fastpath::setOn(true); }
};

struct Style {
    std::u16string caption;
    float angle{0};
    int32_t alignHoriz{vmLeftJustify};
    int32_t alignVert{vmTopJustify};
    int32_t backStyle{vmOpaque};
    int32_t border{vmNoBorder};
    int32_t shadowX{0};
    int32_t shadowY{0};
    Currency size{k12Points};
    bool italic{false};
    bool underline{false};
    bool strikethrough{false};
    bool autoSize{false};
    int width{0};  // pixels
    int height{0};
    double scale{1};
};

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c == u'\n' ? std::string("\\n") : std::string(1, static_cast<char>(c));
    return out;
}

std::string describe(const Style& s)
{
    std::ostringstream o;
    o << '"' << utf8(s.caption) << "\" angle " << s.angle << " align " << s.alignHoriz << '/' << s.alignVert
      << " back " << s.backStyle << " border " << s.border << " shadow " << s.shadowX << ',' << s.shadowY << " size "
      << s.size.toDouble() << "pt" << (s.italic ? " italic" : "") << (s.underline ? " underlined" : "")
      << (s.strikethrough ? " struck out" : "")
      << (s.autoSize ? " autosize" : "") << " in " << s.width << 'x' << s.height << " at " << s.scale << 'x';
    return o.str();
}

// A label on a run-time form, drawn in the pinned face.
struct Label {
    Label() : form(Form::Mode::Run), c(form.addNew())
    {
        c.Font()->setName(u"Liberation Sans");
        c.setForeColor(kInk);
        c.setBackColor(kPaper);
        c.setShadowColor(kShade);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < kSettleTicks && c.delayDrawArmed(); ++i)
            platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    }
    void apply(const Style& s)
    {
        c.Font()->setSize(s.size);
        c.Font()->setItalic(s.italic);
        c.Font()->setUnderline(s.underline);
        c.Font()->setStrikethrough(s.strikethrough);
        c.setAutoSize(s.autoSize);
        c.setLabelAngle(s.angle);
        c.setAlignHoriz(s.alignHoriz);
        c.setAlignVert(s.alignVert);
        c.setBackStyle(s.backStyle);
        c.setBorderStyle(s.border);
        c.setShadowX(s.shadowX);
        c.setShadowY(s.shadowY);
        if (!s.autoSize) {
            c.surface().setWidth(s.width * double(Screen::twipsPerPixelX()));
            c.surface().setHeight(s.height * double(Screen::twipsPerPixelY()));
        }
        c.setCaption(s.caption);
        settle();
        if (s.scale != 1)
            paintAt(s.scale);
    }
    // Painted once on an image of the ratio, as a screen of that ratio paints it: the surface
    // draws again at that scale.
    void paintAt(double ratio)
    {
        QWidget* w = platform::surfaceWidget(c.surface());
        QImage img(int(std::ceil(w->width() * ratio)), int(std::ceil(w->height() * ratio)), QImage::Format_ARGB32);
        img.setDevicePixelRatio(ratio);
        img.fill(0);
        w->render(&img, QPoint(), QRegion(w->rect()), QWidget::DrawChildren);
        settle();
    }
    QImage shot() { return pictureImage(*c.surface().snapshot()).convertToFormat(QImage::Format_ARGB32); }

    Form form;
    Vellumark& c;
};

QImage drawn(const Style& s, bool plain)
{
    std::optional<Plainly> off;
    if (plain)
        off.emplace();
    Label l;
    l.apply(s);
    return l.shot();
}

// Where two pictures differ first and in how many pixels; empty when they are the same.
std::string difference(const QImage& fast, const QImage& plain)
{
    std::ostringstream o;
    if (fast.size() != plain.size()) {
        o << "size " << fast.width() << 'x' << fast.height() << " against " << plain.width() << 'x' << plain.height();
        return o.str();
    }
    long count = 0;
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x)
            if (fast.pixel(x, y) != plain.pixel(x, y)) {
                if (count == 0)
                    o << "first at (" << x << ", " << y << "): #" << std::hex << fast.pixel(x, y) << " against #"
                      << plain.pixel(x, y) << std::dec;
                ++count;
            }
    if (count == 0)
        return {};
    o << "; " << count << " pixels differ";
    return o.str();
}

// The block a caption makes in a style, from an auto-sized label without a border (the label
// is the block then).
QSize blockOf(Style s)
{
    s.autoSize = true;
    s.border = vmNoBorder;
    s.scale = 1;
    Label l;
    l.apply(s);
    return {l.c.captionBlockWidth(), l.c.captionBlockHeight()};
}

// Sides of every parity around a block's: smaller, equal, one more, many more.
std::vector<int> sidesAround(int block)
{
    std::vector<int> out;
    for (int d : {-3, -2, -1, 0, 1, 2, 3, 16, 17})
        if (block + d > 0)
            out.push_back(block + d);
    return out;
}

// One, two and many characters and lines, narrow glyphs at both ends.
const std::u16string kCaptions[] = {
    u"i", u"il", u"Hi", u"lHil", u"Wi\nil", u"i\nHello World\nl", u"l\ni\nl\ni\nl\ni\nl",
};

// Upright captions in every alignment on sides of every parity around their block, the
// background and border turning over them; every pair of sides meets every alignment at the
// block's own size and one pixel more.
void addPlacements(std::vector<Style>& out)
{
    for (const std::u16string& caption : kCaptions) {
        Style base;
        base.caption = caption;
        const QSize block = blockOf(base);
        std::size_t k = 0;
        for (int w : sidesAround(block.width()))
            for (int h : sidesAround(block.height()))
                for (int32_t ah = vmLeftJustify; ah <= vmFitWidth; ++ah)
                    for (int32_t av = vmTopJustify; av <= vmFitHeight; ++av, ++k) {
                        const bool everyAlignment = (w == block.width() && h == block.height()) ||
                                                    (w == block.width() + 1 && h == block.height() + 1);
                        if (!everyAlignment && k % 5 != 0)
                            continue;
                        Style s = base;
                        s.width = w;
                        s.height = h;
                        s.alignHoriz = ah;
                        s.alignVert = av;
                        s.backStyle = static_cast<int32_t>(k % 3);
                        s.border = static_cast<int32_t>(k % 8);
                        out.push_back(s);
                    }
    }
}

// Every caption at every angle and background style, with shadows of both signs, the
// alignments, borders, italic, underline and a large size turning over them, in a label a
// little smaller or larger than the block or sized to it; every third of them at twice the
// resolution too.
void addTurns(std::vector<Style>& out)
{
    const float angles[] = {0, 90, 180, 270, 30, -15, 45, 137.5f};
    const int32_t shadows[][2] = {{0, 0}, {2, 2}, {-3, 1}, {1, -2}, {-2, -3}};
    std::size_t k = 0;
    for (const std::u16string& caption : kCaptions)
        for (float angle : angles)
            for (int32_t back = vmTransparentBackground; back <= vmTransparentText; ++back, ++k) {
                Style s;
                s.caption = caption;
                s.angle = angle;
                s.backStyle = back;
                s.shadowX = shadows[k % 5][0];
                s.shadowY = shadows[k % 5][1];
                s.alignHoriz = static_cast<int32_t>(k % 4);
                s.alignVert = static_cast<int32_t>((k / 4) % 4);
                s.border = static_cast<int32_t>(k % 8);
                s.italic = k % 7 == 3;
                s.underline = k % 11 == 4;
                if (k % 13 == 6)
                    s.size = k72Points;
                const QSize block = blockOf(s);
                s.autoSize = k % 6 == 5;
                s.width = std::max(1, block.width() + (k % 2 ? 5 : -4));
                s.height = std::max(1, block.height() + (k % 2 ? 4 : -3));
                out.push_back(s);
                if (k % 3 == 0) {
                    Style twice = s;
                    twice.scale = 2;
                    out.push_back(twice);
                }
            }
}

// Pictures large enough to be kept for the next pass, upright and turned.
void addLargePictures(std::vector<Style>& out)
{
    for (int32_t back = vmTransparentBackground; back <= vmTransparentText; ++back)
        for (float angle : {0.0f, 30.0f}) {
            Style s;
            s.caption = u"Hello World\nil";
            s.angle = angle;
            s.backStyle = back;
            s.alignHoriz = vmCenter;
            s.alignVert = vmMiddle;
            s.shadowX = 2;
            s.shadowY = 2;
            s.width = 301;
            s.height = 201;
            out.push_back(s);
        }
}

// A long caption shrunk into a small label at a steep and a shallow angle: a block too large
// to be held in one part, drawn part by part and, in each part, only where a glyph may reach.
// Every Fit alignment against the others, every background, shadows of both signs, and twice
// the resolution.
void addShrunkTurns(std::vector<Style>& out)
{
    constexpr int kLongCaption = 300;  // "W"s: a block of several parts at either angle
    const int32_t shadows[][2] = {{0, 0}, {3, 2}, {-2, -3}};
    const int32_t aligns[][2] = {{vmFitWidth, vmFitHeight}, {vmFitWidth, vmMiddle}, {vmCenter, vmFitHeight}};
    std::size_t k = 0;
    for (float angle : {17.0f, 45.0f})
        for (const auto& align : aligns)
            for (int32_t back = vmTransparentBackground; back <= vmTransparentText; ++back, ++k) {
                Style s;
                s.caption = std::u16string(kLongCaption, u'W');
                s.angle = angle;
                s.alignHoriz = align[0];
                s.alignVert = align[1];
                s.backStyle = back;
                s.shadowX = shadows[k % 3][0];
                s.shadowY = shadows[k % 3][1];
                s.border = static_cast<int32_t>(k % 8);
                s.width = 97;
                s.height = 61;
                s.scale = k % 4 == 1 ? 2 : 1;
                out.push_back(s);
            }
    // Decorated lines: the bars turn with the line and reach pieces no glyph does.
    for (float angle : {17.0f, 45.0f})
        for (const auto& align : aligns)
            for (const bool strike : {false, true}) {
                Style s;
                s.caption = std::u16string(kLongCaption, u'W');
                s.angle = angle;
                s.alignHoriz = align[0];
                s.alignVert = align[1];
                s.backStyle = static_cast<int32_t>(k % 3);
                s.underline = !strike;
                s.strikethrough = strike;
                s.shadowX = shadows[k % 3][0];
                s.shadowY = shadows[k % 3][1];
                s.width = 97;
                s.height = 61;
                s.scale = k % 4 == 1 ? 2 : 1;
                ++k;
                out.push_back(s);
            }
}

std::vector<Style> table()
{
    std::vector<Style> out;
    addPlacements(out);
    addTurns(out);
    addLargePictures(out);
    addShrunkTurns(out);
    return out;
}

TEST(FastPaths, DrawWhatThePlainPathDrawsOverTheWholeTable)
{
    const std::vector<Style> cases = table();
    fastpath::resetCounts();
    std::vector<QImage> fast;
    fast.reserve(cases.size());
    for (const Style& s : cases)
        fast.push_back(drawn(s, false));
    const fastpath::Counts fastCounts = fastpath::counts();

    fastpath::resetCounts();
    int failures = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string diff = difference(fast[i], drawn(cases[i], true));
        constexpr int kReported = 20;
        if (!diff.empty() && ++failures <= kReported)
            ADD_FAILURE() << describe(cases[i]) << ": " << diff;
    }
    EXPECT_EQ(failures, 0) << "labels of " << cases.size() << " differ";

    const fastpath::Counts plainCounts = fastpath::counts();
    for (std::size_t s = 0; s < fastpath::kShortcutCount; ++s) {
        const char* name = fastpath::nameOf(static_cast<Shortcut>(s));
        EXPECT_EQ(plainCounts[s], 0u) << "the plain path took " << name;
        EXPECT_GT(fastCounts[s], 0u) << "the table never takes " << name << ", so it does not test it";
    }
}

// New text, then the old text again, in one label: what a label keeps from pass to pass
// (shaped lines, pictures whose pixels are taken again) must not show.
TEST(FastPaths, DrawWhatThePlainPathDrawsOverARedrawSequence)
{
    const std::u16string sequence[] = {u"Hello World\nil", u"Wi", u"Hello World\nil", u"lHil\ni", u"Wi"};
    for (int32_t back = vmTransparentBackground; back <= vmTransparentText; ++back)
        for (float angle : {0.0f, 30.0f}) {
            Style s;
            s.backStyle = back;
            s.angle = angle;
            s.alignHoriz = vmCenter;
            s.alignVert = vmMiddle;
            s.shadowX = 2;
            s.shadowY = -1;
            s.width = 301;
            s.height = 201;
            Label fast;
            Label plain;
            for (const std::u16string& caption : sequence) {
                s.caption = caption;
                fast.apply(s);
                const QImage fastShot = fast.shot();
                QImage plainShot;
                {
                    const Plainly off;
                    plain.apply(s);
                    plainShot = plain.shot();
                }
                EXPECT_EQ(difference(fastShot, plainShot), "") << describe(s);
            }
        }
}

// A line shrunk by Fit Width and Fit Height at an angle spans a box that grows with the
// square of its length; what a pass draws grows with the line. Four times the line draws
// about four times the pixels (a box's area would grow sixteen times), at either angle, with
// or without a shadow, underlined or struck out.
TEST(FastPaths, DrawAShrunkTurnedLineInPiecesThatGrowWithTheLine)
{
    constexpr std::size_t kShort = 500;
    constexpr std::size_t kLonger = 4;
    constexpr double kMostGrowth = 6;  // four, and some for the pieces at the line's ends
    struct Decoration {
        const char* name;
        bool underline;
        bool strikethrough;
    };
    const Decoration decorations[] = {{"plain", false, false}, {"underlined", true, false}, {"struck out", false, true}};
    for (const float angle : {17.0f, 45.0f})
        for (const int32_t shadow : {0, 3})
            for (const Decoration& decoration : decorations) {
                int64_t drawn[2] = {0, 0};
                int64_t box[2] = {0, 0};
                for (int i = 0; i < 2; ++i) {
                    Style s;
                    s.caption = std::u16string(i == 0 ? kShort : kShort * kLonger, u'W');
                    s.angle = angle;
                    s.alignHoriz = vmFitWidth;
                    s.alignVert = vmFitHeight;
                    s.shadowX = shadow;
                    s.shadowY = shadow;
                    s.underline = decoration.underline;
                    s.strikethrough = decoration.strikethrough;
                    s.width = 97;
                    s.height = 61;
                    Label l;
                    l.apply(s);
                    drawn[i] = VellumarkAccess::drawnPixelCount(l.c);
                    box[i] = int64_t{l.c.captionBlockWidth()} * l.c.captionBlockHeight();
                }
                const std::string what = std::string(decoration.name) + " at " + std::to_string(angle) +
                                         " degrees, shadow " + std::to_string(shadow);
                ASSERT_GT(drawn[0], 0) << what;
                EXPECT_GT(box[1], box[0] * 12) << what << ": the box grows with the square";
                EXPECT_LT(double(drawn[1]) / double(drawn[0]), kMostGrowth)
                    << what << ": " << drawn[0] << " then " << drawn[1] << " pixels drawn";
            }
}

// The columns of a picture that hold black ink.
std::vector<int> inkColumns(const QImage& img)
{
    std::vector<int> out;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if ((img.pixel(x, y) & RGB_MASK) == 0) {
                out.push_back(x);
                break;
            }
    return out;
}

// A centred block lands at round(Wc / 2 - boxW / 2), halves to even: in a label 51, 52 or 53
// pixels wider than the block at round(25.5) = round(26.5) = 26, whatever the block's parity.
// The ink is where the auto-sized block has it, moved by that much, on both paths.
TEST(FastPaths, PlaceACentredBlockWhereTheRoundingRulePutsIt)
{
    constexpr int kDx = 26;
    for (const bool plain : {false, true})
        for (const std::u16string caption : {u"Hi", u"il", u"Hello"}) {
            std::optional<Plainly> off;
            if (plain)
                off.emplace();
            Style s;
            s.caption = caption;
            s.autoSize = true;
            Label alone;
            alone.apply(s);
            const std::vector<int> own = inkColumns(alone.shot());
            const int boxW = alone.c.captionBlockWidth();
            const int boxH = alone.c.captionBlockHeight();
            ASSERT_FALSE(own.empty());
            for (const int wider : {51, 52, 53}) {
                s.autoSize = false;
                s.alignHoriz = vmCenter;
                s.alignVert = vmMiddle;
                s.width = boxW + wider;
                s.height = boxH + 2;
                Label centred;
                centred.apply(s);
                std::vector<int> moved;
                for (int x : own)
                    moved.push_back(x + kDx);
                EXPECT_EQ(inkColumns(centred.shot()), moved)
                    << utf8(caption) << " (" << boxW << " px) in " << s.width << " px, " << (plain ? "plain" : "fast");
            }
        }
}

// A new form's label with "Hi" centred in 60 x 63 pixels, black on white: its block is 9
// pixels wide and lands at round(25.5) = 26, so the H (one pixel of bearing) takes columns 27
// to 31 and the i column 34.
TEST(FastPaths, DrawACentredHiWhole)
{
    for (const bool plain : {false, true}) {
        std::optional<Plainly> off;
        if (plain)
            off.emplace();
        Form form(Form::Mode::Run);
        Vellumark& c = form.addNew();
        c.setForeColor(kInk);
        c.setBackColor(kPaper);
        c.setAlignHoriz(vmCenter);
        c.setAlignVert(vmMiddle);
        c.surface().setWidth(60 * double(Screen::twipsPerPixelX()));
        c.surface().setHeight(63 * double(Screen::twipsPerPixelY()));
        c.setCaption(u"Hi");
        for (int i = 0; i < kSettleTicks && c.delayDrawArmed(); ++i)
            platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
        ASSERT_EQ(c.captionBlockWidth(), 9) << "the font of a new label";
        const QImage shot = pictureImage(*c.surface().snapshot()).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(inkColumns(shot), (std::vector<int>{27, 28, 29, 30, 31, 34})) << (plain ? "plain" : "fast");
    }
}

}  // namespace
}  // namespace vm
