/*
 * Turns mouse and key input over the form into selection changes and document edits, and paints
 * the selection and the drag under way above the labels. A press stores the start point and picks
 * a Drag mode, moves past the system's drag distance set m_dragStarted, and the release runs the
 * edit, so a move or resize touches the document once, at its end. Until then the outlines come
 * from previewTwips, which feeds the same offset, grid and snap flag to the rules as the final
 * edit does. Hit-testing and painting work in this widget's pixels; edits to labels are given in
 * twips.
 */
#include "host/designer/formoverlay.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "control/vellumark.h"
#include "host/designer/document.h"
#include "host/form.h"
#include "platform/error.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"

namespace vm::designer {

namespace {

constexpr QRgb kHandleColor = 0xFF000080;    // the selection's handles, filled for the first label
constexpr QRgb kFrameColor = 0xFF000080;
constexpr QRgb kOutlineColor = 0xFF404040;  // a move, a resize or a new label on its way
constexpr QRgb kUndrawableColor = 0xFFC00000;  // the hatching over a label that cannot be drawn

double tppX() { return Screen::twipsPerPixelX(); }
double tppY() { return Screen::twipsPerPixelY(); }

// Each edge is rounded on its own, not the left edge plus a rounded width, so rectangles that
// share an edge in twips share it in pixels too. QRect's two-point constructor includes the bottom
// right point, hence the minus one: at 15 twips per pixel, left 150 and width 300 give edges 10
// and 30, so the rectangle covers pixels 10 to 29.
QRect pixelsOf(const TwipsRect& r)
{
    const int left = static_cast<int>(std::lround(r.left / tppX()));
    const int top = static_cast<int>(std::lround(r.top / tppY()));
    const int right = static_cast<int>(std::lround(r.right() / tppX()));
    const int bottom = static_cast<int>(std::lround(r.bottom() / tppY()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

FormOverlay::FormOverlay(Document& doc, Grid& grid, QWidget* parent) : QWidget(parent), m_doc(doc), m_grid(grid)
{
    setObjectName("formOverlay");
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down, and the cursor could not
    // change when the pointer merely passes over a handle.
    setMouseTracking(true);
}

// The new state is stored before the signal goes out and the signal is sent only on a real change,
// so a slot that calls back with the same value ends there instead of looping.
void FormOverlay::setPlacing(bool on)
{
    const bool was = std::exchange(m_placing, on);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    if (was != on)
        emit placingChanged(on);
}

QRect FormOverlay::labelRect(Site& site) const
{
    // mapTo needs an ancestor of the widget, so the origin goes through the overlay's parent and
    // the overlay's own position is taken off again. The label's surface must therefore be a
    // descendant of that parent.
    const QWidget* w = platform::surfaceWidget(site.control().surface());
    return QRect(w->mapTo(parentWidget(), QPoint(0, 0)) - pos(), w->size());
}

Site* FormOverlay::labelAt(QPoint p) const
{
    Form& form = m_doc.form();
    // Counting down makes the first hit the topmost label. The test comes before the decrement, so
    // the unsigned index does not wrap, and a form without labels skips the loop.
    for (std::size_t i = form.count(); i-- > 0;)
        if (labelRect(form.site(i)).contains(p))
            return &form.site(i);
    return nullptr;
}

// Centres a square on each corner and edge middle, using the last pixel inside the rectangle for
// the far sides. For a label 100 wide at 0, right is 99 and its handle covers 96 to 101. The order
// is a contract with handleAt, which looks up the edges by the same index.
std::array<QRect, 8> FormOverlay::handles(const QRect& r)
{
    const int h = kHandleSize;
    auto at = [&](int x, int y) { return QRect(x - h / 2, y - h / 2, h, h); };
    const int cx = r.left() + r.width() / 2;
    const int cy = r.top() + r.height() / 2;
    const int right = r.left() + r.width() - 1;
    const int bottom = r.top() + r.height() - 1;
    return {at(r.left(), r.top()), at(cx, r.top()),  at(right, r.top()),   at(right, cy),
            at(right, bottom),      at(cx, bottom),   at(r.left(), bottom), at(r.left(), cy)};
}

std::optional<Edges> FormOverlay::handleAt(QPoint p) const
{
    // Clockwise from the top left corner, as handles() gives them.
    static constexpr Edges kEdges[8] = {
        {.left = true, .top = true}, {.top = true},    {.top = true, .right = true}, {.right = true},
        {.right = true, .bottom = true}, {.bottom = true}, {.left = true, .bottom = true}, {.left = true},
    };
    // Where handles of several labels overlap, the label that comes first in the selection wins.
    // Each handle is grown by a pixel on all sides for the test, so a square drawn 6 wide is
    // grabbed over 8.
    for (Site* s : m_doc.selection()) {
        const auto hs = handles(labelRect(*s));
        for (std::size_t i = 0; i < hs.size(); ++i)
            if (hs[i].adjusted(-1, -1, 1, 1).contains(p))
                return kEdges[i];
    }
    return std::nullopt;
}

QRect FormOverlay::formRect() const
{
    const QWidget* form = m_doc.form().widget();
    return QRect(form->mapTo(parentWidget(), QPoint(0, 0)) - pos(), form->size());
}

std::array<QRect, 3> FormOverlay::formHandles(const QRect& form)
{
    // Unlike a label's handles, these lie wholly outside: right and bottom are the first pixels
    // beyond the form, so the squares cover none of its content.
    const int h = kHandleSize;
    const int right = form.left() + form.width();
    const int bottom = form.top() + form.height();
    return {QRect(right, form.top() + (form.height() - h) / 2, h, h), QRect(right, bottom, h, h),
            QRect(form.left() + (form.width() - h) / 2, bottom, h, h)};
}

// The whole strip beyond the form grabs, not just the three squares. For a form of 200 by 100 at
// the origin, (203, 50) gives the right edge, (50, 103) the bottom, and (203, 103) both. A point
// above or left of the form gives nullopt.
std::optional<Edges> FormOverlay::formEdgeAt(QPoint p) const
{
    const QRect form = formRect();
    const bool right = p.x() >= form.left() + form.width() && p.x() < form.left() + form.width() + kFormMargin;
    const bool bottom = p.y() >= form.top() + form.height() && p.y() < form.top() + form.height() + kFormMargin;
    const bool across = p.x() >= form.left() && p.x() < form.left() + form.width() + kFormMargin;
    const bool down = p.y() >= form.top() && p.y() < form.top() + form.height() + kFormMargin;
    if ((right && down) || (bottom && across))
        return Edges{.right = right, .bottom = bottom};
    return std::nullopt;
}

std::optional<QSize> FormOverlay::formDragSize() const
{
    if (m_drag != Drag::FormSize || !m_dragStarted)
        return std::nullopt;
    // The form keeps its size until the release, so the whole offset since the press is added to
    // its present size, and only on the sides being dragged.
    const QPoint d = dragOffset();
    const QSize now = formRect().size();
    // A form keeps at least one pixel a side, as Form::resize does.
    return QSize(std::max(1, now.width() + (m_edges.right ? d.x() : 0)),
                 std::max(1, now.height() + (m_edges.bottom ? d.y() : 0)));
}

void FormOverlay::setSizeCursor(const Edges& edges)
{
    // Expects at least one edge to be set: whatever is neither a corner nor left or right falls
    // through to the vertical cursor.
    if ((edges.left && edges.top) || (edges.right && edges.bottom)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if ((edges.right && edges.top) || (edges.left && edges.bottom)) {
        setCursor(Qt::SizeBDiagCursor);
    } else {
        setCursor(edges.left || edges.right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
}

template <class F>
void FormOverlay::attempt(F&& edit)
{
    // Only HostError is turned into a message; other exceptions pass through. The repaint is
    // requested after a success and after a refusal alike.
    try {
        edit();
    } catch (const HostError& e) {
        emit failed(QString::fromStdString(e.what()));
    }
    update();
}

TwipsRect FormOverlay::previewTwips(Site& site) const
{
    const QPoint d = dragOffset();
    const double dx = d.x() * tppX();
    const double dy = d.y() * tppY();
    TwipsRect r = rectOf(site);
    if (m_drag == Drag::Move) {
        // The offset is worked out once from the first selected label and applied to every one, so
        // snapping cannot change the distances between them. A resize, below, applies the rule to
        // each label's own rectangle. A move needs a selection that is not empty, because of
        // front().
        const Offset by = moveOffset(rectOf(*m_doc.selection().front()), dx, dy, m_grid, m_grid.snap);
        r.left += by.dx;
        r.top += by.dy;
        return r;
    }
    return resized(r, m_edges, dx, dy, m_grid, m_grid.snap);
}

QRect FormOverlay::previewRect(Site& site) const { return pixelsOf(previewTwips(site)); }

std::optional<TwipsRect> FormOverlay::dragBox() const
{
    if (!m_dragStarted || (m_drag != Drag::Move && m_drag != Drag::Resize))
        return std::nullopt;
    const std::vector<Site*> sel = m_doc.selection();
    if (sel.empty())
        return std::nullopt;
    // The box starts from a real label, not from a zero rectangle at the origin; joining the first
    // label again in the loop changes nothing.
    TwipsRect box = previewTwips(*sel.front());
    for (Site* s : sel)
        box = united(box, previewTwips(*s));
    return box;
}

// A grid of zero or less must return early, since a step of zero would never end the loops. The
// steps stay fractional and only each dot is rounded down: 100 twips at 15 per pixel is a step of
// 6.67, with dots at 0, 6 and 13, whereas a whole step of 6 would drift away from the grid that
// labels snap to.
void paintGrid(QWidget& form, const Grid& grid)
{
    if (!grid.visible || grid.twips <= 0)
        return;
    QPainter p(&form);
    p.setPen(QColor::fromRgba(kGridColor));
    const double stepX = grid.twips / tppX();
    const double stepY = grid.twips / tppY();
    for (double y = 0; y < form.height(); y += stepY)
        for (double x = 0; x < form.width(); x += stepX)
            p.drawPoint(QPointF(std::floor(x), std::floor(y)));
}

void FormOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect form = formRect();
    // The grid is the form's (paintGrid, under the labels).
    // The form's own handles, filled while it is the selection.
    p.setPen(QColor::fromRgba(kHandleColor));
    p.setBrush(m_doc.formSelected() ? QBrush(QColor::fromRgba(kHandleColor)) : QBrush(Qt::white));
    // A one pixel pen draws a rectangle one wider and taller than its size, so each is shrunk by
    // one to stay within its bounds. The same holds for the frames and outlines below.
    for (const QRect& h : formHandles(form))
        p.drawRect(h.adjusted(0, 0, -1, -1));
    // A label that cannot be drawn with its values shows as a hatched box; the status bar
    // says why.
    for (Site* s : m_doc.form().undrawable()) {
        const QRect r = labelRect(*s);
        p.fillRect(r, QBrush(QColor::fromRgba(kUndrawableColor), Qt::BDiagPattern));
        p.setPen(QColor::fromRgba(kUndrawableColor));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    // Drawn after the hatching, so the frame and handles of an undrawable label stay visible on
    // top of it.
    const std::vector<Site*> selected = m_doc.selection();
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const QRect r = labelRect(*selected[i]);
        p.setPen(QPen(QColor::fromRgba(kFrameColor), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QColor::fromRgba(kHandleColor));
        // The first label of the selection, which alignment follows, has filled handles.
        p.setBrush(i == 0 ? QBrush(QColor::fromRgba(kHandleColor)) : QBrush(Qt::white));
        for (const QRect& h : handles(r))
            p.drawRect(h.adjusted(0, 0, -1, -1));
    }
    if (!m_dragStarted)
        return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(kOutlineColor), 1, Qt::DashLine));
    switch (m_drag) {
    case Drag::Move:
    case Drag::Resize:
        for (Site* s : selected)
            p.drawRect(previewRect(*s).adjusted(0, 0, -1, -1));
        break;
    case Drag::Place:
    case Drag::Rubber: p.drawRect(QRect(m_start, m_current).normalized()); break;
    case Drag::FormSize:
        if (const std::optional<QSize> size = formDragSize())
            p.drawRect(QRect(form.topLeft(), *size).adjusted(0, 0, -1, -1));
        break;
    case Drag::None: break;
    }
}

// The order of the tests decides what a press means: an armed tool first, then a label's handle,
// the form's edge strip, a label, and last the bare form, which starts a rubber band.
void FormOverlay::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    m_start = m_current = e->position().toPoint();
    m_dragStarted = false;
    if (m_placing) {
        // A label is placed on the form, not on the strip of its handles beyond it.
        m_drag = formRect().contains(m_start) ? Drag::Place : Drag::None;
        return;
    }
    // Handles come before labels because about half of each handle lies outside its label, perhaps
    // over a neighbour. With Ctrl the handle is passed over, so that the press can toggle the
    // label beneath it.
    if (const std::optional<Edges> edges = handleAt(m_start); edges && !(e->modifiers() & Qt::ControlModifier)) {
        m_drag = Drag::Resize;
        m_edges = *edges;
        return;
    }
    if (const std::optional<Edges> edges = formEdgeAt(m_start)) {
        m_doc.selectForm();
        m_drag = Drag::FormSize;
        m_edges = *edges;
        update();
        return;
    }
    Site* hit = labelAt(m_start);
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (hit) {
        std::vector<Site*> sel = m_doc.selection();
        if (ctrl) {
            if (m_doc.isSelected(*hit))
                std::erase(sel, hit);
            else
                sel.push_back(hit);
            m_doc.select(sel);
            // A Ctrl press only toggles; without a drag mode, moving the pointer afterwards cannot
            // shift the selection.
            m_drag = Drag::None;
        } else {
            // A label already selected leaves the selection alone, so that the whole group can be
            // dragged by it. If no drag follows, the release narrows the selection to m_pressed.
            if (!m_doc.isSelected(*hit))
                m_doc.select({hit});
            m_pressed = hit;
            m_drag = Drag::Move;
        }
    } else {
        // With Ctrl the present selection is kept, and the release adds the labels in the band to
        // it.
        if (!ctrl)
            m_doc.selectForm();
        m_drag = Drag::Rubber;
    }
    update();
}

void FormOverlay::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_drag == Drag::None) {
        std::optional<Edges> edges = m_placing ? std::nullopt : handleAt(p);
        if (!edges)
            edges = formEdgeAt(p);
        if (edges)
            setSizeCursor(*edges);
        else
            setCursor(m_placing ? Qt::CrossCursor : Qt::ArrowCursor);
        return;
    }
    m_current = p;
    // Once set, the flag stays set until the release or Escape, so coming back near the start
    // still counts as a drag. With a drag distance of 10, an offset of 6 across and 4 down is
    // enough.
    if (!m_dragStarted && (m_current - m_start).manhattanLength() >= QApplication::startDragDistance())
        m_dragStarted = true;
    update();
    if (m_dragStarted)
        emit dragChanged();
}

void FormOverlay::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    m_current = e->position().toPoint();
    // Must be read after m_current is updated and before the next two lines, because formDragSize
    // answers only while m_drag and m_dragStarted are still set.
    const std::optional<QSize> formSize = formDragSize();
    const Drag drag = std::exchange(m_drag, Drag::None);
    // The drag state is cleared before the signal and the edits, so a listener that asks dragBox
    // gets nullopt and a repaint draws no outline.
    const bool dragged = std::exchange(m_dragStarted, false);
    if (dragged)
        emit dragChanged();
    const QPoint d = m_current - m_start;
    switch (drag) {
    case Drag::Place: {
        const QRect r = QRect(m_start, m_current).normalized();
        // A plain click hands addLabel a position with a size of zero by zero; only a drag
        // supplies a size. Normalizing lets the drag run in any direction.
        TwipsRect at{r.left() * tppX(), r.top() * tppY(), 0, 0};
        if (dragged) {
            at.width = r.width() * tppX();
            at.height = r.height() * tppY();
        }
        // The tool is put down before the edit runs, so a refused label leaves it disarmed as
        // well.
        setPlacing(false);
        attempt([&] { addLabel(m_doc, at, m_grid); });
        break;
    }
    case Drag::Move:
        if (dragged)
            attempt([&] { moveSelection(m_doc, d.x() * tppX(), d.y() * tppY(), m_grid, m_grid.snap); });
        else if (m_pressed)
            m_doc.select({m_pressed});  // a click on a label of a larger selection picks it alone
        break;
    case Drag::Resize:
        if (dragged)
            attempt([&] { resizeSelection(m_doc, m_edges, d.x() * tppX(), d.y() * tppY(), m_grid, m_grid.snap); });
        break;
    case Drag::FormSize:
        if (formSize)
            attempt([&] { resizeForm(m_doc, formSize->width(), formSize->height()); });
        break;
    case Drag::Rubber: {
        if (!dragged)
            break;
        const QRect band = QRect(m_start, m_current).normalized();
        // With Ctrl the list starts from the present selection, and labels already in it are
        // skipped below so that none is added twice. Touching the band is enough; a label need not
        // lie inside it.
        std::vector<Site*> sel = (e->modifiers() & Qt::ControlModifier) ? m_doc.selection() : std::vector<Site*>{};
        Form& form = m_doc.form();
        for (std::size_t i = 0; i < form.count(); ++i)
            if (labelRect(form.site(i)).intersects(band) && !m_doc.isSelected(form.site(i)))
                sel.push_back(&form.site(i));
        m_doc.select(sel);
        break;
    }
    case Drag::None: break;
    }
    update();
}

void FormOverlay::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_placing)
        return;
    // Qt sends another release after a double click. With no drag mode set, mouseReleaseEvent
    // ignores it.
    m_drag = Drag::None;
    if (Site* hit = labelAt(e->position().toPoint())) {
        m_doc.select({hit});
        emit propertiesRequested();
    }
}

