#include "platform/pointer.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/pointer_p.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/error.h"
#include "platform/services.h"

namespace vm {

namespace {

ScreenPoint g_testCursor{};

struct Container;

}  // namespace

struct ContainerWatch::Impl {
    Container* container{nullptr};
    MoveHandler onMove;
};

namespace {

// The watches of one container, and its one filter. It is no child of the container, which
// keeps only the children its program gave it, yet goes with it when that goes first.
struct Container final : QObject {
    explicit Container(QWidget* w) : widget(w), key(w)
    {
        trackingWasOff = !w->hasMouseTracking();
        QObject::connect(w, &QObject::destroyed, this, [this] { delete this; });
        w->installEventFilter(this);
        w->setMouseTracking(true);
    }
    ~Container() override
    {
        for (ContainerWatch::Impl* w : watches)
            if (w)
                w->container = nullptr;
        const auto it = all().find(key);
        if (it != all().end() && it->second == this)
            all().erase(it);
    }
    static std::unordered_map<const QWidget*, Container*>& all()
    {
        static std::unordered_map<const QWidget*, Container*> containers;
        return containers;
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != widget || e->type() != QEvent::MouseMove)
            return false;
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        // A handler may even delete the container, and this filter with it.
        const QPointer<Container> alive(this);
        ++delivering;
        // By index: a handler may start further watches meanwhile.
        for (std::size_t i = 0; alive && i < watches.size(); ++i) {
            const ContainerWatch::Impl* w = watches[i];
            if (!w || !w->onMove)
                continue;
            const ContainerWatch::MoveHandler handler = w->onMove;
            attempt([&] { handler(ScreenPoint{p.x(), p.y()}); });
        }
        if (!alive)
            return false;
        --delivering;
        finishIfUnused(this);  // the last watch may have stopped in a handler
        return false;          // the container's own handling goes on
    }
    // Once no watch is left (and no move is being handed round), the filter leaves the
    // container as it found it and goes.
    static void finishIfUnused(Container* c)
    {
        if (c->delivering > 0)
            return;
        std::erase(c->watches, nullptr);
        if (!c->watches.empty())
            return;
        if (c->widget) {
            c->widget->removeEventFilter(c);
            if (c->trackingWasOff)
                c->widget->setMouseTracking(false);
        }
        delete c;
    }

    QPointer<QWidget> widget;
    const QWidget* const key;
    bool trackingWasOff{false};
    // In the order they started; a watch that stops while a move is handed round leaves its
    // slot empty until the round is over.
    std::vector<ContainerWatch::Impl*> watches;
    int delivering{0};
};

}  // namespace

ContainerWatch::ContainerWatch() : d(std::make_unique<Impl>()) {}

ContainerWatch::~ContainerWatch() { stop(); }

void ContainerWatch::start(WindowHandle container, MoveHandler onMove)
{
    QWidget* w = container ? platform::widgetOf(container) : nullptr;
    // The same container again: the watch keeps its place among the container's.
    if (w && d->container && d->container->widget == w) {
        d->onMove = std::move(onMove);
        return;
    }
    stop();
    if (!w)
        return;
    Container*& c = Container::all()[w];
    if (!c)
        c = new Container(w);
    d->container = c;
    d->onMove = std::move(onMove);
    c->watches.push_back(d.get());
}

void ContainerWatch::stop()
{
    Container* c = d->container;
    if (!c)
        return;
    d->container = nullptr;
    d->onMove = nullptr;
    std::replace(c->watches.begin(), c->watches.end(), d.get(), static_cast<ContainerWatch::Impl*>(nullptr));
    Container::finishIfUnused(c);
}

bool ContainerWatch::listening() const { return d->container != nullptr; }

ScreenPoint ContainerWatch::toScreen(ScreenPoint client) const
{
    const QWidget* w = d->container ? d->container->widget.data() : nullptr;
    if (!w)
        return client;
    const QPoint g = w->mapToGlobal(QPoint(client.x, client.y));
    return {g.x(), g.y()};
}

ScreenPoint pointerPosition()
{
    if (platform::testServicesInUse())
        return g_testCursor;
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

Rect windowScreenRect(WindowHandle window)
{
    const QWidget* w = window ? platform::widgetOf(window) : nullptr;
    return w ? platform::screenRectOf(*w) : Rect{};
}

namespace platform {
Rect screenRectOf(const QWidget& widget)
{
    const QPoint tl = widget.mapToGlobal(QPoint(0, 0));
    return {tl.x(), tl.y(), tl.x() + widget.width(), tl.y() + widget.height()};
}

void setTestCursorPos(int32_t x, int32_t y) { g_testCursor = {x, y}; }

}  // namespace platform

namespace {
int liveWatches(const Container& c)
{
    return static_cast<int>(std::count_if(c.watches.begin(), c.watches.end(), [](const ContainerWatch::Impl* w) { return w; }));
}
}  // namespace

int ContainerWatchAccess::listening()
{
    int n = 0;
    for (const auto& [widget, c] : Container::all())
        n += liveWatches(*c);
    return n;
}

int ContainerWatchAccess::watchesOn(WindowHandle container)
{
    const QWidget* w = container ? platform::widgetOf(container) : nullptr;
    const auto it = Container::all().find(w);
    return it == Container::all().end() ? 0 : liveWatches(*it->second);
}

int ContainerWatchAccess::filtersOn(WindowHandle container)
{
    const QWidget* w = container ? platform::widgetOf(container) : nullptr;
    return static_cast<int>(std::count_if(Container::all().begin(), Container::all().end(),
                                          [&](const auto& entry) { return entry.second->widget == w && w; }));
}

}  // namespace vm
