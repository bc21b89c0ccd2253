// vm::Label as a widget: Qt's ownership in every order, layouts, the properties against the
// control's table, and the signals of a real click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/dispatch.h"
#include "control/properties.h"
#include "control/vellumark.h"
#include "host/label/label_p.h"
#include "platform/opener.h"
#include "platform/picture.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "platform/pointer.h"
#include "vellumark/label.h"
#include "support/warnings.h"

namespace vm {
namespace {

// The Qt name of a table row: the same word with a lower-case first letter.
QByteArray qtName(std::string_view row)
{
    // The length is passed because a string_view need not end in a NUL; the copy is what later
    // supplies the terminated text for constData().
    QByteArray name(row.data(), static_cast<qsizetype>(row.size()));
    // Only the first letter changes, so "BackColor" becomes "backColor" and "HyperUrl" becomes
    // "hyperUrl". The row must not be empty. The cast to unsigned char matters because tolower is
    // undefined for a negative char.
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

// Whatever is not a method counts as a property, so a table row of a new kind would at once be
// required to have both a Q_PROPERTY and a sample.
bool isProperty(const typelib::Member& m) { return m.kind != typelib::MemberKind::Method; }

TEST(LabelWidgetOwnership, EveryOrderOfDestruction)
{
    {  // the parent first, as Qt takes a window down
        auto* parent = new QWidget;
        // QPointer turns null when its object is destroyed, so the check after the delete never
        // touches freed memory.
        QPointer<Label> label = new Label(u"a"_qs, parent);
        parent->show();
        delete parent;
        EXPECT_TRUE(label.isNull());
    }
    {  // the label first
        QWidget parent;
        auto* label = new Label(&parent);
        // The deleted label has to leave the parent's child list, or the parent's destructor at
        // the end of the block would delete it a second time.
        delete label;
        EXPECT_TRUE(parent.children().isEmpty());
    }
    {  // moved between parents, then the old parent goes
        // Held by a unique_ptr so that the old parent can be destroyed while the label and its new
        // parent live on.
        auto first = std::make_unique<QWidget>();
        QWidget second;
        QPointer<Label> label = new Label(first.get());
        label->setParent(&second);
        first.reset();
        // An assertion rather than an expectation, since the next lines dereference the label.
        ASSERT_FALSE(label.isNull());
        label->setCaption(u"moved"_qs);
        EXPECT_EQ(label->caption(), u"moved"_qs);
    }
    // A child left on the parent by even one of the thousand rounds would still be in its list
    // when the loop ends.
    constexpr int kCycles = 1000;
    QWidget parent;
    for (int i = 0; i < kCycles; ++i)
        delete new Label(&parent);
    EXPECT_TRUE(parent.children().isEmpty());
}

// The check runs one way: each property row needs a Qt property, while a Qt property without a row
// goes unnoticed.
TEST(LabelWidgetProperties, EveryRowOfTheTableIsAQtProperty)
{
    const QMetaObject& meta = Label::staticMetaObject;
    for (const auto& m : LabelProperties::kMembers) {
        if (!isProperty(m))
            continue;
        // indexOfProperty gives -1 for an unknown name and also searches the base classes, so a
        // property inherited from QWidget satisfies its row too.
        EXPECT_GE(meta.indexOfProperty(qtName(m.name).constData()), 0) << m.name << " has no Q_PROPERTY";
    }
}

// A value to set through Qt and what the control's dispatch must read back.
struct Sample {
    // The table's spelling. qtName derives the Qt spelling from it, and the dispatch read uses it
    // as it stands.
    const char* row;
    QVariant value;
    std::function<void(const Variant&)> check;
};

// Compares the kind first, because values of different kinds can have the same text. The text
// comparison then serves numbers, strings and booleans alike. The lambda copies the expected
// value, as it outlives this call.
std::function<void(const Variant&)> equals(Variant expected)
{
    return [expected](const Variant& v) {
        EXPECT_EQ(v.kind(), expected.kind());
        EXPECT_EQ(toUtf8(dispatch::valueToText(v)), toUtf8(dispatch::valueToText(expected)));
    };
}

// Builds the samples on demand, since a QPixmap can only be made once the application object
// exists.
std::vector<Sample> samples()
{
    QFont serif(u"Liberation Serif"_qs);
    serif.setPointSizeF(14);
    serif.setItalic(true);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    // OLE colours are 0x00BBGGRR.
    constexpr int32_t kOleRed = 0x0000FF;
    // Teal has red 0, green 0x80 and blue 0x80. Blue goes to the top byte (0x800000) and green to
    // the middle one (0x008000), together 0x808000.
    constexpr int32_t kOleTeal = 0x808000;
    // Green is the middle byte in either order, so this value could not reveal red and blue being
    // swapped; the red and teal samples can.
    constexpr int32_t kOleGreen = 0x00FF00;
    // Enumerations go in as their Qt type and must come out of the control as plain 32-bit
    // integers. LabelAngle goes in as a double and must come back as a float, which the kind check
    // in equals enforces.
    return {
        {"BackColor", QColor(0, 0x80, 0x80), equals(Variant(kOleTeal))},
        {"ForeColor", QColor(Qt::red), equals(Variant(kOleRed))},
        {"Font", serif,
         [](const Variant& v) {
             EXPECT_EQ(toUtf8(v.toFont()->name()), "Liberation Serif");
             EXPECT_EQ(v.toFont()->size().toDouble(), 14);
             EXPECT_TRUE(v.toFont()->italic());
         }},
        {"BackStyle", QVariant::fromValue(Label::TransparentText), equals(Variant(int32_t{2}))},
        {"BorderStyle", QVariant::fromValue(Label::Etched), equals(Variant(int32_t{6}))},
        {"Caption", u"Hello"_qs, equals(Variant(u"Hello"))},
        {"LabelAngle", 45.0, equals(Variant(45.0f))},
        {"MousePointer", QVariant::fromValue(Label::CrosshairPointer), equals(Variant(int32_t{2}))},
        {"MouseIcon", icon, [](const Variant& v) { EXPECT_TRUE(v.toPicture() != nullptr); }},
        {"Alignment", QVariant::fromValue(Label::RightJustify), equals(Variant(int32_t{1}))},
        {"AlignHoriz", QVariant::fromValue(Label::Center), equals(Variant(int32_t{2}))},
        {"AutoSize", true, equals(Variant::boolean(true))},
        {"AlignVert", QVariant::fromValue(Label::Middle), equals(Variant(int32_t{2}))},
        {"ShadowColor", QColor(Qt::green), equals(Variant(kOleGreen))},
        {"ShadowX", 3, equals(Variant(int32_t{3}))},
        {"ShadowY", -2, equals(Variant(int32_t{-2}))},
        {"MouseOverEffect", QVariant::fromValue(Label::ToggleBold), equals(Variant(int32_t{1}))},
        {"Hyperlink", QVariant::fromValue(Label::Email), equals(Variant(int32_t{4}))},
        {"HyperUrl", u"a@x"_qs, equals(Variant(u"a@x"))},
        {"HyperCc", u"c@x"_qs, equals(Variant(u"c@x"))},
        {"HyperBcc", u"b@x"_qs, equals(Variant(u"b@x"))},
        {"HyperSubject", u"Hi there"_qs, equals(Variant(u"Hi there"))},
        {"HyperBody", u"Body"_qs, equals(Variant(u"Body"))},
        {"Enabled", false, equals(Variant::boolean(false))},
    };
}

TEST(LabelWidgetProperties, EachRoundTripsThroughQtAndReachesTheControl)
{
    const auto table = samples();
    for (const auto& m : LabelProperties::kMembers) {
        if (!isProperty(m))
            continue;
        // Coverage is checked before the round trips, so a property added to the table without a
        // sample fails by name instead of going untested.
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Sample& s) { return s.row == m.name; }))
                << m.name << " has no sample";
    }
    for (const Sample& s : table) {
        SCOPED_TRACE(s.row);
        // Each sample gets a new parent and label, so a value set for one row cannot influence the
        // next. The parent deletes the label at the end of the round.
        QWidget parent;
        auto* label = new Label(&parent);
        const QByteArray name = qtName(s.row);
        // setProperty returns false for a name that is not a declared property, even though it
        // then stores a dynamic one. Without this check such a value would read back as if it had
        // worked.
        ASSERT_TRUE(label->setProperty(name.constData(), s.value));
        const QVariant back = label->property(name.constData());
        // A QPixmap has no string form: toString would give two empty strings that always match,
        // so the sizes are compared instead.
        if (s.value.metaType() == QMetaType::fromType<QPixmap>())
            EXPECT_EQ(back.value<QPixmap>().size(), s.value.value<QPixmap>().size());
        else if (s.value.metaType() == QMetaType::fromType<QFont>())
            EXPECT_EQ(back.value<QFont>().family(), s.value.value<QFont>().family());
        else
            EXPECT_EQ(back.toString(), s.value.toString());
        // Reads past the widget, straight from the control, so a setter that only kept a copy on
        // the Qt side would fail here.
        s.check(dispatch::getProperty(LabelAccess::control(*label), fromUtf8(s.row)));
    }
}

