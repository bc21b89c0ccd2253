// The layout that keeps each item at its own rectangle: exact at its design font, grown with a
// larger one, never shrunk by a smaller one.
#include <QApplication>
#include <QFont>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "propertypage/placedlayout.h"

namespace vm {
namespace {

// A widget with three fields in a row, touching each other, at a pinned design font.
class Placed : public ::testing::Test {
protected:
    // The root gets the same font that the layout is told is its design font, so each test starts
    // at scale one.
    void SetUp() override
    {
        design = QFont(QStringLiteral("DejaVu Sans"), kDesignPoints);
        root.setFont(design);
        layout = new PlacedLayout(&root, design, kDesignSize);
        for (int i = 0; i < kFields; ++i) {
            fields[i] = new QWidget(&root);
            layout->place(fields[i], kPlaces[i]);
        }
        // Not a font matter: a child control's size is its own.
        own = new QWidget(&root);
        // placeAt is given a corner and no size, so the widget must already have the size it is to
        // keep.
        own->resize(kOwnSize);
        layout->placeAt(own, kOwnCorner);
        root.show();
        // Lets the pending show and layout events run, so that a test reads settled geometry.
        QApplication::processEvents();
    }
    void setPoints(double points)
    {
        QFont f = design;
        f.setPointSizeF(points);
        root.setFont(f);
        QApplication::processEvents();
    }

    static constexpr int kDesignPoints = 8;
    static constexpr int kFields = 3;
    static constexpr QSize kDesignSize{200, 60};
    // Each field starts where the one before it ends: 8 + 60 = 68 and 68 + 60 = 128. A gap or an
    // overlap here would defeat the check for touching neighbours.
    static constexpr QRect kPlaces[kFields] = {{8, 8, 60, 21}, {68, 8, 60, 21}, {128, 8, 64, 21}};
    static constexpr QSize kOwnSize{30, 17};
    static constexpr QPoint kOwnCorner{8, 33};
    QFont design;
    QWidget root;
    PlacedLayout* layout{nullptr};
    QWidget* fields[kFields]{};
    QWidget* own{nullptr};
};

TEST_F(Placed, AtTheDesignFontEveryItemStandsAtItsRectangle)
{
    for (int i = 0; i < kFields; ++i)
        EXPECT_EQ(fields[i]->geometry(), kPlaces[i]) << "field " << i;
    EXPECT_EQ(own->geometry(), QRect(kOwnCorner, kOwnSize));
    EXPECT_EQ(layout->sizeHint(), kDesignSize);
    EXPECT_EQ(layout->minimumSize(), kDesignSize);
    EXPECT_EQ(root.sizeHint(), kDesignSize);
}

TEST_F(Placed, AFontOfTwiceTheSizeGrowsEveryRectangleAndKeepsTouchingOnesTouching)
{
    setPoints(2 * kDesignPoints);
    for (int i = 0; i < kFields; ++i) {
        SCOPED_TRACE(i);
        const QRect r = fields[i]->geometry();
        EXPECT_GT(r.width(), kPlaces[i].width());
        EXPECT_GT(r.height(), kPlaces[i].height());
        EXPECT_GT(r.left(), kPlaces[i].left());
        EXPECT_GT(r.top(), kPlaces[i].top());
        if (i > 0) {
            // QRect::right() is the last column inside the rectangle, so the next free column is
            // right() + 1; at the design font that is 67 + 1 = 68. Rounding position and width
            // separately could open a gap here.
            EXPECT_EQ(r.left(), fields[i - 1]->geometry().right() + 1) << "touches its left neighbour";
        }
    }
    EXPECT_EQ(own->size(), kOwnSize);
    EXPECT_GT(own->x(), kOwnCorner.x());
    EXPECT_GT(own->y(), kOwnCorner.y());
    EXPECT_GT(layout->sizeHint().width(), kDesignSize.width());
    EXPECT_GT(layout->sizeHint().height(), kDesignSize.height());
    EXPECT_EQ(layout->minimumSize(), layout->sizeHint());
}

TEST_F(Placed, ASmallerFontShrinksNothing)
{
    // 8 / 2.0 asks for 4 points, half the design size, yet the places must stay as they were
    // given.
    setPoints(kDesignPoints / 2.0);
    for (int i = 0; i < kFields; ++i)
        EXPECT_EQ(fields[i]->geometry(), kPlaces[i]) << "field " << i;
    EXPECT_EQ(layout->sizeHint(), kDesignSize);
}

TEST_F(Placed, BackAtTheDesignFontEveryItemIsBackAtItsRectangle)
{
    // Growing first shows that the way back leads to the design rectangles and not to ones derived
    // from the grown state.
    setPoints(2 * kDesignPoints);
    setPoints(kDesignPoints);
    for (int i = 0; i < kFields; ++i)
        EXPECT_EQ(fields[i]->geometry(), kPlaces[i]) << "field " << i;
    EXPECT_EQ(own->geometry(), QRect(kOwnCorner, kOwnSize));
}

}  // namespace
}  // namespace vm
