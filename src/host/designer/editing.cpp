#include "host/designer/editing.h"

#include <algorithm>
#include <cmath>

#include "control/vellumark.h"
#include "host/designer/document.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/properties.h"
#include "platform/error.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace vm::designer {

namespace {

constexpr char kClipboardName[] = "the clipboard";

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

double snapTwips(double twips, const Grid& grid)
{
    if (!grid.snap || grid.twips <= 0)
        return twips;
    return std::round(twips / grid.twips) * grid.twips;
}

TwipsRect rectOf(Site& site)
{
    Dispatch& x = *site.extender();
    return {x.getProperty(extender::kLeft).toDouble(), x.getProperty(extender::kTop).toDouble(),
            x.getProperty(extender::kWidth).toDouble(), x.getProperty(extender::kHeight).toDouble()};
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
        if (at.width > 0 && at.height > 0) {
            const double right = std::max(snapTwips(at.right(), grid), left + onePixelX());
            const double bottom = std::max(snapTwips(at.bottom(), grid), top + onePixelY());
            place(site, {left, top, right - left, bottom - top});
        }
        doc.select({&site});
    });
    return *added;
}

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

TwipsRect resized(const TwipsRect& r, Edges edges, double dx, double dy, const Grid& grid, bool snapToGrid)
{
    auto edge = [&](double v) { return snapToGrid ? snapTwips(v, grid) : v; };
    double left = r.left, top = r.top, right = r.right(), bottom = r.bottom();
    if (edges.left)
        left = std::min(edge(left + dx), right - onePixelX());
    if (edges.right)
        right = std::max(edge(right + dx), left + onePixelX());
    if (edges.top)
        top = std::min(edge(top + dy), bottom - onePixelY());
    if (edges.bottom)
        bottom = std::max(edge(bottom + dy), top + onePixelY());
    return {left, top, right - left, bottom - top};
}

void resizeSelection(Document& doc, Edges edges, double dx, double dy, const Grid& grid, bool snapToGrid)
{
    const std::vector<Site*> sites = doc.selection();
    if (sites.empty() || (dx == 0 && dy == 0))
        return;
    doc.edit([&] {
        for (Site* s : sites)
            place(*s, resized(rectOf(*s), edges, dx, dy, grid, snapToGrid));
    });
}

std::string copySelection(Document& doc)
{
    const formfile::FormRecord all = formfile::capture(doc.form());
    formfile::FormRecord picked;
    const std::vector<Site*> sites = doc.selection();
    // In the form's order, so that pasting keeps which label is in front.
    for (std::size_t i = 0; i < doc.form().count(); ++i)
        if (std::find(sites.begin(), sites.end(), &doc.form().site(i)) != sites.end())
            picked.controls.push_back(all.controls[i]);
    return formfile::toJson(picked);
}

std::vector<Site*> paste(Document& doc, std::string_view json, double dx, double dy)
{
    // The pasted pictures join the form's in its picture budget, checked before they are decoded.
    formfile::FormRecord record =
        formfile::parse(json, kClipboardName, formfile::picturePixels(formfile::capture(doc.form())));
    std::vector<Site*> pasted;
    doc.edit([&] {
        Form& form = doc.form();
        for (formfile::ControlRecord& c : record.controls) {
            const Variant* name = c.extender.find(extender::kName);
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

void deleteSelection(Document& doc)
{
    const std::vector<Site*> sites = doc.selection();
    if (sites.empty())
        return;
    doc.edit([&] {
        doc.selectForm();
        for (Site* s : sites)
            doc.form().remove(s->control());
    });
}

void duplicateSelection(Document& doc, const Grid& grid)
{
    if (doc.formSelected())
        return;
    paste(doc, copySelection(doc), grid.twips, grid.twips);
}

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
    std::reverse(sites.begin(), sites.end());
    doc.edit([&] {
        for (Site* s : sites)
            doc.form().sendToBack(s->control());
    });
}

void alignSelection(Document& doc, Align how, const Grid& grid)
{
    const std::vector<Site*> sites = doc.selection();
    if (sites.empty())
        return;
    const TwipsRect key = rectOf(*sites.front());
    Grid snapping = grid;
    snapping.snap = true;
    doc.edit([&] {
        for (Site* s : sites) {
            const TwipsRect r = rectOf(*s);
            double left = r.left, top = r.top;
            switch (how) {
            case Align::Lefts: left = key.left; break;
            case Align::Tops: top = key.top; break;
            case Align::Rights: left = key.right() - r.width; break;
            case Align::Bottoms: top = key.bottom() - r.height; break;
            case Align::ToGrid:
                left = snapTwips(r.left, snapping);
                top = snapTwips(r.top, snapping);
                break;
            }
            formfile::setExtenderProperty(*s, extender::kLeft, Variant(left));
            formfile::setExtenderProperty(*s, extender::kTop, Variant(top));
        }
    });
}

}  // namespace vm::designer
