/*
 * Builds a colour picker from Qt widgets: a title with swatch, text and button, above a two-page
 * tab control that shows while the picker is expanded. Choices from the palette, the system list
 * and the dialog, and the text when it loses the focus, go through setColor, which brings text,
 * swatch, list and palette frame into line. Writing the text there runs onTextChange, so
 * ColorChanged can be raised in the middle of setColor. applyExpandedSize turns m_expanded into
 * visibility, focus and size, so the flag is set first. Palette cells and list items count from 1.
 */
#include "propertypage/colorpick/colorpick.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>

#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/propertybag.h"
#include "platform/qt/canvas.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/variant.h"
#include "propertypage/childwidgets.h"
#include "propertypage/colorpick/colorpick_p.h"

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
    // Built once, on the first call, and kept for good. That stays right when the desktop's
    // colours change, because the entries hold the constant codes from systemColor, which are
    // resolved only when something is drawn.
    static const std::array<ColorEntry, kSystemColorCount> table = [] {
        // The position of a name is the index passed to systemColor, so the order here is part of
        // the meaning: moving a name would pair it with another colour.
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

// Listed row by row as the grid shows it, with cell n at index n - 1. Drawing, the search in
// setColor and the keyboard's choice all use this order.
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

// Reads "&H" and hex digits, or else a plain number; anything else gives nullopt. "&HFF" gives 255
// and "&HFFFFFFFF" gives -1. A bare "&H" is too short for the first branch and falls to the "&"
// test below, which rejects it. A trailing "&" is rejected as well, so onTextChange takes it off
// beforehand.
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
            // Leading zeros leave the value at 0 and are not counted, so "&H0000000FF" is still
            // 255 with two significant digits. Giving up at the ninth significant digit also keeps
            // the 64-bit value far from overflow.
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
    // Takes the lowest digit first and puts each new one in front: 0x1F gives "F", then "1F". The
    // test comes at the end so that 0 still yields one digit, "&H0".
    do {
        digits.insert(digits.begin(), kHexDigits[c % kHexBase]);
        c >>= kBitsPerHexDigit;
    } while (c != 0);
    return std::u16string(kHexPrefix) + digits;
}

}  // namespace colorpick

using namespace colorpick;

namespace {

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
// The palette's surface shows the button face where no cell covers it.
constexpr OleColor kPaletteBackground = systemColor(syscolor::kButtonFace);
constexpr int32_t kHighlightWidth = 2;
constexpr int32_t kFocusInset = 3;
constexpr int32_t kColorDialogFlags = colordialog::kRgbInit | colordialog::kFullOpen;
constexpr int16_t kF4 = key::kF1 + 3;
constexpr char16_t kHexSuffix = u'&';

QColor qColorOf(OleColor c) { return QColor::fromRgb(platform::toQRgb(c)); }

// A picture of one colour of the given size: the palette's surface and the icons' scratch.
QImage solidImage(int32_t width, int32_t height, OleColor fill)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qColorOf(fill));
    return image;
}

// Filled box with a black outline, corners (x1, y1) and (x2, y2) included, as the palette and the
// swatches draw it.
void outlinedBox(QPainter& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, OleColor fill)
{
    // Black fills the whole box and the colour then covers all but a one-pixel border. From (0, 0)
    // to (18, 18) the box is 19 pixels wide with 17 of fill; a box less than three pixels wide or
    // high has no inside and stays black.
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), qColorOf(kBlack));
    if (x2 - x1 >= 2 && y2 - y1 >= 2)
        p.fillRect(QRect(QPoint(x1 + 1, y1 + 1), QPoint(x2 - 1, y2 - 1)), qColorOf(fill));
}

// The tab control, which knows where its pages go also before it is shown and resized, when
// the pages themselves have no geometry yet.
class PageTabs final : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    // Asks the style for the area inside the frame and below the tab strip. It needs a subclass
    // because initStyleOption is protected in QTabWidget.
    QRect contentsArea() const
    {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

}  // namespace

