/*
 * Builds a four-tab property page for a label control, shows the label's properties in it and
 * writes them back on apply. The constructor creates the child windows once; SelectionChanged then
 * takes the first selected label, loads the fields, fills the lists and sets mLoaded, from which
 * point MarkChanged reports edits to the site. ApplyChanges carries the values the other way,
 * group by group, through Set and the label's extender. The Extender tab runs on the m_extender
 * table, whose entries hold how to load, read back and disable a field. Reads and writes run
 * inside continueOnError, so an error ends its own block and the work goes on with the next.
 */
#include "propertypage/ppgeneral.h"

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
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "propertypage/editors.h"
#include "propertypage/modenumfonts.h"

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
// 16 + 21 + 4 + 2 = 43 pixels. The 2 is the space left between a label and the field under it,
// which the Build methods add by hand as `top + kLabelHeight + 2`, so the two must change
// together.
constexpr int32_t kAboveStep = kLabelHeight + kFieldHeight + kGap + 2;
constexpr int32_t kLabelColumn = 100;           // right-aligned labels left of their fields
// 8 + 100 + 4 = 112, the left edge shared by the combos of the General tab and the first field
// column of the Extender tab.
constexpr int32_t kFieldLeft = kMargin + kLabelColumn + kGap;
constexpr int32_t kComboWidth = 126;
constexpr int32_t kCheckWidth = 130;
constexpr int32_t kShortField = 60;
constexpr int32_t kWideField = 200;
constexpr int32_t kFrameInset = 6;
constexpr int32_t kFocusSinkOffset = -100;      // cmdFocus lies outside the visible area
constexpr int32_t kFocusSinkSide = 10;

// Twips depend on the screen's density and window positions are in pixels, so sizes pass through
// here before a move. At 15 twips per pixel, 1695 twips become 113 pixels and 255 become 17. Width
// and height have separate functions because the two scales are asked for separately.
int32_t pxX(double twips) { return roundToLong(twips / Screen::twipsPerPixelX()); }
int32_t pxY(double twips) { return roundToLong(twips / Screen::twipsPerPixelY()); }

// Widens char by char, which is right for ASCII only. The callers here pass std::to_string of an
// integer, so nothing but digits and a minus sign comes in.
std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// In this list and the next five, an item's position is the property's value: loading selects by
// value and applying writes listIndex back. Putting a new text anywhere but at the end would
// change what the later items mean to the label; "Center", for instance, stands for AlignHoriz 2
// because it is third.
const std::vector<std::u16string_view> kBackStyles{u"Transparent Background", u"Opaque", u"Transparent Text"};
const std::vector<std::u16string_view> kAlignHoriz{u"Left Justify", u"Right Justify", u"Center", u"Fit Width"};
const std::vector<std::u16string_view> kAlignVert{u"Top Justify", u"Bottom Justify", u"Middle", u"Fit Height"};
const std::vector<std::u16string_view> kBorderStyles{u"NoBorder",  u"Single",     u"ThinRaised", u"ThickRaised",
                                                      u"ThinInset", u"ThickInset", u"Etched",     u"Bump"};
const std::vector<std::u16string_view> kMouseOverEffects{u"None",           u"Toggle Bold",          u"Toggle Italic",
                                                          u"Toggle Underline", u"Toggle Strikethrough", u"Invert Colors"};
const std::vector<std::u16string_view> kHyperlinks{u"None", u"HTTP", u"HTTPS", u"FILE", u"EMAIL", u"Custom"};
// Here the position means nothing. The size combo is set and typed into as text, so sizes outside
// the list, such as 8.25, can be shown too.
const std::vector<std::u16string_view> kFontSizes{u"8",  u"9",  u"10", u"11", u"12", u"14", u"16", u"18",
                                                   u"20", u"22", u"24", u"26", u"28", u"36", u"48", u"72"};

// Appends to whatever the combo already holds, so calling it twice on one combo would double the
// items. The guard lies inside the loop so that an item that fails does not keep the following
// ones out.
void addItems(ComboBox& combo, std::span<const std::u16string_view> items)
{
    for (std::u16string_view item : items)
        continueOnError([&] { combo.addItem(item); });
}

// Selects the item whose position is the value; a value without an item selects nothing.
void selectValue(ComboBox& combo, int32_t value)
{
    // The items must be in the list before this is called, because the value is checked against
    // listCount. With the eight border styles 0 to 7 pass, while 8 or -1 raises before the
    // selection is touched; the callers catch that with continueOnError.
    if (value < 0 || value >= combo.listCount())
        raise(err::kInvalidPropertyValue, "Invalid property value: the list has no item " + std::to_string(value));
    combo.setListIndex(value);
}

// checkValue and isTicked translate between bool and the check box's state. On the way back any
// state other than kChecked counts as false.
int16_t checkValue(bool on) { return on ? checkstate::kChecked : checkstate::kUnchecked; }
bool isTicked(const CheckBox& box) { return box.value() == checkstate::kChecked; }

// The label gets the height of a field, not of its text, so that one `top` places both label and
// field on the same row. The default arguments put it in the label column at the left margin.
std::unique_ptr<StaticLabel> rightLabel(WindowHandle parent, std::u16string_view text, int32_t top,
                                        int32_t left = kMargin, int32_t width = kLabelColumn)
{
    auto label = std::make_unique<StaticLabel>(parent, text, StaticLabel::Align::Right);
    label->move(left, top, width, kFieldHeight);
    return label;
}

std::unique_ptr<StaticLabel> aboveLabel(WindowHandle parent, std::u16string_view text, int32_t left, int32_t top,
                                        int32_t width)
{
    auto label = std::make_unique<StaticLabel>(parent, text);
    label->move(left, top, width, kLabelHeight);
    return label;
}

// Position and size are in pixels relative to the parent window; callers convert twip sizes with
// pxX first.
std::unique_ptr<CommandButton> button(WindowHandle parent, std::u16string caption, int32_t left, int32_t top,
                                      int32_t width, int32_t height)
{
    auto b = std::make_unique<CommandButton>(parent);
    b->setCaption(std::move(caption));
    b->move(left, top, width, height);
    return b;
}

}  // namespace

