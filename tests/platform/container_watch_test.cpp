// The container watches: one filter per container, moves handed round in the order the watches
// started, and a container that goes before its watches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/pointer.h"
#include "platform/pointer_p.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {
namespace {

void moveOver(QWidget& w, int x, int y)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

TEST(ContainerWatch, WatchesHearEachMoveOnceInTheOrderTheyStarted)
{
    QWidget container;
    const WindowHandle handle = platform::handleOf(&container);
    std::vector<int> heard;
    ContainerWatch first, second, third;
    first.start(handle, [&](ScreenPoint p) { heard.push_back(1 * 1000 + p.x); });
    second.start(handle, [&](ScreenPoint p) { heard.push_back(2 * 1000 + p.x); });
    third.start(handle, [&](ScreenPoint) {
        heard.push_back(3 * 1000);
        second.stop();  // a watch that stops while a move is handed round hears no more
    });
    first.start(handle, [&](ScreenPoint p) { heard.push_back(1 * 1000 + p.x); });  // keeps its place
    EXPECT_EQ(ContainerWatchAccess::filtersOn(handle), 1);
    EXPECT_EQ(ContainerWatchAccess::watchesOn(handle), 3);
    moveOver(container, 7, 1);
    moveOver(container, 8, 1);
    EXPECT_EQ(heard, (std::vector<int>{1007, 2007, 3000, 1008, 3000}));
    EXPECT_EQ(ContainerWatchAccess::watchesOn(handle), 2);
    EXPECT_TRUE(container.children().isEmpty()) << "the filter is no child of the container";
}

TEST(ContainerWatch, AContainerThatGoesFirstLeavesItsWatchesListeningToNothing)
{
    auto container = std::make_unique<QWidget>();
    const WindowHandle handle = platform::handleOf(container.get());
    ContainerWatch watch;
    watch.start(handle, [](ScreenPoint) {});
    ASSERT_TRUE(watch.listening());
    container.reset();
    EXPECT_FALSE(watch.listening());
    EXPECT_EQ(ContainerWatchAccess::listening(), 0);
    QWidget next;
    watch.start(platform::handleOf(&next), [](ScreenPoint) {});
    EXPECT_TRUE(watch.listening());
    watch.stop();
    EXPECT_FALSE(next.hasMouseTracking()) << "put back as it was";
}

}  // namespace
}  // namespace vm