// ---- the widgets --------------------------------------------------------------------------------

ColorArea::ColorArea(QWidget* parent, const char* name, OleColor color) : QWidget(parent), m_color(color)
{
    setObjectName(QString::fromLatin1(name));
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    show();
}

void ColorArea::setColor(OleColor color)
{
    m_color = color;
    update();
}

void ColorArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), qColorOf(m_color));
}

PaletteView::PaletteView(QWidget* parent, OleColor background) : ColorArea(parent, "picPaletteColors", background)
{
    // Replaces the NoFocus set by the base constructor: the arrow keys need the focus here, yet
    // the palette stays out of the Tab chain.
    setFocusPolicy(Qt::ClickFocus);
}

void PaletteView::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

// Reads the stored picture, not the screen, so the highlight frame and the focus rectangle never
// affect the colour picked. A point on a cell's outline gives the outline's colour, and one
// outside the picture gives nullopt.
std::optional<OleColor> PaletteView::colorAt(QPoint at) const
{
    if (!m_image.valid(at))
        return std::nullopt;
    return static_cast<OleColor>(platform::fromQRgb(m_image.pixel(at)));
}

void PaletteView::setFrame(std::optional<QRect> frame)
{
    m_frame = frame;
    update();
}

void PaletteView::setFocusRect(QRect rect)
{
    m_focusRect = rect;
    update();
}

void PaletteView::paintEvent(QPaintEvent* e)
{
    // The layers go from back to front: background, palette picture, highlight frame, focus
    // rectangle. The last two are drawn over the picture at each paint, so moving them needs no
    // new picture.
    ColorArea::paintEvent(e);
    QPainter p(this);
    p.drawImage(0, 0, m_image);
    if (m_frame) {
        // Inset rings of one pixel each: square corners, no anti-aliasing.
        const QColor ringColor = qColorOf(kWhite);
        QRect ring = *m_frame;
        // Each round draws four one-pixel edges and then shrinks the ring by one pixel on every
        // side. A 19-pixel frame gets rings of 19 and 17 pixels, and a tiny frame stops the loop
        // once nothing is left of it.
        for (int32_t i = 0; i < kHighlightWidth && ring.width() > 0 && ring.height() > 0; ++i) {
            p.fillRect(QRect(ring.left(), ring.top(), ring.width(), 1), ringColor);
            p.fillRect(QRect(ring.left(), ring.bottom(), ring.width(), 1), ringColor);
            p.fillRect(QRect(ring.left(), ring.top(), 1, ring.height()), ringColor);
            p.fillRect(QRect(ring.right(), ring.top(), 1, ring.height()), ringColor);
            ring.adjust(1, 1, -1, -1);
        }
    }
    if (m_focusRect && hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = *m_focusRect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void PaletteView::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);  // takes the focus first
    // The handler is copied before the call, so it stays alive even if what it does replaces the
    // member. attempt keeps a host error from escaping into Qt's event delivery, which must not
    // see exceptions.
    if (const std::function<void(QPoint)> handler = m_onMouseDown)
        [[maybe_unused]] const std::optional<HostError> failure = attempt([&] { handler(e->position().toPoint()); });
}

ColorText::ColorText(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("txtCurrentColor"));
    setFrame(false);
    show();
}

void ColorText::focusOutEvent(QFocusEvent* e)
{
    // The line edit finishes its own focus handling first, as the handler may go on to rewrite the
    // text.
    QLineEdit::focusOutEvent(e);
    if (const std::function<void()> handler = m_onLostFocus)
        [[maybe_unused]] const std::optional<HostError> failure = attempt(handler);
}

SystemColorList::SystemColorList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("lvSystemColors"));
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kIconSide, kIconSide));
    // The untouched palette has to be stored before the next call, which derives its colours from
    // it and could not restore the normal look otherwise.
    m_shown = palette();
    setHidesSelection(true);
    show();
}