TEST(LabelWidgetProperties, AChangeThroughTheControlShowsOnTheWidget)
{
    QWidget parent;
    // Declared after its parent and so destroyed before it, which takes it off the child list; in
    // the reverse order the parent would try to delete an object on the stack.
    Label label(&parent);
    Vellumark& c = LabelAccess::control(label);
    dispatch::setProperty(c, u"Enabled", Variant::boolean(false));
    EXPECT_FALSE(label.isEnabled());
    auto font = StdFont::create();
    font->setName(u"Liberation Mono");
    dispatch::setProperty(c, u"Font", Variant(font));
    EXPECT_EQ(label.font().family(), u"Liberation Mono"_qs);
}

TEST(LabelWidgetProperties, TheAmbientFontIsTheParentsFont)
{
    QWidget parent;
    QFont big(u"Liberation Serif"_qs);
    big.setPointSizeF(20);
    // The font is set before the label exists, so this covers the font a new label starts with,
    // not a later change of the parent's font.
    parent.setFont(big);
    Label label(&parent);
    EXPECT_EQ(toUtf8(LabelAccess::control(label).Font()->name()), "Liberation Serif");
    EXPECT_EQ(LabelAccess::control(label).Font()->size().toDouble(), 20);
}

using test_support::WarningsCaught;

