// A form and its record: what a form file keeps of a form, and a form made from a record. The
// form's and the extender's properties come from their tables (host/properties.h).
#include "host/formfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

bool isExtent(std::u16string_view name) { return equalsIgnoreCase(name, kWidth) || equalsIgnoreCase(name, kHeight); }

// A position or size in twips within what a form may hold.
double checkedTwips(std::u16string_view name, const Variant& value)
{
    const bool size = isExtent(name);
    const double twips = checkFinite(value.toDouble());
    const double limit = double(kMaxSidePixels) * std::max(Screen::twipsPerPixelX(), Screen::twipsPerPixelY());
    if (twips > limit || twips < (size ? 0.0 : -limit))
        raise(err::kInvalidPropertyValue, "Invalid property value: " + toUtf8(name) + " must be " +
                                              (size ? "from 0" : "from " + numberText(-limit)) + " to " +
                                              numberText(limit) + " twips, not " + numberText(twips));
    return twips;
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
        if (p.kept == Kept::Always)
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
                const double v = p.get(site).toDouble();
                try {
                    checkedTwips(p.name, Variant(v));
                } catch (const HostError& e) {
                    raise(e.number(), "The label " + toUtf8(site.name()) + " cannot be saved: " + e.what());
                }
                // Positions are whole pixels, so whole twips: kept as integers.
                if (v == std::floor(v) && std::fabs(v) <= std::numeric_limits<int32_t>::max())
                    c.extender.set(p.name, Variant(static_cast<int32_t>(v)));
                else
                    c.extender.set(p.name, Variant(v));
            } else if (p.kept == Kept::WhenNotDefault) {
                continueOnError([&] { c.extender.WriteProperty(p.name, p.get(site), p.defaultValue()); });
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
    const ExtenderProperty* p = ExtenderProperties::find(name);
    if (p && p->kept == Kept::Placement)
        return site.extender()->setProperty(name, Variant(checkedTwips(name, value)));
    site.extender()->setProperty(name, value);
}

Placement placementOf(const ControlRecord& control)
{
    Placement p{0, 0, Vellumark::kStandardWidthTwips, Vellumark::kStandardHeightTwips};
    auto take = [&](const char16_t* key, double& into) {
        if (const Variant* v = control.extender.find(key))
            continueOnError([&] { into = checkedTwips(key, *v); });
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
    continueOnError([&] {
        if (const Variant* v = control.extender.find(kName))
            name = v->toString();
    });
    continueOnError([&] {
        if (const Variant* v = control.extender.find(kIndex))
            name += u"(" + fromUtf8(std::to_string(v->toInteger())) + u")";
    });
    return name;
}

Site& instantiateControl(Form& form, const ControlRecord& c, [[maybe_unused]] const std::string& fileName)
{
    const Variant* name = c.extender.find(kName);
    const Variant* index = c.extender.find(kIndex);
    Vellumark& control = form.create(name ? name->toString() : std::u16string(),
                                     index ? std::optional<int16_t>(index->toInteger()) : std::nullopt);
    Site& site = form.siteOf(control);
    try {
        // Position and size before the properties, without a resize notification: loading
        // ends with the first render, which then has the saved size and is the only one.
        const Placement at = placementOf(c);
        control.surface().move(at.left, at.top);
        control.surface().setSizeBeforeLoading(at.width, at.height);
        // A label its values keep from drawing loads with them and keeps the reason
        // (Site::drawFailure).
        HostPropertyBag bag = c.properties;
        control.surface().UserControl_ReadProperties(bag);
    } catch (...) {
        form.remove(control);  // a label that could not load leaves nothing behind
        throw;
    }
    for (const ExtenderProperty& p : ExtenderProperties::rows())
        if (p.kept == Kept::WhenNotDefault)
            if (const Variant* v = c.extender.find(p.name))
                continueOnError([&] { setExtenderProperty(site, p.name, *v); });
    return site;
}

std::unique_ptr<Form> instantiate(const FormRecord& record, Form::Mode mode, const std::string& fileName)
{
    auto form = std::make_unique<Form>(mode);
    for (const std::u16string_view key : FormProperties::applyOrder())
        if (const Variant* v = record.form.find(key))
            continueOnError([&] { setFormProperty(*form, key, *v); });

    for (const ControlRecord& c : record.controls)
        instantiateControl(*form, c, fileName);
    return form;
}

std::unique_ptr<Form> load(const std::string& path, Form::Mode mode) { return instantiate(read(path), mode, path); }

void save(Form& form, const std::string& path) { write(path, capture(form)); }

}  // namespace vm::formfile
