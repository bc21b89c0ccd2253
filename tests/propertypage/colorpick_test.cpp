// The colour picker, driven through real Qt input on its child windows in test mode.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/golden.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/propertybag.h"
#include "platform/colordialog_p.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "propertypage/colorpick/colorpick.h"
#include "propertypage/colorpick/colorpick_p.h"

namespace vm {
namespace {

using A = ColorPickAccess;
using colorpick::paletteColors;
using colorpick::systemColors;

// Drives the colour picker by mouse and keyboard and checks the colour, text, swatch, selection
// and size that result. PickerTest puts the picker's surface into a shown window, and its helpers
// turn clicks and typing into Qt events for the child widgets that ColorPickAccess, here A, hands
// out. ColorChanged events are counted in changed, which tests set back to 0 after preparing steps
// that may raise it themselves. The text rules, the tables and the persistence are tested without
// the window. Sizes here are in pixels.
constexpr int kCollapsedHeight = 17;
// The title strip stays and 176 pixels open below it, 193 in all.
constexpr int kExpandedHeight = 17 + 176;
constexpr int kTabWidth = 161;
// An OleColor keeps red in its lowest byte, so pure red is 255 and its text is "&HFF".
constexpr OleColor kRed = 0x0000FF;
constexpr OleColor kBlack = 0x000000;
// The top bit marks a system colour and the low byte is its index: 0x12 is 18, which is item 19
// when counting from 1.
constexpr OleColor kButtonText = 0x80000012;
constexpr OleColor kButtonFace = 0x8000000F;

std::string hex(OleColor c)
{
    // Ten characters and the terminator are written, so 16 bytes are enough.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", c);
    return buf;
}

// Copies by length into a string of its own, so the result outlives the temporary QString that
// text() passes in.
std::u16string u16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

// A picker on a shown, active window, with its ColorChanged events counted.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 300);
        // Makes the picker's surface a child of the test window for the length of the test;
        // TearDown has to undo this.
        platform::surfaceWidget(pick.surface())->setParent(window.get());
        platform::surfaceWidget(pick.surface())->move(10, 10);
        window->show();
        window->activateWindow();
        // Lets the show and the activation take effect before a test moves the focus.
        QApplication::processEvents();
        pick.setOnColorChanged([this] { ++changed; });
        platform::scriptColorDialog({});
    }
    // Members are destroyed in reverse order, so window goes before pick. Were the surface still
    // its child, the window would delete it while pick still refers to it.
    void TearDown() override { platform::surfaceWidget(pick.surface())->setParent(nullptr); }

