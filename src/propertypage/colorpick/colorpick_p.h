// The picker's own widgets, and test access to them, so that tests send real input to them.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QRect>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "propertypage/colorpick/colorpick.h"

namespace vm {

namespace colorpick {

// A plain area in one colour: the title strip and the swatch of the current colour.
class ColorArea : public QWidget {
public:
    ColorArea(QWidget* parent, const char* name, OleColor color);
    OleColor color() const { return m_color; }
    void setColor(OleColor color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    OleColor m_color;
};

// The palette's picture over the area's colour, with the frame that marks the current colour
// and, while the view has the focus, the focus rectangle of the keyboard's cell.
class PaletteView final : public ColorArea {
public:
    PaletteView(QWidget* parent, OleColor background);
    void setImage(QImage image);
    // The colour of the picture's pixel under the point; nothing off the picture.
    std::optional<OleColor> colorAt(QPoint at) const;
    std::optional<QRect> frame() const { return m_frame; }
    void setFrame(std::optional<QRect> frame);
    void setFocusRect(QRect rect);
    // Runs on every mouse button pressed over the view, after the view has taken the focus.
    void setOnMouseDown(std::function<void(QPoint)> handler) { m_onMouseDown = std::move(handler); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QImage m_image;
    std::optional<QRect> m_frame;
    std::optional<QRect> m_focusRect;
    std::function<void(QPoint)> m_onMouseDown;
};

// The text box of the current colour, which tells when it loses the focus.
class ColorText final : public QLineEdit {
public:
    explicit ColorText(QWidget* parent);
    void setOnLostFocus(std::function<void()> handler) { m_onLostFocus = std::move(handler); }

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    std::function<void()> m_onLostFocus;
};

// The list of the system colours, which can leave its selection unmarked while it has no focus.
class SystemColorList final : public QListWidget {
public:
    explicit SystemColorList(QWidget* parent);
    bool hidesSelection() const { return m_hidesSelection; }
    void setHidesSelection(bool on);
    // The selected item counting from 1, 0 for none.
    int selectedItem() const;
    void setSelectedItem(int item);

private:
    QPalette m_shown;  // the palette that marks the selection also without the focus
    bool m_hidesSelection{false};
};

}  // namespace colorpick

struct ColorPickAccess {
    static QWidget* text(ColorPick& p) { return p.m_text; }
    static QWidget* expandButton(ColorPick& p) { return p.m_expandButton; }
    static QWidget* tabs(ColorPick& p) { return p.m_tabs; }
    static QWidget* palette(ColorPick& p) { return p.m_paletteView; }
    static QWidget* moreColors(ColorPick& p) { return p.m_moreColors; }
    static QWidget* systemList(ColorPick& p) { return p.m_systemList; }
    static QWidget* swatch(ColorPick& p) { return p.m_swatch; }
    static OleColor swatchColor(const ColorPick& p) { return p.m_swatch->color(); }
    static std::optional<QRect> highlight(const ColorPick& p) { return p.m_paletteView->frame(); }
    static int selectedSystemItem(const ColorPick& p) { return p.m_systemList->selectedItem(); }
    static bool listHidesSelection(const ColorPick& p) { return p.m_systemList->hidesSelection(); }
    static int focusCell(const ColorPick& p) { return p.m_focusCell; }
    static int32_t cell(const ColorPick& p) { return p.paletteCell(); }
    static int32_t tabWidthPixels(const ColorPick& p) { return p.m_tabs->width(); }
};

}  // namespace vm