// A value the label stores but cannot draw with stays stored and says why, until a value lets
// it draw; a value the control refuses is not set.
TEST(LabelWidgetProperties, AValueThatCannotBeDrawnStaysStoredAndSaysWhy)
{
    QWidget parent;
    Label label(u"Hi"_qs, &parent);
    // take() has to hand over only what arrived since the previous take(): the exact one-entry
    // lists below depend on it.
    WarningsCaught warnings;
    ASSERT_TRUE(label.drawError().isEmpty());

    // The largest int can be stored as an offset, but drawing with it overflows, which separates
    // storing a value from drawing with it.
    label.setShadowX(std::numeric_limits<int>::max());
    EXPECT_EQ(label.shadowX(), std::numeric_limits<int>::max());
    const QString reason = label.drawError();
    EXPECT_TRUE(reason.contains(u"ShadowX"_qs) && reason.contains(u"Overflow"_qs)) << reason.toStdString();
    // The warning uses the Qt spelling shadowX, while the reason inside it uses the control's
    // ShadowX. Comparing whole lists also proves that there was exactly one warning.
    EXPECT_EQ(warnings.take(), QStringList{u"vm::Label: shadowX stored, cannot be drawn: "_qs + reason});

    // Another value stored while it cannot draw says the same.
    label.setCaption(u"Still"_qs);
    EXPECT_EQ(label.caption(), u"Still"_qs);
    // The warning names the property just set, caption, but its reason is still the one ShadowX
    // caused.
    EXPECT_EQ(warnings.take(), QStringList{u"vm::Label: caption stored, cannot be drawn: "_qs + reason});

    // A drawable value is enough to clear the error; no separate reset is needed, and no warning
    // is given.
    label.setShadowX(2);
    EXPECT_TRUE(label.drawError().isEmpty());
    EXPECT_TRUE(warnings.take().isEmpty());

    // A shape the control refuses: not set, and the label still draws.
    const int shape = label.mousePointer();
    // The cast forces in a number for which the control has no pointer shape.
    label.setMousePointer(static_cast<Label::MousePointer>(1000));
    EXPECT_EQ(label.mousePointer(), shape);
    // Taken once into a variable, because a second take() would no longer contain the warning.
    const QStringList refused = warnings.take();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().startsWith(u"vm::Label: mousePointer not set: "_qs)) << refused.front().toStdString();
    EXPECT_TRUE(label.drawError().isEmpty());
}

class LabelWidgetLayout : public ::testing::Test {
protected:
    LabelWidgetLayout()
    {
        auto* column = new QVBoxLayout(&window);
        // Created without a parent: adding it to the window's layout makes the window its owner.
        label = new Label(u"A caption of some length"_qs);
        column->addWidget(label);
        column->addWidget(new QPushButton(u"OK"_qs));
        window.show();
        // Lets the show and layout events run, so the tests start from the sizes the layout has
        // given.
        QApplication::processEvents();
    }
    UserControl& surface() { return LabelAccess::control(*label).surface(); }
    QWidget window;
    // Not owned here; the window deletes the label together with its other children.
    Label* label{nullptr};
};

TEST_F(LabelWidgetLayout, TheLabelGetsItsSizeHintAndFollowsTheWindow)
{
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_GE(label->height(), label->sizeHint().height());
    const QSize before = label->size();
    constexpr int kGrowth = 200;
    window.resize(window.width() + kGrowth, window.height() + kGrowth);
    QApplication::processEvents();
    EXPECT_GT(label->width(), before.width());
    // The surface measures in twips. With 15 twips to the pixel, for example, a label 300 pixels
    // wide needs a surface width of 4500.
    EXPECT_EQ(surface().width(), label->width() * double(Screen::twipsPerPixelX()));
    EXPECT_EQ(surface().height(), label->height() * double(Screen::twipsPerPixelY()));
    // The snapshot is measured in pixels, so the drawn image must have followed the resize as
    // well, not just the surface's logical size.
    EXPECT_EQ(surface().snapshot()->width(), label->width());
}