// The order matters. The tab control must exist before the Build methods ask it for their pages,
// and BuildExtenderFields comes last because it dereferences the controls that BuildExtender
// creates and keeps references to them.
ppGeneral::ppGeneral(PropertyPageSite& site) : m_site(site)
{
    m_surface.setWidth(kPageWidth);
    m_surface.setHeight(kPageHeight);
    // A page shows its texts in the standard font object's face and size, whatever the desktop's.
    setWindowFont(m_surface.hWnd(), StdFont());
    // The order of these titles has to agree with kTabGeneral, kTabFont, kTabHyperlink and
    // kTabExtender, by which the Build methods fetch their pages.
    SSTab1 = std::make_unique<TabControl>(m_surface.hWnd(),
                                          std::vector<std::u16string>{u"General", u"Font", u"Hyperlink", u"Extender"});
    SSTab1->move(kMargin, kMargin, pxX(kTabWidth), pxY(kTabHeight));
    cmdFocus = button(m_surface.hWnd(), u"cmdFocus", kFocusSinkOffset, kFocusSinkOffset, kFocusSinkSide, kFocusSinkSide);
    // Out of the tab order, so that pressing Tab does not carry the focus to a button nobody can
    // see.
    cmdFocus->setTabStop(false);
    BuildGeneral();
    BuildFont();
    BuildHyperlink();
    BuildExtender();
    BuildExtenderFields();
}

// The body runs before the members are destroyed, so the tab pages and the angle frame still exist
// while the four controls are released. A further control put on the page with placeChildControl
// has to be added to this list as well.
ppGeneral::~ppGeneral()
{
    // The child controls' windows lie on the page; take them off before either goes.
    for (UserControl* child : {&ctlRotator1.surface(), &cpForeColor.surface(), &cpBackColor.surface(),
                               &cpShadowColor.surface()})
        releaseChildControl(*child);
}

void ppGeneral::BuildGeneral()
{
    const WindowHandle page = SSTab1->page(kTabGeneral);
    const Rect area = SSTab1->pageArea();
    // Row 0 starts at 8 and each row adds 24, so row 3 is at 80 and row 6 at 152.
    const auto row = [](int n) { return kMargin + n * kRowStep; };
    const int32_t checkLeft = kFieldLeft + kComboWidth + kGap;
    const auto combo = [&](std::unique_ptr<StaticLabel>& label, std::unique_ptr<ComboBox>& box, std::u16string_view text,
                           int n) {
        label = rightLabel(page, text, row(n));
        box = std::make_unique<ComboBox>(page, ComboBox::Style::DropDownList);
        box->move(kFieldLeft, row(n), kComboWidth, kFieldHeight);
        box->setAccessibleName(text);
        // The handler captures `this` alone because it outlives both this lambda and the locals
        // that the lambda holds by reference.
        box->setOnClick([this] { MarkChanged(); });
    };
    combo(lblBackStyle, cmbBackStyle, u"BackStyle:", 0);
    combo(lblAlignHoriz, cmbAlignHoriz, u"AlignHoriz:", 1);
    combo(lblAlignVert, cmbAlignVert, u"AlignVert:", 2);
    combo(lblBorderStyle, cmbBorderStyle, u"BorderStyle:", 3);
    combo(lblMouseOverEffect, cmbMouseOverEffect, u"MouseOverEffect:", 4);
    combo(lblMousePointer, cmbMousePointer, u"MousePointer:", 5);

    chkAutoSize = std::make_unique<CheckBox>(page, u"AutoSize");
    chkAutoSize->move(checkLeft, row(0), kCheckWidth / 2, kFieldHeight);
    chkAutoSize->setOnClick([this] { MarkChanged(); });
    chkEnabled = std::make_unique<CheckBox>(page, u"Enabled");
    chkEnabled->move(checkLeft, row(1), kCheckWidth / 2, kFieldHeight);
    chkEnabled->setOnClick([this] { MarkChanged(); });

    // The angle group at the right, over rows 1 to 6.
    const int32_t dial = pxX(kDialSide);
    const int32_t angleWidth = dial + 2 * kFrameInset;
    fraLabelAngle = std::make_unique<GroupFrame>(page, u"LabelAngle");
    // A provisional size. The frame is measured with contentArea after this move, and the top it
    // reports, below the title, goes into the final height set by the second move.
    fraLabelAngle->move(area.width() - kMargin - angleWidth, kMargin / 2, angleWidth, row(6) - kMargin);
    const Rect angleArea = fraLabelAngle->contentArea();
    // Tall enough for the box and the whole dial below its title, down to the caption's box.
    const int32_t angleHeight = angleArea.top + kFieldHeight + kGap + dial + kFrameInset;
    fraLabelAngle->move(area.width() - kMargin - angleWidth, kMargin / 2, angleWidth, angleHeight);
    txtLabelAngle = std::make_unique<TextBox>(fraLabelAngle->hWnd());
    txtLabelAngle->move(kFrameInset, angleArea.top, dial, kFieldHeight);
    txtLabelAngle->setAccessibleName(u"LabelAngle");
    // The text box carries the value: LoadGeneral fills it and ApplyGeneral reads it. The dial
    // below is not consulted by either, so a turn of the dial has to reach this box to be applied.
    txtLabelAngle->setOnChange([this] { txtLabelAngle_Change(); });
    // The surface takes its size in twips, so kDialSide goes in unconverted, while
    // placeChildControl below takes a position in pixels. Passing `dial` here would make the
    // control far too small.
    ctlRotator1.surface().setWidth(kDialSide);
    ctlRotator1.surface().setHeight(kDialSide);
    placeChildControl(ctlRotator1.surface(), fraLabelAngle->hWnd(), kFrameInset, angleArea.top + kFieldHeight + kGap);
    ctlRotator1.UserControl_InitProperties();
    ctlRotator1.setAccessibleName(u"LabelAngle dial");
    ctlRotator1.setOnChanged([this] { ctlRotator1_Changed(); });

    // The mouse icon beside rows 5 and 6.
    const int32_t icon = pxX(kIconSide);
    const int32_t small = pxX(kSmallButtonSide);
    fraMouseIcon = std::make_unique<GroupFrame>(page, u"MouseIcon");
    // Three insets: left of the icon, between icon and buttons, and right of the buttons. At 15
    // twips per pixel the width is 36 + 17 + 18 = 71.
    fraMouseIcon->move(checkLeft, row(4), icon + small + 3 * kFrameInset, 2 * kRowStep + kFieldHeight);
    const Rect iconArea = fraMouseIcon->contentArea();
    imgMouseIcon = std::make_unique<ImageBox>(fraMouseIcon->hWnd());
    imgMouseIcon->move(kFrameInset, iconArea.top, icon, icon);
    cmdMouseIconChange = button(fraMouseIcon->hWnd(), u"...", 2 * kFrameInset + icon, iconArea.top, small, small);
    // The visible caption is just "...", which says nothing when read aloud, so the button gets a
    // spoken name of its own.
    cmdMouseIconChange->setAccessibleName(u"Change MouseIcon");
    // The image box is passed in, which lets the drag icon on the Extender tab use the same
    // ChangeIcon and DeleteIcon.
    cmdMouseIconChange->setOnClick([this] { ChangeIcon(*imgMouseIcon); });
    // The 2 pixels between the buttons make the pair as tall as the icon: 17 + 2 + 17 = 36 at 15
    // twips per pixel.
    cmdMouseIconDelete = button(fraMouseIcon->hWnd(), u"X", 2 * kFrameInset + icon, iconArea.top + small + 2, small, small);
    cmdMouseIconDelete->setAccessibleName(u"Delete MouseIcon");
    cmdMouseIconDelete->setOnClick([this] { DeleteIcon(*imgMouseIcon); });

    lblCaption = aboveLabel(page, u"Caption:", kMargin, row(6), kLabelColumn);
    txtCaption = std::make_unique<TextArea>(page, TextArea::ScrollBars::Vertical);
    txtCaption->move(kMargin, row(6) + kLabelHeight + 2, area.width() - 2 * kMargin, pxY(kCaptionHeight));
    txtCaption->setAccessibleName(u"Caption");
    txtCaption->setOnChange([this] { MarkChanged(); });
    txtCaption->setOnKeyDown([this](int16_t keyCode, int16_t) { return MultiLineKeyDown(*txtCaption, keyCode); });
}

