// Rendering speed and memory: a Vellumark's full Redraw beside a Qt program that draws the same
// caption itself (QPainter on a QImage, no anti-aliasing, kerning off, shadow then text per line,
// turned), in one binary.
//
//   bench_render [--benchmark_filter=REGEX] [--benchmark_min_time=SECONDS] [--benchmark_repetitions=N]
//
// QT_QPA_PLATFORM (offscreen) and FONTCONFIG_FILE (the pinned fonts of tests/fonts.conf) are set
// here when the environment has not set them. The program prints, in this order:
//   - the extra peak resident memory of a pass over the 1,000-character line (forked children);
//   - the Google Benchmark table of every case;
//   - the control/peer ratios, measured again side by side: the two take turns in short batches
//     on this thread's CPU clock, so that both see the same load; first the passes that draw
//     what they have not drawn before (the headline, with their targets), then an unchanged
//     caption drawn again, and the first passes again with every picture filled whole (no
//     earlier picture's pixels taken);
//   - growth: one pass over a caption 1x, 10x and 100x as long (one line at 37.5 degrees, many
//     lines at 0 and 37.5, a shrinking Fit Width), with its time and extra peak memory;
//   - a form of 1,000 labels against one label drawn 1,000 times (the shared glyph cache).
//     VM_BENCH_NO_RATIOS=1 skips these three.
// VM_BENCH_PROFILE=<case>[:<passes>] runs one case only, for a profiler (see runProfile).
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "platform/color.h"
#include "platform/qt/canvas.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"

namespace {

constexpr int kPictureWidthPx = 300;
constexpr int kPictureHeightPx = 200;
constexpr int kFontPixels = 16;            // 12 points at 96 pixels per inch
constexpr int64_t kFontSizeScaled = 120000;  // 12 points, fixed point times 10,000
constexpr char16_t kFontName[] = u"Liberation Sans";
constexpr float kAngle = 37.5f;
constexpr int kShadowOffset = 2;
constexpr int kLongLineLength = 1000;
// The "new angle" cases turn the caption a tenth of a degree further each pass (the finest step
// an angle has), through every one of a whole turn's 3,600 before one comes again: far more
// glyph masks than the cache keeps, so every pass rasterizes its glyphs anew.
constexpr int kFreshAngles = 3600;
constexpr float kAngleStep = 0.1f;
// Every so many passes the form's record of notifications and events is emptied, so that it
// does not grow without bound over millions of iterations.
constexpr int kRecordTrimInterval = 1024;

// Not white: the scratch surface is cleared to white for the overhang measurement, and a
// background of another colour is what makes each pass restore its own.
const QColor kBack(240, 240, 240);
const QColor kText(0, 0, 0);
const QColor kOtherText(0, 0, 128);
const QColor kShadow(128, 128, 128);

const std::u16string kShortLine = u"Vellumark";
const std::vector<std::u16string> kThreeLines{u"Vellumark caption", u"at thirty-seven and a half", u"degrees, with a shadow"};

std::u16string longLine()
{
    const std::u16string phrase = u"The quick brown fox jumps over the lazy dog. ";
    std::u16string s;
    while (s.size() < static_cast<std::size_t>(kLongLineLength))
        s += phrase;
    s.resize(kLongLineLength);
    return s;
}

std::u16string joined(const std::vector<std::u16string>& lines)
{
    std::u16string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            s += u"\r\n";
        s += lines[i];
    }
    return s;
}

// The lines of a caption never drawn before: each of the lines from `first` on carries the
// pass number, as the control's and the peer's "new text" cases both draw them.
std::vector<std::u16string> numbered(std::vector<std::u16string> lines, int pass, std::size_t first)
{
    const std::string n = std::to_string(pass);
    for (std::size_t i = first; i < lines.size(); ++i) {
        lines[i] += u' ';
        lines[i] += std::u16string(n.begin(), n.end());
    }
    return lines;
}

QStringList toQt(const std::vector<std::u16string>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out << QString::fromStdU16String(l);
    return out;
}

vm::OleColor ole(const QColor& c) { return vm::rgb(c.red(), c.green(), c.blue()); }

// ---- The peer: QPainter on a QImage --------------------------------------------------------