TEST_F(LabelWidgetLayout, AnAutoSizedLabelThatGrowsIsGrownByTheLayout)
{
    label->setAutoSize(true);
    QApplication::processEvents();
    // Under a Fixed policy the layout goes by the size hint alone, so the longer caption can widen
    // the label only if the hint grows and the layout hears of it.
    EXPECT_EQ(label->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    const QSize before = label->size();
    label->setCaption(u"A caption of some length, and then a good deal longer than it was"_qs);
    QApplication::processEvents();
    EXPECT_GT(label->width(), before.width());
    EXPECT_EQ(label->sizeHint(), label->size());
}

TEST(LabelWidgetSignals, AClickEmitsClickedAndTheLinkItOpened)
{
    // The list of opened addresses outlives a single test, so it is emptied before the count below
    // can mean anything.
    platform::clearOpenedAddresses();
    QWidget parent;
    Label label(u"mail"_qs, &parent);
    label.setHyperlink(Label::Email);
    label.setHyperUrl(u"a@x"_qs);
    label.setHyperSubject(u"Hi"_qs);
    parent.show();
    std::vector<std::string> order;
    QString address;
    QObject::connect(&label, &Label::clicked, [&] { order.push_back("clicked"); });
    QObject::connect(&label, &Label::linkActivated, [&](const QString& a) {
        order.push_back("link");
        address = a;
    });
    QObject::connect(&label, &Label::mouseDown, [&](Qt::MouseButtons buttons, Qt::KeyboardModifiers, const QPoint&) {
        order.push_back("down " + std::to_string(buttons.toInt()));
    });
    const QPointF at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, label.mapToGlobal(at), Qt::RightButton, Qt::RightButton, {});
    // The button is named as the one released, but the set of held buttons is already empty, as in
    // a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, label.mapToGlobal(at), Qt::RightButton, {}, {});
    QApplication::sendEvent(&label, &press);
    QApplication::sendEvent(&label, &release);
    // Pins the order: the press first, then the link, and clicked last. Qt::RightButton is 2, so
    // the first entry reads "down 2".
    EXPECT_EQ(order, (std::vector<std::string>{"down " + std::to_string(Qt::MouseButtons(Qt::RightButton).toInt()), "link", "clicked"}));
    // Only the fields that were set appear: the address, then the subject as a query. The unset
    // copy, blind copy and body add nothing.
    EXPECT_EQ(address, u"Mailto:a@x?Subject=Hi"_qs);
    ASSERT_EQ(platform::openedAddresses().size(), 1u);
    EXPECT_EQ(toUtf8(platform::openedAddresses().front()), "Mailto:a@x?Subject=Hi");
}

// A plain QWidget parent has no mouse pointer property of its own: it shows the label's pointer
// while the pointer is over the label and gets its own back when it leaves.
TEST(LabelWidgetPointer, APlainParentShowsTheLabelsPointerWhileOverIt)
{
    QWidget parent;
    // A shape that is neither the default arrow nor the label's cross, so the final check can tell
    // a restored cursor from a reset one.
    parent.setCursor(Qt::PointingHandCursor);
    Label label(u"over"_qs, &parent);
    label.setMousePointer(Label::CrosshairPointer);
    // Large enough for the point (190, 90) used below to lie inside the parent.
    parent.resize(200, 100);
    parent.show();
    const QPoint inside = label.mapToGlobal(QPoint(3, 3));
    platform::setTestCursorPos(inside.x(), inside.y());
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(inside), Qt::NoButton, {}, {});
    QApplication::sendEvent(&label, &move);
    EXPECT_EQ(parent.cursor().shape(), Qt::CrossCursor) << "the parent shows the label's pointer";

    const QPoint outside = parent.mapToGlobal(QPoint(190, 90));
    // No leave event is sent. The label has to notice the exit from this position when its poll
    // runs, so the position is set before time advances.
    platform::setTestCursorPos(outside.x(), outside.y());
    platform::advanceTime(10);  // the exit poll
    EXPECT_EQ(parent.cursor().shape(), Qt::PointingHandCursor) << "and gets its own back";
}

TEST(LabelWidgetSignals, QtsToolTipIsSwallowedForTheLabelsOwn)
{
    QWidget parent;
    Label label(&parent);
    label.setToolTip(u"tip"_qs);
    // The text given to Qt's setToolTip must arrive in the control's extender, where the label's
    // own tip is kept.
    EXPECT_EQ(toUtf8(LabelAccess::control(label).GetExtender()->getProperty(u"ToolTipText").toString()), "tip");
    // Sent directly, in place of the hover delay after which Qt would ask for a tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&label, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace
}  // namespace vm
