// A form and its record: what a form file keeps of a form, and a form made from a record. The
// form's and the extender's properties come from their tables (host/properties.h).
#include "host/formfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "host/formfile_p.h"
#include "host/properties.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::formfile {

using namespace detail;

namespace {

using namespace extender;

// A value a file held as text for messages: numbers as numbers, text quoted.
std::string fileValueText(const Variant& v)
{
    std::string text = "(an object)";
    attempt([&] {
        text = v.kind() == VarKind::String ? quotedValue(v.toString()) : toUtf8(dispatch::valueToText(v));
    });
    return text;
}

// The file's value of a host side that a setter refused, kept in its place.
UntakenValue untakenValue(std::u16string_view property, const Variant& value, const HostError& refusal)
{
    return UntakenValue{std::u16string(property), fileValueText(value), refusal.what(), value};
}

// The value a record keeps for a property: the file's own where the form could not take it.
const Variant* untakenOriginal(const std::vector<UntakenValue>& untaken, std::u16string_view property)
{
    for (const UntakenValue& u : untaken)
        if (equalsIgnoreCase(u.property, property))
            return &u.original;
    return nullptr;
}

[[noreturn]] void noFormProperty(std::u16string_view name)
{
    raise(err::kNotSupported, "The form has no property " + toUtf8(name));
}

// A font object is kept as a copy: the record must not change with the form.
Variant keptValue(const Variant& v)
{
    if (v.kind() == VarKind::Font)
        if (const auto f = v.toFont())
            return Variant(f->clone());
    return v;
}

}  // namespace

FormRecord capture(Form& form)
{
    // A control that cannot draw writes the values it keeps, as every other does: the file
    // loads again as it was.
    FormRecord record;
    for (const FormProperty& p : FormProperties::rows()) {
        if (const Variant* original = untakenOriginal(form.untaken(), p.name))
            record.form.set(p.name, *original);
        else if (p.kept == Kept::Always)
            record.form.set(p.name, keptValue(p.get(form)));
        else if (p.kept == Kept::WhenNotDefault)
            record.form.WriteProperty(p.name, p.get(form), p.defaultValue());
    }

    for (std::size_t i = 0; i < form.count(); ++i) {
        Site& site = form.site(i);
        ControlRecord c;
        c.extender.set(kName, Variant(site.name()));
        if (site.index)
            c.extender.set(kIndex, Variant(*site.index));
        for (const ExtenderProperty& p : ExtenderProperties::rows()) {
            if (p.kept == Kept::Placement) {
                if (const Variant* original = untakenOriginal(site.untaken(), p.name)) {
                    c.extender.set(p.name, *original);
                    continue;
                }
                const double v = p.get(site).toDouble();
                try {
                    extender::checkedPlacement(p.name, Variant(v));
                } catch (const HostError& e) {
                    raise(e.number(), "The label " + toUtf8(site.name()) + " cannot be saved: " + e.what());
                }
                // Positions are whole pixels, so whole twips: kept as integers.
                if (v == std::floor(v) && std::fabs(v) <= std::numeric_limits<int32_t>::max())
                    c.extender.set(p.name, Variant(static_cast<int32_t>(v)));
                else
                    c.extender.set(p.name, Variant(v));
            } else if (p.kept == Kept::WhenNotDefault) {
                attempt([&] { c.extender.WriteProperty(p.name, p.get(site), p.defaultValue()); });
            }
        }
        site.control().surface().UserControl_WriteProperties(c.properties);
        record.controls.push_back(std::move(c));
    }
    return record;
}

void setFormProperty(Form& form, std::u16string_view name, const Variant& value)
{
    if (const font::AttributeInfo* attr = font::fromDottedName(name)) {
        // The form's font is the ambient font: a copy is changed and put in its place.
        auto font = form.font()->clone();
        attr->set(*font, value);
        return form.setFont(std::move(font));
    }
    const FormProperty* p = FormProperties::find(name);
    if (!p || !p->set)
        noFormProperty(name);
    p->set(form, value);
}

Variant formProperty(Form& form, std::u16string_view name)
{
    if (const font::AttributeInfo* attr = font::fromDottedName(name))
        return attr->get(*form.font());
    const FormProperty* p = FormProperties::find(name);
    if (!p || p->kept == Kept::NotKept)
        noFormProperty(name);
    return p->get(form);
}