QFont peerFont()
{
    QFont f(QString::fromStdU16String(kFontName));
    f.setPixelSize(kFontPixels);
    f.setKerning(false);
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::PreferMatch));
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Clear the picture, then for each line its shadow and the line, turned by angle degrees
// (clockwise) about origin.
void peerDraw(QImage& image, const QFont& font, const QStringList& lines, qreal angle, int shadow, QPointF origin,
              const QColor& text)
{
    image.fill(kBack);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    const QFontMetrics fm = p.fontMetrics();
    p.translate(origin);
    p.rotate(angle);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qreal y = static_cast<qreal>(i * fm.height() + fm.ascent());
        if (shadow != 0) {
            p.setPen(kShadow);
            p.drawText(QPointF(shadow, y + shadow), lines[i]);
        }
        p.setPen(text);
        p.drawText(QPointF(0, y), lines[i]);
    }
}

QPointF threeLineOrigin()
{
    // Room on the left for the lines below the first to reach past it when turned.
    const QFontMetrics fm(peerFont());
    return QPointF(3 * fm.height() * 0.61, 10);
}

// One drawing of a case per step(). Peer and control cases are built the same way, so that
// the benchmarks and the side-by-side ratios below run the same code.
class Peer {
public:
    Peer(std::vector<std::u16string> lines, float angle, int shadow, QSize picture, QPointF origin)
        : m_image(picture, QImage::Format_RGB32), m_font(peerFont()), m_source(lines), m_lines(toQt(lines)),
          m_angle(angle), m_shadow(shadow), m_origin(origin)
    {
    }
    void step()
    {
        ++m_passes;
        if (m_newText)
            m_lines = toQt(numbered(m_source, m_passes, 0));
        peerDraw(m_image, m_font, m_lines, m_angle + static_cast<float>(m_turn) * kAngleStep, m_shadow, m_origin,
                 m_other ? kOtherText : kText);
        m_other = !m_other;
        if (m_newAngle)
            m_turn = (m_turn + 1) % kFreshAngles;
        benchmark::DoNotOptimize(m_image.constBits());
    }
    Peer& newAngleEachStep()
    {
        m_newAngle = true;
        return *this;
    }
    // Every line carries the pass number, as the control's lines do in its new-text cases.
    Peer& newTextEachStep()
    {
        m_newText = true;
        return *this;
    }

private:
    QImage m_image;
    QFont m_font;
    std::vector<std::u16string> m_source;
    QStringList m_lines;
    float m_angle;
    int m_shadow;
    QPointF m_origin;
    bool m_other{false};
    bool m_newAngle{false};
    bool m_newText{false};
    int m_turn{0};
    int m_passes{0};
};

const QSize kPicture(kPictureWidthPx, kPictureHeightPx);

Peer peerShortLine() { return Peer({kShortLine}, 0, 0, kPicture, QPointF(0, 0)); }
Peer peerThreeLines() { return Peer(kThreeLines, kAngle, kShadowOffset, kPicture, threeLineOrigin()); }
Peer peerThreeLinesNewAngle() { return std::move(peerThreeLines().newAngleEachStep()); }
Peer peerThreeLinesNewText() { return std::move(peerThreeLines().newTextEachStep()); }
Peer peerShortLineNewText() { return std::move(peerShortLine().newTextEachStep()); }
// The whole line, into a picture as large as the line.
Peer peerLongLine()
{
    const QFontMetrics fm(peerFont());
    const QSize size(fm.horizontalAdvance(QString::fromStdU16String(longLine())) + 1, fm.height());
    return Peer({longLine()}, 0, 0, size, QPointF(0, 0));
}
// For reference only: the same line into the 300 x 200 picture, where most of it is clipped.
Peer peerLongLineClipped() { return Peer({longLine()}, 0, 0, kPicture, QPointF(0, 0)); }
Peer peerLongLineClippedNewText() { return std::move(peerLongLineClipped().newTextEachStep()); }

// ---- The control: a Vellumark on a form at run time ----------------------------------------

constexpr float kFitAngle = 17;  // a shallow turn: a long line spans a wide, low box

class Control {
public:
    // What changes from one pass to the next; each change runs one full Redraw. A new caption
    // carries the pass number on every line, or on its last line only.
    enum class Change { ForeColor, Caption, LastLine, Angle };