// The fields of this tab report to FontEdited where those of the other tabs use MarkChanged,
// because a change here also concerns the preview. The nudge buttons go through
// cmdShadowNudge_Click instead.
void ppGeneral::BuildFont()
{
    const WindowHandle page = SSTab1->page(kTabFont);
    const int32_t picker = pxX(kPickerWidth);
    const int32_t nameWidth = 150;
    const int32_t sizeLeft = kMargin + nameWidth + kGap * 2;
    const int32_t sizeWidth = 60;
    // The columns follow from each other: name at 8, size at 8 + 150 + 8 = 166, pickers at 166 +
    // 60 + 8 = 234. Widening one moves those to its right.
    const int32_t pickerLeft = sizeLeft + sizeWidth + kGap * 2;
    const auto placePicker = [&](ColorPick& cp, std::unique_ptr<StaticLabel>& label, std::u16string_view name,
                                 int32_t top) {
        label = aboveLabel(page, name, pickerLeft, top, picker);
        // Size in twips, position in pixels, as with the angle dial.
        cp.surface().setWidth(kPickerWidth);
        cp.surface().setHeight(kPickerHeight);
        placeChildControl(cp.surface(), page, pickerLeft, top + kLabelHeight + 2);
        cp.surface().UserControl_InitProperties();
        cp.setAccessibleName(name);
        cp.setOnColorChanged([this] { FontEdited(); });
    };

    lblFontName = aboveLabel(page, u"Font Name:", kMargin, kMargin, nameWidth);
    cmbFontName = std::make_unique<ComboBox>(page, ComboBox::Style::DropDownList, true);
    cmbFontName->move(kMargin, kMargin + kLabelHeight + 2, nameWidth, kFieldHeight);
    cmbFontName->setAccessibleName(u"Font Name");
    cmbFontName->setOnClick([this] { FontEdited(); });
    lblFontSize = aboveLabel(page, u"Font Size:", sizeLeft, kMargin, sizeWidth);
    cmbFontSize = std::make_unique<ComboBox>(page, ComboBox::Style::DropDownCombo);
    cmbFontSize->move(sizeLeft, kMargin + kLabelHeight + 2, sizeWidth, kFieldHeight);
    cmbFontSize->setAccessibleName(u"Font Size");
    // This combo can be picked from and typed into, so it needs both handlers; the name combo is a
    // plain list and has the click alone.
    cmbFontSize->setOnClick([this] { FontEdited(); });
    cmbFontSize->setOnChange([this] { FontEdited(); });
    placePicker(cpForeColor, lblForeColor, u"ForeColor", kMargin);

    // Text options, and the other two pickers beside them.
    const int32_t row2 = kMargin + kAboveStep;
    const int32_t optionsWidth = pickerLeft - kMargin - kGap * 2;
    // Two columns with an inset before, between and after them: a group 218 wide gives (218 - 18)
    // / 2 = 100 for each check box.
    const int32_t checkWidth = (optionsWidth - 3 * kFrameInset) / 2;
    fraOptions = std::make_unique<GroupFrame>(page, u"Text Options");
    fraOptions->move(kMargin, row2, optionsWidth, 2 * kRowStep + 2 * kLabelHeight);
    const Rect optionsArea = fraOptions->contentArea();
    const auto check = [&](std::unique_ptr<CheckBox>& box, std::u16string_view caption, int col, int line) {
        box = std::make_unique<CheckBox>(fraOptions->hWnd(), caption);
        box->move(kFrameInset + col * (checkWidth + kFrameInset), optionsArea.top + line * kRowStep, checkWidth,
                  kFieldHeight);
        box->setOnClick([this] { FontEdited(); });
    };
    check(chkBoldFont, u"Bold Font", 0, 0);
    check(chkUnderlineFont, u"Underline Font", 1, 0);
    check(chkItalicFont, u"Italic Font", 0, 1);
    check(chkStrikethroughFont, u"Strikeout Font", 1, 1);
    placePicker(cpBackColor, lblBackColor, u"BackColor", row2);
    // kAboveStep assumes a field 21 pixels high, but a picker is lower, so the field's height is
    // taken out of the step and the picker's put in. At 15 twips per pixel the step is 43 - 21 +
    // 17 = 39 pixels.
    placePicker(cpShadowColor, lblShadowColor, u"ShadowColor", row2 + kAboveStep - kFieldHeight + pxY(kPickerHeight));

    // The preview and the shadow group.
    const int32_t row3 = row2 + 2 * kRowStep + 2 * kLabelHeight + kGap;
    const int32_t previewWidth = pxX(kPreviewWidth);
    const int32_t previewHeight = pxY(kPreviewHeight);
    lblFontPreview = aboveLabel(page, u"Font Preview:", kMargin, row3, previewWidth);
    // The picture is sized in twips and the view that shows it in pixels. Both come from the same
    // two constants, so they stay the same size: 3855 by 1335 twips is 257 by 89 pixels at 15
    // twips per pixel.
    picFontPreview.setSize(kPreviewWidth, kPreviewHeight);
    picFontPreviewView = std::make_unique<PictureView>(page);
    picFontPreviewView->move(kMargin, row3 + kLabelHeight + 2, previewWidth, previewHeight);
    picFontPreviewView->setAccessibleName(u"Font Preview");

    const int32_t shadowLeft = kMargin + previewWidth + kGap * 2;
    // The shadow group takes whatever width the preview leaves, so a wider preview squeezes the
    // two boxes and the cross between them.
    const int32_t shadowWidth = SSTab1->pageArea().width() - shadowLeft - kMargin;
    fraShadow = std::make_unique<GroupFrame>(page, u"Shadow");
    fraShadow->move(shadowLeft, row3, shadowWidth, previewHeight + kLabelHeight + 2);
    const Rect shadowArea = fraShadow->contentArea();
    const int32_t boxWidth = 40;
    const int32_t small = pxX(kSmallButtonSide);
    lblShadowX = aboveLabel(fraShadow->hWnd(), u"ShadowX:", kFrameInset, shadowArea.top, boxWidth + kGap * 4);
    txtShadowX = std::make_unique<TextBox>(fraShadow->hWnd());
    // One button height lower than a field normally sits under its label. That puts the box level
    // with the middle of the nudge cross and leaves room for the Up button above it.
    txtShadowX->move(kFrameInset, shadowArea.top + kLabelHeight + small, boxWidth, kFieldHeight);
    txtShadowX->setAccessibleName(u"ShadowX");
    txtShadowX->setOnChange([this] { FontEdited(); });
    const int32_t yLeft = shadowWidth - kFrameInset - boxWidth;
    // The label is wider than its box by 16 pixels and starts 16 further left, so both end at the
    // same right edge.
    lblShadowY = aboveLabel(fraShadow->hWnd(), u"ShadowY:", yLeft - kGap * 4, shadowArea.top, boxWidth + kGap * 4);
    txtShadowY = std::make_unique<TextBox>(fraShadow->hWnd());
    txtShadowY->move(yLeft, shadowArea.top + kLabelHeight + small, boxWidth, kFieldHeight);
    txtShadowY->setAccessibleName(u"ShadowY");
    txtShadowY->setOnChange([this] { FontEdited(); });

    // The nudge cross between the two boxes: up, left, right, down.
    const int32_t cx = shadowWidth / 2 - small / 2;
    const int32_t cy = shadowArea.top + kLabelHeight + small;
    // Offsets from the empty centre cell of the cross. The position in this array is the index
    // handed to cmdShadowNudge_Click, so the order up, left, right, down must match what that
    // method expects.
    const struct {
        int32_t dx, dy;
        CommandButton::Arrow arrow;
        const char16_t* caption;
    } cross[kNudgeCount] = {{0, -small, CommandButton::Arrow::Up, u"Shadow up"},
                            {-small, 0, CommandButton::Arrow::Left, u"Shadow left"},
                            {small, 0, CommandButton::Arrow::Right, u"Shadow right"},
                            {0, small, CommandButton::Arrow::Down, u"Shadow down"}};
    for (int i = 0; i < kNudgeCount; ++i) {
        cmdShadowNudge[i] = button(fraShadow->hWnd(), cross[i].caption, cx + cross[i].dx, cy + cross[i].dy, small, small);
        cmdShadowNudge[i]->setArrow(cross[i].arrow);
        // `i` is captured by value because the loop variable is gone by the time a button is
        // clicked.
        cmdShadowNudge[i]->setOnClick([this, i] { cmdShadowNudge_Click(i); });
    }
}