void setExtenderProperty(Site& site, std::u16string_view name, const Variant& value)
{
    site.extender()->setProperty(name, value);
}

Placement placementOf(const ControlRecord& control, std::vector<UntakenValue>* untaken)
{
    Placement p{0, 0, Vellumark::kStandardWidthTwips, Vellumark::kStandardHeightTwips};
    auto take = [&](const char16_t* key, double& into) {
        const Variant* v = control.extender.find(key);
        if (!v)
            return;
        try {
            into = extender::checkedPlacement(key, *v);
        } catch (const HostError& e) {
            if (untaken)
                untaken->push_back(untakenValue(key, *v, e));
        }
    };
    take(kLeft, p.left);
    take(kTop, p.top);
    take(kWidth, p.width);
    take(kHeight, p.height);
    return p;
}

std::u16string displayName(const ControlRecord& control)
{
    std::u16string name;
    attempt([&] {
        if (const Variant* v = control.extender.find(kName))
            name = v->toString();
    });
    attempt([&] {
        if (const Variant* v = control.extender.find(kIndex))
            name += u"(" + fromUtf8(std::to_string(v->toInteger())) + u")";
    });
    return name;
}

Site& instantiateControl(Form& form, const ControlRecord& c)
{
    const Variant* name = c.extender.find(kName);
    const Variant* index = c.extender.find(kIndex);
    Vellumark& control = form.create(name ? name->toString() : std::u16string(),
                                     index ? std::optional<int16_t>(index->toInteger()) : std::nullopt);
    Site& site = form.siteOf(control);
    try {
        // Position and size before the properties, without a resize notification: loading
        // ends with the first render, which then has the saved size and is the only one.
        std::vector<UntakenValue> untaken;
        const Placement at = placementOf(c, &untaken);
        control.surface().move(at.left, at.top);
        control.surface().setSizeBeforeLoading(at.width, at.height);
        // A label its values keep from drawing loads with them and keeps the reason
        // (Site::drawFailure).
        for (UntakenValue& u : untaken)
            site.noteUntaken(std::move(u));
        HostPropertyBag bag = c.properties;
        control.surface().UserControl_ReadProperties(bag);
    } catch (...) {
        form.remove(control);  // a label that could not load leaves nothing behind
        throw;
    }
    for (const ExtenderProperty& p : ExtenderProperties::rows())
        if (p.kept == Kept::WhenNotDefault)
            if (const Variant* v = c.extender.find(p.name))
                attempt([&] { setExtenderProperty(site, p.name, *v); });
    return site;
}

std::unique_ptr<Form> instantiate(const FormRecord& record, Form::Mode mode)
{
    auto form = std::make_unique<Form>(mode);
    for (const std::u16string_view key : FormProperties::applyOrder())
        if (const Variant* v = record.form.find(key)) {
            try {
                setFormProperty(*form, key, *v);
            } catch (const HostError& e) {
                // The form's sides are the host's to keep: one it cannot take is remembered.
                if (equalsIgnoreCase(key, kWidth) || equalsIgnoreCase(key, kHeight))
                    form->noteUntaken(untakenValue(key, *v, e));
            }
        }

    for (const ControlRecord& c : record.controls)
        instantiateControl(*form, c);
    return form;
}

std::unique_ptr<Form> load(const std::string& path, Form::Mode mode) { return instantiate(read(path), mode); }

void checkSavable(const Form& form, const std::string& path)
{
    const std::vector<std::string> untaken = form.untakenValues();
    if (untaken.empty())
        return;
    std::string list;
    for (const std::string& u : untaken)
        list += (list.empty() ? "" : "; ") + u;
    raise(err::kInvalidPropertyValue, "Invalid property value: " + path + " was not saved: it holds " + list +
                                          ", which the form could not take; set " +
                                          (untaken.size() == 1 ? "that property" : "those properties") +
                                          " to save the form");
}

void save(Form& form, const std::string& path)
{
    checkSavable(form, path);
    write(path, capture(form));
}

}  // namespace vm::formfile
