// A timer of the user-interface thread. Ticks come from the message loop (or, in test mode,
// from vm::platform::advanceTime), never inside another call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vm {

class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int interval() const { return m_interval; }
    void setInterval(int ms);
    bool enabled() const { return m_enabled; }
    // Enabling (re)starts the interval; disabling stops the ticks.
    void setEnabled(bool on);
    void setOnTick(std::function<void()> handler) { m_onTick = std::move(handler); }
    // A precise timer keeps its interval to the millisecond (live, a Qt::PreciseTimer); an
    // ordinary one may tick a little late so that the system can group wake-ups.
    void setPrecise(bool on);

    struct Impl;
    // When the next tick is due on the test clock.
    int64_t testDue() const;
    void fire();  // delivers one tick (used by the platform's loops)

private:
    std::unique_ptr<Impl> d;
    int m_interval{0};
    bool m_enabled{false};
    std::function<void()> m_onTick;
};

}  // namespace vm
