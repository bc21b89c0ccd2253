// Rendering speed and memory: a Vellumark's full Redraw beside a Qt program that draws the same
// caption itself (QPainter on a QImage, no anti-aliasing, shadow then text per line, rotated).
//
//   QT_QPA_PLATFORM and FONTCONFIG_FILE are set here when the environment has not set them.
//   bench_render [--benchmark_filter=...] [--benchmark_min_time=...s]
//
// After the benchmarks the program prints control/peer ratios for each case, and the extra
// resident memory of one pass over the 1,000-character line, measured in a forked child.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
// The same shape with one letter changed, for the warm caption change.
const std::vector<std::u16string> kThreeLinesOther{u"Vellumark caption", u"at thirty-seven and a half", u"degrees, with a shadoW"};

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

void Peer_ShortLine(benchmark::State& state)
{
    QImage image(kPictureWidthPx, kPictureHeightPx, QImage::Format_RGB32);
    const QFont font = peerFont();
    const QStringList lines = toQt({kShortLine});
    for (auto _ : state) {
        peerDraw(image, font, lines, 0, 0, QPointF(0, 0), kText);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Peer_ThreeLines(benchmark::State& state)
{
    QImage image(kPictureWidthPx, kPictureHeightPx, QImage::Format_RGB32);
    const QFont font = peerFont();
    const QStringList lines = toQt(kThreeLines);
    const QPointF origin = threeLineOrigin();
    bool other = false;
    for (auto _ : state) {
        peerDraw(image, font, lines, kAngle, kShadowOffset, origin, other ? kOtherText : kText);
        other = !other;
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Peer_ThreeLinesNewAngle(benchmark::State& state)
{
    QImage image(kPictureWidthPx, kPictureHeightPx, QImage::Format_RGB32);
    const QFont font = peerFont();
    const QStringList lines = toQt(kThreeLines);
    const QPointF origin = threeLineOrigin();
    int k = 0;
    for (auto _ : state) {
        peerDraw(image, font, lines, kAngle + static_cast<float>(k), kShadowOffset, origin, kText);
        k = (k + 1) % kFreshAngles;
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The whole line, into a picture as large as the line.
void Peer_LongLine(benchmark::State& state)
{
    const QFont font = peerFont();
    const QStringList lines = toQt({longLine()});
    const QFontMetrics fm(font);
    QImage image(fm.horizontalAdvance(lines[0]) + 1, fm.height(), QImage::Format_RGB32);
    for (auto _ : state) {
        peerDraw(image, font, lines, 0, 0, QPointF(0, 0), kText);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// For reference only: the same line into the 300 x 200 picture, where most of it is clipped.
void Peer_LongLineClipped(benchmark::State& state)
{
    QImage image(kPictureWidthPx, kPictureHeightPx, QImage::Format_RGB32);
    const QFont font = peerFont();
    const QStringList lines = toQt({longLine()});
    for (auto _ : state) {
        peerDraw(image, font, lines, 0, 0, QPointF(0, 0), kText);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- The control: a Vellumark on a form at run time ----------------------------------------

struct ControlFixture {
    vm::Form form{vm::Form::Mode::Run};
    vm::Vellumark& label;
    int passes{0};

    explicit ControlFixture(const std::u16string& caption, float angle = 0, int shadow = 0)
        : label(form.addNew())
    {
        label.surface().setWidth(kPictureWidthPx * vm::Screen::twipsPerPixelX());
        label.surface().setHeight(kPictureHeightPx * vm::Screen::twipsPerPixelY());
        label.setAutoSize(false);
        label.setBackColor(ole(kBack));
        label.setForeColor(ole(kText));
        label.setShadowColor(ole(kShadow));
        label.Font()->setName(kFontName);
        label.Font()->setSize(vm::Currency{kFontSizeScaled});
        label.setShadowX(shadow);
        label.setShadowY(shadow);
        label.setLabelAngle(angle);
        label.setCaption(caption);
        // The deferred render armed by the resize runs now, not inside a measurement.
        vm::platform::advanceTime(vm::Vellumark::kDelayDrawIntervalMs);
        trim();
    }
    // Called after every pass.
    void passed()
    {
        if (++passes % kRecordTrimInterval == 0)
            trim();
    }
    void trim()
    {
        form.clearPropertyChanges();
        form.clearEvents();
    }
};

void Control_ShortLine(benchmark::State& state)
{
    ControlFixture f(kShortLine);
    bool other = false;
    for (auto _ : state) {
        f.label.setForeColor(ole(other ? kOtherText : kText));
        other = !other;
        f.passed();
    }
}

void Control_ThreeLinesWarmForeColor(benchmark::State& state)
{
    ControlFixture f(joined(kThreeLines), kAngle, kShadowOffset);
    bool other = false;
    for (auto _ : state) {
        f.label.setForeColor(ole(other ? kOtherText : kText));
        other = !other;
        f.passed();
    }
}

void Control_ThreeLinesWarmCaption(benchmark::State& state)
{
    const std::u16string a = joined(kThreeLines);
    const std::u16string b = joined(kThreeLinesOther);
    ControlFixture f(a, kAngle, kShadowOffset);
    bool other = false;
    for (auto _ : state) {
        f.label.setCaption(other ? b : a);
        other = !other;
        f.passed();
    }
}

void Control_ThreeLinesNewAngle(benchmark::State& state)
{
    ControlFixture f(joined(kThreeLines), kAngle, kShadowOffset);
    int k = 1;
    for (auto _ : state) {
        f.label.setLabelAngle(kAngle + static_cast<float>(k));
        k = (k + 1) % kFreshAngles;
        f.passed();
    }
}

void Control_LongLine(benchmark::State& state)
{
    ControlFixture f(longLine());
    bool other = false;
    for (auto _ : state) {
        f.label.setForeColor(ole(other ? kOtherText : kText));
        other = !other;
        f.passed();
    }
}

BENCHMARK(Peer_ShortLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ShortLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_ThreeLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ThreeLinesWarmForeColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ThreeLinesWarmCaption)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_ThreeLinesNewAngle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_ThreeLinesNewAngle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_LongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_LongLineClipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(Control_LongLine)->Unit(benchmark::kMicrosecond);

// ---- Ratios --------------------------------------------------------------------------------

// The console output as usual, and the time per iteration of every run kept for the ratios
// (the median when repetitions give one).
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && !m_fromMedian.count(name))
                m_times[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_times[name] = r.GetAdjustedRealTime();
                m_fromMedian[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::optional<double> time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? std::nullopt : std::optional<double>(it->second);
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, bool> m_fromMedian;
};

void printRatio(const RecordingReporter& rep, const char* label, const char* control, const char* peer, double limit)
{
    const auto c = rep.time(control);
    const auto p = rep.time(peer);
    if (!c || !p)
        return;
    if (limit > 0)
        std::printf("ratio %-28s %6.2f   (control %9.1f us, peer %8.1f us; target <= %.1f)\n", label, *c / *p, *c, *p,
                    limit);
    else
        std::printf("ratio %-28s %6.2f   (control %9.1f us, peer %8.1f us)\n", label, *c / *p, *c, *p);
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
        ControlFixture f(kShortLine);
        PeakResult r;
        r.firstKb = peakOf([&] { f.label.setCaption(line); });
        r.secondKb = peakOf([&] { f.label.setForeColor(ole(kOtherText)); });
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
    std::printf("peak memory, 1,000-character line: control first pass +%ld KiB, next pass +%ld KiB; "
                "peer +%ld KiB (with its %ld x %d picture), next +%ld KiB\n",
                control.firstKb, control.secondKb, peer.firstKb, lineWidth + 1, fm.height(), peer.secondKb);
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

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    // Before the benchmarks, while the heap is still small: the children inherit it.
    reportMemory();

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    printRatio(reporter, "short line, 0 degrees", "Control_ShortLine", "Peer_ShortLine", 0);
    printRatio(reporter, "warm 3-line (ForeColor)", "Control_ThreeLinesWarmForeColor", "Peer_ThreeLines", 1.5);
    printRatio(reporter, "warm 3-line (Caption)", "Control_ThreeLinesWarmCaption", "Peer_ThreeLines", 1.5);
    printRatio(reporter, "3-line, new angle", "Control_ThreeLinesNewAngle", "Peer_ThreeLinesNewAngle", 0);
    printRatio(reporter, "3-line new angle / warm peer", "Control_ThreeLinesNewAngle", "Peer_ThreeLines", 0);
    printRatio(reporter, "1,000-character line", "Control_LongLine", "Peer_LongLine", 2.0);
    printRatio(reporter, "1,000-char / clipped peer", "Control_LongLine", "Peer_LongLineClipped", 0);
    benchmark::Shutdown();
    return 0;
}