    Control(const std::vector<std::u16string>& lines, float angle, int shadow, Change change,
            int32_t alignHoriz = vm::vmLeftJustify, int32_t alignVert = vm::vmTopJustify)
        : m_label(m_form.addNew()), m_lines(lines), m_angle(angle), m_change(change)
    {
        m_label.setAlignHoriz(alignHoriz);
        m_label.setAlignVert(alignVert);
        m_label.surface().setWidth(kPictureWidthPx * vm::Screen::twipsPerPixelX());
        m_label.surface().setHeight(kPictureHeightPx * vm::Screen::twipsPerPixelY());
        m_label.setAutoSize(false);
        m_label.setBackColor(ole(kBack));
        m_label.setForeColor(ole(kText));
        m_label.setShadowColor(ole(kShadow));
        m_label.Font()->setName(kFontName);
        m_label.Font()->setSize(vm::Currency{kFontSizeScaled});
        m_label.setShadowX(shadow);
        m_label.setShadowY(shadow);
        m_label.setLabelAngle(angle);
        m_label.setCaption(joined(lines));
        // The deferred render armed by the resize runs now, not inside a measurement.
        vm::platform::advanceTime(vm::Vellumark::kDelayDrawIntervalMs);
        trim();
    }
    void step()
    {
        ++m_passes;
        switch (m_change) {
        case Change::ForeColor: m_label.setForeColor(ole(m_passes % 2 ? kOtherText : kText)); break;
        case Change::Caption: m_label.setCaption(joined(numbered(m_lines, m_passes, 0))); break;
        case Change::LastLine: m_label.setCaption(joined(numbered(m_lines, m_passes, m_lines.size() - 1))); break;
        case Change::Angle:
            m_label.setLabelAngle(m_angle + static_cast<float>(m_passes % kFreshAngles) * kAngleStep);
            break;
        }
        if (m_passes % kRecordTrimInterval == 0)
            trim();
    }
    vm::Vellumark& label() { return m_label; }

private:
    void trim()
    {
        m_form.clearPropertyChanges();
        m_form.clearEvents();
    }

    vm::Form m_form{vm::Form::Mode::Run};
    vm::Vellumark& m_label;
    std::vector<std::u16string> m_lines;
    float m_angle;
    Change m_change;
    int m_passes{0};
};

using Change = Control::Change;

std::unique_ptr<Control> controlShortLine() { return std::make_unique<Control>(std::vector{kShortLine}, 0, 0, Change::ForeColor); }
std::unique_ptr<Control> controlThreeLines(Change change)
{
    return std::make_unique<Control>(kThreeLines, kAngle, kShadowOffset, change);
}
std::unique_ptr<Control> controlLongLine(Change change = Change::ForeColor)
{
    return std::make_unique<Control>(std::vector{longLine()}, 0, 0, change);
}

std::unique_ptr<Control> controlShortLineNewText()
{
    return std::make_unique<Control>(std::vector{kShortLine}, 0, 0, Change::Caption);
}

template <class Make>
void runPeer(benchmark::State& state, Make make)
{
    Peer peer = make();
    for (auto _ : state)
        peer.step();
}

template <class Make>
void runControl(benchmark::State& state, Make make)
{
    const std::unique_ptr<Control> control = make();
    for (auto _ : state)
        control->step();
}

// A see-through label of 1,000 x 1,000 pixels with a caption of large letters, drawn.
struct SeeThroughLabel {
    static constexpr int kSidePx = 1000;
    static constexpr int64_t kLargeFontScaled = 720000;  // 72 points
    vm::Form form{vm::Form::Mode::Run};
    vm::Vellumark& label{form.addNew()};
    SeeThroughLabel()
    {
        label.setAutoSize(false);
        label.setBackStyle(vm::vmTransparentBackground);
        label.Font()->setName(kFontName);
        label.Font()->setSize(vm::Currency{kLargeFontScaled});
        label.surface().setWidth(kSidePx * vm::Screen::twipsPerPixelX());
        label.surface().setHeight(kSidePx * vm::Screen::twipsPerPixelY());
        label.setCaption(u"See\nthrough\nletters");
        vm::platform::advanceTime(vm::Vellumark::kDelayDrawIntervalMs);
    }
};