// Changes the look only: the row stays selected and selectedItem still reports it. Both cases
// start from m_shown, so repeated calls do not build up changes.
void SystemColorList::setHidesSelection(bool on)
{
    m_hidesSelection = on;
    QPalette colors = m_shown;
    if (on) {
        // Without the focus the list draws its selection in the inactive colours: make them
        // the colours of an item that is not selected.
        colors.setColor(QPalette::Inactive, QPalette::Highlight, colors.color(QPalette::Inactive, QPalette::Base));
        colors.setColor(QPalette::Inactive, QPalette::HighlightedText, colors.color(QPalette::Inactive, QPalette::Text));
    }
    setPalette(colors);
}

// Counts from 1, with 0 for no selection, while the widget's own rows count from 0.
int SystemColorList::selectedItem() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? 0 : row(selected.front()) + 1;
}

void SystemColorList::setSelectedItem(int item) { setCurrentRow(item - 1, QItemSelectionModel::ClearAndSelect); }

// ---- the picker ---------------------------------------------------------------------------------

ColorPick::ColorPick()
{
    QWidget* surfaceWidget = platform::surfaceWidget(*this);
    const auto keys = [this](int16_t code, int16_t shift) { return keyDown(code, shift); };

    m_title = new ColorArea(surfaceWidget, "picTitle", kWhite);
    m_title->setGeometry(0, 0, kTitleWidth, kTitleHeight);
    m_swatch = new ColorArea(m_title, "picCurrentColor", m_color);
    m_swatch->setGeometry(kSwatchLeft, kSwatchTop, kSwatchSide, kSwatchSide);
    m_text = new ColorText(m_title);
    m_expandButton = childwidgets::button(m_title, "cmdExpand", QStringLiteral("Open"), Qt::DownArrow);

    auto* tabs = new PageTabs(surfaceWidget);
    m_tabs = tabs;
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    auto* palettePage = new QWidget;
    auto* systemPage = new QWidget;
    m_tabs->addTab(palettePage, QStringLiteral("Palette"));
    m_tabs->addTab(systemPage, QStringLiteral("System"));
    m_tabs->setGeometry(kTabLeft, kTabTop, kTabWidth, kTabHeight);
    // Hidden from the start, so the style has to be asked for the page area below; the pages have
    // not been laid out yet.
    m_tabs->hide();

    // The pages start below the tab strip; the places above count from the tab control's top.
    const QRect page = tabs->contentsArea();
    m_paletteView = new PaletteView(palettePage, kPaletteBackground);
    // Turns a place on the tab control into one on the page: if the style starts its contents at y
    // = 25, the palette's 32 becomes 7 on the page.
    m_paletteView->setGeometry(kPaletteLeft - page.left(), kPaletteTop - page.top(), kPaletteWidth, kPaletteHeight);
    m_moreColors = childwidgets::button(palettePage, "cmdMoreColors", QStringLiteral("More Colors"));
    // Unlike the title's button, this one is a tab stop, so it can be reached from the keyboard
    // while the pages are open.
    m_moreColors->setFocusPolicy(Qt::StrongFocus);
    m_moreColors->setGeometry(kMoreLeft - page.left(), kMoreTop - page.top(), kMoreWidth, kMoreHeight);
    m_systemList = new SystemColorList(systemPage);
    m_systemList->setGeometry(kListMargin, kListMargin, page.width() - 2 * kListMargin, page.height() - 2 * kListMargin);

    childwidgets::onClick(*m_expandButton, [this] { onExpandClick(); });
    childwidgets::onClick(*m_moreColors, [this] { onMoreColorsClick(); });
    m_paletteView->setOnMouseDown([this](QPoint at) { onPaletteMouseDown(at.x(), at.y()); });
    QObject::connect(m_systemList.data(), &QListWidget::itemClicked, m_systemList.data(), [this](QListWidgetItem* item) {
        [[maybe_unused]] const std::optional<HostError> failure =
            attempt([&] { onSystemColorClick(m_systemList->row(item) + 1); });
    });
    // textChanged, not textEdited: the program's own assignments run the handler too.
    QObject::connect(m_text.data(), &QLineEdit::textChanged, m_text.data(), [this] {
        [[maybe_unused]] const std::optional<HostError> failure = attempt([this] { onTextChange(); });
    });
    m_text->setOnLostFocus([this] { onTextLostFocus(); });
    childwidgets::offerKeysFirst(*m_text, keys);
    childwidgets::offerKeysFirst(*m_expandButton, keys);
    childwidgets::offerKeysFirst(*m_moreColors, keys);
    // The palette and the list try their own keys first and hand the rest to keyDown, so F4 and
    // Escape work the same from every child hooked here.
    childwidgets::offerKeysFirst(*m_paletteView, [this](int16_t code, int16_t shift) { return paletteKeyDown(code, shift); });
    childwidgets::offerKeysFirst(*m_systemList, [this](int16_t code, int16_t shift) { return listKeyDown(code, shift); });
    m_keyboard = std::make_unique<KeyboardFocus>(childwidgets::windowOf(*this));
    m_keyboard->setOnFocusChange([this](bool within) {
        if (!within)
            onLostFocus();
    });

    // Initialize.
    fillSystemColorList();
    drawPalette();
    UserControl_Resize();
}