void ppGeneral::BuildHyperlink()
{
    const WindowHandle page = SSTab1->page(kTabHyperlink);
    const Rect area = SSTab1->pageArea();
    const int32_t fieldTop = kMargin + kLabelHeight + 2;
    const int32_t comboWidth = 110;
    const int32_t prefixLeft = kMargin + comboWidth + kGap * 2;
    const int32_t prefixWidth = pxX(kPrefixWidth);
    // No gap here on purpose of layout: the prefix box ends where the address box begins, so the
    // two are seen as one line.
    const int32_t urlLeft = prefixLeft + prefixWidth;
    const int32_t fullWidth = area.width() - 2 * kMargin;
    // The gap of 8 between the two halves comes off first. An odd remainder loses its last pixel
    // to the integer division, which leaves the right half one pixel short of the margin.
    const int32_t halfWidth = (fullWidth - kGap * 2) / 2;
    const auto text = [&](std::unique_ptr<TextBox>& box, std::u16string_view name, int32_t left, int32_t top,
                          int32_t width) {
        box = std::make_unique<TextBox>(page);
        box->move(left, top, width, kFieldHeight);
        box->setAccessibleName(name);
        box->setOnChange([this] { MarkChanged(); });
    };

    lblHyperlink = aboveLabel(page, u"Hyperlink:", kMargin, kMargin, comboWidth);
    cmbHyperlink = std::make_unique<ComboBox>(page, ComboBox::Style::DropDownList);
    cmbHyperlink->move(kMargin, fieldTop, comboWidth, kFieldHeight);
    cmbHyperlink->setAccessibleName(u"Hyperlink");
    cmbHyperlink->setOnClick([this] { cmbHyperlink_Click(); });
    lblHypeUrl = aboveLabel(page, u"HyperUrl:", urlLeft, kMargin, area.width() - urlLeft - kMargin);
    // Built by hand and not with the `text` lambda, which would attach MarkChanged. ApplyHyperlink
    // does not write this box, so a new prefix in it is no edit of its own.
    txtHyperlinkType = std::make_unique<TextBox>(page);
    txtHyperlinkType->move(prefixLeft, fieldTop, prefixWidth, kFieldHeight);
    setWindowEnabled(txtHyperlinkType->hWnd(), false);  // shows the prefix only
    text(txtHypeUrl, u"HyperUrl", urlLeft, fieldTop, area.width() - urlLeft - kMargin);

    const int32_t row2 = kMargin + kAboveStep;
    lblHyperCc = aboveLabel(page, u"HyperCc:", kMargin, row2, halfWidth);
    text(txtHyperCc, u"HyperCc", kMargin, row2 + kLabelHeight + 2, halfWidth);
    lblHyperBcc = aboveLabel(page, u"HyperBcc:", kMargin + halfWidth + kGap * 2, row2, halfWidth);
    text(txtHyperBcc, u"HyperBcc", kMargin + halfWidth + kGap * 2, row2 + kLabelHeight + 2, halfWidth);
    const int32_t row3 = row2 + kAboveStep;
    lblHyperSubject = aboveLabel(page, u"HyperSubject:", kMargin, row3, fullWidth);
    text(txtHyperSubject, u"HyperSubject", kMargin, row3 + kLabelHeight + 2, fullWidth);

    const int32_t row4 = row3 + kAboveStep;
    fraHyperBody = std::make_unique<GroupFrame>(page, u"HyperBody");
    // The body frame gets all the height left under the third row, so adding a row above shrinks
    // it.
    fraHyperBody->move(kMargin, row4, fullWidth, area.height() - row4 - kMargin);
    const Rect bodyArea = fraHyperBody->contentArea();
    ctlRTFEdit1 = std::make_unique<TextArea>(fraHyperBody->hWnd(), TextArea::ScrollBars::Vertical);
    ctlRTFEdit1->move(bodyArea.left, bodyArea.top, bodyArea.width(), bodyArea.height());
    ctlRTFEdit1->setAccessibleName(u"HyperBody");
    ctlRTFEdit1->setOnChange([this] { MarkChanged(); });
    ctlRTFEdit1->setOnKeyDown([this](int16_t keyCode, int16_t) { return MultiLineKeyDown(*ctlRTFEdit1, keyCode); });
    // No type chosen yet: no prefix, the e-mail items disabled.
    cmbHyperlink_Click();
}

