// The processor time of a shown form at rest: a form of 1 and of 100 default labels, shown on
// the offscreen platform with the live timers and pointer, the pointer outside the window, while
// the event loop runs and nothing happens. The target is under 1% of a core.
//
//   bench_idle [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//
// QT_QPA_PLATFORM (offscreen) and FONTCONFIG_FILE (the pinned fonts of tests/fonts.conf) are set
// here when the environment has not set them. Each case reports, beside the wall time of its
// stretches of rest, cpu_per_wall: the process's CPU seconds (every thread, user and system) per
// wall second of rest, 1 for a core kept busy.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>

#include "control/vellumark.h"
#include "host/form.h"
#include "platform/screen.h"

namespace {

// One iteration: the event loop runs this long with nothing to do.
constexpr int kRestMs = 500;
constexpr int kIterations = 6;
// Before measuring: the window is shown and every label has taken its settling pass.
constexpr int kSettleMs = 300;

// The form sits away from the screen's corner, where the offscreen pointer stays.
constexpr int kFormLeft = 100, kFormTop = 100;
constexpr int kFormWidth = 780, kFormHeight = 340;
// Labels in rows of ten, each in a cell of this many pixels.
constexpr int kColumns = 10;
constexpr int kCellWidth = 78, kCellHeight = 34;
constexpr int kLabelWidth = 74, kLabelHeight = 30;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void IdleShownForm(benchmark::State& state)
{
    const int labels = static_cast<int>(state.range(0));
    vm::Form form(vm::Form::Mode::Run);
    form.resize(kFormWidth, kFormHeight);
    form.widget()->move(kFormLeft, kFormTop);
    const double tx = vm::Screen::twipsPerPixelX(), ty = vm::Screen::twipsPerPixelY();
    for (int i = 0; i < labels; ++i) {
        vm::Vellumark& l = form.addNew({}, (i % kColumns) * kCellWidth * tx, (i / kColumns) * kCellHeight * ty);
        l.surface().setWidth(kLabelWidth * tx);
        l.surface().setHeight(kLabelHeight * ty);
    }
    form.widget()->show();
    runEventLoopFor(kSettleMs);

    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        runEventLoopFor(kRestMs);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        cpu += processCpuSeconds() - cpuBefore;
        wall += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_per_wall"] = benchmark::Counter(wall > 0 ? cpu / wall : 0);
}

BENCHMARK(IdleShownForm)
    ->Name("IdleShownForm_DefaultLabels_PointerOutside")
    ->ArgName("labels")
    ->Arg(1)
    ->Arg(100)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