ColorPick::~ColorPick()
{
    // The focus handling goes first: the widgets' going must not collapse a picker half gone.
    m_keyboard.reset();
    // The widgets go before the surface they are on.
    delete m_tabs.data();
    // The swatch, the text and the expand button are children of the title and are deleted with
    // it.
    delete m_title.data();
}

void ColorPick::setAccessibleName(std::u16string_view name)
{
    m_keyboard->setAccessibleName(name);
    m_text->setAccessibleName(platform::toQString(name));
}

void ColorPick::fillSystemColorList()
{
    for (const ColorEntry& entry : systemColors())
        m_systemList->addItem(platform::toQString(entry.name));
    drawSystemColorIcons();
}

// The swatches show each system colour as it resolves now, so they are drawn again when the
// desktop's colours change.
void ColorPick::drawSystemColorIcons()
{
    for (int i = 0; i < kSystemColorCount; ++i) {
        QImage icon = solidImage(kIconSide, kIconSide, kWhite);
        QPainter p(&icon);
        outlinedBox(p, 0, 0, kIconSide - 1, kIconSide - 1, systemColors()[i].color);
        // The painter must let go of the image before the image is turned into a pixmap.
        p.end();
        m_systemList->item(i)->setIcon(QIcon(QPixmap::fromImage(icon)));
    }
}

void ColorPick::UserControl_SystemColorsChanged() { drawSystemColorIcons(); }

// The pitch from one cell to the next. With eight columns, 145 / 8 = 18.125 rounds to 18, and 8 *
// 18 plus the closing outline fills the 145 pixels exactly.
int32_t ColorPick::paletteCell() const { return roundToLong(double(kPaletteWidth) / kPaletteColumns); }

void ColorPick::drawPalette()
{
    const int32_t cell = paletteCell();
    QImage image = solidImage(kPaletteWidth, kPaletteHeight, kPaletteBackground);
    QPainter p(&image);
    for (int n = 1; n <= kPaletteColorCount; ++n) {
        const int32_t row = (n - 1) / kPaletteColumns;
        const int32_t column = (n - 1) % kPaletteColumns;
        // Neighbours overlap by one pixel and so share an outline. With eight columns, cell 10 is
        // in row 1, column 1 and runs from (18, 18) to (36, 36); its left edge is the right edge
        // of cell 9.
        outlinedBox(p, column * cell, row * cell, column * cell + cell, row * cell + cell, paletteColors()[n - 1]);
    }
    p.end();
    m_paletteView->setImage(std::move(image));
}

