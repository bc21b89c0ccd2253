// The designer's layer above the form: it takes every mouse and key event meant for the form at
// design time and hit-tests labels by their rectangles (so a see-through label is picked on its
// transparent parts too), draws the selection's frames and sizing handles, the rubber
// band, the outlines of a move, a resize or a label being placed, and a hatched box over every
// label that cannot be drawn with its values.
#pragma once

#include <QPoint>
#include <QRgb>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <optional>

#include "host/designer/editing.h"

namespace vm {
class Site;
}

namespace vm::designer {

class Document;

// The grid's dots on the form's widget, in black; for the form's own paint, so that they lie
// under the labels as the form's background does.
inline constexpr QRgb kGridColor = 0xFF000000;
void paintGrid(QWidget& form, const Grid& grid);

class FormOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleSize = 6;  // pixels, a side of a sizing handle
    // The strip beyond the form's right and bottom edges that holds the form's own handles;
    // the overlay is this much wider and taller than the form.
    static constexpr int kFormMargin = kHandleSize;

    FormOverlay(Document& doc, Grid& grid, QWidget* parent);

    // While on, the next press (or drag) on the form places a new label there.
    void setPlacing(bool on);
    bool placing() const { return m_placing; }

    // A label's rectangle in this widget's pixels, and the topmost label at a point.
    QRect labelRect(Site& site) const;
    Site* labelAt(QPoint p) const;
    // The sizing handle of a selected label at a point: its edges, or nullopt.
    std::optional<Edges> handleAt(QPoint p) const;
    // The form in this widget's pixels, and which of its edges a point beyond them grabs (the
    // right, the bottom or the corner between them): nullopt on the form itself.
    QRect formRect() const;
    std::optional<Edges> formEdgeAt(QPoint p) const;
    // The form's three handles: on its right edge, its bottom right corner and its bottom edge.
    static std::array<QRect, 3> formHandles(const QRect& form);
    // The eight handles of a rectangle, clockwise from the top left corner.
    static std::array<QRect, 8> handles(const QRect& r);
    // While a move or a resize is dragged: where it would put the selection, the box around
    // all of it in twips; nullopt otherwise.
    std::optional<TwipsRect> dragBox() const;
    // While the form's edge is dragged: the size it would get, in pixels; nullopt otherwise.
    std::optional<QSize> formDragSize() const;

signals:
    void propertiesRequested();
    void contextMenuRequested(QPoint globalPos);
    // The Label tool was armed or put down, by the window's tool or here (a placing, Escape).
    void placingChanged(bool on);
    // The drag under way moved, started or ended: dragBox() changed.
    void dragChanged();
    void failed(QString message);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Drag { None, Place, Move, Resize, Rubber, FormSize };
    // Runs an edit, turning a refused one into a message for the window.
    template <class F>
    void attempt(F&& edit);
    void selectNext(bool forward);
    void setSizeCursor(const Edges& edges);
    // The pointer's offset since the press, in pixels.
    QPoint dragOffset() const { return m_current - m_start; }
    // Where the move or resize under way would put a label: the edit's own rule.
    TwipsRect previewTwips(Site& site) const;
    QRect previewRect(Site& site) const;

    Document& m_doc;
    Grid& m_grid;
    bool m_placing{false};
    Drag m_drag{Drag::None};
    bool m_dragStarted{false};
    Edges m_edges{};
    Site* m_pressed{nullptr};  // the label a move started on
    QPoint m_start;
    QPoint m_current;
};

}  // namespace vm::designer
