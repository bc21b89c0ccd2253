// A shown form at rest with the pointer outside every label: no label paints because it
// painted, and no timer ticks, beyond the one settling pass a label may take after it sized
// itself.
#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "support/idle.h"

#include "control/enums.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "interaction/frmtooltip.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/pointer.h"
#include "vellumark/label.h"

using namespace vm;

namespace {

// An idle second.
constexpr int kRestMs = 1000;
// A label is painted when its window is shown, and once more after its settling pass.
constexpr int kPaintsOfShowing = 2;
// Each label may take one settling pass, a tick of its deferred render.
constexpr int kSettlingTicksPerLabel = 1;

constexpr int kFormLeft = 100, kFormTop = 100;
constexpr int kFormWidth = 780, kFormHeight = 340;
// Labels in rows of ten, each in a cell of this many pixels.
constexpr int kColumns = 10;
constexpr int kCellWidth = 78, kCellHeight = 34;
constexpr int kLabelWidth = 74, kLabelHeight = 30;

struct IdleCase {
    const char* what;
    int labels;
    std::function<void(Vellumark&)> style;
    // The pointer rests on the first label long enough for its tooltip to show, then leaves.
    bool hoveredFirst;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.what; }

const IdleCase kCases[] = {
    {"one default label", 1, [](Vellumark&) {}, false},
    {"a hundred default labels", 100, [](Vellumark&) {}, false},
    {"transparent backgrounds", 3, [](Vellumark& l) { l.setBackStyle(vmTransparentBackground); }, false},
    {"transparent text with a shadow", 3,
     [](Vellumark& l) {
         l.setBackStyle(vmTransparentText);
         l.setShadowX(2);
     },
     false},
    {"auto-sized with a border", 3,
     [](Vellumark& l) {
         l.setBorderStyle(1);
         l.setAutoSize(true);
     },
     false},
    {"after a hover with an effect and a tooltip", 3, [](Vellumark& l) { l.setMouseOverEffect(vmToggleBold); }, true},
};

class IdleForm : public ::testing::TestWithParam<IdleCase> {
protected:
    void SetUp() override
    {
        form = std::make_unique<Form>(Form::Mode::Run);
        form->resize(kFormWidth, kFormHeight);
        form->widget()->move(kFormLeft, kFormTop);
        platform::setTestCursorPos(0, 0);
    }
    void TearDown() override
    {
        form.reset();
    }
    // The labels, placed and styled before the window is shown, as a loaded form has them.
    void addLabels(const IdleCase& c)
    {
        const double tx = Screen::twipsPerPixelX(), ty = Screen::twipsPerPixelY();
        for (int i = 0; i < c.labels; ++i) {
            Vellumark& l = form->addNew({}, (i % kColumns) * kCellWidth * tx, (i / kColumns) * kCellHeight * ty);
            l.surface().setWidth(kLabelWidth * tx);
            l.surface().setHeight(kLabelHeight * ty);
            form->siteOf(l).toolTipText = u"A tip";
            c.style(l);
        }
    }
    // The pointer comes to rest on the label, stays until its tooltip shows, and leaves the form.
    void hover(Vellumark& label)
    {
        QWidget* surface = platform::surfaceWidget(label.surface());
        const QPoint centre = surface->rect().center();
        const QPoint global = surface->mapToGlobal(centre);
        platform::setTestCursorPos(global.x(), global.y());
        QMouseEvent move(QEvent::MouseMove, QPointF(centre), QPointF(global), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        ASSERT_TRUE(label.mouseOver());
        platform::advanceTime((frmToolTip::kShowAfterTicks + 1) * frmToolTip::kTickIntervalMs);
        ASSERT_TRUE(SharedToolTip()->window().visible());
        platform::setTestCursorPos(0, 0);
        platform::advanceTime(frmToolTip::kTickIntervalMs);
        ASSERT_FALSE(label.mouseOver());
        ASSERT_FALSE(SharedToolTip()->monitoring());
    }

    std::unique_ptr<Form> form;
};

TEST_P(IdleForm, PaintsOnlyToShowAndSettleAndNoTimerTicks)
{
    const IdleCase& c = GetParam();
    addLabels(c);
    test_support::PaintCounter counter(*form->widget());
    form->widget()->show();
    if (c.hoveredFirst) {
        hover(form->control(0));
        if (HasFatalFailure())
            return;
        counter.reset();
    }
    test_support::restFor(kRestMs);

    EXPECT_LE(counter.mostSurfacePaints(), kPaintsOfShowing);
    // The form beneath paints for its own showing and for see-through labels above it.
    EXPECT_LE(counter.allPaints(), kPaintsOfShowing * (c.labels + 1));
    EXPECT_LE(counter.ticks(), int64_t{kSettlingTicksPerLabel} * c.labels);
    for (std::size_t i = 0; i < form->count(); ++i) {
        EXPECT_FALSE(form->control(i).mouseOver());
        EXPECT_FALSE(form->control(i).delayDrawArmed());
    }
    ASSERT_NE(SharedToolTip(), nullptr);
    EXPECT_FALSE(SharedToolTip()->monitoring());
}

std::string caseName(const ::testing::TestParamInfo<IdleCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shown, IdleForm, ::testing::ValuesIn(kCases), caseName);

// The Qt widget in a window of a program's own, sized by a layout and by itself.
TEST(IdleLabelWidget, PaintsOnlyToShowAndSettleAndNoTimerTicks)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* laidOut = new Label(QStringLiteral("In a layout"));
    auto* sized = new Label(QStringLiteral("Sized to fit"));
    sized->setAutoSize(true);
    sized->setBackStyle(Label::TransparentBackground);
    column->addWidget(laidOut);
    column->addWidget(sized);
    constexpr int kLabels = 2;
    test_support::PaintCounter counter(window);
    window.show();
    test_support::restFor(kRestMs);

    EXPECT_LE(counter.mostSurfacePaints(), kPaintsOfShowing);
    EXPECT_LE(counter.paintsOf(&window), kPaintsOfShowing * (kLabels + 1));
    EXPECT_LE(counter.ticks(), int64_t{kSettlingTicksPerLabel} * kLabels);
}

}  // namespace