// Frames cell n and moves the keyboard's cell there. A value below 1 removes the frame but leaves
// the keyboard's cell, so the arrow keys go on from the last place.
void ColorPick::highlightPaletteCell(int16_t n)
{
    if (n < 1) {
        m_paletteView->setFrame(std::nullopt);
        return;
    }
    const int32_t cell = paletteCell();
    const int32_t row = (n - 1) / kPaletteColumns;
    const int32_t column = (n - 1) % kPaletteColumns;
    // One pixel wider than the cell's pitch, so that the frame covers the cell's whole outline.
    m_paletteView->setFrame(QRect(column * cell, row * cell, cell + 1, cell + 1));
    m_focusCell = n;
    showFocusCell();
}

// Makes the value current and shows it everywhere. The system colours are searched first and the
// palette only if none matches. A colour in neither leaves the open tab as it is, with no frame
// and the list's selection hidden.
void ColorPick::setColor(OleColor value)
{
    m_color = value;
    m_text->setText(platform::toQString(hexText(value)));  // a different text raises ColorChanged from here
    // From here on m_color is used instead of the parameter: a ColorChanged handler run by the
    // line above may have set another colour, and the swatch and the searches then follow that
    // newer one.
    m_swatch->setColor(m_color);
    m_systemList->setHidesSelection(true);
    m_page = kPageSystem;
    bool found = false;
    for (int i = 1; i <= kSystemColorCount; ++i) {
        if (systemColors()[i - 1].color == m_color) {
            m_page = kPageSystem;
            m_systemList->setSelectedItem(i);
            m_systemList->setHidesSelection(false);
            m_tabs->setCurrentIndex(m_page);
            found = true;
            break;
        }
    }
    highlightPaletteCell(0);
    if (!found) {
        for (int n = 1; n <= kPaletteColorCount; ++n) {
            if (paletteColors()[n - 1] == m_color) {
                m_page = kPagePalette;
                highlightPaletteCell(static_cast<int16_t>(n));
                m_tabs->setCurrentIndex(m_page);
                break;
            }
        }
    }
    PropertyChanged(u"Color");
}

bool ColorPick::focusInTabs() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == m_tabs || m_tabs->isAncestorOf(focus));
}

void ColorPick::applyExpandedSize()
{
    if (m_expanded) {
        m_tabs->show();
        // Above its siblings, and the picker above its own, so that the pages that reach past
        // the picker's usual size are not covered by its neighbours.
        m_tabs->raise();
        if (QWidget* picker = m_tabs->parentWidget())
            picker->raise();
    } else {
        // The focus goes back to the text before the pages are hidden, so that it stays in the picker.
        if (focusInTabs())
            m_text->setFocus(Qt::OtherFocusReason);
        m_tabs->hide();
    }
    // The widgets measure in pixels and the control in twips. At 15 twips per pixel the width is
    // 161 * 15 = 2415, and the height is 17 * 15 = 255 collapsed or (176 + 17) * 15 = 2895
    // expanded.
    const double twipsX = Screen::twipsPerPixelX();
    const double twipsY = Screen::twipsPerPixelY();
    const int32_t titleHeight = m_title->height();
    setWidth(m_tabs->width() * twipsX);
    setHeight((m_expanded ? m_tabs->height() + titleHeight : titleHeight) * twipsY);
}

void ColorPick::raiseColorChanged()
{
    // Calls a copy, so a handler that replaces or clears itself does not destroy the function that
    // is running.
    const std::function<void()> handler = m_onColorChanged;
    if (handler)
        handler();
}

// Leaves the focus where the click put it, whereas openFromKeyboard moves it into the open page.
void ColorPick::onExpandClick()
{
    m_expanded = !m_expanded;
    applyExpandedSize();
}

void ColorPick::onPaletteMouseDown(int32_t x, int32_t y)
{
    const std::optional<OleColor> pixel = m_paletteView->colorAt(QPoint(x, y));
    if (!pixel)
        return;
    setColor(*pixel);
    m_expanded = false;
    applyExpandedSize();
    // Picking the current colour again may leave the text unchanged, and then this is the only
    // event. When the text did change, setColor has already raised one, so a handler can run twice
    // for one pick.
    raiseColorChanged();
}

