// vm::Label as a Qt program uses it: Qt's types for its properties, system colours that follow the
// palette, fonts in pixels, the size hints layouts rely on, change signals that come only for a
// change, and values the label has no meaning for refused by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QMouseEvent>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/label/label_p.h"
#include "platform/services.h"
#include "platform/text.h"
#include "support/desktop_palette.h"
#include "vellumark/label.h"
#include "support/warnings.h"

namespace vm {
namespace {

using test_support::darkPalette;
using test_support::DesktopPalette;

// Longer than the deferred drawing after a resize waits.
constexpr int kSettleMs = 1000;

using test_support::WarningsCaught;

// Pixels of exactly this colour in the label as it is drawn (captions are drawn without
// anti-aliasing).
int pixelsOf(QWidget& w, QRgb colour)
{
    // grab() renders a widget that was never shown as well, which the font test below depends on.
    const QImage image = w.grab().toImage();
    int n = 0;
    // pixel() gives the alpha along with the colour, so the colour to look for must be opaque, as
    // qRgb() makes it.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// An unknown name gives index -1 and so an invalid property, which has no type and is no
// enumeration: a misspelt or removed name fails the checks instead of crashing them.
QMetaProperty propertyOf(const char* name)
{
    const QMetaObject& meta = Label::staticMetaObject;
    return meta.property(meta.indexOfProperty(name));
}

// ---- 1, 2: Qt's types, which Designer has editors for ------------------------------------

TEST(LabelQtTypes, EachPropertyHasTheQtTypeOfItsValue)
{
    // The declared types are compared, not values. A property declared int where double is
    // expected would still take a double through setProperty(), converted, and only this
    // comparison would notice.
    const std::vector<std::pair<const char*, QMetaType>> types = {
        {"labelAngle", QMetaType::fromType<double>()},  {"backColor", QMetaType::fromType<QColor>()},
        {"foreColor", QMetaType::fromType<QColor>()},   {"shadowColor", QMetaType::fromType<QColor>()},
        {"mouseIcon", QMetaType::fromType<QPixmap>()},  {"caption", QMetaType::fromType<QString>()},
        {"autoSize", QMetaType::fromType<bool>()},      {"shadowX", QMetaType::fromType<int>()},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(propertyOf(name).metaType(), type) << name;
    // These must be enumerations known to the meta-object system, which is also what lets
    // setProperty() take a value by the name of its key.
    for (const char* name : {"mousePointer", "backStyle", "borderStyle", "alignHoriz", "alignVert", "mouseOverEffect",
                             "hyperlink", "backColorRole", "foreColorRole", "shadowColorRole"})
        EXPECT_TRUE(propertyOf(name).isEnumType()) << name;
}

// The pointer shapes by name: the standard shapes 0 to 15 and the custom one, 99.
TEST(LabelQtTypes, MousePointerHasSeventeenNamedShapes)
{
    const QMetaEnum shapes = propertyOf("mousePointer").enumerator();
    // Sixteen keys for 0 to 15 and one for 99. The count also fails if a second name is given to
    // an existing shape, which the lookups by value below would not show.
    ASSERT_EQ(shapes.keyCount(), 17);
    for (int shape = 0; shape <= 15; ++shape)
        EXPECT_NE(shapes.valueToKey(shape), nullptr) << shape;
    EXPECT_STREQ(shapes.valueToKey(99), "CustomPointer");
    Label label;
    // The string is looked up among the enumeration's keys; setProperty() returns false when there
    // is no such key.
    ASSERT_TRUE(label.setProperty("mousePointer", QStringLiteral("HourglassPointer")));
    EXPECT_EQ(label.mousePointer(), Label::HourglassPointer);
    // The enumerator has the same number as the control's own property, so the value reaches the
    // control unchanged.
    EXPECT_EQ(LabelAccess::control(label).MousePointer(), 11);
}

TEST(LabelQtTypes, ColoursAreSetAsQColorsAndNames)
{
    Label label;
    ASSERT_TRUE(label.setProperty("backColor", QColor(Qt::red)));
    EXPECT_EQ(label.backColor(), QColor(Qt::red));
    // A QString is converted to QColor on its way in, so a colour can be given as text.
    ASSERT_TRUE(label.setProperty("foreColor", QStringLiteral("#00ff00")));
    EXPECT_EQ(label.foreColor(), QColor(0, 0xFF, 0));
    // The control keeps OLE colours, 0x00BBGGRR.
    EXPECT_EQ(label.backOleColor(), 0x000000FFu);
    // Green is the middle byte and reads the same in RGB and BGR order. The check of red above is
    // the one that tells the two apart: it must land in the lowest byte.
    EXPECT_EQ(label.foreOleColor(), 0x0000FF00u);
    EXPECT_EQ(LabelAccess::control(label).ForeColor(), 0x0000FF00u);
}

// The angle is the control's single-precision one: a double that rounds to the float held is no
// change, and one that rounds to another float is.
TEST(LabelQtTypes, TheAngleIsComparedAfterRoundingToFloat)
{
    Label label;
    int changes = 0;
    QObject::connect(&label, &Label::labelAngleChanged, [&](double) { ++changes; });
    label.setLabelAngle(0.1);
    EXPECT_EQ(changes, 1);
    // The label returns what the control holds: the float nearest to 0.1, which as a double is
    // about 0.1000000015.
    EXPECT_EQ(label.labelAngle(), double(0.1f));
    const int passes = VellumarkAccess::renderPassCount(LabelAccess::control(label));
    label.setLabelAngle(double(0.1f));
    // Floats near 0.1 lie about 7.5e-9 apart, so adding 1e-12 rounds to the float already held.
    // Comparing as doubles would see a change here and redraw for nothing.
    label.setLabelAngle(0.1 + 1e-12);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(VellumarkAccess::renderPassCount(LabelAccess::control(label)), passes) << "no redraw for no change";
}

// ---- System colours ------------------------------------------------------------------------

TEST(LabelSystemColours, ANewLabelFollowsTheDesktopsPaletteUntilAColourIsSet)
{
    DesktopPalette desktop;
    QWidget parent;
    // The dark palette is set on the parent, and the label takes it over by Qt's normal
    // inheritance.
    parent.setPalette(darkPalette());
    Label label(u"Colours"_qs, &parent);
    EXPECT_EQ(label.backColorRole(), Label::ButtonFace);
    EXPECT_EQ(label.foreColorRole(), Label::ButtonText);
    EXPECT_EQ(label.shadowColorRole(), Label::ButtonShadow);
    // Button Face is the palette's Button, Button Text its ButtonText.
    EXPECT_EQ(label.backColor(), darkPalette().color(QPalette::Button));
    EXPECT_EQ(label.foreColor(), darkPalette().color(QPalette::ButtonText));

    // Given the colour it shows, it keeps following the desktop.
    label.setForeColor(label.foreColor());
    EXPECT_EQ(label.foreColorRole(), Label::ButtonText);

    std::vector<QColor> told;
    QObject::connect(&label, &Label::backColorChanged, [&](const QColor& c) { told.push_back(c); });
    // Only the Button entry differs from the palette before, so the background is the colour
    // expected to move.
    QPalette other = darkPalette();
    other.setColor(QPalette::Button, QColor(0x40, 0x10, 0x10));
    parent.setPalette(other);
    EXPECT_EQ(label.backColor(), QColor(0x40, 0x10, 0x10));
    // Nobody set a property of the label here; a palette change that alters the colour drawn must
    // signal it too, and once.
    EXPECT_EQ(told, std::vector<QColor>{QColor(0x40, 0x10, 0x10)});

    // A colour set is the label's own: the palette no longer moves it.
    label.setBackColor(QColor(Qt::blue));
    EXPECT_EQ(label.backColorRole(), Label::FixedColor);
    parent.setPalette(darkPalette());
    EXPECT_EQ(label.backColor(), QColor(Qt::blue));
    // The two entries are the palette's change and the blue set by hand. Putting the dark palette
    // back added none, since the background no longer follows it.
    EXPECT_EQ(told.size(), 2u);

    // Back to the desktop's: by role, by reset, and as the OLE value a program stored.
    // Window is the palette's Base.
    label.setBackColorRole(Label::Window);
    EXPECT_EQ(label.backColor(), darkPalette().color(QPalette::Base));
    // Reset returns to the role a new label has, not to the role set just before it.
    label.resetBackColor();
    EXPECT_EQ(label.backColorRole(), Label::ButtonFace);
    // The high byte 0x80 marks an OLE system colour and the low bytes are its index: index 5 reads
    // back as the role Window, and no fixed colour is stored.
    label.setForeOleColor(0x80000005u);
    EXPECT_EQ(label.foreColorRole(), Label::Window);
    // FixedColor keeps the colour now drawn as the label's own.
    label.setForeColorRole(Label::FixedColor);
    EXPECT_EQ(label.foreColor(), darkPalette().color(QPalette::Base));
    // A high byte of zero means a plain colour, so the system index is gone from the stored value
    // as well.
    EXPECT_EQ(label.foreOleColor() & 0xFF000000u, 0u);
}

// ---- 3: fonts in pixels --------------------------------------------------------------------

TEST(LabelFonts, AFontInPixelsSizesAndDrawsTheCaption)
{
    // The caption is given a colour of its own, so that counting pixels of that colour counts the
    // caption.
    const QRgb red = qRgb(0xFF, 0, 0);
    struct Case {
        const char* name;
        std::function<void(Label&)> setFont;
        int pixels;
    };
    // The two rows bring a pixel size in by different routes, a QFont set directly and a style
    // sheet. In either case pointSize() is -1, so a height worked out from points alone would be
    // wrong.
    const std::vector<Case> cases = {
        {"setPixelSize(40)",
         [](Label& l) {
             QFont f(u"Liberation Sans"_qs);
             f.setPixelSize(40);
             l.setFont(f);
         },
         40},
        {"style sheet font-size: 20px",
         [](Label& l) {
             l.setStyleSheet(u"font-size: 20px"_qs);
             l.ensurePolished();  // as showing it does
         },
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        Label label(u"Pixels"_qs, &parent);
        label.setForeColor(QColor(red));
        c.setFont(label);
        label.setAutoSize(true);
        // A line of a font n pixels high is at least n pixels high.
        EXPECT_GE(label.sizeHint().height(), c.pixels);
        // pixelSize() is -1 for a font set in points, so a label that converted the font for its
        // own use and stored the result would fail here.
        EXPECT_EQ(label.font().pixelSize(), c.pixels) << "the widget keeps the font as it was given";
        EXPECT_GT(pixelsOf(label, red), 0) << "the caption is drawn";
    }
}

// ---- 4: geometry ---------------------------------------------------------------------------

// The hint without autoSize is the block autoSize takes plus the border on each side: Single
// draws one pixel, Etched two.
TEST(LabelGeometry, TheHintCoversTheTurnedBlockAndTheBorder)
{
    const QRgb red = qRgb(0xFF, 0, 0);
    struct Case {
        double angle;
        Label::BorderStyle border;
        int borderPixels;
    };
    // The angles include none, a quarter turn, slanted ones and a negative one past the quarter
    // turn, since the box around a turned block has to be right in each quadrant it swings into.
    const std::vector<Case> cases = {{0, Label::NoBorder, 0}, {45, Label::NoBorder, 0}, {90, Label::Single, 1},
                                     {30, Label::Etched, 2}, {-120, Label::ThickInset, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", border " << c.border);
        QWidget parent;
        // Centred, the block leaves room for the border on every side.
        Label sized(u"pkg-config"_qs, &parent);
        Label hinted(u"pkg-config"_qs, &parent);
        // Both labels get everything that shapes the block. Afterwards they differ in just two
        // settings, the border on one and autoSize on the other, so the sizes can be compared
        // directly.
        for (Label* l : {&sized, &hinted}) {
            l->setForeColor(QColor(red));
            l->setLabelAngle(c.angle);
            l->setAlignHoriz(Label::Center);
            l->setAlignVert(Label::Middle);
        }
        hinted.setBorderStyle(c.border);
        // Auto-sizing comes last, when caption, angle and alignment are settled. This label has no
        // border, so its size is that of the bare block.
        sized.setAutoSize(true);
        parent.show();
        QApplication::processEvents();
        // The border counts on both sides of each axis: Etched with 2 pixels makes the hint 4
        // wider and 4 higher than the block, Single with 1 makes it 2 and 2.
        EXPECT_EQ(hinted.sizeHint(), sized.size() + QSize(2 * c.borderPixels, 2 * c.borderPixels));
        // Sized to its hint, the label shows the whole caption: every pixel the auto-sized one draws.
        hinted.resize(hinted.sizeHint());
        // Drawing after a resize is deferred, so time is moved past the delay before the pixels
        // are counted.
        platform::advanceTime(kSettleMs);
        // A caption cut at an edge would lose pixels, so equal counts mean that the hint leaves
        // room for the whole of it.
        EXPECT_EQ(pixelsOf(hinted, red), pixelsOf(sized, red));
        // The height does not depend on the width, so a layout can go by the hint alone.
        EXPECT_FALSE(hinted.hasHeightForWidth());
    }
}

// Smaller than the block, a caption is cut, unless the label stretches it to its width or height.
TEST(LabelGeometry, TheMinimumHintIsLessOnlyAlongAStretchedAxis)
{
    QWidget parent;
    Label label(u"A caption to read"_qs, &parent);
    // With the alignment of a new label nothing can be squeezed, so the least size is the full
    // one.
    EXPECT_EQ(label.minimumSizeHint(), label.sizeHint());
    // Stretching to the width frees the width alone: its minimum drops but stays above zero, and
    // the height keeps its full hint.
    label.setAlignHoriz(Label::FitWidth);
    EXPECT_LT(label.minimumSizeHint().width(), label.sizeHint().width());
    EXPECT_GT(label.minimumSizeHint().width(), 0);
    EXPECT_EQ(label.minimumSizeHint().height(), label.sizeHint().height());
    // FitWidth is still in force, so from here both axes may shrink.
    label.setAlignVert(Label::FitHeight);
    EXPECT_LT(label.minimumSizeHint().height(), label.sizeHint().height());
}

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
public:
    // The filter lasts as long as this object, because Qt drops an event filter when it is
    // destroyed. That lets each change below have a counter of its own.
    explicit LayoutRequests(QWidget& w) { w.installEventFilter(this); }
    int count{0};
    // Returning false lets the event through. Swallowing it would stop the layout from acting on
    // the very request being counted.
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

TEST(LabelGeometry, EveryChangeOfTheHintAsksTheLayoutAgain)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* label = new Label(u"pkg-config"_qs);
    row->addWidget(label);
    // The stretch takes up the spare width. Without it the layout could make the label wider than
    // its hint, and the comparison of widths below would fail.
    row->addStretch();
    // The window is wide enough for the longest hint to be granted; a label squeezed by the window
    // would not get its hint either.
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    // The changes add up on one label: the angle turns the longer caption, and the font and the
    // border are applied to that. Each row therefore compares with the hint just before it, not
    // with a new label's.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"caption", [&] { label->setCaption(u"pkg-config --cflags --libs"_qs); }},
        {"labelAngle", [&] { label->setLabelAngle(45); }},
        {"font", [&] {
             QFont f = label->font();
             // This needs a font set in points; for one set in pixels pointSize() is -1 and
             // doubling it means nothing.
             f.setPointSize(f.pointSize() * 2);
             label->setFont(f);
         }},
        {"borderStyle", [&] { label->setBorderStyle(Label::ThickRaised); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        LayoutRequests requests(window);
        const QSize before = label->sizeHint();
        change();
        // A layout request is posted, not delivered at once, so the events must run before the
        // count and the new width can be read.
        QApplication::processEvents();
        EXPECT_NE(label->sizeHint(), before);
        EXPECT_GE(requests.count, 1);
        EXPECT_EQ(label->width(), label->sizeHint().width()) << "the layout gave the label its new hint";
    }
}

// ---- 5: change signals ---------------------------------------------------------------------

// A property, a value other than a new label's, and a listener on its change signal.
struct Change {
    const char* property;
    // Must differ from what a new label holds, or setting it would be no change and the signal
    // rightly would not come.
    QVariant other;
    // Compared with the notify signal that the property declares.
    QMetaMethod signal;
    // Connects a counter to the signal. The counter is taken by reference, so it has to exist for
    // as long as the label may still signal.
    std::function<void(Label&, int&)> listen;
};

// The signal's argument types are deduced, and the listener built here ignores their values. That
// is how signals of different signatures fit into one table of the same type.
template <class... A>
Change change(const char* property, QVariant other, void (Label::*signal)(A...))
{
    return {property, std::move(other), QMetaMethod::fromSignal(signal),
            [signal](Label& l, int& n) { QObject::connect(&l, signal, [&n](A...) { ++n; }); }};
}

std::vector<Change> changes()
{
    // A pixmap needs a running QGuiApplication, so this is to be called from within a test and not
    // while globals are initialised.
    QPixmap icon(8, 8);
    icon.fill(Qt::red);
    // One row for each property that Label declares; the test below fails for a property without
    // one. Two names may share a signal, as alignment and alignHoriz do, so rows are matched by
    // property name.
    return {
        change("caption", u"Other"_qs, &Label::captionChanged),
        change("backColor", QColor(Qt::red), &Label::backColorChanged),
        change("backColorRole", QVariant::fromValue(Label::Window), &Label::backColorRoleChanged),
        change("foreColor", QColor(Qt::blue), &Label::foreColorChanged),
        change("foreColorRole", QVariant::fromValue(Label::WindowText), &Label::foreColorRoleChanged),
        change("backStyle", QVariant::fromValue(Label::TransparentText), &Label::backStyleChanged),
        change("borderStyle", QVariant::fromValue(Label::Bump), &Label::borderStyleChanged),
        change("labelAngle", 33.0, &Label::labelAngleChanged),
        change("mousePointer", QVariant::fromValue(Label::IbeamPointer), &Label::mousePointerChanged),
        change("mouseIcon", icon, &Label::mouseIconChanged),
        change("alignment", QVariant::fromValue(Label::RightJustify), &Label::alignHorizChanged),
        change("alignHoriz", QVariant::fromValue(Label::Center), &Label::alignHorizChanged),
        change("autoSize", true, &Label::autoSizeChanged),
        change("alignVert", QVariant::fromValue(Label::BottomJustify), &Label::alignVertChanged),
        change("shadowColor", QColor(Qt::green), &Label::shadowColorChanged),
        change("shadowColorRole", QVariant::fromValue(Label::Highlight), &Label::shadowColorRoleChanged),
        change("shadowX", 2, &Label::shadowXChanged),
        change("shadowY", -1, &Label::shadowYChanged),
        change("mouseOverEffect", QVariant::fromValue(Label::InvertColors), &Label::mouseOverEffectChanged),
        change("hyperlink", QVariant::fromValue(Label::Https), &Label::hyperlinkChanged),
        change("hyperUrl", u"example.org"_qs, &Label::hyperUrlChanged),
        change("hyperCc", u"cc@example.org"_qs, &Label::hyperCcChanged),
        change("hyperBcc", u"bcc@example.org"_qs, &Label::hyperBccChanged),
        change("hyperSubject", u"Subject"_qs, &Label::hyperSubjectChanged),
        change("hyperBody", u"Body"_qs, &Label::hyperBodyChanged),
    };
}

TEST(LabelSignals, EachPropertySignalsAChangeOnceAndTheSameValueNever)
{
    const auto table = changes();
    const QMetaObject& meta = Label::staticMetaObject;
    // Starting at propertyOffset() leaves out the properties inherited from QWidget and QObject.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        ASSERT_TRUE(p.hasNotifySignal()) << p.name();
        // This makes the table complete: a property added to Label without a row in changes()
        // fails here by name.
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Change& c) { return p.name() == std::string(c.property); }))
                << p.name() << " has no case";
    }
    for (const Change& c : table) {
        SCOPED_TRACE(c.property);
        QWidget parent;
        Label label(u"Signals"_qs, &parent);
        EXPECT_EQ(propertyOf(c.property).notifySignal(), c.signal);
        int count = 0;
        c.listen(label, count);
        const QVariant current = label.property(c.property);
        const int passes = VellumarkAccess::renderPassCount(LabelAccess::control(label));
        // Writing back the value just read must be accepted, and yet neither signal nor start a
        // render pass.
        ASSERT_TRUE(label.setProperty(c.property, current));
        EXPECT_EQ(count, 0) << "the value it holds";
        EXPECT_EQ(VellumarkAccess::renderPassCount(LabelAccess::control(label)), passes);
        ASSERT_TRUE(label.setProperty(c.property, c.other));
        EXPECT_EQ(count, 1);
        // The label is given the value as it now reports it, which need not have the form in which
        // it was set, so a value altered on its way in must still compare equal to itself.
        ASSERT_TRUE(label.setProperty(c.property, label.property(c.property)));
        EXPECT_EQ(count, 1);
    }
}

// A change made on the control itself (the property page does so) is signalled as well.
TEST(LabelSignals, AChangeThroughTheControlIsSignalled)
{
    QWidget parent;
    Label label(&parent);
    QStringList captions;
    QObject::connect(&label, &Label::captionChanged, [&](const QString& s) { captions << s; });
    // This goes to the control by its own property name and bypasses Label::setCaption(), so the
    // signal has to come from the control's notice of the change, not from the setter.
    dispatch::setProperty(LabelAccess::control(label), u"Caption", Variant(u"From the page"));
    EXPECT_EQ(captions, QStringList{u"From the page"_qs});
}

// The arguments must arrive as Qt's own types, with the point in the label's pixels and equal to
// the event's local position.
TEST(LabelSignals, MouseSignalsGiveQtButtonsAndPixels)
{
    QWidget parent;
    Label label(u"mouse"_qs, &parent);
    parent.show();
    std::vector<std::tuple<Qt::MouseButtons, Qt::KeyboardModifiers, QPoint>> downs;
    QObject::connect(&label, &Label::mouseDown, [&](Qt::MouseButtons b, Qt::KeyboardModifiers m, const QPoint& p) {
        downs.emplace_back(b, m, p);
    });
    const QPointF at(7, 5);
    // Qt gives both the button that caused the event and the buttons then held. On the press both
    // are Left; on the release nothing is held any more.
    QMouseEvent press(QEvent::MouseButtonPress, at, label.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier | Qt::ControlModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label.mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(&label, &press);
    QApplication::sendEvent(&label, &release);
    // The release must not raise mouseDown again. This also guards the reads of the first element
    // below.
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(std::get<0>(downs[0]), Qt::MouseButtons(Qt::LeftButton));
    EXPECT_EQ(std::get<1>(downs[0]), Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(std::get<2>(downs[0]), QPoint(7, 5));
}

// ---- 6: values the label has no meaning for ----------------------------------------------

TEST(LabelRefusedValues, EachIsReportedOnceByNameAndChangesNothing)
{
    struct Case {
        const char* property;
        std::function<void(Label&)> set;
        const char* named;  // what the warning quotes of the value
    };
    // The first OLE value has a high byte that marks neither a plain colour nor a system one; the
    // second has the system mark with an index the label does not take. Shape 16 falls in the gap
    // between 15 and 99. A colour with alpha is quoted as #AARRGGBB, so 0x80 comes first. 1e300 is
    // a valid double but far beyond the largest float, about 3.4e38, which is what the control
    // could hold.
    const std::vector<Case> cases = {
        {"foreOleColor", [](Label& l) { l.setForeOleColor(0xFF000000u); }, "0xFF000000"},
        {"foreOleColor", [](Label& l) { l.setForeOleColor(0x80000099u); }, "0x80000099"},
        {"borderStyle", [](Label& l) { l.setBorderStyle(static_cast<Label::BorderStyle>(42)); }, "42"},
        {"backColor", [](Label& l) { l.setBackColor(QColor()); }, "invalid QColor"},
        {"shadowColor", [](Label& l) { l.setShadowColor(QColor(0xFF, 0, 0, 0x80)); }, "#80ff0000"},
        {"mousePointer", [](Label& l) { l.setMousePointer(static_cast<Label::MousePointer>(16)); }, "16"},
        {"backColorRole", [](Label& l) { l.setBackColorRole(static_cast<Label::SystemColor>(25)); }, "25"},
        {"labelAngle", [](Label& l) { l.setLabelAngle(1e300); }, "1e+300"},
    };
    for (const Case& c : cases) {
        // The quoted value names the row, since two rows share the property foreOleColor.
        SCOPED_TRACE(c.named);
        QWidget parent;
        Label label(u"Refused"_qs, &parent);
        const QMetaObject& meta = Label::staticMetaObject;
        std::vector<QVariant> before;
        // Each property is remembered, not just the one being set, because a refused value must
        // not disturb its neighbours either, such as a colour's role.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            before.push_back(meta.property(i).read(&label));
        int signals_ = 0;
        // The listeners of the whole table feed one counter, so a signal from an unrelated
        // property counts as a failure too.
        for (const Change& ch : changes())
            ch.listen(label, signals_);
        // Caught from here on, after the label has been built and its listeners connected, so the
        // one warning expected is the setter's.
        WarningsCaught warnings;
        c.set(label);
        const QStringList caught = warnings.take();
        // The caught texts are printed on failure, and the ASSERT keeps front() below from reading
        // an empty list.
        ASSERT_EQ(caught.size(), 1) << caught.join(u'\n').toStdString();
        // The message has a fixed start, for example "vm::Label: borderStyle not set: ", so the
        // property can be found by its Qt name; the refused value is looked for separately.
        EXPECT_TRUE(caught.front().startsWith(u"vm::Label: "_qs + QLatin1String(c.property) + u" not set: "_qs))
                << caught.front().toStdString();
        EXPECT_TRUE(caught.front().contains(QLatin1String(c.named))) << caught.front().toStdString();
        EXPECT_EQ(signals_, 0);
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            // QPixmap has no equality operator, so two variants holding one never compare equal,
            // and the icon is left out.
            if (meta.property(i).metaType() != QMetaType::fromType<QPixmap>()) {
                // The list begins at Label's first own property, so the offset is taken off the
                // index.
                EXPECT_EQ(meta.property(i).read(&label), before[static_cast<std::size_t>(i - meta.propertyOffset())])
                        << meta.property(i).name();
            }
        }
    }
}

}  // namespace
}  // namespace vm
