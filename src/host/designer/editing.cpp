/*
 * Turns the designer's drags, nudges and menu commands into changes of a form's labels. The
 * functions that take a Document read its selection, work out new rectangles in twips and write
 * them inside one Document::edit call, so a call leaves at most one undo step. The geometry
 * helpers (snapTwips, moveOffset, resized) change nothing, so a caller can ask them where a drag
 * would end. Copying goes through form-file JSON, and all ways of pasting parse that text first
 * and then meet in pasteRecord. Site pointers taken from the selection belong to the current form
 * object and must not be kept across an undo, redo or reload, which replaces it.
 */
#include "host/designer/editing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "control/vellumark.h"
#include "host/designer/document.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/properties.h"
#include "host/propertyedit.h"
#include "platform/error.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::designer {

namespace {

constexpr char kClipboardName[] = "the clipboard";
// The form's sides as the form file names them, in pixels.
constexpr char16_t kFormWidth[] = u"Width";
constexpr char16_t kFormHeight[] = u"Height";

// The four sides are set one after another, so a set that raises leaves the earlier ones in place.
// Call it inside Document::edit, which still takes the undo step in that case.
void place(Site& site, const TwipsRect& r)
{
    formfile::setExtenderProperty(site, extender::kLeft, Variant(r.left));
    formfile::setExtenderProperty(site, extender::kTop, Variant(r.top));
    formfile::setExtenderProperty(site, extender::kWidth, Variant(r.width));
    formfile::setExtenderProperty(site, extender::kHeight, Variant(r.height));
}

double onePixelX() { return Screen::twipsPerPixelX(); }
double onePixelY() { return Screen::twipsPerPixelY(); }

}  // namespace

// Rounds to the nearest multiple, with halves going away from zero: on a grid of 120, 170 becomes
// 120, 180 becomes 240 and -180 becomes -240. The check for a grid of zero or less also keeps the
// division valid.
double snapTwips(double twips, const Grid& grid)
{
    if (!grid.snap || grid.twips <= 0)
        return twips;
    return std::round(twips / grid.twips) * grid.twips;
}

// Reads the extender anew on each call, so the result is a snapshot that later changes to the
// label do not touch.
TwipsRect rectOf(Site& site)
{
    Dispatch& x = *site.extender();
    return {x.getProperty(extender::kLeft).toDouble(), x.getProperty(extender::kTop).toDouble(),
            x.getProperty(extender::kWidth).toDouble(), x.getProperty(extender::kHeight).toDouble()};
}