// Made a pixel wider and narrower in turn (the pass the resize arms is not run): what the
// window's mask costs when only the window's size changes.
void seeThroughResize(benchmark::State& state)
{
    SeeThroughLabel l;
    int step = 0;
    for (auto _ : state)
        l.label.surface().setWidth((SeeThroughLabel::kSidePx - ++step % 2) * vm::Screen::twipsPerPixelX());
}

// Drawn again in another fore colour each pass: the pass and the window's mask of its picture.
void seeThroughNewForeColor(benchmark::State& state)
{
    SeeThroughLabel l;
    int step = 0;
    for (auto _ : state)
        l.label.setForeColor(ole(++step % 2 ? kOtherText : kText));
}

void registerBenchmarks()
{
    auto peer = [](const char* name, Peer (*make)()) {
        benchmark::RegisterBenchmark(name, [make](benchmark::State& s) { runPeer(s, make); })
            ->Unit(benchmark::kMicrosecond);
    };
    auto control = [](const char* name, std::function<std::unique_ptr<Control>()> make) {
        benchmark::RegisterBenchmark(name, [make](benchmark::State& s) { runControl(s, make); })
            ->Unit(benchmark::kMicrosecond);
    };
    peer("Peer_ShortLine", peerShortLine);
    control("Control_ShortLine", controlShortLine);
    peer("Peer_ThreeLines", peerThreeLines);
    control("Control_ThreeLinesWarmForeColor", [] { return controlThreeLines(Change::ForeColor); });
    peer("Peer_ThreeLinesNewText", peerThreeLinesNewText);
    control("Control_ThreeLinesWarmCaption", [] { return controlThreeLines(Change::Caption); });
    control("Control_ThreeLinesLastLineNew", [] { return controlThreeLines(Change::LastLine); });
    peer("Peer_ThreeLinesNewAngle", peerThreeLinesNewAngle);
    control("Control_ThreeLinesNewAngle", [] { return controlThreeLines(Change::Angle); });
    peer("Peer_LongLine", peerLongLine);
    peer("Peer_LongLineClipped", peerLongLineClipped);
    control("Control_LongLine", [] { return controlLongLine(); });
    control("Control_LongLineNewText", [] { return controlLongLine(Change::Caption); });
    peer("Peer_ShortLineNewText", peerShortLineNewText);
    control("Control_ShortLineNewText", controlShortLineNewText);
    benchmark::RegisterBenchmark("Control_SeeThroughResize", seeThroughResize)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Control_SeeThroughNewForeColor", seeThroughNewForeColor)->Unit(benchmark::kMicrosecond);
    // A line of N "W" shrunk by Fit Width and Fit Height into the label at 17 degrees, drawn
    // again in a new fore colour each pass: the time grows with N, not with N squared.
    for (const int chars : {1000, 3000, 10000, 30000})
        benchmark::RegisterBenchmark(("Control_FitBothAt17NewForeColor/chars:" + std::to_string(chars)).c_str(),
                                     [chars](benchmark::State& s) {
                                         runControl(s, [chars] {
                                             return std::make_unique<Control>(
                                                 std::vector{std::u16string(static_cast<std::size_t>(chars), u'W')},
                                                 kFitAngle, 0, Change::ForeColor, vm::vmFitWidth, vm::vmFitHeight);
                                         });
                                     })
            ->Unit(benchmark::kMillisecond);
}

// ---- Ratios, side by side ------------------------------------------------------------------

// Time on this thread's clock: what other programs on the machine take is not counted.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};
constexpr int kRatioRounds = 21;
// The most of the peer's time each headline case may take (its median ratio).
constexpr double kTargetEveryLineNew = 0.3;
constexpr double kTargetNewAngle = 0.7;
constexpr double kTargetShortLine = 0.8;
constexpr double kTargetLongLine = 0.6;
constexpr auto kRatioBatch = std::chrono::milliseconds(20);