void FormOverlay::contextMenuEvent(QContextMenuEvent* e)
{
    // A right click inside a larger selection keeps it, so the menu can act on the whole group.
    // Over the bare form the selection stays as it was.
    if (Site* hit = labelAt(e->pos()); hit && !m_doc.isSelected(*hit))
        m_doc.select({hit});
    emit contextMenuRequested(e->globalPos());
}

// Returning false makes Qt pass Tab and Backtab on to keyPressEvent, where selectNext handles
// them.
bool FormOverlay::focusNextPrevChild(bool) { return false; }  // Tab moves the selection, not the focus

void FormOverlay::selectNext(bool forward)
{
    Form& form = m_doc.form();
    const std::size_t n = form.count();
    if (n == 0)
        return;
    const std::vector<Site*> sel = m_doc.selection();
    // The start lies one step before the wanted label, so the step below lands on it: with three
    // labels, forward goes from 2 to 0, and backward from 0 to 2. With several labels selected,
    // the step starts from the last of them.
    std::size_t at = forward ? n - 1 : 0;  // from the form: the first label, or the last
    if (!sel.empty())
        for (std::size_t i = 0; i < n; ++i)
            if (&form.site(i) == sel.back())
                at = i;
    // Adding n before subtracting keeps the unsigned index from going below zero.
    at = forward ? (at + 1) % n : (at + n - 1) % n;
    m_doc.select({&form.site(at)});
    update();
}

