// Test access to the picker's child windows, so that tests send real input to them.
#pragma once

#include "propertypage/colorpick/colorpick.h"

namespace vm {

// ColorPick names this struct as a friend, which opens its private members. Input sent to the
// handles runs the picker's own handlers.
struct ColorPickAccess {
    static WindowHandle text(ColorPick& p) { return p.txtCurrentColor.hWnd(); }
    static WindowHandle expandButton(ColorPick& p) { return p.cmdExpand.hWnd(); }
    static WindowHandle tabs(ColorPick& p) { return p.SSTab1.hWnd(); }
    static WindowHandle palette(ColorPick& p) { return p.picPaletteView.hWnd(); }
    static WindowHandle moreColors(ColorPick& p) { return p.cmdMoreColors.hWnd(); }
    static WindowHandle systemList(ColorPick& p) { return p.lvSystemColors.hWnd(); }
    static WindowHandle swatch(ColorPick& p) { return p.picCurrentColor.hWnd(); }
    // Follows setColor, not typing, so it can differ from color() until the text box loses the
    // focus.
    static OleColor swatchColor(const ColorPick& p) { return p.picCurrentColor.backColor(); }
    // Empty when the current colour was matched in the system list or in neither table.
    static std::optional<Rect> highlight(const ColorPick& p) { return p.picPaletteView.frame(); }
    // An earlier item can still be reported after a change to another colour; listHidesSelection
    // tells whether it matches.
    static int selectedSystemItem(const ColorPick& p) { return p.lvSystemColors.selectedItem(); }
    static bool listHidesSelection(const ColorPick& p) { return p.lvSystemColors.hideSelection(); }
    static int focusCell(const ColorPick& p) { return p.m_focusCell; }
    static int32_t cell(const ColorPick& p) { return p.PaletteCell(); }
    static int32_t tabWidthPixels(const ColorPick& p) { return p.SSTab1.geometry().width(); }
};

}  // namespace vm
