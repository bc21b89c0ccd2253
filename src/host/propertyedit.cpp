/*
 * Builds sorted property lists for a label or a form from the type library and the host's tables,
 * and reads and writes single values by name. A label's name is tested by isLabelProperty first: a
 * match goes through dispatch, the rest go to the extender, and the list builder gives label
 * entries the same precedence. Typed text becomes a Variant before it reaches a setter, and a
 * picture path is loaded on the way within the form's remaining pixel budget. Defaults holds
 * copies taken once in its constructor, for comparison through sameValue.
 */
#include "host/propertyedit.h"

#include <algorithm>
#include <cstdio>

#include "control/dispatch.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/properties.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/picture.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "platform/usercontrol.h"

namespace vm::propertyedit {

namespace {

using typelib::VarType;

// Pairs each name with the number valueOf gives for its position, so an enumeration's values need
// not follow the order of its names.
std::vector<EnumChoice> choicesOf(std::span<const std::u16string_view> names, int16_t (*valueOf)(std::size_t))
{
    std::vector<EnumChoice> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out.push_back({valueOf(i), std::u16string(names[i])});
    return out;
}

std::vector<EnumChoice> mousePointers() { return choicesOf(pointer::kNames, pointer::valueOfName); }
std::vector<EnumChoice> dragModes()
{
    // Here the position is the value: the first name gets 0, the second 1, so the order of
    // dragmode::kNames matters.
    return choicesOf(dragmode::kNames, [](std::size_t i) { return static_cast<int16_t>(i); });
}

// The editor for a value type; kinds without one (objects) give nullopt.
std::optional<Kind> kindOf(VarType type)
{
    switch (type) {
    case VarType::Boolean: return Kind::Boolean;
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return Kind::Number;
    case VarType::String: return Kind::Text;
    case VarType::OleColor: return Kind::Color;
    case VarType::Font: return Kind::Font;
    case VarType::Picture: return Kind::Picture;
    case VarType::Enum: return Kind::Enumeration;
    default: return std::nullopt;
    }
}

void sortByName(std::vector<PropertyInfo>& list)
{
    // Both names are folded on each comparison, so case does not affect the order; entries whose
    // names fold alike stay in the order they were added.
    std::stable_sort(list.begin(), list.end(), [](const PropertyInfo& a, const PropertyInfo& b) {
        return foldCase(a.name) < foldCase(b.name);
    });
}

bool isExtenderPicture(std::u16string_view name)
{
    const ExtenderProperty* row = ExtenderProperties::find(name);
    return row && row->picture;
}

// The picture file a path names, within what the form's picture budget leaves once `replaced`
// (the property's value now) is gone.
Variant pictureFromText(std::u16string_view text, Form& form, const Variant& replaced)
{
    // Empty text gives a Variant holding a null picture, not an empty string, so the setter
    // receives a picture value that clears the property.
    if (text.empty())
        return Variant(std::shared_ptr<Picture>());
    return Variant(Picture::loadFile(toUtf8(text), formfile::picturePixelsLeft(form, replaced)));
}

}  // namespace

bool isLabelProperty(std::u16string_view name)
{
    // Dotted font attributes are tested before the type library; a member found there counts only
    // if it is a property, so a method's name gives false.
    if (font::fromDottedName(name))
        return true;
    const typelib::Member* m = typelib::findMember(name);
    return m && m->isProperty();
}

std::vector<PropertyInfo> labelProperties(const Site& site)
{
    std::vector<PropertyInfo> list;
    for (const typelib::Member& m : typelib::controlInterface().members) {
        if (!m.isProperty() || m.hidden)
            continue;
        const std::optional<Kind> kind = kindOf(m.type);
        if (!kind)
            continue;
        // A member without a setter is listed as read only even when the type library does not
        // mark it so.
        PropertyInfo info{fromUtf8(m.name), Owner::Label, *kind, m.readOnly || !m.set, {}, fromUtf8(m.help)};
        if (*kind == Kind::Enumeration) {
            // The type library's own enumeration comes first, the shared pointer names second. If
            // neither applies, members stays empty and displayText shows the bare number.
            if (const typelib::Enumeration* e = typelib::enumerationOf(m)) {
                for (const typelib::EnumMember& em : e->members)
                    info.members.push_back({em.value, fromUtf8(em.name)});
            } else if (m.typeName == typelib::typenames::kMousePointerType) {
                info.members = mousePointers();
            }
        }
        list.push_back(std::move(info));
    }
    for (const ExtenderProperty& row : ExtenderProperties::rows()) {
        if (row.kept == Kept::NotKept || (row.name == extender::kIndex && !site.index))
            continue;
        const std::optional<Kind> kind = kindOf(row.type);
        // A name the label already listed is skipped. The label's entry must win, because value
        // and setValue also try the label before the extender.
        if (!kind || findProperty(list, row.name))
            continue;
        PropertyInfo info{std::u16string(row.name), Owner::Extender, *kind, !row.set, {}, std::u16string(row.help)};
        if (*kind == Kind::Enumeration)
            info.members = dragModes();
        list.push_back(std::move(info));
    }
    sortByName(list);
    return list;
}

std::vector<PropertyInfo> formProperties()
{
    std::vector<PropertyInfo> list;
    for (const FormProperty& row : FormProperties::rows()) {
        if (row.kept == Kept::NotKept)
            continue;
        const std::optional<Kind> kind = kindOf(row.type);
        if (!kind)
            continue;
        PropertyInfo info{std::u16string(row.name), Owner::Form, *kind, !row.set, {}, std::u16string(row.help)};
        if (*kind == Kind::Enumeration)
            info.members = mousePointers();
        list.push_back(std::move(info));
    }
    sortByName(list);
    return list;
}

// The result points into the caller's list, so it is valid only while that list lives and is not
// changed or sorted.
const PropertyInfo* findProperty(const std::vector<PropertyInfo>& list, std::u16string_view name)
{
    for (const PropertyInfo& p : list)
        if (equalsIgnoreCase(p.name, name))
            return &p;
    return nullptr;
}

Variant value(Site& site, std::u16string_view name)
{
    if (isLabelProperty(name))
        return dispatch::getProperty(site.control(), name);
    return site.extender()->getProperty(name);
}

Variant value(Form& form, std::u16string_view name) { return formfile::formProperty(form, name); }

std::int64_t picturePixelsLeft(Site& site, std::u16string_view name)
{
    // The current value is passed as the one being replaced, so its pixels count as free for the
    // new picture.
    return formfile::picturePixelsLeft(site.form(), value(site, name));
}
std::int64_t picturePixelsLeft(Form& form, std::u16string_view name)
{
    return formfile::picturePixelsLeft(form, value(form, name));
}

Defaults::Defaults(Form& form)
{
    // A label placed on a form of the same font, as the designer would place it.
    Form scratch(Form::Mode::Design);
    // The scratch form gets a clone, so the two forms do not share one font object.
    scratch.setFont(form.font()->clone());
    Site& site = scratch.siteOf(scratch.addNew());
    for (const PropertyInfo& p : labelProperties(site)) {
        const ExtenderProperty* row = p.owner == Owner::Extender ? ExtenderProperties::find(p.name) : nullptr;
        // Row is null for the label's own properties, which are therefore always read from the
        // scratch label. An extender row marked WhenNotDefault must supply defaultValue, since it
        // is called below without a check.
        if (row && row->kept != Kept::WhenNotDefault)
            continue;  // the name, the index and the placement have no default
        attempt([&] {
            Variant v = row ? row->defaultValue() : value(site, p.name);
            // The scratch label goes away with its font: keep a copy.
            if (v.kind() == VarKind::Font)
                if (const auto f = v.toFont())
                    v = Variant(f->clone());
            m_values.emplace_back(p.name, std::move(v));
        });
    }
    const Form pristine(Form::Mode::Design);
    for (const FormProperty& row : FormProperties::rows()) {
        if (row.kept == Kept::NotKept)
            continue;
        attempt([&] {
            // A row without a defaultValue function takes what a new, untouched form reports.
            // Fonts are cloned because that form is destroyed when the constructor ends.
            Variant v = row.defaultValue ? row.defaultValue() : row.get(const_cast<Form&>(pristine));
            if (v.kind() == VarKind::Font)
                if (const auto f = v.toFont())
                    v = Variant(f->clone());
            m_formValues.emplace_back(std::u16string(row.name), std::move(v));
        });
    }
}

namespace {
// Returns a copy, and nullopt when the name was not recorded; a recorded null picture still comes
// back as a value.
std::optional<Variant> lookup(const std::vector<std::pair<std::u16string, Variant>>& values, std::u16string_view name)
{
    for (const auto& [n, v] : values)
        if (equalsIgnoreCase(n, name))
            return v;
    return std::nullopt;
}
}  // namespace

std::optional<Variant> Defaults::label(std::u16string_view name) const { return lookup(m_values, name); }
std::optional<Variant> Defaults::form(std::u16string_view name) const { return lookup(m_formValues, name); }

bool sameValue(const Variant& a, const Variant& b)
{
    if (a.kind() == VarKind::Font && b.kind() == VarKind::Font) {
        const auto fa = a.toFont();
        const auto fb = b.toFont();
        // With either font null, the pointers are compared, so two null fonts are the same and a
        // null one differs from a real one.
        return fa && fb ? fa->sameAttributes(*fb) : fa == fb;
    }
    // A string equals only another string, with case significant: the text "5" and the number 5
    // are different here.
    if (a.kind() == VarKind::String || b.kind() == VarKind::String)
        return a.kind() == b.kind() && a.toString() == b.toString();
    return a.valueEquals(b);
}

void setFromText(Site& site, std::u16string_view name, std::u16string_view text)
{
    if (isLabelProperty(name)) {
        const typelib::Member* m = typelib::findMember(name);
        const bool picture = m && m->type == typelib::VarType::Picture && !text.empty();
        // The budget is worked out only for a picture with a path. Other properties, and an empty
        // path, pass the full form limit instead.
        const std::int64_t left = picture ? picturePixelsLeft(site, name) : limits::kMaxFormPicturePixels;
        return dispatch::setProperty(site.control(), name, dispatch::valueFromText(name, text, left));
    }
    // Text other than a picture path is handed on as a string Variant. Names that are no label
    // property also arrive here, known to the extender or not.
    formfile::setExtenderProperty(site, name, isExtenderPicture(name) ? pictureFromText(text, site.form(), value(site, name))
                                                                     : Variant(text));
}

void setFromText(Form& form, std::u16string_view name, std::u16string_view text)
{
    const FormProperty* row = FormProperties::find(name);
    // An unknown name leaves row null and goes on as plain text, so setFormProperty decides what
    // happens to it.
    formfile::setFormProperty(form, name, row && row->picture ? pictureFromText(text, form, value(form, name)) : Variant(text));
}

void setValue(Site& site, std::u16string_view name, const Variant& v)
{
    if (isLabelProperty(name))
        return dispatch::setProperty(site.control(), name, v);
    formfile::setExtenderProperty(site, name, v);
}

void setValue(Form& form, std::u16string_view name, const Variant& v) { formfile::setFormProperty(form, name, v); }

std::u16string displayText(const PropertyInfo& info, const Variant& v)
{
    switch (info.kind) {
    case Kind::Color: {
        char hex[16];
        // The cast keeps the bit pattern of negative colours: 255 shows as &H000000FF&, and
        // -2147483643 as &H80000005&. The longest result is 11 characters and a terminator, within
        // the 16 of hex.
        std::snprintf(hex, sizeof hex, "&H%08X&", static_cast<unsigned>(v.toLong()));
        return fromUtf8(hex);
    }
    case Kind::Enumeration: {
        const int32_t n = v.toLong();
        for (const EnumChoice& c : info.members)
            if (c.value == n)
                return fromUtf8(std::to_string(n)) + u" - " + c.name;
        // A number that matches no listed member is shown alone, without a name.
        return fromUtf8(std::to_string(n));
    }
    case Kind::Font: {
        const auto f = v.toFont();
        return f ? f->name() : u"(None)";
    }
    case Kind::Picture: return v.toPicture() ? u"(Picture)" : u"(None)";
    case Kind::Boolean: return v.toBool() ? u"True" : u"False";
    default: return dispatch::valueToText(v);
    }
}

}  // namespace vm::propertyedit
