// The colour picker of the property page: a title strip with a swatch, the colour as "&H"
// text and a drop-down button, over a two-page area with a palette of 48 colours, "More
// Colors" and the list of the system colours. Every change of the colour is announced.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QPointer>

#include "platform/color.h"
#include "platform/colordialog.h"
#include "platform/keyboardfocus.h"
#include "platform/usercontrol.h"

class QTabWidget;
class QToolButton;

namespace vm {

struct ColorEntry {
    std::u16string name;
    OleColor color{0};
};

namespace colorpick {
inline constexpr int kSystemColorCount = syscolor::kCount;
inline constexpr int kPaletteColumns = 8;
inline constexpr int kPaletteRows = 6;
inline constexpr int kPaletteColorCount = kPaletteColumns * kPaletteRows;
inline constexpr int kPagePalette = 0;
inline constexpr int kPageSystem = 1;

// Indexed 1 to 25 and 1 to 48 by the code: element 0 is entry 1.
const std::array<ColorEntry, kSystemColorCount>& systemColors();
const std::array<OleColor, kPaletteColorCount>& paletteColors();

// The colour a text stands for: decimal, or "&H" and up to eight hexadecimal digits (eight
// with the high bit set are negative 32-bit values). Numbers outside the 32-bit range and
// anything else give nullopt.
std::optional<int32_t> colorFromText(std::u16string_view text);
// "&H" and the upper-case hexadecimal digits, without leading zeros.
std::u16string hexText(OleColor c);

class ColorArea;
class ColorText;
class PaletteView;
class SystemColorList;
}  // namespace colorpick

class ColorPick final : protected UserControl {
public:
    ColorPick();
    ~ColorPick() override;

    UserControl& surface() { return *this; }
    const UserControl& surface() const { return *this; }

    OleColor color() const { return m_color; }
    void setColor(OleColor value);
    bool expanded() const { return m_expanded; }
    int32_t page() const { return m_page; }

    // The ColorChanged event.
    void setOnColorChanged(std::function<void()> handler) { m_onColorChanged = std::move(handler); }
    // The name assistive technology reads for the picker ("ForeColor", "BackColor", ...).
    void setAccessibleName(std::u16string_view name);

    void UserControl_ReadProperties(PropertyBag& bag) override;
    void UserControl_WriteProperties(PropertyBag& bag) override;
    void UserControl_Resize() override;
    void UserControl_SystemColorsChanged() override;

private:
    friend struct ColorPickAccess;

    void fillSystemColorList();
    void drawSystemColorIcons();
    void drawPalette();
    void highlightPaletteCell(int16_t n);
    void applyExpandedSize();
    void raiseColorChanged();
    int32_t paletteCell() const;

    void onExpandClick();
    void onPaletteMouseDown(int32_t x, int32_t y);
    void onSystemColorClick(int item);
    void onMoreColorsClick();
    void onTextChange();
    void onTextLostFocus();
    void onLostFocus();

    // The keyboard: opening, moving the focus cell, picking and closing.
    bool keyDown(int16_t keyCode, int16_t shift);
    bool paletteKeyDown(int16_t keyCode, int16_t shift);
    bool listKeyDown(int16_t keyCode, int16_t shift);
    void openFromKeyboard();
    void collapseToText();
    void showFocusCell();
    void pickPaletteCell(int n);
    bool focusInTabs() const;

    OleColor m_color{0};
    bool m_expanded{false};
    int32_t m_page{colorpick::kPagePalette};
    int m_focusCell{1};

    // The widgets, by their names for automation: picTitle holds picCurrentColor (the swatch),
    // txtCurrentColor and cmdExpand; SSTab1 holds picPaletteColors with cmdMoreColors on its
    // first page and lvSystemColors on its second.
    QPointer<colorpick::ColorArea> m_title;
    QPointer<colorpick::ColorArea> m_swatch;
    QPointer<colorpick::ColorText> m_text;
    QPointer<QToolButton> m_expandButton;
    QPointer<QTabWidget> m_tabs;
    QPointer<colorpick::PaletteView> m_paletteView;
    QPointer<QToolButton> m_moreColors;
    QPointer<colorpick::SystemColorList> m_systemList;
    ColorDialog m_colorDialog;
    std::unique_ptr<KeyboardFocus> m_keyboard;
    std::function<void()> m_onColorChanged;
};

}  // namespace vm
