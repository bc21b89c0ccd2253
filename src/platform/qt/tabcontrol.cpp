/*
 * Wraps a Qt tab widget whose pages are plain empty widgets, handed out as window handles for
 * others to fill. The pages are made once, in the constructor, one for each caption. A page
 * change, whether by the user or through setCurrentPage, comes back through Qt's currentChanged
 * signal to the change handler.
 */
#include "platform/tabcontrol.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>

#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

class TabWidget final : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    // Where the pages go, as the style lays them out; known also before the widget is shown
    // and resized, when the pages themselves have no geometry yet.
    QRect contentsArea() const
    {
        // initStyleOption is protected in QTabWidget, which is why this needs a subclass. The
        // result is relative to the tab control, not to its parent.
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

}  // namespace

struct TabControl::Impl {
    QPointer<TabWidget> widget;
};

TabControl::TabControl(WindowHandle parent, const std::vector<std::u16string>& captions) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a tab control");
    d->widget = new TabWidget(p);
    for (const std::u16string& caption : captions)
        d->widget->addTab(new QWidget, platform::toQString(caption));
    // Connected only after the pages are added, because adding the first one already moves the
    // current index from -1 to 0 and emits the signal.
    QObject::connect(d->widget.data(), &QTabWidget::currentChanged, d->widget.data(), [this](int index) {
        // A copy, so that a handler that replaces m_onChange does not destroy the function while
        // it runs.
        const std::function<void(int)> handler = m_onChange;
        if (handler)
            continueOnError([&] { handler(index); });
    });
    d->widget->show();
}

TabControl::~TabControl() { delete d->widget.data(); }

int TabControl::pageCount() const { return d->widget->count(); }

WindowHandle TabControl::page(int index) const
{
    if (index < 0 || index >= d->widget->count())
        raise(err::kInvalidPropertyValue, "Invalid property value: no tab page " + std::to_string(index));
    return platform::handleOf(d->widget->widget(index));
}

Rect TabControl::pageArea() const
{
    const QRect r = d->widget->contentsArea();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Gives -1 when there are no pages.
int TabControl::currentPage() const { return d->widget->currentIndex(); }

void TabControl::setCurrentPage(int index)
{
    if (index < 0 || index >= d->widget->count())
        raise(err::kInvalidPropertyValue, "Invalid property value: no tab page " + std::to_string(index));
    // Emits currentChanged, and so runs the handler, only if the index differs from the current
    // one.
    d->widget->setCurrentIndex(index);
}

void TabControl::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a tab control's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect TabControl::geometry() const
{
    const QRect g = d->widget->geometry();
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// isVisible() would also be false while a parent is hidden; isHidden() tells only of the control's
// own state.
bool TabControl::visible() const { return !d->widget->isHidden(); }
void TabControl::setVisible(bool on) { d->widget->setVisible(on); }

void TabControl::raiseWithWindow()
{
    // raise() reorders a widget among its siblings only, so the parent has to be raised as well.
    d->widget->raise();
    if (QWidget* window = d->widget->parentWidget())
        window->raise();
}

bool TabControl::focusWithin() const
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf does not count the widget itself, hence the separate comparison.
    return focus && (focus == d->widget || d->widget->isAncestorOf(focus));
}

WindowHandle TabControl::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