void ColorPick::onSystemColorClick(int item)
{
    // Items count from 1. A row of -1, Qt's answer for an item not in the list, arrives as 0 and
    // is dropped here.
    if (item < 1 || item > kSystemColorCount)
        return;
    setColor(systemColors()[item - 1].color);
    m_expanded = false;
    applyExpandedSize();
    raiseColorChanged();
}

void ColorPick::onMoreColorsClick()
{
    m_colorDialog.setFlags(kColorDialogFlags);
    // The dialog gets the current colour before it opens, so that it can start from it. Should
    // showColor raise a host error, the click ends there: the colour stays and the pages remain
    // open.
    m_colorDialog.setColor(m_color);
    m_colorDialog.showColor(childwidgets::windowOf(*this));
    // The event comes from the text change when the colour differs.
    setColor(m_colorDialog.color());
    m_expanded = false;
    applyExpandedSize();
}

// Follows the text as it changes. Typing "&HFF" does nothing at "&H", then sets 15 and then 255,
// each with an event. The swatch, the list and the palette are not touched here; they catch up in
// setColor when the text loses the focus.
void ColorPick::onTextChange()
{
    const std::u16string text = platform::fromQString(m_text->text());
    if (text.size() > 1 && text.back() == kHexSuffix) {
        const int caret = m_text->hasSelectedText() ? m_text->selectionStart() : m_text->cursorPosition();
        // The assignment runs this handler again for the shorter text, which does the rest.
        m_text->setText(platform::toQString(std::u16string_view(text).substr(0, text.size() - 1)));
        // setText moved the caret to the end, so it is put back. The clamp covers a caret behind
        // the removed suffix: 5 in "&HFF&" becomes 4 in "&HFF".
        m_text->setCursorPosition(std::clamp(caret, 0, static_cast<int>(m_text->text().size())));
        return;
    }
    if (const std::optional<int32_t> value = colorFromText(text)) {
        m_color = static_cast<OleColor>(*value);
        raiseColorChanged();
    }
}

void ColorPick::onTextLostFocus()
{
    // A readable text is rewritten in the standard form, so "255" becomes "&HFF". An unreadable
    // one is replaced by m_color, which is the last value that onTextChange could read or setColor
    // set.
    if (const std::optional<int32_t> value = colorFromText(platform::fromQString(m_text->text())))
        setColor(static_cast<OleColor>(*value));
    else
        m_text->setText(platform::toQString(hexText(m_color)));
}

void ColorPick::onLostFocus()
{
    m_expanded = false;
    applyExpandedSize();
}

// Keeps the button at the title's right edge and gives the text what remains: in a title of 161
// pixels the button starts at 144 and the text runs from 24, 120 pixels wide.
void ColorPick::UserControl_Resize()
{
    const int32_t buttonLeft = m_title->width() - kButtonSide;
    m_expandButton->setGeometry(buttonLeft, 0, kButtonSide, kButtonSide);
    m_text->setGeometry(kTextLeft, 0, buttonLeft - kTextLeft, m_title->height());
    applyExpandedSize();
}

void ColorPick::UserControl_ReadProperties(PropertyBag& bag)
{
    // The bag holds the colour as a signed 32-bit number, so one with the high bit set is stored
    // as a negative value; the casts here and in UserControl_WriteProperties keep the bits. Both
    // methods name 0 as the default and have to agree on it.
    m_color = static_cast<OleColor>(bag.ReadProperty(u"Color", Variant(int32_t{0})).toLong());
}

void ColorPick::UserControl_WriteProperties(PropertyBag& bag)
{
    bag.WriteProperty(u"Color", Variant(static_cast<int32_t>(m_color)), Variant(int32_t{0}));
}

// ---- the keyboard ----------------------------------------------------------------------------