void ppGeneral::BuildExtender()
{
    const WindowHandle page = SSTab1->page(kTabExtender);
    const auto row = [](int n) { return kMargin + n * kRowStep; };
    // Each further column starts 64 pixels on, a field of 60 and a gap of 4: 176, 240, 304 and
    // 368.
    const int32_t secondLabel = kFieldLeft + kShortField + kGap;
    const int32_t secondField = secondLabel + kShortField + kGap;
    const int32_t thirdLabel = secondField + kShortField + kGap;
    const int32_t thirdField = thirdLabel + kShortField + kGap;
    // 112 + 200 + 8 = 320, right of the wide fields. The check boxes stay in rows 0 to 2, because
    // from row 3 on the third label and field run from 304 to 428 and would overlap them.
    const int32_t checkLeft = kFieldLeft + kWideField + kGap * 2;
    const auto text = [&](std::unique_ptr<StaticLabel>& label, std::unique_ptr<TextBox>& box, std::u16string_view name,
                          int32_t top, int32_t labelLeft, int32_t labelWidth, int32_t left, int32_t width) {
        label = rightLabel(page, name, top, labelLeft, labelWidth);
        box = std::make_unique<TextBox>(page);
        box->move(left, top, width, kFieldHeight);
        box->setAccessibleName(name);
        box->setOnChange([this] { MarkChanged(); });
    };
    const auto check = [&](std::unique_ptr<CheckBox>& box, std::u16string_view caption, int32_t top) {
        box = std::make_unique<CheckBox>(page, caption);
        box->move(checkLeft, top, kCheckWidth, kFieldHeight);
        box->setOnClick([this] { MarkChanged(); });
    };

    text(lblName, txtName, u"Name:", row(0), kMargin, kLabelColumn, kFieldLeft, kWideField);
    check(chkVisible, u"Visible", row(0));
    text(lblTag, txtTag, u"Tag:", row(1), kMargin, kLabelColumn, kFieldLeft, kWideField);
    check(chkCausesValidation, u"CausesValidation", row(1));
    text(lblHeight, txtHeight, u"Height:", row(2), kMargin, kLabelColumn, kFieldLeft, kShortField);
    text(lblWidth, txtWidth, u"Width:", row(2), secondLabel, kShortField, secondField, kShortField);
    check(chkTabStop, u"TabStop", row(2));
    text(lblLeft, txtLeft, u"Left:", row(3), kMargin, kLabelColumn, kFieldLeft, kShortField);
    text(lblTop, txtTop, u"Top:", row(3), secondLabel, kShortField, secondField, kShortField);
    text(lblTabIndex, txtTabIndex, u"TabIndex:", row(3), thirdLabel, kShortField, thirdField, kShortField);

    lblDragMode = rightLabel(page, u"DragMode:", row(4));
    cmbDragMode = std::make_unique<ComboBox>(page, ComboBox::Style::DropDownList);
    cmbDragMode->move(kFieldLeft, row(4), kShortField * 2 + kGap, kFieldHeight);
    cmbDragMode->setAccessibleName(u"DragMode");
    cmbDragMode->setOnClick([this] { MarkChanged(); });
    text(lblIndex, txtIndex, u"Index:", row(4), thirdLabel, kShortField, thirdField, kShortField);

    // The drag icon, laid out as the mouse icon, and the tool tip beside it.
    const int32_t icon = pxX(kIconSide);
    const int32_t small = pxX(kSmallButtonSide);
    const int32_t groupWidth = icon + small + 3 * kFrameInset;
    fraDragIcon = std::make_unique<GroupFrame>(page, u"DragIcon");
    fraDragIcon->move(kMargin, row(5), groupWidth, 2 * kRowStep + kFieldHeight);
    const Rect iconArea = fraDragIcon->contentArea();
    imgDragIcon = std::make_unique<ImageBox>(fraDragIcon->hWnd());
    imgDragIcon->move(kFrameInset, iconArea.top, icon, icon);
    cmdDragIconChange = button(fraDragIcon->hWnd(), u"...", 2 * kFrameInset + icon, iconArea.top, small, small);
    cmdDragIconChange->setAccessibleName(u"Change DragMode Icon");
    cmdDragIconChange->setOnClick([this] { ChangeIcon(*imgDragIcon); });
    cmdDragIconDelete = button(fraDragIcon->hWnd(), u"X", 2 * kFrameInset + icon, iconArea.top + small + 2, small, small);
    cmdDragIconDelete->setAccessibleName(u"Delete DragMode Icon");
    cmdDragIconDelete->setOnClick([this] { DeleteIcon(*imgDragIcon); });

    const int32_t tipLeft = kMargin + groupWidth + kGap * 2;
    lblToolTip = aboveLabel(page, u"ToolTipText:", tipLeft, row(5), pxX(kToolTipWidth));
    txtToolTip = std::make_unique<TextArea>(page, TextArea::ScrollBars::Both);
    txtToolTip->move(tipLeft, row(5) + kLabelHeight + 2, pxX(kToolTipWidth), pxY(kToolTipHeight));
    txtToolTip->setAccessibleName(u"ToolTipText");
    txtToolTip->setOnChange([this] { MarkChanged(); });
    txtToolTip->setOnKeyDown([this](int16_t keyCode, int16_t) { return MultiLineKeyDown(*txtToolTip, keyCode); });

    // A pixel position worked out from the bottom of the tool tip box, not row(7). At 15 twips per
    // pixel it is 128 + 18 + 86 + 4 = 236, where row(7) would be 176, inside that box.
    const int32_t row7 = row(5) + kLabelHeight + 2 + pxY(kToolTipHeight) + kGap;
    text(lblHelpContextID, txtHelpContextID, u"HelpContextID:", row7, kMargin, kLabelColumn, kFieldLeft, kShortField);
    text(lblWhatsThisHelpID, txtWhatsThisHelpID, u"WhatsThisHelpID:", row7 + kRowStep, kMargin, kLabelColumn,
         kFieldLeft, kShortField);
}