    void focusText()
    {
        A::text(pick)->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    // Sends a press and a release. A typed character goes with key code 0 and its text, since a
    // line edit inserts the text of the event; editing keys such as Backspace go by their code.
    void key(QWidget* target, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(target, &release);
    }
    // Sends one key per character, so the picker sees each intermediate text: "123" passes through
    // "1" and "12".
    void type(const QString& text)
    {
        for (QChar c : text)
            key(A::text(pick), 0, Qt::NoModifier, QString(c));
    }
    // Selects the whole text and deletes it in one step, so no shortened number such as "&HF"
    // appears on the way. The empty text is not a number and leaves the colour as it was.
    void clearText()
    {
        key(A::text(pick), Qt::Key_A, Qt::ControlModifier);
        key(A::text(pick), Qt::Key_Backspace);
    }
    // Takes x and y in the target's own coordinates. The release reports no button as still held,
    // which is the state Qt gives after the last button goes up.
    void press(QWidget* target, int x, int y)
    {
        QWidget* t = target;
        const QPointF at(x, y);
        QMouseEvent down(QEvent::MouseButtonPress, at, t->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, t->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t, &up);
    }
    void clickButton(QWidget* button)
    {
        QWidget* b = button;
        press(button, b->width() / 2, b->height() / 2);
        QApplication::processEvents();
    }
    void expand()
    {
        // The button toggles, so clicking it while the picker is open would close it.
        if (!pick.expanded())
            clickButton(A::expandButton(pick));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(pick.expanded());
    }
    // Reads the text as a Qt property by name, so the concrete class of the text box does not
    // matter here.
    std::u16string text() { return u16(static_cast<QWidget*>(A::text(pick))->property("text").toString()); }
    // The surface measures in twips: at 15 twips a pixel, a height of 255 gives 17.
    int heightPx() const { return static_cast<int>(pick.surface().height() / Screen::twipsPerPixelY()); }
    int widthPx() const { return static_cast<int>(pick.surface().width() / Screen::twipsPerPixelX()); }

    // Declared before window and so destroyed after it; TearDown relies on knowing this order.
    ColorPick pick;
    std::unique_ptr<QWidget> window;
    int changed{0};
};

// ---- text rules -------------------------------------------------------------------------------

TEST(ColorPickText, ValidNumbers)
{
    struct Case {
        const char16_t* text;
        std::optional<int32_t> value;
    };
    // The result is a signed 32-bit number. Eight hex digits may set the sign bit, so "&H8000000F"
    // gives -2147483633, while the decimal 2147483648 is refused because it does not fit.
    // "&H100000000" has nine digits that count and is refused as well.
    const Case cases[] = {
        {u"255", 255},
        {u"&HFF", 255},
        {u"&hff", 255},
        {u"&HFFFF", 0xFFFF},  // fewer than eight digits stay positive
        {u"&H8000000F", static_cast<int32_t>(0x8000000F)},
        {u"&H0000000000FF", 255},  // leading zeros do not count as digits
        {u"-1", -1},
        {u"2147483647", 2147483647},
        {u"-2147483648", static_cast<int32_t>(0x80000000)},
        {u"2147483648", std::nullopt},  // past the 32-bit range
        {u"&H100000000", std::nullopt},
        {u"&H", std::nullopt},
        {u"&HFG", std::nullopt},
        {u"&O17", std::nullopt},
        {u"", std::nullopt},
        {u"red", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::u16string t = c.text;
        // Narrowing each character is enough for the message, as the texts in the table are plain
        // ASCII.
        EXPECT_EQ(colorpick::colorFromText(t), c.value) << std::string(t.begin(), t.end());
    }
}

TEST(ColorPickText, HexText)
{
    // The digits are not padded: zero is a single "0", and only large values reach eight digits.
    EXPECT_EQ(colorpick::hexText(0), u"&H0");
    EXPECT_EQ(colorpick::hexText(255), u"&HFF");
    EXPECT_EQ(colorpick::hexText(kButtonFace), u"&H8000000F");
}

TEST(ColorPickTables, ValuesAreDistinctAndBlackIsRowFiveColumnZero)
{
    EXPECT_EQ(systemColors()[18].name, u"Button Text");
    EXPECT_EQ(systemColors()[18].color, kButtonText);
    // The palette is stored row by row with eight columns, so row 5, column 0 is entry 40.
    EXPECT_EQ(paletteColors()[5 * 8 + 0], kBlack);
    std::vector<OleColor> all(paletteColors().begin(), paletteColors().end());
    for (const ColorEntry& e : systemColors())
        all.push_back(e.color);
    // Sorting brings equal values together, so adjacent_find reaching the end proves that no
    // colour repeats within a table or between the two. A repeat would leave it open which page
    // and item a colour selects.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// ---- writing Color ------------------------------------------------------------------------------

TEST_F(PickerTest, ExternalWritesRaiseOnlyWhenTheTextChanges)
{
    pick.setColor(kRed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(text(), u"&HFF");
    pick.setColor(kRed);
    EXPECT_EQ(changed, 1) << "the same colour again changes no text";
    EXPECT_EQ(A::swatchColor(pick), kRed);
}

TEST_F(PickerTest, ValueSelectsItsPageAndItem)
{
    struct Case {
        OleColor value;
        int page;
        int item;  // selected system item, 0 none
        std::optional<int> cell;  // highlighted palette cell, counting from 1
    };
    // System items count from 1, so button face, index 0x0F or 15, is item 16. Red lies in palette
    // row 2, column 1, which is cell 2 * 8 + 1 + 1 = 18.
    const Case cases[] = {
        {kButtonFace, colorpick::kPageSystem, 16, std::nullopt},
        {systemColor(syscolor::kInfoBackground), colorpick::kPageSystem, 25, std::nullopt},
        {kRed, colorpick::kPagePalette, 0, 2 * 8 + 1 + 1},
        {kBlack, colorpick::kPagePalette, 0, 5 * 8 + 0 + 1},
        {0xFFFFFF, colorpick::kPagePalette, 0, 1},
    };
    for (const Case& c : cases) {
        pick.setColor(c.value);
        SCOPED_TRACE(hex(c.value));
        EXPECT_EQ(pick.page(), c.page);
        EXPECT_EQ(static_cast<QWidget*>(A::tabs(pick))->property("currentIndex").toInt(), c.page);
        if (c.item) {
            EXPECT_EQ(A::selectedSystemItem(pick), c.item);
            EXPECT_FALSE(A::listHidesSelection(pick));
        } else {
            // A colour from the palette must leave no system item looking selected.
            EXPECT_TRUE(A::listHidesSelection(pick));
        }
        if (c.cell) {
            const int cell = A::cell(pick);
            // Turns the cell number back into a place: 18 gives 17 / 8 = row 2 and 17 % 8 = column
            // 1.
            const int row = (*c.cell - 1) / 8, column = (*c.cell - 1) % 8;
            // Has to be an ASSERT, because the next lines dereference the highlight.
            ASSERT_TRUE(A::highlight(pick));
            EXPECT_EQ(A::highlight(pick)->left(), column * cell);
            EXPECT_EQ(A::highlight(pick)->top(), row * cell);
        } else {
            EXPECT_FALSE(A::highlight(pick));
        }
    }
}

TEST_F(PickerTest, ColourInNeitherTableKeepsThePageAndHidesTheHighlight)
{
    // Red brings the palette page and its highlight up first, so the next write has a page to keep
    // and a frame to hide.
    pick.setColor(kRed);
    pick.setColor(0x123456);
    EXPECT_EQ(static_cast<QWidget*>(A::tabs(pick))->property("currentIndex").toInt(), colorpick::kPagePalette);
    EXPECT_FALSE(A::highlight(pick));
    EXPECT_TRUE(A::listHidesSelection(pick));
}

// ---- the palette ----------------------------------------------------------------------------------

TEST_F(PickerTest, PaletteClickRaisesTwiceForANewColourOnceForTheSame)
{
    // Makes red a new colour for the first case.
    pick.setColor(kBlack);
    const int cell = A::cell(pick);
    struct Case {
        int row, column;
        OleColor expected;
        int events;
    };
    // The order of the cases matters, as each starts from the colour the one before it left: the
    // second picks red while red is current, and the third changes back to black.
    const Case cases[] = {
        {2, 1, kRed, 2},  // the text changes and the click raises
        {2, 1, kRed, 1},  // the same colour: only the click
        {5, 0, kBlack, 2},
    };
    for (const Case& c : cases) {
        // A pick closes the picker, so each round opens it again.
        expand();
        changed = 0;
        // Aims at the middle of the cell, away from the outline: for row 2, column 1 that is one
        // and a half cells across and two and a half down.
        press(A::palette(pick), c.column * cell + cell / 2, c.row * cell + cell / 2);
        EXPECT_EQ(pick.color(), c.expected);
        EXPECT_EQ(changed, c.events);
        EXPECT_FALSE(pick.expanded());
        EXPECT_EQ(heightPx(), kCollapsedHeight);
    }
}

TEST_F(PickerTest, ClickOnOutlineOrHighlightFrameReadsThePalettePicture)
{
    const int cell = A::cell(pick);
    pick.setColor(kRed);  // highlights row 2, column 1 with a white frame over the outline
    expand();
    // The outline between row 2 columns 1 and 2 lies under the highlight frame.
    press(A::palette(pick), 2 * cell, 2 * cell + cell / 2);
    // The outline in the palette picture is black, so that is the colour a click on it chooses.
    // Reading the screen instead would give the white of the frame.
    EXPECT_EQ(pick.color(), kBlack) << "the frame must not change the colour read";
    expand();
    press(A::palette(pick), 1 * cell + 1, 2 * cell + cell / 2);  // inside the frame, on the cell
    EXPECT_EQ(pick.color(), kRed) << "the frame must not swallow the click";
}

// ---- the system list --------------------------------------------------------------------------------

TEST_F(PickerTest, SystemListClickChoosesItsColour)
{
    expand();
    QWidget* list = A::systemList(pick);
    // Brings the list's page to the front first, so that the list is shown and laid out before its
    // rows are measured.
    static_cast<QWidget*>(A::tabs(pick))->setProperty("currentIndex", colorpick::kPageSystem);
    QApplication::processEvents();
    // The viewport gets the mouse; find the row of item 19 ("Button Text").
    QWidget* viewport = list->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);
    auto* view = static_cast<QAbstractItemView*>(list);
    // Model rows count from 0, so item 19 is row 18.
    const QModelIndex index = view->model()->index(18, 0);
    // visualRect answers in viewport coordinates, and a row scrolled out of view has no point
    // there to click; hence the scroll comes first.
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    const QPointF at = r.center();
    QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(pick.color(), kButtonText);
    // As with a palette cell, a new colour raises once for the changed text and once for the
    // click.
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(pick.expanded());
}

// ---- typing -----------------------------------------------------------------------------------------

TEST_F(PickerTest, TrailingAmpersandIsStrippedAndTheSwatchWaitsForFocusLoss)
{
    pick.setColor(kRed);
    focusText();
    clearText();
    // The first "&" is also the last character at the moment it is typed and has to survive; only
    // the one that ends the number is dropped.
    type("&H80000012&");
    EXPECT_EQ(text(), u"&H80000012");
    EXPECT_EQ(pick.color(), kButtonText);
    EXPECT_EQ(A::swatchColor(pick), kRed) << "the swatch changes only when the box loses the focus";
    // The focus moves on inside the picker.
    static_cast<QWidget*>(A::expandButton(pick))->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(A::swatchColor(pick), kButtonText);
    // The low byte 0x12 is index 18, hence item 19.
    EXPECT_EQ(A::selectedSystemItem(pick), 19);
}

TEST_F(PickerTest, FocusLossCanonicalisesOrRestores)
{
    struct Case {
        QString typed;
        bool atOnce;  // one keystroke for the whole text, as a paste gives it
        OleColor color;
        std::u16string shown;
        OleColor swatch;  // an invalid text is only reset: the swatch stays
    };
    // Typing key by key sets each valid number on the way: "255" passes through 2 and 25. The
    // eleven nines must come at once, because typed singly they would already have set the colour
    // to 9, 99 and so on before growing out of range.
    const Case cases[] = {
        {"255", false, kRed, u"&HFF", kRed},
        {"65280", true, 0xFF00, u"&HFF00", 0xFF00},
        {"red", false, kRed, u"&HFF", kRed},
        {"99999999999", true, kRed, u"&HFF", kRed},  // outside the 32-bit range: refused like "red"
        {"&HFG", false, 0xF, u"&HF", kRed},  // "&HF" was valid on the way and set the colour
        {"&h8000000f", true, kButtonFace, u"&H8000000F", kButtonFace},
    };
    for (const Case& c : cases) {
        // Gives each case the same colour, text and swatch to start from, whatever the case before
        // it left.
        pick.setColor(kRed);
        focusText();
        clearText();
        if (c.atOnce)
            key(A::text(pick), 0, Qt::NoModifier, c.typed);
        else
            type(c.typed);
        // Leaving the text box is what rewrites or restores the text, so the checks come after the
        // focus has moved.
        static_cast<QWidget*>(A::expandButton(pick))->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(pick.color(), c.color) << c.typed.toStdString();
        EXPECT_EQ(text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(A::swatchColor(pick), c.swatch) << c.typed.toStdString();
    }
}

TEST_F(PickerTest, EachValidIntermediateTextRaisesOnce)
{
    pick.setColor(kBlack);
    focusText();
    clearText();
    // Set after clearText(), so that only the typing is counted.
    changed = 0;
    type("&H1");  // "&" and "&H" are no numbers; "&H1" is
    EXPECT_EQ(changed, 1);
    clearText();
    changed = 0;
    type("123");  // 1, 12, 123
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(pick.color(), 123u);
}

// ---- More Colors ------------------------------------------------------------------------------------

TEST_F(PickerTest, MoreColorsScriptedToAColourAndToCancel)
{
    struct Case {
        OleColor start;
        std::optional<OleColor> answer;
        OleColor expected;
        OleColor openedOn;  // RGB
        int events;
    };
    // The dialog works in RGB, so a system colour is resolved for it. Cancelling must still leave
    // 0x8000000F in place and not the resolved colour, or the picker would stop following the
    // system colour.
    const Case cases[] = {
        {kRed, OleColor{0x00FF00}, 0x00FF00, kRed, 1},
        {kRed, std::nullopt, kRed, kRed, 0},
        {kButtonFace, std::nullopt, kButtonFace, resolveColor(kButtonFace), 0},  // kept exactly
    };
    for (const Case& c : cases) {
        pick.setColor(c.start);
        // Gives the next dialog its answer in advance; an empty answer stands for Cancel.
        platform::scriptColorDialog({c.answer});
        expand();
        // Comes after setColor(), which raises an event of its own when the text changes.
        changed = 0;
        clickButton(A::moreColors(pick));
        SCOPED_TRACE(hex(c.start));
        EXPECT_EQ(pick.color(), c.expected);
        EXPECT_EQ(changed, c.events);
        // One opening is expected in each round, so the record must start afresh with each case
        // and not grow over the loop.
        ASSERT_EQ(platform::colorDialogOpenings().size(), 1u);
        EXPECT_EQ(platform::colorDialogOpenings()[0], c.openedOn);
        EXPECT_FALSE(pick.expanded());
    }
}

// ---- size and focus -----------------------------------------------------------------------------------

TEST_F(PickerTest, WidthIsAlwaysTheTabControlsAndHeightFollowsTheState)
{
    EXPECT_EQ(A::tabWidthPixels(pick), kTabWidth);
    // Asks for 400 pixels; the picker has to put itself back to 161.
    pick.surface().setWidth(400 * Screen::twipsPerPixelX());
    EXPECT_EQ(widthPx(), kTabWidth);
    EXPECT_EQ(heightPx(), kCollapsedHeight);
    expand();
    EXPECT_EQ(widthPx(), kTabWidth);
    EXPECT_EQ(heightPx(), kExpandedHeight);
    // A height set from outside is overruled too: 20 pixels asked for while open gives 193 again.
    pick.surface().setHeight(20 * Screen::twipsPerPixelY());
    EXPECT_EQ(heightPx(), kExpandedHeight);
    clickButton(A::expandButton(pick));
    EXPECT_EQ(heightPx(), kCollapsedHeight);
}

TEST_F(PickerTest, CollapsesWhenTheFocusLeavesThePickerNotWhenItMovesInside)
{
    QWidget* outside = new QWidget(window.get());
    outside->setFocusPolicy(Qt::StrongFocus);
    // Clear of the open picker, which covers x 10 to 171 and y 10 to 203 in the window.
    outside->setGeometry(200, 250, 20, 20);
    // A child added to a window that is already shown stays hidden until it is shown itself, and a
    // hidden widget cannot hold the focus.
    outside->show();
    focusText();
    expand();
    A::palette(pick)->setFocus(Qt::OtherFocusReason);
    // Runs pending events before the check, so that a collapse put off to the event loop would
    // show up here.
    QApplication::processEvents();
    EXPECT_TRUE(pick.expanded()) << "moving between the picker's children keeps it open";
    outside->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(pick.expanded());
}

TEST_F(PickerTest, ExpandedAreaLiesAboveLaterSiblings)
{
    // Created after the surface was put into the window, so it starts out stacked above it.
    QWidget* neighbour = new QWidget(window.get());
    neighbour->setGeometry(10, 40, 100, 30);
    neighbour->show();
    expand();
    // Qt keeps sibling widgets in stacking order with the topmost last. Only direct children
    // count, as the picker's own widgets would spoil the comparison.
    const QWidgetList order = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(order.indexOf(platform::surfaceWidget(pick.surface())), order.size() - 1);
    // The point is 40 pixels below the picker's top edge, past the 17 of the title strip, and
    // inside the neighbour, which covers y 40 to 70. childAt returns the innermost widget, hence
    // the ancestor check.
    QWidget* top = window->childAt(50, 50);  // over the neighbour and the tab area
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(platform::surfaceWidget(pick.surface())->isAncestorOf(top));
}

// ---- the keyboard -------------------------------------------------------------------------------------

TEST_F(PickerTest, KeyboardOpensMovesPicksAndCloses)
{
    pick.setColor(kBlack);  // row 5, column 0
    focusText();
    key(A::text(pick), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(pick.expanded());
    EXPECT_TRUE(A::palette(pick)->hasFocus());
    // The focus cell starts on the current colour: black in row 5, column 0 is 5 * 8 + 0 + 1 = 41.
    EXPECT_EQ(A::focusCell(pick), 41);
    key(A::palette(pick), Qt::Key_Up);
    key(A::palette(pick), Qt::Key_Up);
    key(A::palette(pick), Qt::Key_Up);
    key(A::palette(pick), Qt::Key_Right);
    // Three rows up take 41 to 17, and one column right makes 18, the red cell.
    EXPECT_EQ(A::focusCell(pick), 2 * 8 + 1 + 1);
    EXPECT_EQ(pick.color(), kBlack) << "moving the focus cell chooses nothing";
    ASSERT_TRUE(A::highlight(pick));
    EXPECT_EQ(A::highlight(pick)->top(), 5 * A::cell(pick)) << "the frame keeps marking the current colour";
    changed = 0;
    key(A::palette(pick), Qt::Key_Return);
    EXPECT_EQ(pick.color(), kRed);
    // Return counts like a mouse click on a new colour: one event for the text and one for the
    // choice.
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(pick.expanded());
    EXPECT_TRUE(A::text(pick)->hasFocus());

    key(A::text(pick), Qt::Key_F4);
    EXPECT_TRUE(pick.expanded());
    // Escape closes without choosing and gives the focus back to the text box.
    key(A::palette(pick), Qt::Key_Escape);
    EXPECT_FALSE(pick.expanded());
    EXPECT_EQ(pick.color(), kRed);
    EXPECT_TRUE(A::text(pick)->hasFocus());
}

TEST_F(PickerTest, AccessibleNameIsSet)
{
    pick.setAccessibleName(u"ForeColor");
    EXPECT_EQ(platform::surfaceWidget(pick.surface())->accessibleName(), "ForeColor");
    // The name has to reach the text box as well as the surface, since each is a widget of its own
    // to assistive tools.
    EXPECT_EQ(A::text(pick)->accessibleName(), "ForeColor");
}

TEST_F(PickerTest, ChildrenCarryTheirNamesForAutomation)
{
    QWidget* surface = platform::surfaceWidget(pick.surface());
    struct Case {
        const char* name;
        QWidget* widget;
    };
    const Case cases[] = {
        {"picCurrentColor", A::swatch(pick)}, {"txtCurrentColor", A::text(pick)},
        {"cmdExpand", A::expandButton(pick)}, {"SSTab1", A::tabs(pick)},
        {"picPaletteColors", A::palette(pick)}, {"cmdMoreColors", A::moreColors(pick)},
        {"lvSystemColors", A::systemList(pick)},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.name;
        // findChild searches all levels below the surface, and comparing pointers shows that the
        // name leads to this very widget and not to another of the same name.
        EXPECT_EQ(surface->findChild<QWidget*>(QString::fromLatin1(c.name)), c.widget) << c.name;
    }
    // The title strip holds the swatch, the text and the drop-down button.
    QWidget* title = surface->findChild<QWidget*>(QStringLiteral("picTitle"));
    ASSERT_NE(title, nullptr);
    for (QWidget* inStrip : {A::swatch(pick), A::text(pick), A::expandButton(pick)})
        EXPECT_EQ(inStrip->parentWidget(), title) << inStrip->objectName().toStdString();
}

// ---- persistence --------------------------------------------------------------------------------------

TEST(ColorPickPersistence, RoundTripAndDefault)
{
    for (OleColor c : {kRed, kButtonFace, kBlack}) {
        ColorPick a;
        a.setColor(c);
        // A new bag for each colour, so contains() speaks of this colour alone.
        HostPropertyBag bag;
        a.surface().UserControl_WriteProperties(bag);
        EXPECT_EQ(bag.contains(u"Color"), c != 0) << "the default is not stored";
        ColorPick b;
        // For black the bag is empty, so the value read here must come from the default, 0.
        b.surface().UserControl_ReadProperties(bag);
        EXPECT_EQ(b.color(), c);
    }
}

// ---- golden pictures ----------------------------------------------------------------------------------

void expectGolden(const QImage& actual)
{
    // The test's name goes into the picture's name, so renaming a test also changes which picture
    // it is compared with.
    test_support::expectGoldenPicture(__FILE__, "colorpick_" + test_support::currentTestName(), actual);
}

// Without the focus in the text box: its caret blinks.
TEST_F(PickerTest, GoldenCollapsed)
{
    A::text(pick)->clearFocus();
    pick.setColor(kRed);
    QApplication::processEvents();
    expectGolden(platform::surfaceWidget(pick.surface())->grab().toImage());
}

TEST_F(PickerTest, GoldenExpanded)
{
    A::text(pick)->clearFocus();
    pick.setColor(kRed);
    expand();
    // Handles pending layout and paint events, so the picture shows the open state in full.
    QApplication::processEvents();
    expectGolden(platform::surfaceWidget(pick.surface())->grab().toImage());
}

}  // namespace
}  // namespace vm
