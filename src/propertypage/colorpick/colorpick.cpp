#include "propertypage/colorpick/colorpick.h"

#include <algorithm>

#include "platform/gdi.h"
#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/propertybag.h"
#include "platform/screen.h"
#include "platform/variant.h"

namespace vm {

namespace colorpick {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
constexpr std::u16string_view kHexPrefix = u"&H";
constexpr std::size_t kMaxHexDigits = 8;
constexpr unsigned kHexBase = 16;
constexpr unsigned kBitsPerHexDigit = 4;
constexpr unsigned kDecimalLetterBase = 10;

std::optional<unsigned> hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return unsigned(c - u'0');
    if (c >= u'a' && c <= u'f')
        return unsigned(c - u'a') + kDecimalLetterBase;
    if (c >= u'A' && c <= u'F')
        return unsigned(c - u'A') + kDecimalLetterBase;
    return std::nullopt;
}

}  // namespace

const std::array<ColorEntry, kSystemColorCount>& systemColors()
{
    static const std::array<ColorEntry, kSystemColorCount> table = [] {
        static constexpr std::array<std::u16string_view, kSystemColorCount> names{
            u"Scroll Bars", u"Desktop", u"Active Title Bar", u"Inactive Title Bar", u"Menu Bar",
            u"Window Background", u"Window Frame", u"Menu Text", u"Window Text", u"Active Title Bar Text",
            u"Active Border", u"Inactive Border", u"Application Workspace", u"Highlight", u"Highlight Text",
            u"Button Face", u"Button Shadow", u"Disabled Text", u"Button Text", u"Inactive Title Bar Text",
            u"Button Highlight", u"Button Dark Shadow", u"Button Light Shadow", u"ToolTip Text", u"ToolTip"};
        std::array<ColorEntry, kSystemColorCount> t;
        for (int i = 0; i < kSystemColorCount; ++i)
            t[i] = ColorEntry{std::u16string(names[i]), systemColor(i)};
        return t;
    }();
    return table;
}

const std::array<OleColor, kPaletteColorCount>& paletteColors()
{
    static constexpr std::array<OleColor, kPaletteColorCount> table{
        0xFFFFFF, 0xC0C0FF, 0xC0E0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF,  //
        0xE0E0E0, 0x8080FF, 0x80C0FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,  //
        0xC0C0C0, 0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,  //
        0x808080, 0x0000C0, 0x0040C0, 0x00C0C0, 0x00C000, 0xC0C000, 0xC00000, 0xC000C0,  //
        0x404040, 0x000080, 0x004080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,  //
        0x000000, 0x000040, 0x404080, 0x004040, 0x004000, 0x404000, 0x400000, 0x400040};
    return table;
}

std::optional<int32_t> colorFromText(std::u16string_view text)
{
    if (text.size() > kHexPrefix.size() && (text.substr(0, kHexPrefix.size()) == kHexPrefix || text.substr(0, kHexPrefix.size()) == u"&h")) {
        uint64_t value = 0;
        std::size_t significant = 0;
        for (char16_t c : text.substr(kHexPrefix.size())) {
            const std::optional<unsigned> d = hexDigit(c);
            if (!d)
                return std::nullopt;
            value = value * kHexBase + *d;
            if (value != 0)
                ++significant;
            if (significant > kMaxHexDigits)
                return std::nullopt;
        }
        // Eight digits with the high bit set are a negative value: the bits are kept as they are.
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    // Other "&" forms (octal and the like) are not colours here.
    if (text.find(u'&') != std::u16string_view::npos)
        return std::nullopt;
    try {
        return roundToLong(parseNumber(text));
    } catch (const HostError&) {
        return std::nullopt;  // not a number, or outside the 32-bit range
    }
}

std::u16string hexText(OleColor c)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), kHexDigits[c % kHexBase]);
        c >>= kBitsPerHexDigit;
    } while (c != 0);
    return std::u16string(kHexPrefix) + digits;
}

}  // namespace colorpick

