// A window at rest, watched: the paint events its widgets receive and the timer ticks delivered
// while the real event loop runs and the test clock advances.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>

#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "platform/timer_p.h"

namespace vm::test_support {

// Counts the paint events of the widgets in one window, from its construction on.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& window) : m_window(window)
    {
        qApp->installEventFilter(this);
        reset();
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    void reset()
    {
        m_paints.clear();
        m_ticksAtReset = platform::timerTicksDelivered();
    }
    int paintsOf(const QWidget* w) const
    {
        const auto it = m_paints.find(w);
        return it == m_paints.end() ? 0 : it->second;
    }
    // The most paint events any one label's surface received.
    int mostSurfacePaints() const
    {
        int most = 0;
        for (const auto& [w, n] : m_paints)
            if (platform::surfaceOwner(const_cast<QWidget*>(w)) && n > most)
                most = n;
        return most;
    }
    int allPaints() const
    {
        int all = 0;
        for (const auto& [w, n] : m_paints)
            all += n;
        return all;
    }
    int64_t ticks() const { return platform::timerTicksDelivered() - m_ticksAtReset; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == &m_window || m_window.isAncestorOf(w))
                ++m_paints[w];
        }
        return false;
    }

private:
    QWidget& m_window;
    std::map<const QWidget*, int> m_paints;
    int64_t m_ticksAtReset{0};
};

// An idle stretch of ms milliseconds as a running program has it: the test clock delivers the
// timers' ticks due in that time, then the real event loop runs for as long.
inline void restFor(int ms)
{
    platform::advanceTime(ms);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace vm::test_support