template <class Step>
double secondsFor(int steps, Step&& step)
{
    const auto start = Clock::now();
    for (int i = 0; i < steps; ++i)
        step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct RatioRow {
    std::string label;
    double min{0};
    double median{0};
    double max{0};
    double target{0};
};
std::vector<RatioRow> g_ratioRows;

// The control and the peer take turns in batches of about kRatioBatch each, so that both see
// the same load on the machine; the ratio is the median over the rounds (min and max beside).
void printRatio(const char* label, Peer peer, const std::unique_ptr<Control>& control, double limit)
{
    peer.step();
    control->step();
    const int peerSteps = std::max(1, static_cast<int>(std::chrono::duration<double>(kRatioBatch).count() /
                                                      std::max(1e-9, secondsFor(1, [&] { peer.step(); }))));
    const int controlSteps = std::max(1, static_cast<int>(std::chrono::duration<double>(kRatioBatch).count() /
                                                         std::max(1e-9, secondsFor(1, [&] { control->step(); }))));
    std::vector<double> ratios, peerTimes, controlTimes;
    for (int round = 0; round < kRatioRounds; ++round) {
        const double p = secondsFor(peerSteps, [&] { peer.step(); }) / peerSteps;
        const double c = secondsFor(controlSteps, [&] { control->step(); }) / controlSteps;
        ratios.push_back(c / p);
        peerTimes.push_back(p);
        controlTimes.push_back(c);
    }
    const RatioRow row{label, *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                       *std::max_element(ratios.begin(), ratios.end()), limit};
    g_ratioRows.push_back(row);
    std::printf("ratio %-44s %5.2f [%5.2f..%5.2f]  (control %8.1f us, peer %8.1f us", label, row.median, row.min,
                row.max, median(controlTimes) * 1e6, median(peerTimes) * 1e6);
    if (limit > 0)
        std::printf("; target <= %.2f%s", limit, row.median <= limit ? "" : "  MISSED");
    std::printf(")\n");
}

// For profilers: VM_BENCH_PROFILE=<case>[:<passes>] runs only that many steps of one case
// inside profiledSteps (a profiler can collect just that function), after a few to warm up.
// Cases: peer-short, control-short, peer-3, control-3-forecolor, control-3-caption,
// peer-3-angle, control-3-angle, peer-long, control-long, control-long-caption, control-short-caption,
// peer-3-caption, peer-short-caption, peer-long-caption, control-3-last-line.
template <class Step>
[[gnu::noinline]] void profiledSteps(int steps, Step&& step)
{
    for (int i = 0; i < steps; ++i)
        step();
}

int runProfile(const std::string& request)
{
    constexpr int kWarmUpSteps = 5;
    constexpr int kDefaultSteps = 200;
    const std::size_t colon = request.find(':');
    const std::string name = request.substr(0, colon);
    const int steps = colon == std::string::npos ? kDefaultSteps : std::atoi(request.c_str() + colon + 1);
    const std::map<std::string, std::function<Peer()>> peers{{"peer-short", peerShortLine},
                                                             {"peer-3", peerThreeLines},
                                                             {"peer-3-angle", peerThreeLinesNewAngle},
                                                             {"peer-3-caption", peerThreeLinesNewText},
                                                             {"peer-short-caption", peerShortLineNewText},
                                                             {"peer-long-caption", peerLongLineClippedNewText},
                                                             {"peer-long", peerLongLine}};
    const std::map<std::string, std::function<std::unique_ptr<Control>()>> controls{
        {"control-short", controlShortLine},
        {"control-3-forecolor", [] { return controlThreeLines(Change::ForeColor); }},
        {"control-3-caption", [] { return controlThreeLines(Change::Caption); }},
        {"control-3-last-line", [] { return controlThreeLines(Change::LastLine); }},
        {"control-3-angle", [] { return controlThreeLines(Change::Angle); }},
        {"control-long", [] { return controlLongLine(); }},
        {"control-long-caption", [] { return controlLongLine(Change::Caption); }},
        {"control-short-caption", controlShortLineNewText}};
    if (const auto p = peers.find(name); p != peers.end()) {
        Peer peer = p->second();
        for (int i = 0; i < kWarmUpSteps; ++i)
            peer.step();
        profiledSteps(steps, [&] { peer.step(); });
        return 0;
    }
    if (const auto c = controls.find(name); c != controls.end()) {
        const std::unique_ptr<Control> control = c->second();
        for (int i = 0; i < kWarmUpSteps; ++i)
            control->step();
        profiledSteps(steps, [&] { control->step(); });
        return 0;
    }
    std::fprintf(stderr, "VM_BENCH_PROFILE: no case \"%s\"\n", name.c_str());
    return 2;
}

void printRatios()
{
    std::printf("\nside by side (control / peer, thread CPU time; median [min..max] of %d interleaved rounds)\n",
                kRatioRounds);
    std::printf("every pass draws what it has not drawn before (the peer draws the same new text):\n");
    printRatio("3-line 37.5 degrees, every line new", peerThreeLinesNewText(), controlThreeLines(Change::Caption),
               kTargetEveryLineNew);
    printRatio("3-line 37.5 degrees, new angle", peerThreeLinesNewAngle(), controlThreeLines(Change::Angle),
               kTargetNewAngle);
    printRatio("one short line, new text", peerShortLineNewText(), controlShortLineNewText(), kTargetShortLine);
    printRatio("1,000-character line, new text (same picture)", peerLongLineClippedNewText(),
               controlLongLine(Change::Caption), kTargetLongLine);
    printRatio("3-line 37.5 degrees, only the last line new", peerThreeLinesNewText(),
               controlThreeLines(Change::LastLine), 0);
    std::printf("an unchanged caption drawn again (new ForeColor):\n");
    printRatio("one short line", peerShortLine(), controlShortLine(), 0);
    printRatio("3-line 37.5 degrees", peerThreeLines(), controlThreeLines(Change::ForeColor), 0);
    printRatio("1,000-character line (peer: into a picture its size)", peerLongLine(), controlLongLine(), 0);
    printRatio("1,000-character line (peer: same picture)", peerLongLineClipped(), controlLongLine(), 0);
    // A new picture takes the pixels of an earlier one nothing shows, clearing only what was
    // drawn there; without that, every picture is filled whole, as the peer fills its own.
    std::printf("every pass draws what it has not drawn before, every picture filled whole:\n");
    vm::platform::setKeepingPictures(false);
    printRatio("3-line 37.5 degrees, every line new", peerThreeLinesNewText(), controlThreeLines(Change::Caption), 0);
    printRatio("one short line, new text", peerShortLineNewText(), controlShortLineNewText(), 0);
    printRatio("1,000-character line, new text (same picture)", peerLongLineClippedNewText(),
               controlLongLine(Change::Caption), 0);
    vm::platform::setKeepingPictures(true);
    std::vector<double> heads;
    for (std::size_t i = 0; i < 4 && i < g_ratioRows.size(); ++i)
        heads.push_back(g_ratioRows[i].median / g_ratioRows[i].target);
    if (!heads.empty()) {
        std::sort(heads.begin(), heads.end());
        std::printf("headline medians as a share of their targets: min %.2f, median %.2f, max %.2f\n", heads.front(),
                    heads[heads.size() / 2], heads.back());
    }
    std::fflush(stdout);
}

// ---- Peak memory ---------------------------------------------------------------------------

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        std::getline(in, key);
    }
    return -1;
}