namespace {

using namespace colorpick;

// Pixel layout of the children, at 15 twips per pixel.
constexpr int32_t kTitleWidth = 161;
constexpr int32_t kTitleHeight = 17;
constexpr int32_t kSwatchLeft = 1;
constexpr int32_t kSwatchTop = 1;
constexpr int32_t kSwatchSide = 15;
constexpr int32_t kTextLeft = 24;
constexpr int32_t kButtonSide = 17;
constexpr int32_t kTabLeft = 0;
constexpr int32_t kTabTop = kTitleHeight;
constexpr int32_t kTabWidth = 161;
constexpr int32_t kTabHeight = 176;
// Positions on the tab control, including its tab strip.
constexpr int32_t kPaletteLeft = 8;
constexpr int32_t kPaletteTop = 32;
constexpr int32_t kPaletteWidth = 145;
constexpr int32_t kPaletteHeight = 113;
constexpr int32_t kMoreLeft = 8;
constexpr int32_t kMoreTop = 152;
constexpr int32_t kMoreWidth = 145;
constexpr int32_t kMoreHeight = 17;
constexpr int32_t kListMargin = 4;
constexpr int32_t kIconSide = 16;

constexpr OleColor kBlack = 0x000000;
constexpr OleColor kWhite = 0xFFFFFF;
constexpr int32_t kHighlightWidth = 2;
constexpr int32_t kFocusInset = 3;
constexpr int32_t kColorDialogFlags = colordialog::kRgbInit | colordialog::kFullOpen;
constexpr int16_t kF4 = key::kF1 + 3;
constexpr char16_t kHexSuffix = u'&';

// Filled box with a black outline, corners included, as the palette and the swatches draw it.
void OutlinedBox(Painter& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor fill)
{
    dc.fill(x1, y1, x2, y2, kBlack);
    if (x2 - x1 >= 2 && y2 - y1 >= 2)
        dc.fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, fill);
}

}  // namespace

ColorPick::ColorPick()
    : picTitle(hWnd())
    , picCurrentColor(picTitle.hWnd())
    , txtCurrentColor(picTitle.hWnd())
    , cmdExpand(picTitle.hWnd())
    , SSTab1(hWnd(), {u"Palette", u"System"})
    , picPaletteView(SSTab1.page(kPagePalette))
    , cmdMoreColors(SSTab1.page(kPagePalette))
    , lvSystemColors(SSTab1.page(kPageSystem))
    , m_keyboard(hWnd())
{
    picTitle.move(0, 0, kTitleWidth, kTitleHeight);
    picTitle.setBackColor(kWhite);
    picCurrentColor.move(kSwatchLeft, kSwatchTop, kSwatchSide, kSwatchSide);
    picCurrentColor.setBackColor(mColor);
    txtCurrentColor.setBorder(false);
    cmdExpand.setArrow(CommandButton::Arrow::Down);
    cmdExpand.setCaption(u"Open");
    cmdExpand.setTabStop(false);
    SSTab1.move(kTabLeft, kTabTop, kTabWidth, kTabHeight);
    SSTab1.setVisible(false);

    // The pages' windows start below the tab strip; the places above count from the control's top.
    const Rect page = SSTab1.pageArea();
    picPaletteColors.setSize(kPaletteWidth * double(Screen::twipsPerPixelX()), kPaletteHeight * double(Screen::twipsPerPixelY()));
    picPaletteView.move(kPaletteLeft - page.left, kPaletteTop - page.top, kPaletteWidth, kPaletteHeight);
    picPaletteView.setBackColor(picPaletteColors.backColor());
    picPaletteView.setTakesFocus(true);
    cmdMoreColors.setCaption(u"More Colors");
    cmdMoreColors.move(kMoreLeft - page.left, kMoreTop - page.top, kMoreWidth, kMoreHeight);
    lvSystemColors.move(kListMargin, kListMargin, page.width() - 2 * kListMargin, page.height() - 2 * kListMargin);
    picColor.setSize(kIconSide * double(Screen::twipsPerPixelX()), kIconSide * double(Screen::twipsPerPixelY()));

    cmdExpand.setOnClick([this] { cmdExpand_Click(); });
    cmdMoreColors.setOnClick([this] { cmdMoreColors_Click(); });
    picPaletteView.setOnMouseDown([this](int16_t, int16_t, int32_t x, int32_t y) { picPaletteColors_MouseDown(x, y); });
    lvSystemColors.setOnItemClick([this](int item) { lvSystemColors_ItemClick(item); });
    txtCurrentColor.setOnChange([this] { txtCurrentColor_Change(); });
    txtCurrentColor.setOnLostFocus([this] { txtCurrentColor_LostFocus(); });
    const KeyDownHandler keys = [this](int16_t code, int16_t shift) { return KeyDown(code, shift); };
    txtCurrentColor.setOnKeyDown(keys);
    cmdExpand.setOnKeyDown(keys);
    cmdMoreColors.setOnKeyDown(keys);
    picPaletteView.setOnKeyDown([this](int16_t code, int16_t shift) { return PaletteKeyDown(code, shift); });
    lvSystemColors.setOnKeyDown([this](int16_t code, int16_t shift) { return ListKeyDown(code, shift); });
    m_keyboard.setOnFocusChange([this](bool within) {
        if (!within)
            UserControl_LostFocus();
    });

    // Initialize.
    FillSystemColorList();
    DrawPalette();
    UserControl_Resize();
}

