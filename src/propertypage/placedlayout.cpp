/*
 * Turns rectangles given at a design font into widget geometry for the font the parent widget has
 * now. Items are stored with their design rectangles, and both setGeometry and the size hint scale
 * through grown, so the stored values never change and rounding does not add up over several font
 * changes. The layout owns its items until takeAt hands one to the caller.
 */
#include "propertypage/placedlayout.h"

#include <QFontMetricsF>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

#include "platform/numeric.h"

namespace vm {

PlacedLayout::PlacedLayout(QWidget* parent, const QFont& designFont, QSize designSize)
    : QLayout(parent), m_designFont(designFont), m_designSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

PlacedLayout::~PlacedLayout()
{
    // Deletes the items only; a QWidgetItem does not own its widget.
    for (const Item& i : m_items)
        delete i.item;
}

void PlacedLayout::place(QWidget* widget, QRect designPlace) { add(widget, designPlace, false); }

void PlacedLayout::placeAt(QWidget* widget, QPoint designCorner)
{
    add(widget, QRect(designCorner, widget->size()), true);
}

void PlacedLayout::add(QWidget* widget, QRect designPlace, bool keepsSize)
{
    addChildWidget(widget);
    m_items.push_back({new QWidgetItem(widget), designPlace, keepsSize});
    // The geometry is set at once, so code that builds a page can read a widget's size before the
    // first layout pass.
    widget->setGeometry(keepsSize ? QRect(grown(designPlace).topLeft(), widget->size()) : grown(designPlace));
    invalidate();
}

void PlacedLayout::addItem(QLayoutItem* item) { m_items.push_back({item, item->geometry(), false}); }

int PlacedLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* PlacedLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* PlacedLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[static_cast<std::size_t>(index)].item;
    m_items.erase(m_items.begin() + index);
    return item;
}

double PlacedLayout::growth() const
{
    const QWidget* on = parentWidget();
    if (!on)
        return 1;
    const QFontMetricsF now(on->font());
    const QFontMetricsF design(m_designFont);
    const double taller = now.height() / design.height();
    const double wider = now.averageCharWidth() / design.averageCharWidth();
    // One factor serves both directions, so shapes keep their proportions: 1.2 times taller and
    // 1.5 times wider gives 1.5.
    return std::max({1.0, taller, wider});
}

QRect PlacedLayout::grown(const QRect& designPlace) const
{
    const double g = growth();
    // Edges rather than sizes grow, so that rectangles that touch at the design font still do.
    const auto at = [g](int v) { return roundToLong(v * g); };
    // QRect's right and bottom are inclusive, hence the -1. At growth 1.5, left 10 and width 20
    // cover pixels 15 to 44, and a neighbour at 30 starts at 45.
    return QRect(QPoint(at(designPlace.left()), at(designPlace.top())),
                 QPoint(at(designPlace.left() + designPlace.width()) - 1, at(designPlace.top() + designPlace.height()) - 1));
}

QSize PlacedLayout::sizeHint() const { return grown(QRect(QPoint(0, 0), m_designSize)).size(); }
QSize PlacedLayout::minimumSize() const { return sizeHint(); }
Qt::Orientations PlacedLayout::expandingDirections() const { return {}; }

void PlacedLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const Item& i : m_items) {
        const QRect r = grown(i.place);
        // Straight to the widget: an item would add the style's layout margins.
        if (QWidget* w = i.item->widget())
            w->setGeometry(i.keepsSize ? QRect(r.topLeft(), w->size()) : r);
        else
            i.item->setGeometry(r);
    }
}

}  // namespace vm