// Lowers the peak resident size to the current one.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct PeakResult {
    long firstKb{-1};
    long secondKb{-1};
};

// Runs job in a fresh child and returns what it wrote: two numbers in kilobytes.
template <class Job>
PeakResult inChild(Job&& job)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Large buffers come from mmap every time, so that each one shows in the peak.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        const PeakResult r = job();
        const ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    PeakResult r;
    if (pid < 0 || read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        r = {};
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return r;
}

// The extra peak of one call of pass over the resident size just before it.
template <class Pass>
long peakOf(Pass&& pass)
{
    if (!resetPeak())
        return -1;
    const long before = statusKb("VmRSS:");
    pass();
    return statusKb("VmHWM:") - before;
}

void reportMemory()
{
    const std::u16string line = longLine();
    const PeakResult control = inChild([&] {
        Control c({kShortLine}, 0, 0, Change::ForeColor);
        PeakResult r;
        r.firstKb = peakOf([&] { c.label().setCaption(line); });
        // The next passes are where lines drawn again are recorded and then replayed.
        constexpr int kLaterPasses = 4;
        for (int i = 0; i < kLaterPasses; ++i)
            r.secondKb = std::max(r.secondKb, peakOf([&] { c.step(); }));
        return r;
    });
    const PeakResult peer = inChild([&] {
        const QFont font = peerFont();
        const QStringList lines = toQt({line});
        const QFontMetrics fm(font);
        QImage image;
        // The glyphs are loaded first, as the control's fixture has drawn its short caption.
        QImage warm(kPictureWidthPx, kPictureHeightPx, QImage::Format_RGB32);
        peerDraw(warm, font, toQt({kShortLine}), 0, 0, QPointF(0, 0), kText);
        PeakResult r;
        r.firstKb = peakOf([&] {
            image = QImage(fm.horizontalAdvance(lines[0]) + 1, fm.height(), QImage::Format_RGB32);
            peerDraw(image, font, lines, 0, 0, QPointF(0, 0), kText);
        });
        r.secondKb = peakOf([&] { peerDraw(image, font, lines, 0, 0, QPointF(0, 0), kText); });
        return r;
    });
    // What a pass may use beyond what it keeps: one picture and the part of the overhang band
    // past the line's advance (a line's height square).
    const QFontMetrics fm(peerFont());
    const long lineWidth = fm.horizontalAdvance(QString::fromStdU16String(line));
    const long band = long{fm.height()} * fm.height() * 4;
    const long picture = long{kPictureWidthPx} * kPictureHeightPx * 4;
    std::printf("extra peak resident memory of a pass over the 1,000-character line:\n"
                "  control: first pass (after a short caption) +%ld KiB, next passes (new ForeColor) +%ld KiB\n"
                "  peer:    first drawing (with its %ld x %d picture) +%ld KiB, next drawing +%ld KiB\n",
                control.firstKb, control.secondKb, lineWidth + 1, fm.height(), peer.firstKb, peer.secondKb);
    std::printf("  allowance: one %d x %d picture (%ld KiB) + the overhang band's end %d x %d (%ld KiB) = %ld KiB\n",
                kPictureWidthPx, kPictureHeightPx, picture / 1024, fm.height(), fm.height(), band / 1024,
                (picture + band) / 1024);
}