ColorPick::~ColorPick() = default;

void ColorPick::setAccessibleName(std::u16string_view name)
{
    m_keyboard.setAccessibleName(name);
    txtCurrentColor.setAccessibleName(name);
}

void ColorPick::FillSystemColorList()
{
    for (const ColorEntry& entry : systemColors())
        lvSystemColors.addItem(entry.Name);
    DrawSystemColorIcons();
}

// The swatches show each system colour as it resolves now, so they are drawn again when the
// desktop's colours change.
void ColorPick::DrawSystemColorIcons()
{
    lvSystemColors.setSmallIcons({});
    std::vector<std::shared_ptr<Picture>> icons;
    for (const ColorEntry& entry : systemColors()) {
        OutlinedBox(picColor.painter(), 0, 0, picColor.pixelWidth() - 1, picColor.pixelHeight() - 1, entry.Color);
        icons.push_back(picColor.image());
    }
    lvSystemColors.setSmallIcons(std::move(icons));
    for (int i = 1; i <= kSystemColorCount; ++i)
        lvSystemColors.setItemSmallIcon(i, i);
}

void ColorPick::UserControl_SystemColorsChanged() { DrawSystemColorIcons(); }

int32_t ColorPick::PaletteCell() const
{
    return roundToLong(picPaletteColors.width() / kPaletteColumns / Screen::twipsPerPixelX());
}

void ColorPick::DrawPalette()
{
    const int32_t cell = PaletteCell();
    for (int n = 1; n <= kPaletteColorCount; ++n) {
        const int32_t row = (n - 1) / kPaletteColumns;
        const int32_t column = (n - 1) % kPaletteColumns;
        OutlinedBox(picPaletteColors.painter(), column * cell, row * cell, column * cell + cell, row * cell + cell,
                    paletteColors()[n - 1]);
    }
    picPaletteView.setPicture(picPaletteColors.image());
}

void ColorPick::HighlightPaletteCell(int16_t n)
{
    if (n < 1) {
        picPaletteView.setFrame(std::nullopt, kWhite, kHighlightWidth);
        return;
    }
    const int32_t cell = PaletteCell();
    const int32_t row = (n - 1) / kPaletteColumns;
    const int32_t column = (n - 1) % kPaletteColumns;
    // One pixel wider than the cell's pitch, so that the frame covers the cell's whole outline.
    picPaletteView.setFrame(Rect{column * cell, row * cell, column * cell + cell + 1, row * cell + cell + 1}, kWhite,
                            kHighlightWidth);
    m_focusCell = n;
    ShowFocusCell();
}

