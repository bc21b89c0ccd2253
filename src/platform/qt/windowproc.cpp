/*
 * Gives Qt widgets replaceable window procedures and answers position queries in screen pixels.
 * SetWindowLong records a procedure per handle in one shared table and puts an event filter on the
 * widget. From then on mouse events go through the filter to SendMessage, which looks the
 * procedure up and calls it directly. A procedure hands on what it does not handle through
 * CallWindowProc, using the value SetWindowLong returned.
 */
#include "platform/windowproc.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <unordered_map>

#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"

namespace vm {

namespace {

// Turns a window's Qt events into messages for its procedure.
class MessageFilter final : public QObject {
public:
    explicit MessageFilter(WindowHandle hWnd) : m_hWnd(hWnd) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        uint32_t msg = 0;
        switch (e->type()) {
        case QEvent::MouseMove: msg = WM_MOUSEMOVE; break;
        case QEvent::MouseButtonPress: msg = buttonMessage(static_cast<QMouseEvent*>(e)->button(), true); break;
        case QEvent::MouseButtonRelease: msg = buttonMessage(static_cast<QMouseEvent*>(e)->button(), false); break;
        default: return false;
        }
        // Zero means a button without a message. Only the three mouse events get this far, so the
        // cast below holds.
        if (msg != 0) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            SendMessage(m_hWnd, msg, 0, MakePointParam(p.x(), p.y()));
        }
        return false;  // the window's own handling goes on
    }

private:
    static uint32_t buttonMessage(Qt::MouseButton b, bool down)
    {
        switch (b) {
        case Qt::LeftButton: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case Qt::RightButton: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case Qt::MiddleButton: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default: return 0;
        }
    }
    WindowHandle m_hWnd;
};

struct Hooked {
    WindowProc proc{&DefWindowProc};
    QPointer<QWidget> widget;
    // Stays valid only as long as the widget does, so check the widget before using it.
    MessageFilter* filter{nullptr};  // owned by the widget
    bool tracked{false};             // whether mouse tracking was off before
};

std::unordered_map<WindowHandle, Hooked>& hooked()
{
    static std::unordered_map<WindowHandle, Hooked> windows;
    return windows;
}

// Read only in test mode; it is (0, 0) until a test sets it.
ScreenPoint g_testCursor{};

}  // namespace

intptr_t DefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// Returns the procedure that was in force, or 0 when the request is refused. A first hook returns
// the address of DefWindowProc, and handing that back later takes the unhooking branch.
uintptr_t SetWindowLong(WindowHandle hWnd, int index, uintptr_t newProc)
{
    QWidget* w = platform::widgetOf(hWnd);
    if (index != GWL_WNDPROC || !w || newProc == 0)
        return 0;
    auto& table = hooked();
    auto it = table.find(hWnd);
    if (it != table.end() && !it->second.widget)
        table.erase(it), it = table.end();  // a window that went away under the same address
    const WindowProc previous = it == table.end() ? &DefWindowProc : it->second.proc;
    const auto proc = reinterpret_cast<WindowProc>(newProc);
    if (proc == &DefWindowProc) {
        if (it != table.end()) {
            // Deleting a QObject also takes it off the widget's filter list and out of its
            // children.
            delete it->second.filter;
            if (!it->second.tracked)
                w->setMouseTracking(false);
            table.erase(it);
        }
    } else if (it == table.end()) {
        Hooked h;
        h.proc = proc;
        h.widget = w;
        h.tracked = w->hasMouseTracking();
        h.filter = new MessageFilter(hWnd);
        h.filter->setParent(w);
        w->installEventFilter(h.filter);
        w->setMouseTracking(true);  // moves without a button held are messages too
        table.emplace(hWnd, h);
    } else {
        // The filter looks the procedure up for each message, so replacing the table entry is
        // enough and no second filter is installed.
        it->second.proc = proc;
    }
    return reinterpret_cast<uintptr_t>(previous);
}

WindowProc GetWindowProc(WindowHandle hWnd)
{
    const auto it = hooked().find(hWnd);
    return it == hooked().end() ? &DefWindowProc : it->second.proc;
}

intptr_t CallWindowProc(uintptr_t prevProc, WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam)
{
    const auto proc = prevProc ? reinterpret_cast<WindowProc>(prevProc) : &DefWindowProc;
    return proc(hWnd, uMsg, wParam, lParam);
}

intptr_t SendMessage(WindowHandle hWnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam)
{
    return GetWindowProc(hWnd)(hWnd, uMsg, wParam, lParam);
}

// Packs x into the low 16 bits and y into the high 16. The masks keep a negative x from spilling
// into y: (-1, 2) gives 0x0002FFFF. The result is sign-extended, so (5, -1) packs to 0xFFFF0005
// and returns -65531.
intptr_t MakePointParam(int32_t x, int32_t y)
{
    const uint32_t packed = (static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16);
    return static_cast<int32_t>(packed);
}

// Right and bottom are exclusive: a 100 by 50 widget at (10, 20) gives {10, 20, 110, 70}. A handle
// without a widget gives an empty rectangle.
Rect GetWindowRect(WindowHandle hWnd)
{
    QWidget* w = platform::widgetOf(hWnd);
    if (!w)
        return {};
    const QPoint tl = w->mapToGlobal(QPoint(0, 0));
    return {tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
}

ScreenPoint ClientToScreen(WindowHandle hWnd, ScreenPoint p)
{
    QWidget* w = platform::widgetOf(hWnd);
    if (!w)
        return p;
    const QPoint g = w->mapToGlobal(QPoint(p.x, p.y));
    return {g.x(), g.y()};
}

ScreenPoint GetCursorPos()
{
    if (platform::testServicesInUse())
        return g_testCursor;
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

namespace platform {
void setTestCursorPos(int32_t x, int32_t y) { g_testCursor = {x, y}; }
}  // namespace platform

}  // namespace vm
