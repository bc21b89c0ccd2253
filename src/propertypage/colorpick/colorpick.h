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

#include "platform/color.h"
#include "platform/colordialog.h"
#include "platform/commandbutton.h"
#include "platform/keyboardfocus.h"
#include "platform/listview.h"
#include "platform/picturebox.h"
#include "platform/pictureview.h"
#include "platform/tabcontrol.h"
#include "platform/textbox.h"
#include "platform/usercontrol.h"

namespace vm {

struct ColorEntry {
    std::u16string Name;
    OleColor Color{0};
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
}  // namespace colorpick

class ColorPick final : protected UserControl {
public:
    ColorPick();
    ~ColorPick() override;

    UserControl& surface() { return *this; }
    const UserControl& surface() const { return *this; }

    OleColor color() const { return mColor; }
    void setColor(OleColor value);
    bool expanded() const { return mExpanded; }
    int32_t page() const { return mPage; }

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

    void FillSystemColorList();
    void DrawSystemColorIcons();
    void DrawPalette();
    void HighlightPaletteCell(int16_t n);
    void ApplyExpandedSize();
    void RaiseColorChanged();
    int32_t PaletteCell() const;

    void cmdExpand_Click();
    void picPaletteColors_MouseDown(int32_t x, int32_t y);
    void lvSystemColors_ItemClick(int item);
    void cmdMoreColors_Click();
    void txtCurrentColor_Change();
    void txtCurrentColor_LostFocus();
    void UserControl_LostFocus();

    // The keyboard: opening, moving the focus cell, picking and closing.
    bool KeyDown(int16_t keyCode, int16_t shift);
    bool PaletteKeyDown(int16_t keyCode, int16_t shift);
    bool ListKeyDown(int16_t keyCode, int16_t shift);
    void OpenFromKeyboard();
    void CollapseToText();
    void ShowFocusCell();
    void PickPaletteCell(int n);

    OleColor mColor{0};
    bool mExpanded{false};
    int32_t mPage{colorpick::kPagePalette};
    int m_focusCell{1};

    PictureView picTitle;
    PictureView picCurrentColor;
    TextBox txtCurrentColor;
    CommandButton cmdExpand;
    TabControl SSTab1;
    PictureBox picPaletteColors;
    PictureView picPaletteView;
    CommandButton cmdMoreColors;
    ListView lvSystemColors;
    PictureBox picColor;
    ColorDialog CommonDialog1;
    KeyboardFocus m_keyboard;
    std::function<void()> m_onColorChanged;
};

}  // namespace vm