void ColorPick::setColor(OleColor value)
{
    mColor = value;
    txtCurrentColor.setText(hexText(value));  // a different text raises ColorChanged from here
    picCurrentColor.setBackColor(mColor);
    lvSystemColors.setHideSelection(true);
    mPage = kPageSystem;
    bool found = false;
    for (int i = 1; i <= kSystemColorCount; ++i) {
        if (systemColors()[i - 1].Color == mColor) {
            mPage = kPageSystem;
            lvSystemColors.setSelectedItem(i);
            lvSystemColors.setHideSelection(false);
            SSTab1.setCurrentPage(mPage);
            found = true;
            break;
        }
    }
    HighlightPaletteCell(0);
    if (!found) {
        for (int n = 1; n <= kPaletteColorCount; ++n) {
            if (paletteColors()[n - 1] == mColor) {
                mPage = kPagePalette;
                HighlightPaletteCell(static_cast<int16_t>(n));
                SSTab1.setCurrentPage(mPage);
                break;
            }
        }
    }
    PropertyChanged(u"Color");
}

void ColorPick::ApplyExpandedSize()
{
    if (mExpanded) {
        SSTab1.setVisible(true);
        SSTab1.raiseWithWindow();
    } else {
        // The focus goes back to the text before its window is hidden, so that it stays in the picker.
        if (SSTab1.focusWithin())
            txtCurrentColor.setFocus();
        SSTab1.setVisible(false);
    }
    const double twipsX = Screen::twipsPerPixelX();
    const double twipsY = Screen::twipsPerPixelY();
    const int32_t tabWidth = SSTab1.geometry().width();
    const int32_t titleHeight = picTitle.geometry().height();
    setWidth(tabWidth * twipsX);
    setHeight((mExpanded ? SSTab1.geometry().height() + titleHeight : titleHeight) * twipsY);
}

void ColorPick::RaiseColorChanged()
{
    const std::function<void()> handler = m_onColorChanged;
    if (handler)
        handler();
}

void ColorPick::cmdExpand_Click()
{
    mExpanded = !mExpanded;
    ApplyExpandedSize();
}

void ColorPick::picPaletteColors_MouseDown(int32_t x, int32_t y)
{
    const int64_t pixel = picPaletteColors.point(x, y);
    if (pixel < 0)
        return;
    setColor(static_cast<OleColor>(pixel));
    mExpanded = false;
    ApplyExpandedSize();
    RaiseColorChanged();
}

void ColorPick::lvSystemColors_ItemClick(int item)
{
    if (item < 1 || item > kSystemColorCount)
        return;
    setColor(systemColors()[item - 1].Color);
    mExpanded = false;
    ApplyExpandedSize();
    RaiseColorChanged();
}

void ColorPick::cmdMoreColors_Click()
{
    CommonDialog1.setFlags(kColorDialogFlags);
    CommonDialog1.setColor(mColor);
    CommonDialog1.showColor(hWnd());
    // The event comes from the text change when the colour differs.
    setColor(CommonDialog1.color());
    mExpanded = false;
    ApplyExpandedSize();
}

void ColorPick::txtCurrentColor_Change()
{
    const std::u16string text = txtCurrentColor.text();
    if (text.size() > 1 && text.back() == kHexSuffix) {
        const int32_t caret = txtCurrentColor.selStart();
        // The assignment runs this handler again for the shorter text, which does the rest.
        txtCurrentColor.setText(std::u16string_view(text).substr(0, text.size() - 1));
        txtCurrentColor.setSelStart(caret);
        return;
    }
    if (const std::optional<int32_t> value = colorFromText(text)) {
        mColor = static_cast<OleColor>(*value);
        RaiseColorChanged();
    }
}

void ColorPick::txtCurrentColor_LostFocus()
{
    if (const std::optional<int32_t> value = colorFromText(txtCurrentColor.text()))
        setColor(static_cast<OleColor>(*value));
    else
        txtCurrentColor.setText(hexText(mColor));
}