// Compares far edges, not sizes, and turns them back into a size at the end: left 100 with width
// 200 and left 250 with width 400 give left 100 and width 550. An empty rectangle is not skipped;
// its corner counts like any other.
TwipsRect united(const TwipsRect& a, const TwipsRect& b)
{
    const double left = std::min(a.left, b.left);
    const double top = std::min(a.top, b.top);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

Site& addLabel(Document& doc, const TwipsRect& at, const Grid& grid)
{
    Site* added = nullptr;
    doc.edit([&] {
        Form& form = doc.form();
        const double left = snapTwips(at.left, grid);
        const double top = snapTwips(at.top, grid);
        Site& site = form.siteOf(form.addNew({}, left, top));
        added = &site;
        // Without a real size in both directions the label keeps the size addNew gave it.
        if (at.width > 0 && at.height > 0) {
            // Both edges are snapped, not the width, so the far edge lands on the grid too. A
            // narrow drag can snap both to one line: on a grid of 120, left 130 and right 170 both
            // become 120, and the label is then made one pixel wide.
            const double right = std::max(snapTwips(at.right(), grid), left + onePixelX());
            const double bottom = std::max(snapTwips(at.bottom(), grid), top + onePixelY());
            place(site, {left, top, right - left, bottom - top});
        }
        doc.select({&site});
    });
    // Reached only when the edit did not raise, so the change has run and set the pointer.
    return *added;
}

// Snaps where the corner lands, not the distance moved. With the first label at 130, a drag of 100
// and a grid of 120, 230 snaps to 240 and the offset is 110. The other labels move by the same
// 110, so they keep their distances and may stay off the grid.
Offset moveOffset(const TwipsRect& first, double dx, double dy, const Grid& grid, bool snapToGrid)
{
    if (!snapToGrid)
        return {dx, dy};
    return {snapTwips(first.left + dx, grid) - first.left, snapTwips(first.top + dy, grid) - first.top};
}

void moveSelection(Document& doc, double dx, double dy, const Grid& grid, bool snapToGrid)
{
    const std::vector<Site*> sites = doc.selection();
    if (sites.empty())
        return;
    const Offset by = moveOffset(rectOf(*sites.front()), dx, dy, grid, snapToGrid);
    // A short drag can snap back to where it began; leaving here avoids running an edit for
    // nothing.
    if (by.dx == 0 && by.dy == 0)
        return;
    doc.edit([&] {
        for (Site* s : sites) {
            const TwipsRect r = rectOf(*s);
            formfile::setExtenderProperty(*s, extender::kLeft, Variant(r.left + by.dx));
            formfile::setExtenderProperty(*s, extender::kTop, Variant(r.top + by.dy));
        }
    });
}

// Works on each axis by itself. If both edges of an axis are flagged, left wins over right and top
// over bottom; with neither flagged that axis stays as it is.
TwipsRect resized(const TwipsRect& r, Edges edges, double dx, double dy, const Grid& grid, bool snapToGrid, Past past)
{
    auto edge = [&](double v) { return snapToGrid ? snapTwips(v, grid) : v; };
    // One side: the dragged edge goes where it is dragged, past the fixed one too (the
    // rectangle turns over), and never nearer to it than `least`.
    auto side = [&](double fixed, double moving, bool movingIsLow, double least) {
        double to = edge(moving);
        // Stop clamps the dragged edge to the fixed one, and the minimum below then pushes it back
        // out. With left 240, right 600 and a grid of 120, dragging the left edge by 500 gives
        // 740, snapped to 720. Turning over yields 600 to 720; stopping clamps to 600 and yields
        // 480 to 600.
        if (past == Past::Stop)
            to = movingIsLow ? std::min(to, fixed) : std::max(to, fixed);
        // The minimum size wins over the grid: it is measured from the fixed edge, so if that edge
        // is off the grid, the dragged one ends off it too.
        if (std::abs(to - fixed) < least) {
            // Right on the fixed edge it keeps the side it started on.
            const bool low = to == fixed ? movingIsLow : to < fixed;
            to = low ? fixed - least : fixed + least;
        }
        return std::pair{std::min(fixed, to), std::max(fixed, to)};
    };
    const double leastX = snapToGrid && grid.twips > 0 ? grid.twips : onePixelX();
    const double leastY = snapToGrid && grid.twips > 0 ? grid.twips : onePixelY();
    double left = r.left, top = r.top, right = r.right(), bottom = r.bottom();
    if (edges.left)
        std::tie(left, right) = side(right, left + dx, true, leastX);
    else if (edges.right)
        std::tie(left, right) = side(left, right + dx, false, leastX);
    if (edges.top)
        std::tie(top, bottom) = side(bottom, top + dy, true, leastY);
    else if (edges.bottom)
        std::tie(top, bottom) = side(top, bottom + dy, false, leastY);
    return {left, top, right - left, bottom - top};
}

void resizeSelection(Document& doc, Edges edges, double dx, double dy, const Grid& grid, bool snapToGrid, Past past)
{
    const std::vector<Site*> sites = doc.selection();
    // A handle pressed without moving must do nothing. Without this check, resized would still
    // pull an off-grid edge onto the grid.
    if (sites.empty() || (dx == 0 && dy == 0))
        return;
    doc.edit([&] {
        for (Site* s : sites)
            place(*s, resized(rectOf(*s), edges, dx, dy, grid, snapToGrid, past));
    });
}

// The form's sides are given in whole pixels, unlike a label's twips, so nothing is converted or
// snapped here. Both are set in one edit so that a single undo restores the old size.
void resizeForm(Document& doc, int widthPx, int heightPx)
{
    doc.edit([&] {
        formfile::setFormProperty(doc.form(), kFormWidth, Variant(static_cast<int32_t>(widthPx)));
        formfile::setFormProperty(doc.form(), kFormHeight, Variant(static_cast<int32_t>(heightPx)));
    });
}

std::string copySelection(Document& doc)
{
    // The whole form is captured and then filtered. This relies on the record's controls standing
    // in the same order as the form's sites, since both are read with the same index.
    const formfile::FormRecord all = formfile::capture(doc.form());
    formfile::FormRecord picked;
    const std::vector<Site*> sites = doc.selection();
    // In the form's order, so that pasting keeps which label is in front.
    for (std::size_t i = 0; i < doc.form().count(); ++i)
        if (std::find(sites.begin(), sites.end(), &doc.form().site(i)) != sites.end())
            picked.controls.push_back(all.controls[i]);
    return formfile::toJson(picked);
}

namespace {

// The clipboard's labels, their pictures counted with the form's in its picture budget before
// they are decoded.
formfile::FormRecord parseClipboard(Document& doc, std::string_view json)
{
    return formfile::parse(json, kClipboardName, formfile::picturePixels(formfile::capture(doc.form())));
}

// Shared end of all pastes: names, shifts and creates each label in the record's order, changing
// the record as it goes. An empty record pastes nothing and leaves the form itself selected.
std::vector<Site*> pasteRecord(Document& doc, formfile::FormRecord& record, double dx, double dy)
{
    std::vector<Site*> pasted;
    doc.edit([&] {
        Form& form = doc.form();
        for (formfile::ControlRecord& c : record.controls) {
            const Variant* name = c.extender.find(extender::kName);
            // Tested against the form as it stands at this point, with the labels already pasted
            // by this loop, so two labels in one text cannot both claim the same free name.
            const bool free = name && formfile::isControlName(name->toString()) && !form.find(name->toString());
            if (!free) {
                c.extender.set(extender::kName, Variant(form.nextName()));
                c.extender.remove(extender::kIndex);  // a new name starts no control array
            }
            const formfile::Placement at = formfile::placementOf(c);
            c.extender.set(extender::kLeft, Variant(at.left + dx));
            c.extender.set(extender::kTop, Variant(at.top + dy));
            pasted.push_back(&formfile::instantiateControl(form, c));
        }
        doc.select(pasted);
    });
    return doc.selection();
}

}  // namespace

// Parsing happens before the edit begins, so a text that is refused raises with the form untouched
// and no undo step taken.
std::vector<Site*> paste(Document& doc, std::string_view json, double dx, double dy)
{
    formfile::FormRecord record = parseClipboard(doc, json);
    return pasteRecord(doc, record, dx, dy);
}

std::vector<Site*> pasteShifted(Document& doc, std::string_view json, const Grid& grid)
{
    formfile::FormRecord record = parseClipboard(doc, json);
    // The code below reads the first control, which an empty record does not have.
    if (record.controls.empty())
        return pasteRecord(doc, record, 0, 0);
    const formfile::Placement first = formfile::placementOf(record.controls.front());
    Form& form = doc.form();
    // Compares corners exactly, so a label even slightly off the candidate place does not count as
    // being in the way.
    auto taken = [&](double left, double top) {
        for (std::size_t i = 0; i < form.count(); ++i) {
            const TwipsRect r = rectOf(form.site(i));
            if (r.left == left && r.top == top)
                return true;
        }
        return false;
    };
    // Each label can take one place at most: past that many steps one is free.
    double step = grid.twips;
    // Tests the first label's place only; the rest follow by the same step. With a grid of 120 and
    // a label copied from 240, 240 that is still there, the first paste lands at 360, 360 and the
    // next at 480, 480.
    for (std::size_t tries = 0; tries < form.count() && taken(first.left + step, first.top + step); ++tries)
        step += grid.twips;
    return pasteRecord(doc, record, step, step);
}

// Shifts all labels by one offset, from the corner of the box around them to the snapped point.
// Labels at 300, 600 and 900, 240 have their box corner at 300, 240. Pasting at 500, 500 on a grid
// of 120 snaps to 480, 480, so the offset is 180, 240 and they land at 480, 840 and 1080, 480.
std::vector<Site*> pasteAt(Document& doc, std::string_view json, double left, double top, const Grid& grid)
{
    formfile::FormRecord record = parseClipboard(doc, json);
    if (record.controls.empty())
        return pasteRecord(doc, record, 0, 0);
    double boxLeft = formfile::placementOf(record.controls.front()).left;
    double boxTop = formfile::placementOf(record.controls.front()).top;
    for (const formfile::ControlRecord& c : record.controls) {
        const formfile::Placement at = formfile::placementOf(c);
        boxLeft = std::min(boxLeft, at.left);
        boxTop = std::min(boxTop, at.top);
    }
    return pasteRecord(doc, record, snapTwips(left, grid) - boxLeft, snapTwips(top, grid) - boxTop);
}

void deleteSelection(Document& doc)
{
    const std::vector<Site*> sites = doc.selection();
    if (sites.empty())
        return;
    doc.edit([&] {
        // The selection is dropped before the labels go, so that it does not name labels being
        // removed. The loop uses the list taken before the edit.
        doc.selectForm();
        for (Site* s : sites)
            doc.form().remove(s->control());
    });
}

// The originals still hold their names, so the copies get new ones. The paste selects the copies,
// so duplicating again continues from them, one more grid step along.
void duplicateSelection(Document& doc, const Grid& grid)
{
    if (doc.formSelected())
        return;
    paste(doc, copySelection(doc), grid.twips, grid.twips);
}

PropertyValues propertyValues(Site& site)
{
    PropertyValues values;
    for (const propertyedit::PropertyInfo& p : propertyedit::labelProperties(site)) {
        if (p.readOnly)
            continue;
        // The entry is added last, so a property whose value cannot be read gets none, and
        // copyChangedProperties, which walks this list, passes it over.
        attempt([&] {
            Variant v = propertyedit::value(site, p.name);
            if (v.kind() == VarKind::Font)
                if (const auto f = v.toFont())
                    v = Variant(f->clone());
            values.emplace_back(p.name, std::move(v));
        });
    }
    return values;
}

namespace {

// Where a label stands and what it is called: its own, whatever another label has.
bool isOwnOnly(std::u16string_view name)
{
    // Width and Height are not in this list, so a changed size is copied to the other labels.
    return name == extender::kName || name == extender::kIndex || name == extender::kLeft || name == extender::kTop;
}

// The target's font with the attributes in which `after` differs from `before`.
std::shared_ptr<StdFont> fontWithChanges(const StdFont& before, const StdFont& after, const StdFont& target)
{
    // Starts from a copy of the target's font, so the label's own font object is not altered. If
    // only the size went from 8 to 10, a target at 12 italic becomes 10 italic.
    std::shared_ptr<StdFont> f = target.clone();
    if (after.name() != before.name())
        f->setName(after.name());
    if (after.size() != before.size())
        f->setSize(after.size());
    if (after.weight() != before.weight())
        f->setWeight(after.weight());
    if (after.italic() != before.italic())
        f->setItalic(after.italic());
    if (after.underline() != before.underline())
        f->setUnderline(after.underline());
    if (after.strikethrough() != before.strikethrough())
        f->setStrikethrough(after.strikethrough());
    if (after.charset() != before.charset())
        f->setCharset(after.charset());
    return f;
}

}  // namespace

// Takes no Document and so no undo step; a caller that wants the whole copy undone at once must
// run it inside one Document::edit. A refusal by one label does not stop the loops: the first
// HostError is kept and thrown when all labels and properties are done.
void copyChangedProperties(Site& from, const PropertyValues& before, const std::vector<Site*>& to)
{
    std::optional<HostError> first;
    for (const auto& [name, was] : before) {
        if (isOwnOnly(name))
            continue;
        Variant now;
        try {
            now = propertyedit::value(from, name);
        } catch (const HostError&) {
            continue;  // a value that cannot be read was not changed by the page
        }
        if (propertyedit::sameValue(was, now))
            continue;
        for (Site* s : to) {
            // The list may hold the source label itself, which already has the new value.
            if (s == &from)
                continue;
            try {
                if (now.kind() != VarKind::Font || !now.toFont()) {
                    propertyedit::setValue(*s, name, now);
                    continue;
                }
                // Each label keeps a font of its own.
                const Variant there = propertyedit::value(*s, name);
                // Merging attributes needs both the earlier font and the target's present one. If
                // either is missing, the label gets a copy of the whole new font.
                const auto fontThere = there.kind() == VarKind::Font ? there.toFont() : nullptr;
                const auto fontBefore = was.kind() == VarKind::Font ? was.toFont() : nullptr;
                propertyedit::setValue(*s, name,
                                       Variant(fontBefore && fontThere ? fontWithChanges(*fontBefore, *now.toFont(), *fontThere)
                                                                       : now.toFont()->clone()));
            } catch (const HostError& e) {
                if (!first)
                    first = e;
            }
        }
    }
    if (first)
        throw *first;
}

// Each label passes the ones moved before it, so the last selected ends up frontmost: selecting A,
// B, C leaves C in front of B and B in front of A.
void bringSelectionToFront(Document& doc)
{
    const std::vector<Site*> sites = doc.selection();
    doc.edit([&] {
        for (Site* s : sites)
            doc.form().bringToFront(s->control());
    });
}

void sendSelectionToBack(Document& doc)
{
    std::vector<Site*> sites = doc.selection();
    // Reversed because the label sent last ends up at the very back. Selecting A, B, C sends C, B,
    // A, which leaves A rearmost and C foremost of the three, the same order among them as
    // bringing to front gives.
    std::reverse(sites.begin(), sites.end());
    doc.edit([&] {
        for (Site* s : sites)
            doc.form().sendToBack(s->control());
    });
}

namespace {

double wholePixelsX(double twips) { return std::round(twips / onePixelX()) * onePixelX(); }
double wholePixelsY(double twips) { return std::round(twips / onePixelY()) * onePixelY(); }

// Equal gaps between the labels in the order of their starts along one axis: the first start
// and the last label's end stay. `start` and `side` pick the axis of a rectangle.
void spaceEvenly(std::vector<TwipsRect>& rects, double TwipsRect::*start, double TwipsRect::*side,
                 double (*whole)(double))
{
    // With fewer than three labels there is none between the ends to move.
    if (rects.size() < 3)
        return;
    std::vector<std::size_t> order(rects.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices, not the rectangles, because the caller matches rectangles to labels by
    // position. Labels with equal starts keep their selection order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rects[a].*start < rects[b].*start; });
    const TwipsRect& first = rects[order.front()];
    const TwipsRect& last = rects[order.back()];
    const double from = first.*start;
    const double span = last.*start + last.*side - from;
    double sides = 0;
    for (const TwipsRect& r : rects)
        sides += r.*side;
    // Negative when the labels together are longer than the span; they then overlap evenly. Starts
    // 0, 300 and 900 with sides of 200 give a span of 1100, a gap of 250 and new starts 0, 450 and
    // 900.
    const double gap = (span - sides) / double(rects.size() - 1);
    double at = from;
    for (std::size_t i : order) {
        // Only the stored start is rounded. The running position keeps its fraction, so rounding
        // does not add up from label to label.
        rects[i].*start = whole(at);
        at += rects[i].*side + gap;
    }
}

}  // namespace

void alignSelection(Document& doc, Align how, const Grid& grid)
{
    const std::vector<Site*> sites = doc.selection();
    if (sites.empty())
        return;
    const TwipsRect key = rectOf(*sites.front());
    Grid snapping = grid;
    // Aligning to the grid is an explicit command, so it snaps even while the grid's snapping is
    // switched off.
    snapping.snap = true;
    std::vector<TwipsRect> rects;
    for (Site* s : sites)
        rects.push_back(rectOf(*s));
    TwipsRect box = rects.front();
    for (const TwipsRect& r : rects) {
        // The far edges must be worked out before left and top change, because right() and
        // bottom() are computed from them.
        const double right = std::max(box.right(), r.right());
        const double bottom = std::max(box.bottom(), r.bottom());
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.width = right - box.left;
        box.height = bottom - box.top;
    }
    Form& form = doc.form();
    const double formWidth = form.width() * onePixelX();
    const double formHeight = form.height() * onePixelY();
    // The box's new left edge is rounded, not each label's, and becomes one offset that keeps the
    // labels' places among themselves. At 15 twips to the pixel, a form 6000 twips wide and a box
    // at 600 with width 1800 give 2100, so every label moves by 1500.
    const double acrossForm = wholePixelsX((formWidth - box.width) / 2) - box.left;
    const double downForm = wholePixelsY((formHeight - box.height) / 2) - box.top;
    // Spacing needs all rectangles at once, so it is done before the loop, whose switch then
    // leaves these two cases alone.
    if (how == Align::SpaceAcross)
        spaceEvenly(rects, &TwipsRect::left, &TwipsRect::width, wholePixelsX);
    if (how == Align::SpaceDown)
        spaceEvenly(rects, &TwipsRect::top, &TwipsRect::height, wholePixelsY);
    for (TwipsRect& r : rects) {
        switch (how) {
        case Align::Lefts: r.left = key.left; break;
        // Half the difference in width is added to the key label's left: a key at 300 with width
        // 900 and a label 400 wide give 550, rounded to a whole pixel.
        case Align::Centres: r.left = wholePixelsX(key.left + (key.width - r.width) / 2); break;
        case Align::Rights: r.left = key.right() - r.width; break;
        case Align::Tops: r.top = key.top; break;
        case Align::Middles: r.top = wholePixelsY(key.top + (key.height - r.height) / 2); break;
        case Align::Bottoms: r.top = key.bottom() - r.height; break;
        case Align::ToGrid:
            r.left = snapTwips(r.left, snapping);
            r.top = snapTwips(r.top, snapping);
            break;
        // The top left corner stays, so the label grows or shrinks at its right edge.
        case Align::SameWidth: r.width = key.width; break;
        case Align::SameHeight: r.height = key.height; break;
        case Align::SameSize:
            r.width = key.width;
            r.height = key.height;
            break;
        case Align::SpaceAcross:
        case Align::SpaceDown: break;
        case Align::CentreAcrossForm: r.left += acrossForm; break;
        case Align::CentreDownForm: r.top += downForm; break;
        }
    }
    // Sizing commands write only width and height, the others only left and top, so the pair a
    // command does not concern is never set again.
    const bool sizes = how == Align::SameWidth || how == Align::SameHeight || how == Align::SameSize;
    doc.edit([&] {
        for (std::size_t i = 0; i < sites.size(); ++i) {
            if (sizes) {
                formfile::setExtenderProperty(*sites[i], extender::kWidth, Variant(rects[i].width));
                formfile::setExtenderProperty(*sites[i], extender::kHeight, Variant(rects[i].height));
            } else {
                formfile::setExtenderProperty(*sites[i], extender::kLeft, Variant(rects[i].left));
                formfile::setExtenderProperty(*sites[i], extender::kTop, Variant(rects[i].top));
            }
        }
    });
}

}  // namespace vm::designer
