/*
 * Presents a single-column list with optional small icons and single selection, built on
 * QListWidget. Callers number items and icons from 1, with 0 for none, while Qt counts rows from
 * 0, so the methods and signal handlers convert at the boundary. Key presses go to the owner's
 * handler first and to Qt's own list navigation if unused. Selection changes and clicks are
 * reported through callbacks that run in continue-on-error mode.
 */
#include "platform/listview.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QPointer>

#include "platform/error.h"
#include "platform/picture.h"
#include "platform/qt/keys_qt.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {

namespace {

class ListWidget final : public QListWidget {
public:
    ListWidget(ListView& owner, QWidget* parent) : QListWidget(parent), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    ListView& m_owner;
};

}  // namespace

struct ListView::Impl {
    QPointer<ListWidget> widget;
    // Item icon n is icons[n - 1]; items receive a pixmap made from it, not a reference to this
    // list.
    std::vector<std::shared_ptr<Picture>> icons;
    QPalette shown;  // the palette that shows the selection also without the focus

    void checkItem(int item) const
    {
        // With three items, 1 to 3 pass, and 0 and 4 raise.
        if (item < 1 || item > widget->count())
            raise(err::kInvalidPropertyValue, "Invalid property value: no list item " + std::to_string(item));
    }
    static bool keyPress(ListView& owner, QKeyEvent* e)
    {
        return platform::offerKey(owner.m_onKeyDown, *e);
    }
};

namespace {
void ListWidget::keyPressEvent(QKeyEvent* e)
{
    // A key the handler used must not reach the base class, or an arrow key would also move the
    // selection.
    if (ListView::Impl::keyPress(m_owner, e))
        e->accept();
    else
        QListWidget::keyPressEvent(e);
}
}  // namespace

ListView::ListView(WindowHandle parent) : d(std::make_unique<Impl>())
{
    QWidget* p = platform::liveParent(parent, "a list view");
    d->widget = new ListWidget(*this, p);
    d->widget->setViewMode(QListView::ListMode);
    d->widget->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must be taken before setHideSelection(true) below alters the widget's palette, since this
    // copy is what turning the hiding off goes back to.
    d->shown = d->widget->palette();
    // The widget is the context object, so the connection ends with it. Qt reports row -1 when
    // there is no current row, which reaches the handler as 0.
    QObject::connect(d->widget.data(), &QListWidget::currentRowChanged, d->widget.data(), [this](int row) {
        const std::function<void(int)> handler = m_onSelectionChange;
        if (handler)
            continueOnError([&] { handler(row + 1); });
    });
    QObject::connect(d->widget.data(), &QListWidget::itemClicked, d->widget.data(), [this](QListWidgetItem* item) {
        const std::function<void(int)> handler = m_onItemClick;
        if (handler && item)
            continueOnError([&] { handler(d->widget->row(item) + 1); });
    });
    setHideSelection(true);
    d->widget->show();
}

ListView::~ListView() { delete d->widget.data(); }

void ListView::setSmallIcons(std::vector<std::shared_ptr<Picture>> icons)
{
    d->icons = std::move(icons);
    // An empty list also strips the icons from existing items. A non-empty one leaves them as they
    // are until setItemSmallIcon is called again.
    if (d->icons.empty()) {
        for (int row = 0; row < d->widget->count(); ++row)
            d->widget->item(row)->setIcon(QIcon());
        return;
    }
    // The first icon sets the display size for the whole list, so it must not be null.
    const QImage& first = pictureImage(*d->icons.front());
    d->widget->setIconSize(first.size());
}

int ListView::addItem(std::u16string_view text)
{
    d->widget->addItem(platform::toQString(text));
    // Items are appended, so the new count is also the new item's number.
    return d->widget->count();
}

int ListView::itemCount() const { return d->widget->count(); }

std::u16string ListView::itemText(int item) const
{
    d->checkItem(item);
    return platform::fromQString(d->widget->item(item - 1)->text());
}

void ListView::setItemSmallIcon(int item, int icon)
{
    d->checkItem(item);
    // 0 is allowed and removes the item's icon; with two icons loaded, 3 raises.
    if (icon < 0 || icon > static_cast<int>(d->icons.size()))
        raise(err::kInvalidPropertyValue, "Invalid property value: no small icon " + std::to_string(icon));
    d->widget->item(item - 1)->setIcon(icon == 0 ? QIcon() : QIcon(QPixmap::fromImage(pictureImage(*d->icons[icon - 1]))));
}

int ListView::selectedItem() const
{
    // Asks for the selection, not the current row, because Qt can keep a current row that is not
    // selected.
    const QList<QListWidgetItem*> selected = d->widget->selectedItems();
    return selected.isEmpty() ? 0 : d->widget->row(selected.front()) + 1;
}

void ListView::setSelectedItem(int item)
{
    if (item == 0) {
        d->widget->clearSelection();
        // Clearing the selection alone would leave the row current, and choosing it again would
        // then be no change of row and go unreported. Resetting an existing current row calls the
        // selection handler with 0.
        d->widget->setCurrentRow(-1);
        return;
    }
    d->checkItem(item);
    // Fires the selection handler just as a user's choice does, provided the current row changes.
    d->widget->setCurrentRow(item - 1, QItemSelectionModel::ClearAndSelect);
}

void ListView::setHideSelection(bool on)
{
    m_hideSelection = on;
    // Starts from the saved palette each time, so passing false brings the original inactive
    // colours back.
    QPalette palette = d->shown;
    if (on) {
        // Without the focus the list draws its selection in the inactive colours: make them
        // the colours of an item that is not selected.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    }
    d->widget->setPalette(palette);
}

void ListView::move(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        raise(err::kInvalidPropertyValue, "Invalid property value: a list's size must not be negative");
    d->widget->setGeometry(left, top, width, height);
}

Rect ListView::geometry() const
{
    const QRect g = d->widget->geometry();
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void ListView::setFocus() { d->widget->setFocus(Qt::OtherFocusReason); }
bool ListView::hasFocus() const { return d->widget->hasFocus(); }
void ListView::setAccessibleName(std::u16string_view name) { d->widget->setAccessibleName(platform::toQString(name)); }
WindowHandle ListView::hWnd() const { return platform::handleOf(d->widget.data()); }

}  // namespace vm
