/*
 * Builds a property page with four tabs for one label control, loads the label's properties into
 * the fields and writes them back on apply. The constructor creates the fields and leaves the
 * lists empty. SelectionChanged then takes the first selected control, loads the fields, fills the
 * lists and sets mLoaded; until then MarkChanged and the preview do nothing, so loading counts as
 * no change. The label's own properties go through Get and Set, and those of its extender through
 * the m_extender table, which load and apply both walk.
 */
#include "propertypage/ppgeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "interaction/modfunctions.h"
#include "platform/childcontrol.h"
#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "propertypage/editors.h"
#include "propertypage/modenumfonts.h"
#include "propertypage/placedlayout.h"

namespace vm {

namespace {

using namespace ppgeneral;

// Sizes the layout gives in twips.
constexpr double kDialSide = 1695;
constexpr double kIconSide = 540;
constexpr double kSmallButtonSide = 255;
constexpr double kPickerWidth = 2415;
constexpr double kPickerHeight = 255;
constexpr double kPreviewWidth = 3855;
constexpr double kPreviewHeight = 1335;
constexpr double kPrefixWidth = 735;
constexpr double kToolTipWidth = 2940;
constexpr double kToolTipHeight = 1290;
constexpr double kCaptionHeight = 1530;

// The layout's own spacing, in pixels.
constexpr int32_t kMargin = 8;
constexpr int32_t kGap = 4;
constexpr int32_t kFieldHeight = 21;
constexpr int32_t kRowStep = 24;
constexpr int32_t kLabelHeight = 16;            // a label above its field
// The step from one label-above-field row to the next: 16 + 21 + 4 + 2 = 43 pixels. The 2 is the
// space between a label and its field, which the Build methods add again as kLabelHeight + 2, so
// the two places have to change together.
constexpr int32_t kAboveStep = kLabelHeight + kFieldHeight + kGap + 2;
constexpr int32_t kLabelColumn = 100;           // right-aligned labels left of their fields
// 8 + 100 + 4 = 112, the left edge that the General and Extender tabs share for their first column
// of fields.
constexpr int32_t kFieldLeft = kMargin + kLabelColumn + kGap;
constexpr int32_t kComboWidth = 126;
constexpr int32_t kCheckWidth = 130;
constexpr int32_t kShortField = 60;
constexpr int32_t kWideField = 200;
constexpr int32_t kFrameInset = 6;
constexpr int32_t kFocusSinkOffset = -100;      // cmdFocus lies outside the visible area
constexpr int32_t kFocusSinkSide = 10;

// Twips become whole pixels by the screen's own ratio. At 15 twips per pixel the icon's 540 give
// 36, the dial's 1695 give 113 and a small button's 255 give 17; the worked numbers further down
// use this ratio.
int32_t pxX(double twips) { return roundToLong(twips / Screen::twipsPerPixelX()); }
int32_t pxY(double twips) { return roundToLong(twips / Screen::twipsPerPixelY()); }

// Widens each char to one UTF-16 unit, which is right for ASCII such as the digits and minus sign
// that std::to_string gives.
std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// In the lists from here to kHyperlinks the position of a text is the property's value, so
// "Opaque" stands for BackStyle 1. Load selects by that position and apply writes it back, so
// inserting or reordering entries changes what is stored in the label.
const std::vector<std::u16string_view> kBackStyles{u"Transparent Background", u"Opaque", u"Transparent Text"};
const std::vector<std::u16string_view> kAlignHoriz{u"Left Justify", u"Right Justify", u"Center", u"Fit Width"};
const std::vector<std::u16string_view> kAlignVert{u"Top Justify", u"Bottom Justify", u"Middle", u"Fit Height"};
const std::vector<std::u16string_view> kBorderStyles{u"NoBorder",  u"Single",     u"ThinRaised", u"ThickRaised",
                                                      u"ThinInset", u"ThickInset", u"Etched",     u"Bump"};
const std::vector<std::u16string_view> kMouseOverEffects{u"None",           u"Toggle Bold",          u"Toggle Italic",
                                                          u"Toggle Underline", u"Toggle Strikethrough", u"Invert Colors"};
const std::vector<std::u16string_view> kHyperlinks{u"None", u"HTTP", u"HTTPS", u"FILE", u"EMAIL", u"Custom"};
// Here the position means nothing. The size is read from the combo's text, so these are only
// suggestions and a typed size such as 8.25 works as well.
const std::vector<std::u16string_view> kFontSizes{u"8",  u"9",  u"10", u"11", u"12", u"14", u"16", u"18",
                                                   u"20", u"22", u"24", u"26", u"28", u"36", u"48", u"72"};

void addItems(QComboBox& combo, std::span<const std::u16string_view> items)
{
    for (std::u16string_view item : items)
        attempt([&] { addListItem(combo, item); });
}

// Selects the item whose position is the value; a value without an item selects nothing.
void selectValue(QComboBox& combo, int32_t value)
{
    // With the six hyperlink types the values 0 to 5 pass and 6 raises. FillLists makes each
    // selection inside its own attempt, so the error leaves that one list without a selection and
    // the next list is still filled.
    if (value < 0 || value >= combo.count())
        raise(err::kInvalidPropertyValue, "Invalid property value: the list has no item " + std::to_string(value));
    combo.setCurrentIndex(value);
}

// A field of the page, on the layout at its place. Every field keeps its name as its object
// name, for automation and accessibility.
template <typename Field>
Field* placed(PlacedLayout& on, Field* field, const char* name, QRect place)
{
    // The name is set before the field is placed, and the field comes back with its own type, so
    // that a caller can create, name, place and keep a field in one expression.
    field->setObjectName(QString::fromLatin1(name));
    on.place(field, place);
    return field;
}

// A drop-down list, where the user can only pick an item, or with `typed` a drop-down combo,
// where the user may also type. Picking runs `onClick`, typing `onType`, whether the user or
// the program does it.
QComboBox* comboBox(PlacedLayout& on, const char* name, std::u16string_view accessibleName, QRect place,
                    std::function<void()> onClick, std::function<void()> onType = {})
{
    auto* combo = placed(on, new QComboBox(on.parentWidget()), name, place);
    combo->setAccessibleName(platform::toQString(accessibleName));
    // The presence of onType is what makes the combo editable. Without it the text can only be
    // that of a list item, and no handler for typing is connected.
    if (onType) {
        combo->setEditable(true);
        // Qt's default completer would extend what the user types to a matching item, and its
        // default insert policy would add the typed text to the list on Enter. With both off, the
        // text stays as typed and the list stays as FillLists filled it.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(combo, &QComboBox::editTextChanged, combo,
                         [onType = std::move(onType)] { attempt(onType); });
    }
    // The signal comes only when the index really changes, so picking the selected item again runs
    // nothing. The handler runs inside attempt because Qt does not support exceptions that leave a
    // slot.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [onClick = std::move(onClick)] { attempt(onClick); });
    return combo;
}

Qt::CheckState checkValue(bool on) { return on ? Qt::Checked : Qt::Unchecked; }

// The page's surface is a window by its handle; child controls go on windows by theirs.
QWidget* widgetOn(WindowHandle window) { return platform::liveParent(window, "a field of the page"); }
WindowHandle handleOf(QWidget* widget) { return platform::handleOf(widget); }

// Tristate, so that the program can grey it, but a click only ever ticks or clears.
class CheckField final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Qt's own cycle for a tristate box passes through the partial state. Here a greyed box
    // becomes ticked on the first click and then alternates between ticked and cleared.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

QCheckBox* checkBox(PlacedLayout& on, const char* name, std::u16string_view caption, int32_t left, int32_t top,
                    int32_t width, std::function<void()> onClick)
{
    auto* box = placed(on, new CheckField(platform::toQString(caption), on.parentWidget()), name,
                       {left, top, width, kFieldHeight});
    box->setTristate(true);
    QObject::connect(box, &QCheckBox::stateChanged, box, [onClick = std::move(onClick)] { attempt(onClick); });
    return box;
}

QLabel* fieldLabel(PlacedLayout& on, const char* name, std::u16string_view text, Qt::Alignment align, QRect place)
{
    auto* label = placed(on, new QLabel(platform::toQString(text), on.parentWidget()), name, place);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QLabel* rightLabel(PlacedLayout& on, const char* name, std::u16string_view text, int32_t top, int32_t left = kMargin,
                   int32_t width = kLabelColumn)
{
    return fieldLabel(on, name, text, Qt::AlignRight, {left, top, width, kFieldHeight});
}

QLabel* aboveLabel(PlacedLayout& on, const char* name, std::u16string_view text, int32_t left, int32_t top,
                   int32_t width)
{
    return fieldLabel(on, name, text, Qt::AlignLeft, {left, top, width, kLabelHeight});
}

// A group, not placed yet: where its fields go below its title depends on its font only.
QGroupBox* groupBox(QWidget* parent, const char* name, std::u16string_view title)
{
    auto* group = new QGroupBox(platform::toQString(title), parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// Where a group's fields go below its title, in the group's own pixels.
QRect contentArea(const QGroupBox& group) { return group.contentsRect(); }

// Puts the group at its place; its fields go on the layout this gives.
PlacedLayout& placeGroup(PlacedLayout& on, QGroupBox* group, QRect place)
{
    on.place(group, place);
    // The new layout installs itself on the group, which then owns it, so the returned reference
    // lasts as long as the group. It takes the group's size before growth together with the page's
    // design font; the group inherits the page's font, so the group and the fields in it grow by
    // the same factor.
    return *new PlacedLayout(group, on.designFont(), place.size());
}

// A one-line box; `onChange` runs whenever its text changes, typed or set by the program.
QLineEdit* lineBox(PlacedLayout& on, const char* name, std::u16string_view accessibleName, QRect place,
                   std::function<void()> onChange)
{
    auto* box = placed(on, new QLineEdit(on.parentWidget()), name, place);
    box->setAccessibleName(platform::toQString(accessibleName));
    if (onChange)
        QObject::connect(box, &QLineEdit::textChanged, box, [onChange = std::move(onChange)] { attempt(onChange); });
    return box;
}

// A push button. A tool button, as it is the one that can show the style's arrow; made to take
// the focus like a push button. Its caption stays its accessible text when it shows an arrow.
QToolButton* button(PlacedLayout& on, const char* name, std::u16string_view caption, QRect place,
                    std::function<void()> onClick)
{
    auto* b = placed(on, new QToolButton(on.parentWidget()), name, place);
    b->setText(platform::toQString(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QToolButton::clicked, b, [onClick = std::move(onClick)] {
        // A button may come without a handler, as cmdFocus does, and an empty std::function must
        // not be called.
        if (onClick)
            attempt(onClick);
    });
    return b;
}

// A child control's surface, on the layout with its top left corner at the point; it keeps the
// size it gives itself.
QWidget* placeControl(PlacedLayout& on, UserControl& control, const char* name, QPoint corner)
{
    // The layout moves only the surface's corner, also when the font grows, so a caller sets the
    // control's width and height itself before placing it.
    placeChildControl(control, handleOf(on.parentWidget()), corner.x(), corner.y());
    QWidget* surface = platform::surfaceWidget(control);
    surface->setObjectName(QString::fromLatin1(name));
    on.placeAt(surface, corner);
    return surface;
}

// The Tab key visits the fields in the order given.
void chainTabOrder(std::initializer_list<QWidget*> fields)
{
    QWidget* previous = nullptr;
    for (QWidget* field : fields) {
        // Each call places one field directly after another, so the pairs have to be linked from
        // first to last: a to b, then b to c.
        if (previous)
            QWidget::setTabOrder(previous, field);
        previous = field;
    }
}

// The tab control; it knows where its pages go before it is shown and lays them out.
class PageTabs final : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    QRect pageArea() const
    {
        // The style works out the rectangle from the tab control's size and its tab bar, so the
        // control has to be placed and its tabs added before this is asked. The page widgets
        // themselves have no useful size until the control has been laid out.
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

}  // namespace

// The greyed state counts as not ticked, so apply writes False for it.
bool ppgeneral::isTicked(const QCheckBox& box) { return box.checkState() == Qt::Checked; }

std::u16string ppgeneral::textOf(const QLineEdit& box) { return platform::fromQString(box.text()); }
void ppgeneral::setTextOf(QLineEdit& box, std::u16string_view text) { box.setText(platform::toQString(text)); }

void ppgeneral::addListItem(QComboBox& combo, std::u16string_view text)
{
    // A new item selects nothing and leaves a combo's typed text alone: Qt would select the
    // first item put into an empty box.
    const int selected = combo.currentIndex();
    const QString typed = combo.currentText();
    // Adding an item can change the current index and the edit text. With the signals blocked,
    // neither the onClick nor the onType handler of the combo runs while a list is being filled.
    const QSignalBlocker quiet(&combo);
    combo.addItem(platform::toQString(text));
    if (selected < 0)
        combo.setCurrentIndex(-1);
    // Clearing the index also clears the text of an editable combo, so the typed text is put back
    // last.
    if (combo.isEditable())
        combo.setEditText(typed);
}

void ppgeneral::showImage(QLabel& view, const Picture* picture)
{
    // A null picture empties the label; this is how a deleted icon disappears from its box.
    if (picture)
        view.setPixmap(QPixmap::fromImage(pictureImage(*picture)));
    else
        view.clear();
}

// The order of the steps matters. The surface gets its size and then the standard font, and only
// then is the PlacedLayout made, because it takes the font it finds as the design font; set later,
// the standard font could itself count as growth. The tabs come next, since the sheets need the
// area the tab control leaves for its pages.
ppGeneral::ppGeneral(PropertyPageSite& site) : m_site(site)
{
    m_surface.setWidth(kPageWidth);
    m_surface.setHeight(kPageHeight);
    // A page shows its texts in the standard font object's face and size, whatever the desktop's.
    setWindowFont(m_surface.window(), StdFont());
    QWidget* root = widgetOn(m_surface.window());
    // The page's design is at that font: a larger one grows it.
    auto* page = new PlacedLayout(root, root->font(), QSize(pxX(kPageWidth), pxY(kPageHeight)));
    auto* tabs = placed(*page, new PageTabs(root), "SSTab1", {kMargin, kMargin, pxX(kTabWidth), pxY(kTabHeight)});
    // The sheets below are fetched by tab index, so the order of these titles and the kTab
    // constants have to agree.
    for (const char16_t* title : {u"General", u"Font", u"Hyperlink", u"Extender"})
        tabs->addTab(new QWidget, platform::toQString(title));
    SSTab1 = tabs;
    const QSize area = tabs->pageArea().size();
    const auto sheet = [&](int tab) { return new PlacedLayout(tabs->widget(tab), page->designFont(), area); };
    // ChangeIcon and DeleteIcon move the focus to this button, which takes it off the small button
    // that was clicked. It has no click handler.
    cmdFocus = button(*page, "cmdFocus", u"cmdFocus", {kFocusSinkOffset, kFocusSinkOffset, kFocusSinkSide, kFocusSinkSide},
                      nullptr);
    // Out of the Tab order; it still takes the focus when the page gives it.
    cmdFocus->setFocusPolicy(Qt::ClickFocus);
    BuildGeneral(*sheet(kTabGeneral));
    BuildFont(*sheet(kTabFont));
    BuildHyperlink(*sheet(kTabHyperlink));
    BuildExtender(*sheet(kTabExtender));
    // The table keeps references to the fields and gets them by dereferencing the member pointers,
    // so it can be built only after BuildExtender has created them.
    BuildExtenderFields();
}

ppGeneral::~ppGeneral()
{
    // The child controls' windows lie on the page; take them off before either goes.
    for (UserControl* child : {&ctlRotator1.surface(), &cpForeColor.surface(), &cpBackColor.surface(),
                               &cpShadowColor.surface()})
        releaseChildControl(*child);
}

void ppGeneral::BuildGeneral(PlacedLayout& on)
{
    QWidget* page = on.parentWidget();
    const QSize area = on.designSize();
    // Rows start at 8, 32, 56 and so on; the step of 24 leaves 3 pixels between fields that are 21
    // high.
    const auto row = [](int n) { return kMargin + n * kRowStep; };
    const int32_t checkLeft = kFieldLeft + kComboWidth + kGap;
    // Creates a label and its combo and stores both in the members passed by reference. The combos
    // stay empty here; FillLists adds their items and selects the label's values.
    const auto combo = [&](QLabel*& label, QComboBox*& box, const char* labelName, const char* name,
                           std::u16string_view text, int n) {
        label = rightLabel(on, labelName, text, row(n));
        box = comboBox(on, name, text, {kFieldLeft, row(n), kComboWidth, kFieldHeight}, [this] { MarkChanged(); });
    };
    combo(lblBackStyle, cmbBackStyle, "lblBackStyle", "cmbBackStyle", u"BackStyle:", 0);
    combo(lblAlignHoriz, cmbAlignHoriz, "lblAlignHoriz", "cmbAlignHoriz", u"AlignHoriz:", 1);
    combo(lblAlignVert, cmbAlignVert, "lblAlignVert", "cmbAlignVert", u"AlignVert:", 2);
    combo(lblBorderStyle, cmbBorderStyle, "lblBorderStyle", "cmbBorderStyle", u"BorderStyle:", 3);
    combo(lblMouseOverEffect, cmbMouseOverEffect, "lblMouseOverEffect", "cmbMouseOverEffect", u"MouseOverEffect:", 4);
    combo(lblMousePointer, cmbMousePointer, "lblMousePointer", "cmbMousePointer", u"MousePointer:", 5);

    const auto check = [&](const char* name, std::u16string_view caption, int n) {
        return checkBox(on, name, caption, checkLeft, row(n), kCheckWidth / 2, [this] { MarkChanged(); });
    };
    chkAutoSize = check("chkAutoSize", u"AutoSize", 0);
    chkEnabled = check("chkEnabled", u"Enabled", 1);

    // The angle group at the right, over rows 1 to 6: tall enough for the box and the whole
    // dial below its title, down to the caption's box.
    const int32_t dial = pxX(kDialSide);
    // The dial sets the width: 113 pixels plus an inset of 6 on each side make 125. The text box
    // above the dial gets the dial's width, so both line up.
    const int32_t angleWidth = dial + 2 * kFrameInset;
    fraLabelAngle = groupBox(page, "fraLabelAngle", u"LabelAngle");
    // Only the top of the contents rectangle is used, as the group has no final size yet. It is
    // the height of the title in the group's font, and the group's own height is then added up
    // from it.
    const int32_t angleTop = contentArea(*fraLabelAngle).top();
    const int32_t angleHeight = angleTop + kFieldHeight + kGap + dial + kFrameInset;
    PlacedLayout& angle =
        placeGroup(on, fraLabelAngle, {area.width() - kMargin - angleWidth, kMargin / 2, angleWidth, angleHeight});
    txtLabelAngle = lineBox(angle, "txtLabelAngle", u"LabelAngle", {kFrameInset, angleTop, dial, kFieldHeight},
                            [this] { txtLabelAngle_Change(); });
    ctlRotator1.surface().setWidth(kDialSide);
    ctlRotator1.surface().setHeight(kDialSide);
    QWidget* dialField = placeControl(angle, ctlRotator1.surface(), "ctlRotator1",
                                      {kFrameInset, angleTop + kFieldHeight + kGap});
    // The dial gets its initial values before the handler is connected, so setting them up does
    // not reach ctlRotator1_Changed and the text box.
    ctlRotator1.UserControl_InitProperties();
    ctlRotator1.setAccessibleName(u"LabelAngle dial");
    // The dial and the text box update each other: turning the dial writes the box, and a change
    // of the box sets the dial's angle. The exchange ends at the latest when the box is given the
    // text it already shows, because QLineEdit then emits no textChanged.
    ctlRotator1.setOnChanged([this] { ctlRotator1_Changed(); });

    // The mouse icon beside rows 5 and 6.
    fraMouseIcon = BuildIconGroup(on, {checkLeft, row(4)}, u"MouseIcon", imgMouseIcon, cmdMouseIconChange,
                                  cmdMouseIconDelete, u"Change MouseIcon", u"Delete MouseIcon");

    lblCaption = aboveLabel(on, "lblCaption", u"Caption:", kMargin, row(6), kLabelColumn);
    txtCaption = BuildMultiLine(on, "txtCaption", u"Caption", MultiLineBox::ScrollBars::Vertical,
                                {kMargin, row(6) + kLabelHeight + 2, area.width() - 2 * kMargin, pxY(kCaptionHeight)});
    chainTabOrder({cmbBackStyle, chkAutoSize, txtLabelAngle, dialField, cmbAlignHoriz, chkEnabled, cmbAlignVert,
                   cmbBorderStyle, cmbMouseOverEffect, cmdMouseIconChange, cmdMouseIconDelete, cmbMousePointer,
                   txtCaption});
}

MultiLineBox* ppGeneral::BuildMultiLine(PlacedLayout& on, const char* name, std::u16string_view accessibleName,
                                        MultiLineBox::ScrollBars scrollBars, QRect place)
{
    auto* box = placed(on, new MultiLineBox(on.parentWidget(), scrollBars), name, place);
    box->setAccessibleName(platform::toQString(accessibleName));
    box->setOnChange([this] { MarkChanged(); });
    // The shift state is ignored, so the handler treats Enter the same with or without a modifier
    // key. The lambda can keep the plain pointer because the box itself owns the handler.
    box->setOnKeyDown([this, box](int16_t keyCode, int16_t) { return MultiLineKeyDown(*box, keyCode); });
    return box;
}

QGroupBox* ppGeneral::BuildIconGroup(PlacedLayout& on, QPoint corner, std::u16string_view title, IconImage& image,
                                     QToolButton*& change, QToolButton*& remove, std::u16string_view changeName,
                                     std::u16string_view deleteName)
{
    // Narrowed one character at a time, so the title has to be ASCII. "MouseIcon" gives the object
    // names fraMouseIcon, imgMouseIcon, cmdMouseIconChange and cmdMouseIconDelete.
    const std::string name(title.begin(), title.end());
    const int32_t icon = pxX(kIconSide);
    const int32_t small = pxX(kSmallButtonSide);
    QGroupBox* group = groupBox(on.parentWidget(), ("fra" + name).c_str(), title);
    // The three insets stand left of the icon, between the icon and the buttons, and right of the
    // buttons: 36 + 17 + 3 * 6 = 71 pixels wide. The height is 2 * 24 + 21 = 69.
    PlacedLayout& fields =
        placeGroup(on, group, {corner, QSize(icon + small + 3 * kFrameInset, 2 * kRowStep + kFieldHeight)});
    const int32_t top = contentArea(*group).top();
    image.view = placed(fields, new QLabel(group), ("img" + name).c_str(), {kFrameInset, top, icon, icon});
    image.view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int32_t buttonLeft = 2 * kFrameInset + icon;
    // Both buttons capture the IconImage by reference, so it has to live as long as they can be
    // clicked. The two callers pass members of the page.
    change = button(fields, ("cmd" + name + "Change").c_str(), u"...", {buttonLeft, top, small, small},
                    [this, &image] { ChangeIcon(image); });
    change->setAccessibleName(platform::toQString(changeName));
    remove = button(fields, ("cmd" + name + "Delete").c_str(), u"X", {buttonLeft, top + small + 2, small, small},
                    [this, &image] { DeleteIcon(image); });
    remove->setAccessibleName(platform::toQString(deleteName));
    return group;
}

void ppGeneral::showPicture(IconImage& image, std::shared_ptr<Picture> picture)
{
    // The shared pointer is what apply later writes to the label; the view only holds a pixmap
    // made from it. The two are changed together here, so the icon on show is the one that will be
    // applied. A null picture clears both.
    image.picture = std::move(picture);
    showImage(*image.view, image.picture.get());
}

void ppGeneral::BuildFont(PlacedLayout& on)
{
    QWidget* page = on.parentWidget();
    const int32_t picker = pxX(kPickerWidth);
    const int32_t nameWidth = 150;
    // The three columns start at 8, 166 and 234: the name takes 150 pixels, the size 60, with 8
    // between them. All three pickers stand in the last column, the first in the top row and the
    // other two beside the text options.
    const int32_t sizeLeft = kMargin + nameWidth + kGap * 2;
    const int32_t sizeWidth = 60;
    const int32_t pickerLeft = sizeLeft + sizeWidth + kGap * 2;
    const auto placePicker = [&](ColorPick& cp, QLabel*& label, const char* labelName, const char* pickName,
                                 std::u16string_view name, int32_t top) {
        label = aboveLabel(on, labelName, name, pickerLeft, top, picker);
        // The picker's size is set in twips, while its place is in pixels. This has to be done by
        // hand because placeControl never resizes a control.
        cp.surface().setWidth(kPickerWidth);
        cp.surface().setHeight(kPickerHeight);
        QWidget* field = placeControl(on, cp.surface(), pickName, {pickerLeft, top + kLabelHeight + 2});
        cp.surface().UserControl_InitProperties();
        cp.setAccessibleName(name);
        // Connected after the initial values are set, so that only later changes of the colour
        // redraw the preview and mark the page as changed.
        cp.setOnColorChanged([this] { FontEdited(); });
        return field;
    };

    lblFontName = aboveLabel(on, "lblFontName", u"Font Name:", kMargin, kMargin, nameWidth);
    const int32_t fieldTop = kMargin + kLabelHeight + 2;
    cmbFontName = comboBox(on, "cmbFontName", u"Font Name", {kMargin, fieldTop, nameWidth, kFieldHeight},
                           [this] { FontEdited(); });
    lblFontSize = aboveLabel(on, "lblFontSize", u"Font Size:", sizeLeft, kMargin, sizeWidth);
    // Both handlers are needed: picking a size changes the index and the edit text, while typing
    // changes the text alone.
    cmbFontSize = comboBox(on, "cmbFontSize", u"Font Size", {sizeLeft, fieldTop, sizeWidth, kFieldHeight},
                           [this] { FontEdited(); }, [this] { FontEdited(); });
    QWidget* foreField = placePicker(cpForeColor, lblForeColor, "lblForeColor", "cpForeColor", u"ForeColor", kMargin);

    // Text options, and the other two pickers beside them.
    const int32_t row2 = kMargin + kAboveStep;
    const int32_t optionsWidth = pickerLeft - kMargin - kGap * 2;
    // The frame is 218 pixels wide; less three insets of 6 that leaves 200, so each of the two
    // columns of check boxes is 100 wide.
    const int32_t checkWidth = (optionsWidth - 3 * kFrameInset) / 2;
    fraOptions = groupBox(page, "fraOptions", u"Text Options");
    PlacedLayout& options = placeGroup(on, fraOptions, {kMargin, row2, optionsWidth, 2 * kRowStep + 2 * kLabelHeight});
    const int32_t optionsTop = contentArea(*fraOptions).top();
    const auto check = [&](const char* name, std::u16string_view caption, int col, int line) {
        return checkBox(options, name, caption, kFrameInset + col * (checkWidth + kFrameInset),
                        optionsTop + line * kRowStep, checkWidth, [this] { FontEdited(); });
    };
    chkBoldFont = check("chkBoldFont", u"Bold Font", 0, 0);
    chkUnderlineFont = check("chkUnderlineFont", u"Underline Font", 1, 0);
    chkItalicFont = check("chkItalicFont", u"Italic Font", 0, 1);
    chkStrikethroughFont = check("chkStrikethroughFont", u"Strikeout Font", 1, 1);
    QWidget* backField = placePicker(cpBackColor, lblBackColor, "lblBackColor", "cpBackColor", u"BackColor", row2);
    // The second picker below the first row steps by kAboveStep with the picker's height in place
    // of a field's: 43 - 21 + 17 = 39 pixels.
    QWidget* shadowField = placePicker(cpShadowColor, lblShadowColor, "lblShadowColor", "cpShadowColor", u"ShadowColor",
                                       row2 + kAboveStep - kFieldHeight + pxY(kPickerHeight));

    // The preview and the shadow group.
    const int32_t row3 = row2 + 2 * kRowStep + 2 * kLabelHeight + kGap;
    const int32_t previewWidth = pxX(kPreviewWidth);
    const int32_t previewHeight = pxY(kPreviewHeight);
    lblFontPreview = aboveLabel(on, "lblFontPreview", u"Font Preview:", kMargin, row3, previewWidth);
    // The picture box is the surface that DrawFontPreview draws on, and the label placed below is
    // what the user sees. Both get the same size, one in twips and the other in pixels, so the
    // drawn image fills the label.
    picFontPreview.setSize(kPreviewWidth, kPreviewHeight);
    picFontPreviewView = placed(on, new QLabel(page), "picFontPreview",
                                {kMargin, row3 + kLabelHeight + 2, previewWidth, previewHeight});
    picFontPreviewView->setAccessibleName(QStringLiteral("Font Preview"));
    picFontPreviewView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // White until the first preview is drawn.
    QPalette blank = picFontPreviewView->palette();
    blank.setColor(QPalette::Window, Qt::white);
    picFontPreviewView->setPalette(blank);
    picFontPreviewView->setAutoFillBackground(true);

    const int32_t shadowLeft = kMargin + previewWidth + kGap * 2;
    // The group takes the width that is left of the tab, so a wider preview narrows it, and with
    // it the room for the nudge buttons between its two boxes.
    const int32_t shadowWidth = on.designSize().width() - shadowLeft - kMargin;
    fraShadow = groupBox(page, "fraShadow", u"Shadow");
    PlacedLayout& shadow = placeGroup(on, fraShadow, {shadowLeft, row3, shadowWidth, previewHeight + kLabelHeight + 2});
    const int32_t shadowTop = contentArea(*fraShadow).top();
    const int32_t boxWidth = 40;
    const int32_t small = pxX(kSmallButtonSide);
    lblShadowX = aboveLabel(shadow, "lblShadowX", u"ShadowX:", kFrameInset, shadowTop, boxWidth + kGap * 4);
    txtShadowX = lineBox(shadow, "txtShadowX", u"ShadowX",
                         {kFrameInset, shadowTop + kLabelHeight + small, boxWidth, kFieldHeight}, [this] { FontEdited(); });
    const int32_t yLeft = shadowWidth - kFrameInset - boxWidth;
    lblShadowY = aboveLabel(shadow, "lblShadowY", u"ShadowY:", yLeft - kGap * 4, shadowTop, boxWidth + kGap * 4);
    txtShadowY = lineBox(shadow, "txtShadowY", u"ShadowY", {yLeft, shadowTop + kLabelHeight + small, boxWidth, kFieldHeight},
                         [this] { FontEdited(); });

    // The nudge cross between the two boxes: up, left, right, down.
    const int32_t cx = shadowWidth / 2 - small / 2;
    // The middle row of the cross starts at the same height as the two text boxes. The up button
    // lies one button height above it, directly below the labels.
    const int32_t cy = shadowTop + kLabelHeight + small;
    // The order has to match the nudges array in cmdShadowNudge_Click, which gets only the index:
    // 0 takes 1 from ShadowY, 1 takes 1 from ShadowX, 2 adds 1 to ShadowX and 3 adds 1 to ShadowY.
    const struct {
        int32_t dx, dy;
        Qt::ArrowType arrow;
        const char16_t* caption;
    } cross[kNudgeCount] = {{0, -small, Qt::UpArrow, u"Shadow up"},
                            {-small, 0, Qt::LeftArrow, u"Shadow left"},
                            {small, 0, Qt::RightArrow, u"Shadow right"},
                            {0, small, Qt::DownArrow, u"Shadow down"}};
    for (int i = 0; i < kNudgeCount; ++i) {
        // A control array: its members share the name and tell themselves apart by index.
        cmdShadowNudge[i] = button(shadow, "cmdShadowNudge", cross[i].caption,
                                   {cx + cross[i].dx, cy + cross[i].dy, small, small}, [this, i] { cmdShadowNudge_Click(i); });
        cmdShadowNudge[i]->setProperty("index", i);
        cmdShadowNudge[i]->setArrowType(cross[i].arrow);
        cmdShadowNudge[i]->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    chainTabOrder({cmbFontName, cmbFontSize, foreField, chkBoldFont, chkUnderlineFont, chkItalicFont,
                   chkStrikethroughFont, backField, shadowField, txtShadowX, txtShadowY, cmdShadowNudge[0],
                   cmdShadowNudge[1], cmdShadowNudge[2], cmdShadowNudge[3]});
}

void ppGeneral::BuildHyperlink(PlacedLayout& on)
{
    QWidget* page = on.parentWidget();
    const QSize area = on.designSize();
    const int32_t fieldTop = kMargin + kLabelHeight + 2;
    const int32_t comboWidth = 110;
    const int32_t prefixLeft = kMargin + comboWidth + kGap * 2;
    const int32_t prefixWidth = pxX(kPrefixWidth);
    // There is no gap here, so the prefix box and the URL box stand side by side like one address:
    // the prefix runs from 126 to 175 and the URL starts at 175.
    const int32_t urlLeft = prefixLeft + prefixWidth;
    const int32_t fullWidth = area.width() - 2 * kMargin;
    // Two equal columns with 8 pixels between them for HyperCc and HyperBcc; the subject below
    // takes the full width.
    const int32_t halfWidth = (fullWidth - kGap * 2) / 2;
    const auto text = [&](QLineEdit*& box, const char* objectName, std::u16string_view name, int32_t left, int32_t top,
                          int32_t width) {
        box = lineBox(on, objectName, name, {left, top, width, kFieldHeight}, [this] { MarkChanged(); });
    };

    lblHyperlink = aboveLabel(on, "lblHyperlink", u"Hyperlink:", kMargin, kMargin, comboWidth);
    cmbHyperlink = comboBox(on, "cmbHyperlink", u"Hyperlink", {kMargin, fieldTop, comboWidth, kFieldHeight},
                            [this] { cmbHyperlink_Click(); });
    lblHypeUrl = aboveLabel(on, "lblHypeUrl", u"HyperUrl:", urlLeft, kMargin, area.width() - urlLeft - kMargin);
    // Needs no change handler. Its text is set by cmbHyperlink_Click alone in the code of the
    // page's tabs, and that method marks the change itself.
    txtHyperlinkType = lineBox(on, "txtHyperlinkType", u"Hyperlink prefix", {prefixLeft, fieldTop, prefixWidth, kFieldHeight},
                               nullptr);
    txtHyperlinkType->setEnabled(false);  // shows the prefix only
    text(txtHypeUrl, "txtHypeUrl", u"HyperUrl", urlLeft, fieldTop, area.width() - urlLeft - kMargin);

    const int32_t row2 = kMargin + kAboveStep;
    lblHyperCc = aboveLabel(on, "lblHyperCc", u"HyperCc:", kMargin, row2, halfWidth);
    text(txtHyperCc, "txtHyperCc", u"HyperCc", kMargin, row2 + kLabelHeight + 2, halfWidth);
    lblHyperBcc = aboveLabel(on, "lblHyperBcc", u"HyperBcc:", kMargin + halfWidth + kGap * 2, row2, halfWidth);
    text(txtHyperBcc, "txtHyperBcc", u"HyperBcc", kMargin + halfWidth + kGap * 2, row2 + kLabelHeight + 2, halfWidth);
    const int32_t row3 = row2 + kAboveStep;
    lblHyperSubject = aboveLabel(on, "lblHyperSubject", u"HyperSubject:", kMargin, row3, fullWidth);
    text(txtHyperSubject, "txtHyperSubject", u"HyperSubject", kMargin, row3 + kLabelHeight + 2, fullWidth);

    const int32_t row4 = row3 + kAboveStep;
    fraHyperBody = groupBox(page, "fraHyperBody", u"HyperBody");
    // The body takes the height that remains. row4 lies at 8 + 3 * 43 = 137, so a further row
    // above it would come straight out of the body's height.
    PlacedLayout& body = placeGroup(on, fraHyperBody, {kMargin, row4, fullWidth, area.height() - row4 - kMargin});
    ctlRTFEdit1 = BuildMultiLine(body, "ctlRTFEdit1", u"HyperBody", MultiLineBox::ScrollBars::Vertical,
                                 contentArea(*fraHyperBody));
    chainTabOrder({cmbHyperlink, txtHyperlinkType, txtHypeUrl, txtHyperCc, txtHyperBcc, txtHyperSubject, ctlRTFEdit1});
    // No type chosen yet: no prefix, the e-mail items disabled.
    cmbHyperlink_Click();
}

void ppGeneral::BuildExtender(PlacedLayout& on)
{
    const auto row = [](int n) { return kMargin + n * kRowStep; };
    // The columns follow from one another: the first field at 112, the second label at 176 and its
    // field at 240, the third label at 304 and its field at 368.
    const int32_t secondLabel = kFieldLeft + kShortField + kGap;
    const int32_t secondField = secondLabel + kShortField + kGap;
    const int32_t thirdLabel = secondField + kShortField + kGap;
    const int32_t thirdField = thirdLabel + kShortField + kGap;
    // 112 + 200 + 8 = 320, to the right of the wide fields. This overlaps the third column, so the
    // check boxes stay in rows 0 to 2 and the third column is used in rows 3 and 4 only.
    const int32_t checkLeft = kFieldLeft + kWideField + kGap * 2;
    struct Place {
        int32_t top, labelLeft, labelWidth, left, width;
    };
    // Builds the object names from the property, so "Tag" gives lblTag and txtTag. The caption,
    // colon included, also serves as the accessible name of the box.
    const auto text = [&](QLabel*& label, QLineEdit*& box, const char* property, std::u16string_view name, Place at) {
        label = rightLabel(on, ("lbl" + std::string(property)).c_str(), name, at.top, at.labelLeft, at.labelWidth);
        box = lineBox(on, ("txt" + std::string(property)).c_str(), name, {at.left, at.top, at.width, kFieldHeight},
                      [this] { MarkChanged(); });
    };
    const auto check = [&](const char* name, std::u16string_view caption, int32_t top) {
        return checkBox(on, name, caption, checkLeft, top, kCheckWidth, [this] { MarkChanged(); });
    };

    text(lblName, txtName, "Name", u"Name:", {row(0), kMargin, kLabelColumn, kFieldLeft, kWideField});
    chkVisible = check("chkVisible", u"Visible", row(0));
    text(lblTag, txtTag, "Tag", u"Tag:", {row(1), kMargin, kLabelColumn, kFieldLeft, kWideField});
    chkCausesValidation = check("chkCausesValidation", u"CausesValidation", row(1));
    text(lblHeight, txtHeight, "Height", u"Height:", {row(2), kMargin, kLabelColumn, kFieldLeft, kShortField});
    text(lblWidth, txtWidth, "Width", u"Width:", {row(2), secondLabel, kShortField, secondField, kShortField});
    chkTabStop = check("chkTabStop", u"TabStop", row(2));
    text(lblLeft, txtLeft, "Left", u"Left:", {row(3), kMargin, kLabelColumn, kFieldLeft, kShortField});
    text(lblTop, txtTop, "Top", u"Top:", {row(3), secondLabel, kShortField, secondField, kShortField});
    text(lblTabIndex, txtTabIndex, "TabIndex", u"TabIndex:", {row(3), thirdLabel, kShortField, thirdField, kShortField});

    lblDragMode = rightLabel(on, "lblDragMode", u"DragMode:", row(4));
    cmbDragMode = comboBox(on, "cmbDragMode", u"DragMode", {kFieldLeft, row(4), kShortField * 2 + kGap, kFieldHeight},
                           [this] { MarkChanged(); });
    text(lblIndex, txtIndex, "Index", u"Index:", {row(4), thirdLabel, kShortField, thirdField, kShortField});

    // The drag icon, laid out as the mouse icon, and the tool tip beside it.
    fraDragIcon = BuildIconGroup(on, {kMargin, row(5)}, u"DragIcon", imgDragIcon, cmdDragIconChange, cmdDragIconDelete,
                                 u"Change DragMode Icon", u"Delete DragMode Icon");

    // The width can be read already, since PlacedLayout sets a widget's geometry when it is
    // placed. The tool tip therefore follows the size of the icon group without a constant of its
    // own.
    const int32_t tipLeft = kMargin + fraDragIcon->width() + kGap * 2;
    lblToolTip = aboveLabel(on, "lblToolTip", u"ToolTipText:", tipLeft, row(5), pxX(kToolTipWidth));
    txtToolTip = BuildMultiLine(on, "txtToolTip", u"ToolTipText", MultiLineBox::ScrollBars::Both,
                                {tipLeft, row(5) + kLabelHeight + 2, pxX(kToolTipWidth), pxY(kToolTipHeight)});

    // Adds up what the tool tip box takes: 128 + 16 + 2 + 86 + 4 = 236. The last two rows start
    // below it, since the box is taller than the row grid would allow.
    const int32_t row7 = row(5) + kLabelHeight + 2 + pxY(kToolTipHeight) + kGap;
    text(lblHelpContextID, txtHelpContextID, "HelpContextID", u"HelpContextID:",
         {row7, kMargin, kLabelColumn, kFieldLeft, kShortField});
    text(lblWhatsThisHelpID, txtWhatsThisHelpID, "WhatsThisHelpID", u"WhatsThisHelpID:",
         {row7 + kRowStep, kMargin, kLabelColumn, kFieldLeft, kShortField});
    chainTabOrder({txtName, chkVisible, txtTag, chkCausesValidation, txtHeight, txtWidth, chkTabStop, txtLeft, txtTop,
                   txtTabIndex, cmbDragMode, txtIndex, cmdDragIconChange, cmdDragIconDelete, txtToolTip,
                   txtHelpContextID, txtWhatsThisHelpID});
}

// The extender properties in the order apply writes them; load reads the same order without
// DragMode, which the lists fill.
void ppGeneral::BuildExtenderFields()
{
    // An entry holds the property's name, a function that shows a value in the field, one that
    // reads the field back and one that disables it with its label. The functions refer to the
    // widgets directly, so the entries must not be used after the widgets are gone.
    const auto text = [this](std::u16string_view name, QLineEdit& box, QLabel& label) {
        m_extender.push_back({name, [&box](const Variant& v) { setTextOf(box, dispatch::valueToText(v)); },
                              [&box] { return Variant(textOf(box)); },
                              [&box, &label] {
                                  box.setEnabled(false);
                                  label.setEnabled(false);
                              }});
    };
    // A check box carries its own caption, so there is no separate label to disable.
    const auto check = [this](std::u16string_view name, QCheckBox& box) {
        m_extender.push_back({name, [&box](const Variant& v) { box.setCheckState(checkValue(v.toBool())); },
                              [&box] { return Variant::boolean(isTicked(box)); }, [&box] { box.setEnabled(false); }});
    };
    m_extender.push_back({u"ToolTipText", [this](const Variant& v) { txtToolTip->setText(dispatch::valueToText(v)); },
                          [this] { return Variant(txtToolTip->text()); },
                          [this] {
                              txtToolTip->setEnabled(false);
                              lblToolTip->setEnabled(false);
                          }});
    check(u"CausesValidation", *chkCausesValidation);
    // The load function is null because the list is still empty when LoadExtender runs and no item
    // could be selected. FillLists reads the property once the items are there, and LoadExtender
    // passes over this entry.
    m_extender.push_back({u"DragMode", nullptr, [this] { return Variant(int32_t{cmbDragMode->currentIndex()}); },
                          [this] {
                              cmbDragMode->setEnabled(false);
                              lblDragMode->setEnabled(false);
                          }});
    m_extender.push_back({u"DragIcon", [this](const Variant& v) { showPicture(imgDragIcon, v.toPicture()); },
                          [this] { return Variant(imgDragIcon.picture); },
                          [this] { fraDragIcon->setEnabled(false); }, true});
    text(u"HelpContextID", *txtHelpContextID, *lblHelpContextID);
    text(u"Height", *txtHeight, *lblHeight);
    text(u"Name", *txtName, *lblName);
    // A negative index is shown as an empty box, and an empty box is written back as -1, so an
    // unchanged page gives the same value again: -1 becomes "" and then -1, while 3 becomes "3"
    // and goes back as that text.
    m_extender.push_back({u"Index",
                          [this](const Variant& v) {
                              setTextOf(*txtIndex, v.toDouble() < 0 ? std::u16string() : dispatch::valueToText(v));
                          },
                          [this] {
                              const std::u16string t = textOf(*txtIndex);
                              const std::optional<double> n = editors::numberFromText(t);
                              // Text that is no number is treated like an empty box and also gives
                              // -1, so no error is raised for it here.
                              return !n || *n < 0 ? Variant(int32_t{-1}) : Variant(t);
                          },
                          [this] {
                              txtIndex->setEnabled(false);
                              lblIndex->setEnabled(false);
                          }});
    text(u"Left", *txtLeft, *lblLeft);
    text(u"TabIndex", *txtTabIndex, *lblTabIndex);
    check(u"TabStop", *chkTabStop);
    text(u"Tag", *txtTag, *lblTag);
    text(u"Top", *txtTop, *lblTop);
    check(u"Visible", *chkVisible);
    text(u"WhatsThisHelpID", *txtWhatsThisHelpID, *lblWhatsThisHelpID);
    text(u"Width", *txtWidth, *lblWidth);
}

// ---- the label and its extender --------------------------------------------------------------

Variant ppGeneral::Get(std::u16string_view name)
{
    // mLabel is null when nothing was selected. Each load group that calls Get then ends at its
    // first call, and its remaining fields keep what they had.
    if (!mLabel)
        raise(err::kObjectNotSet, "Object variable not set: the page has no label");
    return dispatch::getProperty(*mLabel, name);
}

void ppGeneral::Set(std::u16string_view name, const Variant& value)
{
    if (!mLabel)
        raise(err::kObjectNotSet, "Object variable not set: the page has no label");
    dispatch::setProperty(*mLabel, name, value);
}

// Gives nothing in four cases: the page has no label, the label has no extender, reading the
// property raises an error, or IsAccessible refuses the value. Callers need no distinction between
// them: load disables the field and apply leaves the property alone.
std::optional<Variant> ppGeneral::ReadExtender(std::u16string_view name)
{
    std::optional<Variant> value;
    attempt([&] {
        if (!mLabel)
            return;
        const std::shared_ptr<Dispatch> extender = mLabel->GetExtender();
        if (!extender)
            return;
        Variant v = extender->getProperty(name);
        if (IsAccessible(v))
            value = std::move(v);
    });
    return value;
}

// ---- change tracking, load and apply --------------------------------------------------------

void ppGeneral::MarkChanged()
{
    // The fields' handlers also run when the program sets the fields, so without this test
    // building and loading the page would already report a change to the site.
    if (mLoaded)
        m_site.setChanged(true);
}

void ppGeneral::SelectionChanged()
{
    // Once the page is loaded, a further call does nothing, so edits that have not been applied
    // are not overwritten and mLabel stays the control that was loaded.
    if (mLoaded)
        return;
    // Each group loads on its own: a property the label refuses to give leaves its group, and the
    // groups after it still load.
    runSteps({
        [&] { mLabel = m_site.SelectedCount() > 0 ? m_site.SelectedControl(0) : nullptr; },
        [&] { LoadGeneral(); },
        [&] { LoadFont(); },
        [&] { LoadHyperlink(); },
        [&] { LoadExtender(); },
        [&] { SSTab1->setCurrentIndex(kTabGeneral); },
        [&] { FillLists(); },
    });
    // Set after the lists are filled, since each selection made there runs the same handlers as a
    // click. The preview tests this flag as well, so its first drawing has to come after it.
    mLoaded = true;
    DrawFontPreview();
}

void ppGeneral::LoadGeneral()
{
    chkAutoSize->setCheckState(checkValue(Get(u"AutoSize").toBool()));
    // The new text also turns the dial: the box's textChanged runs txtLabelAngle_Change, which
    // passes the number to the dial.
    setTextOf(*txtLabelAngle, editors::singleText(Get(u"LabelAngle").toSingle()));
    txtCaption->setText(Get(u"Caption").toString());
    chkEnabled->setCheckState(checkValue(Get(u"Enabled").toBool()));
    showPicture(imgMouseIcon, Get(u"MouseIcon").toPicture());
}

void ppGeneral::LoadFont()
{
    // The offsets are read as whole numbers, and ApplyFont rounds to whole numbers again, so a
    // fraction typed into the box affects the preview but not the stored value.
    setTextOf(*txtShadowY, ascii(std::to_string(Get(u"ShadowY").toLong())));
    setTextOf(*txtShadowX, ascii(std::to_string(Get(u"ShadowX").toLong())));
    const std::shared_ptr<StdFont> font = Get(u"Font").toFont();
    if (!font)
        raise(err::kObjectNotSet, "Object variable not set: the label has no font");
    // The clone is the page's working font. The preview changes it with every edit on the Font
    // tab, and the label's own font stays as it is until apply. If the label gives no font, the
    // step has ended above and the styles and colours are not loaded.
    m_previewFont = font->clone();
    chkBoldFont->setCheckState(checkValue(m_previewFont->bold()));
    chkItalicFont->setCheckState(checkValue(m_previewFont->italic()));
    chkUnderlineFont->setCheckState(checkValue(m_previewFont->underline()));
    chkStrikethroughFont->setCheckState(checkValue(m_previewFont->strikethrough()));
    // Colours are passed as signed 32-bit numbers. One with the high bit set, such as &H8000000F,
    // is read as -2147483633; the cast here and the opposite one in ApplyFont convert between the
    // two forms.
    cpForeColor.setColor(static_cast<OleColor>(Get(u"ForeColor").toLong()));
    cpBackColor.setColor(static_cast<OleColor>(Get(u"BackColor").toLong()));
    cpShadowColor.setColor(static_cast<OleColor>(Get(u"ShadowColor").toLong()));
}

void ppGeneral::LoadHyperlink()
{
    setTextOf(*txtHypeUrl, Get(u"HyperUrl").toString());
    setTextOf(*txtHyperCc, Get(u"HyperCc").toString());
    setTextOf(*txtHyperBcc, Get(u"HyperBcc").toString());
    setTextOf(*txtHyperSubject, Get(u"HyperSubject").toString());
    ctlRTFEdit1->setText(Get(u"HyperBody").toString());
}

void ppGeneral::LoadExtender()
{
    runStepsOver(m_extender, [this](const ExtenderField& field) {
        if (!field.load)
            return;
        // A property that cannot be read leaves its field greyed, so the user cannot edit a value
        // that has nowhere to go.
        if (const std::optional<Variant> value = ReadExtender(field.name))
            field.load(*value);
        else
            field.disable();
    });
}

void ppGeneral::FillLists()
{
    // The items have to be added before the value is selected, because selectValue checks the
    // value against the number of items.
    const auto fill = [this](QComboBox& combo, const std::vector<std::u16string_view>& items, std::u16string_view property) {
        addItems(combo, items);
        // Reading and selecting share one attempt, so a property that fails leaves its list filled
        // but with nothing selected.
        attempt([&] { selectValue(combo, Get(property).toLong()); });
    };
    fill(*cmbBackStyle, kBackStyles, u"BackStyle");
    fill(*cmbAlignHoriz, kAlignHoriz, u"AlignHoriz");
    fill(*cmbAlignVert, kAlignVert, u"AlignVert");
    attempt([&] { FillFontList(*cmbFontName); });
    attempt([&] {
        cmbFontName->setCurrentIndex(cmbFontName->findText(platform::toQString(Get(u"Font").toFont()->name()),
                                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
    });
    addItems(*cmbFontSize, kFontSizes);
    attempt([&] {
        // The size is set as text and not looked up in the list, so that one the list does not
        // offer, such as 8.25, is shown as it is.
        cmbFontSize->setEditText(platform::toQString(editors::doubleText(Get(u"Font").toFont()->size().toDouble())));
    });
    fill(*cmbHyperlink, kHyperlinks, u"Hyperlink");
    fill(*cmbBorderStyle, kBorderStyles, u"BorderStyle");
    attempt([&] {
        // The second half of the DragMode entry in m_extender. When the property cannot be read,
        // the list stays empty and greyed, and its items are added only when there is a value to
        // select.
        const std::optional<Variant> dragMode = ReadExtender(u"DragMode");
        if (!dragMode) {
            cmbDragMode->setEnabled(false);
            lblDragMode->setEnabled(false);
            return;
        }
        addItems(*cmbDragMode, dragmode::kNames);
        selectValue(*cmbDragMode, dragMode->toLong());
    });
    fill(*cmbMouseOverEffect, kMouseOverEffects, u"MouseOverEffect");
    addItems(*cmbMousePointer, pointer::kNames);
    attempt([&] {
        // The custom pointer has a value of its own that is not its position in the list, so it is
        // mapped to kCustomPointerItem. Smaller shapes are their own position, and any other value
        // selects nothing. ApplyGeneral maps the item back.
        const int32_t shape = Get(u"MousePointer").toLong();
        if (shape == pointer::kCustom)
            cmbMousePointer->setCurrentIndex(kCustomPointerItem);
        else if (shape >= 0 && shape < kCustomPointerItem)
            cmbMousePointer->setCurrentIndex(shape);
    });
}

// Emptying the caption touches the label only. The text box keeps its text, and the last step
// reads the caption from there, also after a group in between has failed.
void ppGeneral::ApplyChanges()
{
    // The caption is emptied first and given back last, so that an auto-sized label is not sized to
    // it on the way; a group that fails ends only itself.
    runSteps({
        [&] { Set(u"Caption", Variant(u"")); },
        [&] { ApplyGeneral(); },
        [&] { ApplyFont(); },
        [&] { ApplyHyperlink(); },
        [&] { ApplyExtender(); },
        [&] { Set(u"Caption", Variant(txtCaption->text())); },
    });
}

void ppGeneral::ApplyGeneral()
{
    Set(u"AutoSize", Variant::boolean(isTicked(*chkAutoSize)));
    // A text that is no number ends the group at this point: AutoSize has been written, while
    // Enabled and the properties after it keep the label's values. The other groups still run.
    const std::optional<double> angle = editors::numberFromText(textOf(*txtLabelAngle));
    if (!angle)
        raise(err::kTypeMismatch, "Type mismatch: the angle is not a number");
    Set(u"LabelAngle", Variant(static_cast<float>(*angle)));
    Set(u"Enabled", Variant::boolean(isTicked(*chkEnabled)));
    Set(u"BackStyle", Variant(int32_t{cmbBackStyle->currentIndex()}));
    Set(u"AlignHoriz", Variant(int32_t{cmbAlignHoriz->currentIndex()}));
    Set(u"AlignVert", Variant(int32_t{cmbAlignVert->currentIndex()}));
    Set(u"BorderStyle", Variant(int32_t{cmbBorderStyle->currentIndex()}));
    Set(u"MouseIcon", Variant(imgMouseIcon.picture));
    Set(u"MouseOverEffect", Variant(int32_t{cmbMouseOverEffect->currentIndex()}));
    const int32_t item = cmbMousePointer->currentIndex();
    // The reverse of the mapping in FillLists: the custom item gives pointer::kCustom, and any
    // other position is the value itself.
    Set(u"MousePointer", Variant(item == kCustomPointerItem ? int32_t{pointer::kCustom} : item));
}

void ppGeneral::ApplyFont()
{
    // Reads one offset for the label, rounded to a whole number, so "2.2" is stored as 2. Each box
    // is read just before its property is written, so a bad ShadowX is noticed after ShadowY has
    // been stored.
    const auto shadow = [](const QLineEdit& box) {
        const std::optional<double> n = editors::numberFromText(textOf(box));
        if (!n)
            raise(err::kTypeMismatch, "Type mismatch: the shadow offset is not a number");
        return roundToLong(*n);
    };
    Set(u"ShadowY", Variant(shadow(*txtShadowY)));
    Set(u"ShadowX", Variant(shadow(*txtShadowX)));
    if (!m_previewFont)
        raise(err::kObjectNotSet, "Object variable not set: the page has no font");
    // A copy, so that later edits on the Font tab reach the label only on the next apply.
    Set(u"Font", Variant(m_previewFont->clone()));
    Set(u"ForeColor", Variant(static_cast<int32_t>(cpForeColor.color())));
    Set(u"BackColor", Variant(static_cast<int32_t>(cpBackColor.color())));
    Set(u"ShadowColor", Variant(static_cast<int32_t>(cpShadowColor.color())));
}

void ppGeneral::ApplyHyperlink()
{
    Set(u"Hyperlink", Variant(int32_t{cmbHyperlink->currentIndex()}));
    // Only the part typed by the user is written. The prefix in txtHyperlinkType follows from the
    // hyperlink type written just before and is not stored with the address.
    Set(u"HyperUrl", Variant(textOf(*txtHypeUrl)));
    Set(u"HyperCc", Variant(textOf(*txtHyperCc)));
    Set(u"HyperBcc", Variant(textOf(*txtHyperBcc)));
    Set(u"HyperSubject", Variant(textOf(*txtHyperSubject)));
    Set(u"HyperBody", Variant(ctlRTFEdit1->text()));
}

void ppGeneral::ApplyExtender()
{
    // The entries run in the order of the table, with DragMode included this time: it has a value
    // function even though it has no load function.
    runStepsOver(m_extender, [this](const ExtenderField& field) {
        // The property is read again at this moment instead of asking whether the field is
        // enabled. A result also shows that there is a label and that it gave an extender, which
        // the next line uses without a test of its own.
        if (ReadExtender(field.name))
            mLabel->GetExtender()->setProperty(field.name, field.value());
    });
}

}  // namespace vm
