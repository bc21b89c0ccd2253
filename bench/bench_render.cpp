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
//     on this thread's CPU clock, so that both see the same load (VM_BENCH_NO_RATIOS=1 skips it).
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

#include "control/vellumark.h"
#include "host/form.h"
#include "platform/color.h"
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
constexpr int kFreshAngles = 300;  // distinct angles cycled through by the "new angle" cases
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
        : m_image(picture, QImage::Format_RGB32), m_font(peerFont()), m_lines(toQt(lines)), m_angle(angle),
          m_shadow(shadow), m_origin(origin)
    {
    }
    void step()
    {
        peerDraw(m_image, m_font, m_lines, m_angle + static_cast<float>(m_turn), m_shadow, m_origin,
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

private:
    QImage m_image;
    QFont m_font;
    QStringList m_lines;
    float m_angle;
    int m_shadow;
    QPointF m_origin;
    bool m_other{false};
    bool m_newAngle{false};
    int m_turn{0};
};

const QSize kPicture(kPictureWidthPx, kPictureHeightPx);

Peer peerShortLine() { return Peer({kShortLine}, 0, 0, kPicture, QPointF(0, 0)); }
Peer peerThreeLines() { return Peer(kThreeLines, kAngle, kShadowOffset, kPicture, threeLineOrigin()); }
Peer peerThreeLinesNewAngle() { return std::move(peerThreeLines().newAngleEachStep()); }
// The whole line, into a picture as large as the line.
Peer peerLongLine()
{
    const QFontMetrics fm(peerFont());
    const QSize size(fm.horizontalAdvance(QString::fromStdU16String(longLine())) + 1, fm.height());
    return Peer({longLine()}, 0, 0, size, QPointF(0, 0));
}
// For reference only: the same line into the 300 x 200 picture, where most of it is clipped.
Peer peerLongLineClipped() { return Peer({longLine()}, 0, 0, kPicture, QPointF(0, 0)); }

// ---- The control: a Vellumark on a form at run time ----------------------------------------

class Control {
public:
    // What changes from one pass to the next; each change runs one full Redraw.
    enum class Change { ForeColor, Caption, Angle };

    Control(const std::vector<std::u16string>& lines, float angle, int shadow, Change change)
        : m_label(m_form.addNew()), m_lines(lines), m_angle(angle), m_change(change)
    {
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
        case Change::Caption: {
            // A caption never drawn before: the last line carries the pass number.
            std::vector<std::u16string> lines = m_lines;
            const std::string n = std::to_string(m_passes);
            lines.back() += u' ';
            lines.back() += std::u16string(n.begin(), n.end());
            m_label.setCaption(joined(lines));
            break;
        }
        case Change::Angle: m_label.setLabelAngle(m_angle + static_cast<float>(m_passes % kFreshAngles)); break;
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
    control("Control_ThreeLinesWarmCaption", [] { return controlThreeLines(Change::Caption); });
    peer("Peer_ThreeLinesNewAngle", peerThreeLinesNewAngle);
    control("Control_ThreeLinesNewAngle", [] { return controlThreeLines(Change::Angle); });
    peer("Peer_LongLine", peerLongLine);
    peer("Peer_LongLineClipped", peerLongLineClipped);
    control("Control_LongLine", [] { return controlLongLine(); });
    control("Control_LongLineNewText", [] { return controlLongLine(Change::Caption); });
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

// The control and the peer take turns in batches of about kRatioBatch each, so that both see
// the same load on the machine; the ratio is the median over the rounds.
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
    std::printf("ratio %-30s %6.2f   (control %8.1f us, peer %8.1f us", label, median(ratios),
                median(controlTimes) * 1e6, median(peerTimes) * 1e6);
    if (limit > 0)
        std::printf("; target <= %.1f", limit);
    std::printf(")\n");
}

// For profilers: VM_BENCH_PROFILE=<case>[:<passes>] runs only that many steps of one case
// inside profiledSteps (a profiler can collect just that function), after a few to warm up.
// Cases: peer-short, control-short, peer-3, control-3-forecolor, control-3-caption,
// peer-3-angle, control-3-angle, peer-long, control-long, control-long-caption.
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
                                                             {"peer-long", peerLongLine}};
    const std::map<std::string, std::function<std::unique_ptr<Control>()>> controls{
        {"control-short", controlShortLine},
        {"control-3-forecolor", [] { return controlThreeLines(Change::ForeColor); }},
        {"control-3-caption", [] { return controlThreeLines(Change::Caption); }},
        {"control-3-angle", [] { return controlThreeLines(Change::Angle); }},
        {"control-long", [] { return controlLongLine(); }},
        {"control-long-caption", [] { return controlLongLine(Change::Caption); }}};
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
    std::printf("\nside by side (control / peer, thread CPU time, median of %d interleaved rounds):\n", kRatioRounds);
    printRatio("short line, 0 degrees", peerShortLine(), controlShortLine(), 0);
    printRatio("warm 3-line (ForeColor)", peerThreeLines(), controlThreeLines(Change::ForeColor), 1.5);
    printRatio("warm 3-line (new Caption)", peerThreeLines(), controlThreeLines(Change::Caption), 1.5);
    printRatio("3-line, new angle each pass", peerThreeLinesNewAngle(), controlThreeLines(Change::Angle), 0);
    printRatio("1,000-character line", peerLongLine(), controlLongLine(), 2.0);
    printRatio("1,000-character line, new text", peerLongLine(), controlLongLine(Change::Caption), 2.0);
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
    // What a pass may use beyond what it keeps: one picture and the overhang band.
    const QFontMetrics fm(peerFont());
    const long lineWidth = fm.horizontalAdvance(QString::fromStdU16String(line));
    const long band = (lineWidth + fm.height()) * fm.height() * 4;
    const long picture = long{kPictureWidthPx} * kPictureHeightPx * 4;
    std::printf("extra peak resident memory of a pass over the 1,000-character line:\n"
                "  control: first pass (after a short caption) +%ld KiB, next passes (new ForeColor) +%ld KiB\n"
                "  peer:    first drawing (with its %ld x %d picture) +%ld KiB, next drawing +%ld KiB\n",
                control.firstKb, control.secondKb, lineWidth + 1, fm.height(), peer.firstKb, peer.secondKb);
    std::printf("  allowance: one %d x %d picture (%ld KiB) + the overhang band %ld x %d (%ld KiB) = %ld KiB\n",
                kPictureWidthPx, kPictureHeightPx, picture / 1024, lineWidth + fm.height(), fm.height(), band / 1024,
                (picture + band) / 1024);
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
    if (!std::getenv("VM_BENCH_NO_RATIOS"))
        printRatios();
    benchmark::Shutdown();
    return 0;
}
