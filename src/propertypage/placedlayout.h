// A layout that puts each of its items at a rectangle of its own, in pixels of the widget the
// layout is on. Qt's stock layouts would widen a field to its size hint; this one keeps the
// rectangles it was given, so that at its design font every item stands exactly there.
//
// With a larger font on that widget every rectangle, and the size the layout asks for, grows by
// the ratio of the font's metrics to the design font's; a smaller font never shrinks them.
#pragma once

#include <QFont>
#include <QLayout>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace vm {

class PlacedLayout final : public QLayout {
public:
    // A layout on `parent`, which at `designFont` is `designSize` big.
    PlacedLayout(QWidget* parent, const QFont& designFont, QSize designSize);
    ~PlacedLayout() override;
    PlacedLayout(const PlacedLayout&) = delete;
    PlacedLayout& operator=(const PlacedLayout&) = delete;

    // Puts the widget at the rectangle (at the design font).
    void place(QWidget* widget, QRect designPlace);
    // Puts the widget with its top left corner at the point; the widget keeps its own size.
    // For a child control, whose size is its own property.
    void placeAt(QWidget* widget, QPoint designCorner);

    const QFont& designFont() const { return m_designFont; }
    QSize designSize() const { return m_designSize; }

    // How much the font of the widget the layout is on grows the design: at least 1.
    double growth() const;
    // A rectangle of the design as the current font grows it.
    QRect grown(const QRect& designPlace) const;

    // An item added without a rectangle stands where its widget stands now.
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Item {
        QLayoutItem* item;
        QRect place;
        bool keepsSize;
    };
    void add(QWidget* widget, QRect designPlace, bool keepsSize);

    QFont m_designFont;
    QSize m_designSize;
    std::vector<Item> m_items;
};

}  // namespace vm