// ---- Growth: one pass over longer and longer captions -------------------------------------

std::vector<std::u16string> manyLines(int count)
{
    // Thirty characters, each line its own (none is shaped from another's).
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(100000 + i);
        lines.push_back(u"Line " + std::u16string(number.begin(), number.end()) + u" of thirty letters.");
    }
    return lines;
}

std::u16string lineOf(int length)
{
    const std::u16string phrase = u"The quick brown fox jumps over the lazy dog. ";
    std::u16string s;
    while (s.size() < static_cast<std::size_t>(length))
        s += phrase;
    s.resize(static_cast<std::size_t>(length));
    return s;
}

// The median time of a pass with a caption not drawn before, and the extra peak resident
// memory of one such pass (in a forked child, so that earlier passes leave nothing behind).
struct PassCost {
    double ms{0};
    long peakKb{-1};
};

PassCost costOf(const std::vector<std::u16string>& lines, float angle, int32_t alignHoriz)
{
    constexpr int kPasses = 7;
    Control c({kShortLine}, angle, 0, Change::Caption, alignHoriz);
    std::vector<double> times;
    for (int i = 0; i < kPasses; ++i) {
        // Every line new: its first letter is the pass's.
        std::vector<std::u16string> fresh = lines;
        for (std::u16string& line : fresh)
            line[0] = static_cast<char16_t>(u'A' + i);
        const std::u16string caption = joined(fresh);
        times.push_back(secondsFor(1, [&] { c.label().setCaption(caption); }) * 1e3);
    }
    PassCost r;
    r.ms = median(times);
    const PeakResult peak = inChild([&] {
        PeakResult p;
        std::vector<std::u16string> fresh = lines;
        for (std::u16string& line : fresh)
            line[0] = u'Z';
        const std::u16string caption = joined(fresh);
        p.firstKb = peakOf([&] { c.label().setCaption(caption); });
        return p;
    });
    r.peakKb = peak.firstKb;
    return r;
}

void printGrowthRow(const char* what, const std::vector<std::vector<std::u16string>>& sizes, float angle,
                    int32_t alignHoriz, double targetMs, long targetKb)
{
    std::printf("  %-40s", what);
    std::vector<PassCost> costs;
    for (const auto& lines : sizes) {
        costs.push_back(costOf(lines, angle, alignHoriz));
        std::printf(" %9.2f ms %7ld KiB", costs.back().ms, costs.back().peakKb);
    }
    const double growth = costs.front().ms > 0 ? costs.back().ms / costs.front().ms : 0;
    std::printf("   100x/1x %.1f", growth);
    if (targetMs > 0)
        std::printf("; target < %.0f ms%s", targetMs, costs.back().ms < targetMs ? "" : " MISSED");
    if (targetKb > 0)
        std::printf(", < %ld MiB%s", targetKb / 1024, costs.back().peakKb < targetKb ? "" : " MISSED");
    std::printf("\n");
}