bool ColorPick::keyDown(int16_t keyCode, int16_t shift)
{
    // The parameter hides the namespace of the same name, but a name before "::" is looked up
    // among namespaces and types only, so shift::kAlt still finds the constant.
    const bool alt = (shift & shift::kAlt) != 0;
    if (keyCode == kF4 || (alt && keyCode == key::kDown)) {
        if (m_expanded)
            collapseToText();
        else
            openFromKeyboard();
        return true;
    }
    // Escape and Alt+Up count as used only while the pages are open. Otherwise the result is false
    // and the key goes on to the widget.
    if (m_expanded && (keyCode == key::kEscape || (alt && keyCode == key::kUp))) {
        collapseToText();
        return true;
    }
    return false;
}

void ColorPick::openFromKeyboard()
{
    m_expanded = true;
    // The pages must be visible before one of their widgets can take the focus.
    applyExpandedSize();
    if (m_tabs->currentIndex() == kPagePalette) {
        m_paletteView->setFocus(Qt::OtherFocusReason);
        showFocusCell();
    } else {
        m_systemList->setFocus(Qt::OtherFocusReason);
    }
}

void ColorPick::collapseToText()
{
    // Moved explicitly because applyExpandedSize rescues the focus only from inside the tabs, and
    // here it may be on the expand button.
    m_text->setFocus(Qt::OtherFocusReason);
    m_expanded = false;
    applyExpandedSize();
}

void ColorPick::showFocusCell()
{
    const int32_t cell = paletteCell();
    const int32_t row = (m_focusCell - 1) / kPaletteColumns;
    const int32_t column = (m_focusCell - 1) % kPaletteColumns;
    // With a pitch of 18 the side is 18 + 1 - 2 * 3 = 13 pixels. The inset of 3 keeps the
    // rectangle clear of the two-pixel highlight frame.
    const int32_t side = cell + 1 - 2 * kFocusInset;
    m_paletteView->setFocusRect(QRect(column * cell + kFocusInset, row * cell + kFocusInset, side, side));
}

void ColorPick::pickPaletteCell(int n)
{
    m_text->setFocus(Qt::OtherFocusReason);
    setColor(paletteColors()[n - 1]);
    m_expanded = false;
    applyExpandedSize();
    raiseColorChanged();
}

// Arrows move the keyboard's cell without choosing a colour; Return and Space choose it. Movement
// stops at the edges, and the key still counts as used there. With eight columns, Down from cell 3
// (row 0, column 2) gives 1 * 8 + 2 + 1 = 11.
bool ColorPick::paletteKeyDown(int16_t keyCode, int16_t shift)
{
    int row = (m_focusCell - 1) / kPaletteColumns;
    int column = (m_focusCell - 1) % kPaletteColumns;
    switch (keyCode) {
    case key::kLeft: column = std::max(0, column - 1); break;
    case key::kRight: column = std::min(kPaletteColumns - 1, column + 1); break;
    case key::kUp:
        // Alt with an arrow opens or closes the picker, so it must not move the cell.
        if (shift & shift::kAlt)
            return keyDown(keyCode, shift);
        row = std::max(0, row - 1);
        break;
    case key::kDown:
        if (shift & shift::kAlt)
            return keyDown(keyCode, shift);
        row = std::min(kPaletteRows - 1, row + 1);
        break;
    case key::kReturn:
    case key::kSpace: pickPaletteCell(m_focusCell); return true;
    default: return keyDown(keyCode, shift);
    }
    m_focusCell = row * kPaletteColumns + column + 1;
    showFocusCell();
    return true;
}

// Return picks the selected row, even one whose selection is hidden, and is used up when nothing
// is selected. Plain arrows come back from keyDown as unused, so the list moves its selection
// itself.
bool ColorPick::listKeyDown(int16_t keyCode, int16_t shift)
{
    if (keyCode == key::kReturn) {
        const int item = m_systemList->selectedItem();
        if (item >= 1) {
            m_text->setFocus(Qt::OtherFocusReason);
            onSystemColorClick(item);
        }
        return true;
    }
    return keyDown(keyCode, shift);
}

}  // namespace vm
