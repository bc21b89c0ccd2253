/*
 * Looks a property or method up by its text name and applies it to a control, and converts between
 * text and the variants those properties take. Dotted font names are tried first and act on the
 * control's font object; other names go through the type library's member table, whose entries
 * carry the getter, setter or method to call. Setting a property from text takes two steps:
 * valueFromText() makes the typed variant without touching a control, then setProperty() stores
 * it.
 */
#include "control/dispatch.h"

#include "control/properties.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/picture.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::dispatch {

namespace {

const typelib::Member& member(std::u16string_view name)
{
    const typelib::Member* m = typelib::findMember(name);
    if (!m)
        raise(err::kNotSupported, "Object doesn't support this property or method: " + toUtf8(name));
    return *m;
}

// Narrows member() to properties, so the callers can use the entry's get, set and type without
// meeting a method's entry.
const typelib::Member& property(std::u16string_view name)
{
    const typelib::Member& m = member(name);
    if (!m.isProperty())
        raise(err::kNotSupported, "\"" + std::string(m.name) + "\" is a method, not a property");
    return m;
}

}  // namespace

Variant getProperty(Vellumark& c, std::u16string_view name)
{
    if (const font::AttributeInfo* attr = font::fromDottedName(name))
        return attr->get(*c.Font());
    return property(name).get(c);
}

// The font branch must come first: a dotted name that reached property() would be looked up as a
// member of the control itself.
void setProperty(Vellumark& c, std::u16string_view name, const Variant& v)
{
    // Changes on the font object redraw the control.
    if (const font::AttributeInfo* attr = font::fromDottedName(name))
        return attr->set(*c.Font(), v);
    property(name).set(c, v);
}

void invokeMethod(Vellumark& c, std::u16string_view name)
{
    const typelib::Member& m = member(name);
    if (!m.invoke)
        raise(err::kNotSupported, "\"" + std::string(m.name) + "\" is a property, not a method");
    m.invoke(c);
}

Variant valueFromText(std::u16string_view name, std::u16string_view text, std::int64_t picturePixelsLeft)
{
    if (const font::AttributeInfo* attr = font::fromDottedName(name)) {
        try {
            // The inner Variant holds the text and the conversion parses it; the outer one wraps
            // the typed result. Any failure, overflow included, gets the one message below.
            switch (attr->kind) {
            case VarKind::String: return Variant(text);
            case VarKind::Currency: return Variant(Variant(text).toCurrency());
            case VarKind::Integer: return Variant(Variant(text).toInteger());
            default: return Variant::boolean(Variant(text).toBool());
            }
        } catch (const HostError&) {
            raise(err::kInvalidPropertyValue,
                  "Invalid property value for " + toUtf8(name) + ": " + quotedValue(text) + " is not a valid value");
        }
    }
    const typelib::Member& m = property(name);
    // Declared to return Variant so that a case can end with "return invalid(...)", though raise()
    // leaves by throwing.
    auto invalid = [&](const std::string& why) -> Variant {
        raise(err::kInvalidPropertyValue,
              "Invalid property value for " + std::string(m.name) + ": " + quotedValue(text) + " " + why);
    };
    try {
        switch (m.type) {
        case typelib::VarType::String: return Variant(text);
        case typelib::VarType::Boolean: return Variant::boolean(Variant(text).toBool());
        case typelib::VarType::Single: return Variant(Variant(text).toSingle());
        case typelib::VarType::Enum: {
            if (const typelib::Enumeration* e = typelib::enumerationOf(m)) {
                if (const auto v = typelib::parseEnumValue(*e, toUtf8(text)))
                    return Variant(*v);
                return invalid("is neither a member of " + std::string(e->name) + " nor a number");
            }
            // An Enum member with no enumeration listed for it takes a plain number.
            return Variant(Variant(text).toLong());
        }
        case typelib::VarType::Picture: {
            // Empty text clears the picture: it gives a null pointer and loads no file.
            if (text.empty())
                return Variant(std::shared_ptr<Picture>());
            return Variant(Picture::loadFile(toUtf8(text), picturePixelsLeft));
        }
        case typelib::VarType::Font: return invalid("cannot be given as text");
        default: return Variant(Variant(text).toLong());
        }
    } catch (const HostError& e) {
        // Errors from invalid() inside the try land here too and pass on unchanged, so the message
        // isn't wrapped twice. Picture errors keep the loader's own reason.
        if (e.number() == err::kInvalidPropertyValue || m.type == typelib::VarType::Picture)
            throw;
        return invalid(e.number() == err::kOverflow ? "is out of range" : "is not a valid value");
    }
}

// For display: a bold 8.25 point font reads "Name, 8.25 pt, bold", which valueFromText() does not
// accept back.
std::u16string valueToText(const Variant& v)
{
    switch (v.kind()) {
    case VarKind::Font: {
        const auto f = v.toFont();
        if (!f)
            return u"Nothing";
        return f->name() + u", " + Variant(f->size()).toString() + u" pt" + (f->bold() ? u", bold" : u"") +
               (f->italic() ? u", italic" : u"") + (f->underline() ? u", underline" : u"") +
               (f->strikethrough() ? u", strikethrough" : u"");
    }
    case VarKind::Picture: {
        const auto p = v.toPicture();
        if (!p)
            return u"Nothing";
        return fromUtf8("(" + p->formatName() + " " + std::to_string(p->width()) + "x" + std::to_string(p->height()) + ")");
    }
    case VarKind::Object: return v.toObject() ? u"(Object)" : u"Nothing";
    default: return v.toString();
    }
}

}  // namespace vm::dispatch