// The most a pass over the largest growth cases may take: 10,000 turned characters, 1,000 lines.
constexpr double kTargetLongestTurnedLineMs = 1;
constexpr double kTargetMostLinesMs = 10;

void printGrowth()
{
    std::printf("\ngrowth: one pass with a new caption in a %d x %d label, at 1x, 10x and 100x (time, extra peak)\n",
                kPictureWidthPx, kPictureHeightPx);
    constexpr long kTwentyMiB = 20 * 1024;
    printGrowthRow("one line of 100/1,000/10,000 chars, 37.5", {{lineOf(100)}, {lineOf(1000)}, {lineOf(10000)}},
                   kAngle, vm::vmLeftJustify, kTargetLongestTurnedLineMs, kTwentyMiB);
    printGrowthRow("10/100/1,000 lines of 30 chars, 0", {manyLines(10), manyLines(100), manyLines(1000)}, 0,
                   vm::vmLeftJustify, kTargetMostLinesMs, 0);
    printGrowthRow("10/100/1,000 lines of 30 chars, 37.5", {manyLines(10), manyLines(100), manyLines(1000)}, kAngle,
                   vm::vmLeftJustify, kTargetMostLinesMs, 0);
    printGrowthRow("Fit Width, 100/1,000/10,000 chars, 0", {{lineOf(100)}, {lineOf(1000)}, {lineOf(10000)}}, 0,
                   vm::vmFitWidth, 0, 0);
    printGrowthRow("Fit Width, 10/100/1,000 lines, 37.5", {manyLines(10), manyLines(100), manyLines(1000)}, kAngle,
                   vm::vmFitWidth, 0, 0);
    std::fflush(stdout);
}

// ---- The shared glyph cache: a form of many labels against one label drawn as often -------

void printFormOfLabels()
{
    constexpr int kLabels = 1000;
    vm::Form form{vm::Form::Mode::Run};
    std::vector<vm::Vellumark*> labels;
    for (int i = 0; i < kLabels; ++i) {
        vm::Vellumark& l = form.addNew();
        l.Font()->setName(kFontName);
        l.Font()->setSize(vm::Currency{kFontSizeScaled});
        l.setLabelAngle(kAngle);
        l.setCaption(joined(kThreeLines));
        labels.push_back(&l);
    }
    vm::platform::advanceTime(vm::Vellumark::kDelayDrawIntervalMs);
    Control one(kThreeLines, kAngle, 0, Change::ForeColor);
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        int n = 0;
        const double formSeconds = secondsFor(kLabels, [&] {
            labels[static_cast<std::size_t>(n++)]->setForeColor(ole(round % 2 ? kOtherText : kText));
        });
        const double oneSeconds = secondsFor(kLabels, [&] { one.step(); });
        ratios.push_back(formSeconds / oneSeconds);
    }
    form.clearPropertyChanges();
    form.clearEvents();
    std::printf("\na form of %d labels, each drawn once, against one label drawn %d times: %.2f (target <= 1.2; "
                "one glyph cache for the program)\n",
                kLabels, kLabels, median(ratios));
}

void setDefaultEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FONTCONFIG_FILE", VM_SOURCE_DIR "/tests/fonts.conf", 0);
}

}  // namespace

int main(int argc, char** argv)
{
    setDefaultEnvironment();
    QApplication app(argc, argv);
    vm::platform::useTestServices();

    if (const char* request = std::getenv("VM_BENCH_PROFILE"))
        return runProfile(request);

    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    // Before the benchmarks, while the heap is still small: the children inherit it.
    reportMemory();
    benchmark::RunSpecifiedBenchmarks();
    if (!std::getenv("VM_BENCH_NO_RATIOS")) {
        printRatios();
        printGrowth();
        printFormOfLabels();
    }
    benchmark::Shutdown();
    return 0;
}