// The extender properties in the order apply writes them; load reads the same order without
// DragMode, which the lists fill.
void ppGeneral::BuildExtenderFields()
{
    // Makes the entry for a plain text field. The inner lambdas refer to the controls themselves,
    // which the page owns, and not to this lambda's parameters, so they stay usable as long as
    // those controls are not replaced. The value goes back as the text typed, with no parsing
    // here.
    const auto text = [this](std::u16string_view name, TextBox& box, StaticLabel& label) {
        m_extender.push_back({name, [&box](const Variant& v) { box.setText(dispatch::valueToText(v)); },
                              [&box] { return Variant(box.text()); },
                              [&box, &label] {
                                  setWindowEnabled(box.hWnd(), false);
                                  label.setEnabled(false);
                              }});
    };
    const auto check = [this](std::u16string_view name, CheckBox& box) {
        m_extender.push_back({name, [&box](const Variant& v) { box.setValue(checkValue(v.toBool())); },
                              [&box] { return Variant::boolean(isTicked(box)); }, [&box] { box.setEnabled(false); }});
    };
    // Written out because the helper above takes a TextBox and this field is a TextArea.
    m_extender.push_back({u"ToolTipText", [this](const Variant& v) { txtToolTip->setText(dispatch::valueToText(v)); },
                          [this] { return Variant(txtToolTip->text()); },
                          [this] {
                              setWindowEnabled(txtToolTip->hWnd(), false);
                              lblToolTip->setEnabled(false);
                          }});
    check(u"CausesValidation", *chkCausesValidation);
    // The null loader makes LoadExtender pass over this entry altogether, its disable step
    // included, so FillLists does the disabling itself when the property cannot be read.
    // ApplyExtender still writes it.
    m_extender.push_back({u"DragMode", nullptr, [this] { return Variant(cmbDragMode->listIndex()); },
                          [this] {
                              cmbDragMode->setEnabled(false);
                              lblDragMode->setEnabled(false);
                          }});
    m_extender.push_back({u"DragIcon", [this](const Variant& v) { imgDragIcon->setPicture(v.toPicture()); },
                          [this] { return Variant(imgDragIcon->picture()); },
                          [this] { fraDragIcon->setEnabled(false); }, true});
    text(u"HelpContextID", *txtHelpContextID, *lblHelpContextID);
    text(u"Height", *txtHeight, *lblHeight);
    text(u"Name", *txtName, *lblName);
    m_extender.push_back({u"Index",
                          [this](const Variant& v) {
                              // A negative index means the control belongs to no array and is
                              // shown as an empty box.
                              txtIndex->setText(v.toDouble() < 0 ? std::u16string() : dispatch::valueToText(v));
                          },
                          [this] {
                              const std::u16string t = txtIndex->text();
                              const std::optional<double> n = editors::numberFromText(t);
                              // The reverse of the loader: an empty box, a text that is no number
                              // and a negative number all give -1, so an untouched -1 goes out as
                              // it came in. Typing 3 sends the text "3".
                              return !n || *n < 0 ? Variant(int32_t{-1}) : Variant(t);
                          },
                          [this] {
                              setWindowEnabled(txtIndex->hWnd(), false);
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
    // Raising, instead of returning an empty value, ends the caller's continueOnError block at its
    // first read. Without a label the fields therefore keep what they show and are not filled with
    // converted blanks.
    if (!mLabel)
        raise(err::kObjectNotSet, "Object variable not set: the page has no label");
    return dispatch::getProperty(*mLabel, name);
}

void ppGeneral::Set(std::u16string_view name, const Variant& value)
{
    // Without a label an apply changes nothing: each group stops at its first Set.
    if (!mLabel)
        raise(err::kObjectNotSet, "Object variable not set: the page has no label");
    dispatch::setProperty(*mLabel, name, value);
}

// Unlike Get, this reports trouble by an empty result: no label, no extender, an error while
// reading, or a value that IsAccessible turns down. LoadExtender, FillLists and ApplyExtender use
// that to tell whether the container offers the property.
std::optional<Variant> ppGeneral::ReadExtender(std::u16string_view name)
{
    std::optional<Variant> value;
    continueOnError([&] {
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
    // Filling the controls can fire the same handlers as typing in them. Until mLoaded is set such
    // calls are not edits and must not mark the page as changed.
    if (mLoaded)
        m_site.setChanged(true);
}

void ppGeneral::SelectionChanged()
{
    // One load per page: later selection changes return here, so the fields and mLabel stay with
    // the first label and edits in progress are not overwritten.
    if (mLoaded)
        return;
    // With several controls selected the page works on the first alone. If nothing is selected,
    // mLabel becomes null and the Get calls that follow raise inside their own guards.
    continueOnError([&] { mLabel = m_site.SelectedCount() > 0 ? m_site.SelectedControl(0) : nullptr; });
    LoadGeneral();
    LoadFont();
    LoadHyperlink();
    LoadExtender();
    continueOnError([&] { SSTab1->setCurrentPage(kTabGeneral); });
    FillLists();
    // Set after the lists are filled, since their combos call MarkChanged on a click; set earlier,
    // a click raised by choosing the current value would count as an edit.
    mLoaded = true;
    DrawFontPreview();
}

void ppGeneral::LoadGeneral()
{
    // The whole group shares one guard, so the order of the lines decides what is lost on an
    // error: if LabelAngle cannot be read, AutoSize is already shown but Caption, Enabled and
    // MouseIcon are not loaded.
    continueOnError([&] {
        chkAutoSize->setValue(checkValue(Get(u"AutoSize").toBool()));
        // Formatted as a single. The single nearest 0.1 is 0.10000000149 when widened to a double,
        // and those digits would appear in the box.
        txtLabelAngle->setText(editors::singleText(Get(u"LabelAngle").toSingle()));
        txtCaption->setText(Get(u"Caption").toString());
        chkEnabled->setValue(checkValue(Get(u"Enabled").toBool()));
        imgMouseIcon->setPicture(Get(u"MouseIcon").toPicture());
    });
}

void ppGeneral::LoadFont()
{
    continueOnError([&] {
        txtShadowY->setText(ascii(std::to_string(Get(u"ShadowY").toLong())));
        txtShadowX->setText(ascii(std::to_string(Get(u"ShadowX").toLong())));
        const std::shared_ptr<StdFont> font = Get(u"Font").toFont();
        if (!font)
            raise(err::kObjectNotSet, "Object variable not set: the label has no font");
        // The page edits a copy. Working on the label's own font object would let a ticked box
        // change the label before apply. Name and size are shown later, by FillLists, because
        // their combos need their items first.
        m_previewFont = font->clone();
        chkBoldFont->setValue(checkValue(m_previewFont->bold()));
        chkItalicFont->setValue(checkValue(m_previewFont->italic()));
        chkUnderlineFont->setValue(checkValue(m_previewFont->underline()));
        chkStrikethroughFont->setValue(checkValue(m_previewFont->strikethrough()));
        // The property travels as a signed 32-bit number, so a system colour such as 0x8000000F
        // arrives as -2147483633. The cast keeps the bits, and ApplyFont casts the other way.
        cpForeColor.setColor(static_cast<OleColor>(Get(u"ForeColor").toLong()));
        cpBackColor.setColor(static_cast<OleColor>(Get(u"BackColor").toLong()));
        cpShadowColor.setColor(static_cast<OleColor>(Get(u"ShadowColor").toLong()));
    });
}

void ppGeneral::LoadHyperlink()
{
    // Only the texts are loaded here. The type of link is chosen in FillLists, once its combo has
    // items.
    continueOnError([&] {
        txtHypeUrl->setText(Get(u"HyperUrl").toString());
        txtHyperCc->setText(Get(u"HyperCc").toString());
        txtHyperBcc->setText(Get(u"HyperBcc").toString());
        txtHyperSubject->setText(Get(u"HyperSubject").toString());
        ctlRTFEdit1->setText(Get(u"HyperBody").toString());
    });
}

void ppGeneral::LoadExtender()
{
    for (const ExtenderField& field : m_extender) {
        if (!field.load)
            continue;
        // Each field is read and guarded on its own, so one that fails does not stop the next. A
        // property that cannot be read gets its field disabled, which shows the user that it will
        // not be written.
        const std::optional<Variant> value = ReadExtender(field.name);
        if (!value) {
            continueOnError(field.disable);
            continue;
        }
        continueOnError([&] { field.load(*value); });
    }
}

void ppGeneral::FillLists()
{
    // Items first, then the selection, because selectValue checks the value against the list. If
    // the property cannot be read or is out of range, the list is still filled and simply has no
    // choice made.
    const auto fill = [this](ComboBox& combo, const std::vector<std::u16string_view>& items, std::u16string_view property) {
        addItems(combo, items);
        continueOnError([&] { selectValue(combo, Get(property).toLong()); });
    };
    fill(*cmbBackStyle, kBackStyles, u"BackStyle");
    fill(*cmbAlignHoriz, kAlignHoriz, u"AlignHoriz");
    fill(*cmbAlignVert, kAlignVert, u"AlignVert");
    continueOnError([&] { FillFontList(*cmbFontName); });
    // Chosen by text and not by position, so the order in which the families were listed does not
    // matter.
    continueOnError([&] { cmbFontName->setText(Get(u"Font").toFont()->name()); });
    addItems(*cmbFontSize, kFontSizes);
    continueOnError([&] { cmbFontSize->setText(editors::doubleText(Get(u"Font").toFont()->size().toDouble())); });
    fill(*cmbHyperlink, kHyperlinks, u"Hyperlink");
    fill(*cmbBorderStyle, kBorderStyles, u"BorderStyle");
    continueOnError([&] {
        const std::optional<Variant> dragMode = ReadExtender(u"DragMode");
        // Without the property the combo stays empty and disabled, in step with what LoadExtender
        // does for the other fields.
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
    continueOnError([&] {
        const int32_t shape = Get(u"MousePointer").toLong();
        // Shapes below kCustomPointerItem sit at the position equal to their value. The custom
        // pointer is the exception: its value is not its position, so it is mapped by hand. Any
        // other value leaves the selection alone.
        if (shape == pointer::kCustom)
            cmbMousePointer->setListIndex(kCustomPointerItem);
        else if (shape >= 0 && shape < kCustomPointerItem)
            cmbMousePointer->setListIndex(shape);
    });
}

void ppGeneral::ApplyChanges()
{
    // The caption is empty while the other properties are written and gets its text from the box
    // as the last step. Since the groups guard their own errors, that last step is reached even
    // when one of them fails. ApplyGeneral leaves Caption out for this reason.
    continueOnError([&] { Set(u"Caption", Variant(u"")); });
    ApplyGeneral();
    ApplyFont();
    ApplyHyperlink();
    ApplyExtender();
    continueOnError([&] { Set(u"Caption", Variant(txtCaption->text())); });
}

void ppGeneral::ApplyGeneral()
{
    continueOnError([&] {
        Set(u"AutoSize", Variant::boolean(isTicked(*chkAutoSize)));
        // Checked before it is written, so a text like "abc" never reaches the label. It also ends
        // the block: AutoSize has been set by then, but the properties from LabelAngle down to
        // MousePointer keep their old values.
        const std::optional<double> angle = editors::numberFromText(txtLabelAngle->text());
        if (!angle)
            raise(err::kTypeMismatch, "Type mismatch: the angle is not a number");
        Set(u"LabelAngle", Variant(static_cast<float>(*angle)));
        Set(u"Enabled", Variant::boolean(isTicked(*chkEnabled)));
        Set(u"BackStyle", Variant(cmbBackStyle->listIndex()));
        Set(u"AlignHoriz", Variant(cmbAlignHoriz->listIndex()));
        Set(u"AlignVert", Variant(cmbAlignVert->listIndex()));
        Set(u"BorderStyle", Variant(cmbBorderStyle->listIndex()));
        Set(u"MouseIcon", Variant(imgMouseIcon->picture()));
        Set(u"MouseOverEffect", Variant(cmbMouseOverEffect->listIndex()));
        const int32_t item = cmbMousePointer->listIndex();
        // The reverse of the mapping in FillLists; the two must change together. The braces give
        // both branches the type int32_t, so the Variant holds the same kind of number either way.
        Set(u"MousePointer", Variant(item == kCustomPointerItem ? int32_t{pointer::kCustom} : item));
    });
}

void ppGeneral::ApplyFont()
{
    continueOnError([&] {
        // Offsets are whole numbers, so a typed 2.6 is written as 3. An empty or unreadable box
        // raises, and as the offsets come first in the block, the font and the colours are then
        // not written either.
        const auto shadow = [](const TextBox& box) {
            const std::optional<double> n = editors::numberFromText(box.text());
            if (!n)
                raise(err::kTypeMismatch, "Type mismatch: the shadow offset is not a number");
            return roundToLong(*n);
        };
        Set(u"ShadowY", Variant(shadow(*txtShadowY)));
        Set(u"ShadowX", Variant(shadow(*txtShadowX)));
        // The font is missing when LoadFont stopped before making its copy, for example because
        // the label could not be read.
        if (!m_previewFont)
            raise(err::kObjectNotSet, "Object variable not set: the page has no font");
        // A copy, so that later edits on the Font tab reach the label only on the next apply.
        Set(u"Font", Variant(m_previewFont->clone()));
        Set(u"ForeColor", Variant(static_cast<int32_t>(cpForeColor.color())));
        Set(u"BackColor", Variant(static_cast<int32_t>(cpBackColor.color())));
        Set(u"ShadowColor", Variant(static_cast<int32_t>(cpShadowColor.color())));
    });
}

void ppGeneral::ApplyHyperlink()
{
    continueOnError([&] {
        // All six values are written whatever the type of link, so texts typed for an e-mail stay
        // with the label when another type is chosen.
        Set(u"Hyperlink", Variant(cmbHyperlink->listIndex()));
        Set(u"HyperUrl", Variant(txtHypeUrl->text()));
        Set(u"HyperCc", Variant(txtHyperCc->text()));
        Set(u"HyperBcc", Variant(txtHyperBcc->text()));
        Set(u"HyperSubject", Variant(txtHyperSubject->text()));
        Set(u"HyperBody", Variant(ctlRTFEdit1->text()));
    });
}

void ppGeneral::ApplyExtender()
{
    for (const ExtenderField& field : m_extender) {
        // Reads the property again just to learn whether it exists, and so skips what LoadExtender
        // disabled. DragMode is covered here as well, though it has no loader.
        if (!ReadExtender(field.name))
            continue;
        // mLabel cannot be null here, because ReadExtender has just returned a value from it.
        // field.value() runs inside the guard too, so an error in reading one control or writing
        // one property leaves the rest of the table to be applied.
        continueOnError([&] { mLabel->GetExtender()->setProperty(field.name, field.value()); });
    }
}

}  // namespace vm
