/*
 * Drives Timer from a QTimer in live mode, or from a clock moved by hand in test mode. The mode is
 * read when a Timer is constructed, so useTestServices() must come before the timers that are to
 * follow the test clock. Both paths end in fire(), and advanceTime() finds due test timers through
 * a shared list.
 */
#include "platform/timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/error.h"
#include "platform/services.h"
#include "platform/timer_p.h"

namespace vm {

namespace platform {
namespace {
bool g_testMode = false;
int64_t g_now = 0;
std::vector<Timer*> g_testTimers;  // timers alive in test mode
int64_t g_ticksDelivered = 0;
}  // namespace

int64_t timerTicksDelivered() { return g_ticksDelivered; }

void useTestServices() { g_testMode = true; }
bool testServicesInUse() { return g_testMode; }
}  // namespace platform

struct Timer::Impl {
    std::unique_ptr<QTimer> live;  // live mode
    int64_t due{0};                // test mode
};

Timer::Timer() : d(std::make_unique<Impl>())
{
    if (platform::g_testMode) {
        platform::g_testTimers.push_back(this);
    } else {
        d->live = std::make_unique<QTimer>();
        QObject::connect(d->live.get(), &QTimer::timeout, [this] { fire(); });
    }
}

Timer::~Timer()
{
    // A live timer was never listed, so this removes nothing for it.
    std::erase(platform::g_testTimers, this);
}

void Timer::setInterval(int ms)
{
    m_interval = std::max(0, ms);
    if (d->live)
        d->live->setInterval(m_interval);
    else if (m_enabled)
        d->due = platform::g_now + std::max(1, m_interval);
}

void Timer::setEnabled(bool on)
{
    m_enabled = on;
    if (d->live) {
        if (on)
            d->live->start(m_interval);
        else
            d->live->stop();
    } else if (on) {
        // Enabling a timer that already runs starts its period again from now.
        d->due = platform::g_now + std::max(1, m_interval);
    }
}

void Timer::setPrecise(bool on)
{
    if (d->live)
        d->live->setTimerType(on ? Qt::PreciseTimer : Qt::CoarseTimer);
}

int64_t Timer::testDue() const { return d->due; }

void Timer::fire()
{
    if (!m_enabled)
        return;
    // Rearmed before the handler runs, so an interval set there stands. With 0 instead of at least
    // 1 ms, the timer would stay due and advanceTime() would never finish.
    if (!d->live)
        d->due = platform::g_now + std::max(1, m_interval);
    ++platform::g_ticksDelivered;
    // A tick comes from the message loop: a failing handler ends that handler, and the loop
    // (live or the test clock) goes on.
    if (m_onTick)
        attempt(m_onTick);
}

namespace platform {

void processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void advanceTime(int ms)
{
    if (!g_testMode) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, ms - static_cast<int>(t.elapsed()));
        return;
    }
    // From 0, a 10 ms timer and an advance of 25 give ticks at 10 and 20, leaving it due at 30.
    const int64_t end = g_now + std::max(0, ms);
    for (;;) {
        Timer* next = nullptr;
        // Searched afresh after each tick, since a handler may create, destroy or rearm timers; on
        // a tie the earliest constructed goes first.
        for (Timer* t : g_testTimers)
            if (t->enabled() && t->testDue() <= end && (!next || t->testDue() < next->testDue()))
                next = t;
        if (!next)
            break;
        g_now = std::max(g_now, next->testDue());
        next->fire();
    }
    g_now = end;
    processEvents();
}

}  // namespace platform
}  // namespace vm