void ColorPick::UserControl_LostFocus()
{
    mExpanded = false;
    ApplyExpandedSize();
}

void ColorPick::UserControl_Resize()
{
    const int32_t buttonLeft = picTitle.geometry().width() - kButtonSide;
    cmdExpand.move(buttonLeft, 0, kButtonSide, kButtonSide);
    txtCurrentColor.move(kTextLeft, 0, buttonLeft - kTextLeft, picTitle.geometry().height());
    ApplyExpandedSize();
}

void ColorPick::UserControl_ReadProperties(PropertyBag& bag)
{
    mColor = static_cast<OleColor>(bag.ReadProperty(u"Color", Variant(int32_t{0})).toLong());
}

void ColorPick::UserControl_WriteProperties(PropertyBag& bag)
{
    bag.WriteProperty(u"Color", Variant(static_cast<int32_t>(mColor)), Variant(int32_t{0}));
}

// ---- the keyboard ----------------------------------------------------------------------------

bool ColorPick::KeyDown(int16_t keyCode, int16_t shift)
{
    const bool alt = (shift & shift::kAlt) != 0;
    if (keyCode == kF4 || (alt && keyCode == key::kDown)) {
        if (mExpanded)
            CollapseToText();
        else
            OpenFromKeyboard();
        return true;
    }
    if (mExpanded && (keyCode == key::kEscape || (alt && keyCode == key::kUp))) {
        CollapseToText();
        return true;
    }
    return false;
}

void ColorPick::OpenFromKeyboard()
{
    mExpanded = true;
    ApplyExpandedSize();
    if (SSTab1.currentPage() == kPagePalette) {
        picPaletteView.setFocus();
        ShowFocusCell();
    } else {
        lvSystemColors.setFocus();
    }
}

void ColorPick::CollapseToText()
{
    txtCurrentColor.setFocus();
    mExpanded = false;
    ApplyExpandedSize();
}

void ColorPick::ShowFocusCell()
{
    const int32_t cell = PaletteCell();
    const int32_t row = (m_focusCell - 1) / kPaletteColumns;
    const int32_t column = (m_focusCell - 1) % kPaletteColumns;
    picPaletteView.setFocusRect(Rect{column * cell + kFocusInset, row * cell + kFocusInset,
                                     column * cell + cell + 1 - kFocusInset, row * cell + cell + 1 - kFocusInset});
}

void ColorPick::PickPaletteCell(int n)
{
    txtCurrentColor.setFocus();
    setColor(paletteColors()[n - 1]);
    mExpanded = false;
    ApplyExpandedSize();
    RaiseColorChanged();
}

bool ColorPick::PaletteKeyDown(int16_t keyCode, int16_t shift)
{
    int row = (m_focusCell - 1) / kPaletteColumns;
    int column = (m_focusCell - 1) % kPaletteColumns;
    switch (keyCode) {
    case key::kLeft: column = std::max(0, column - 1); break;
    case key::kRight: column = std::min(kPaletteColumns - 1, column + 1); break;
    case key::kUp:
        if (shift & shift::kAlt)
            return KeyDown(keyCode, shift);
        row = std::max(0, row - 1);
        break;
    case key::kDown:
        if (shift & shift::kAlt)
            return KeyDown(keyCode, shift);
        row = std::min(kPaletteRows - 1, row + 1);
        break;
    case key::kReturn:
    case key::kSpace: PickPaletteCell(m_focusCell); return true;
    default: return KeyDown(keyCode, shift);
    }
    m_focusCell = row * kPaletteColumns + column + 1;
    ShowFocusCell();
    return true;
}

bool ColorPick::ListKeyDown(int16_t keyCode, int16_t shift)
{
    if (keyCode == key::kReturn) {
        const int item = lvSystemColors.selectedItem();
        if (item >= 1) {
            txtCurrentColor.setFocus();
            lvSystemColors_ItemClick(item);
        }
        return true;
    }
    return KeyDown(keyCode, shift);
}

}  // namespace vm