void FormOverlay::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    int dx = 0;
    int dy = 0;
    switch (e->key()) {
    case Qt::Key_Tab: selectNext(true); return;
    case Qt::Key_Backtab: selectNext(false); return;
    case Qt::Key_Escape:
        if (m_placing)
            setPlacing(false);
        // Clearing the mode cancels the drag: the button's later release finds Drag::None and
        // edits nothing.
        m_drag = Drag::None;
        if (std::exchange(m_dragStarted, false))
            emit dragChanged();
        m_doc.selectForm();
        update();
        return;
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: QWidget::keyPressEvent(e); return;
    }
    if (m_doc.formSelected())
        return;
    // One grid step, or one pixel with Ctrl.
    const double stepX = ctrl ? tppX() : m_grid.twips;
    const double stepY = ctrl ? tppY() : m_grid.twips;
    // Snapping is off for both edits, so a key shifts by exactly one step even from a position off
    // the grid. Each arrow sets just one of dx and dy, so although Shift names two edges, the
    // other offset is zero.
    if (shift)
        attempt([&] {
            resizeSelection(m_doc, {.right = true, .bottom = true}, dx * stepX, dy * stepY, m_grid, false, Past::Stop);
        });
    else
        attempt([&] { moveSelection(m_doc, dx * stepX, dy * stepY, m_grid, false); });
}

}  // namespace vm::designer
