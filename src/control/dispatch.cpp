#include "control/dispatch.h"

#include "control/typelib.h"
#include "control/vellumark.h"
#include "platform/error.h"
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

const typelib::Member& property(std::u16string_view name)
{
    const typelib::Member& m = member(name);
    if (!m.isProperty())
        raise(err::kNotSupported, "\"" + std::string(m.name) + "\" is a method, not a property");
    return m;
}

OleColor colorOf(const Variant& v) { return static_cast<OleColor>(v.toLong()); }

// "Font.Size" and its kind: the attributes of the control's font object, by name.
constexpr std::u16string_view kFontPrefix = u"Font.";
enum class FontAttr { None, Name, Size, Bold, Italic, Underline, Strikethrough, Weight, Charset };

FontAttr fontAttribute(std::u16string_view name)
{
    if (name.size() <= kFontPrefix.size() || !equalsIgnoreCase(name.substr(0, kFontPrefix.size()), kFontPrefix))
        return FontAttr::None;
    const std::u16string_view a = name.substr(kFontPrefix.size());
    static constexpr std::pair<std::u16string_view, FontAttr> kAttrs[] = {
        {u"Name", FontAttr::Name},         {u"Size", FontAttr::Size},
        {u"Bold", FontAttr::Bold},         {u"Italic", FontAttr::Italic},
        {u"Underline", FontAttr::Underline}, {u"Strikethrough", FontAttr::Strikethrough},
        {u"Weight", FontAttr::Weight},     {u"Charset", FontAttr::Charset},
    };
    for (const auto& [n, attr] : kAttrs)
        if (equalsIgnoreCase(a, n))
            return attr;
    raise(err::kNotSupported, "Object doesn't support this property or method: " + toUtf8(name));
}

}  // namespace

Variant getProperty(Vellumark& c, std::u16string_view name)
{
    if (const FontAttr attr = fontAttribute(name); attr != FontAttr::None) {
        const StdFont& f = *c.Font();
        switch (attr) {
        case FontAttr::Name: return Variant(f.name());
        case FontAttr::Size: return Variant(f.size());
        case FontAttr::Bold: return Variant::boolean(f.bold());
        case FontAttr::Italic: return Variant::boolean(f.italic());
        case FontAttr::Underline: return Variant::boolean(f.underline());
        case FontAttr::Strikethrough: return Variant::boolean(f.strikethrough());
        case FontAttr::Weight: return Variant(f.weight());
        default: return Variant(f.charset());
        }
    }
    const typelib::Member& m = property(name);
    const std::string_view n = m.name;
    if (n == "BackColor") return Variant(static_cast<int32_t>(c.BackColor()));
    if (n == "ForeColor") return Variant(static_cast<int32_t>(c.ForeColor()));
    if (n == "Font") return Variant(c.Font());
    if (n == "BackStyle") return Variant(c.BackStyle());
    if (n == "BorderStyle") return Variant(c.BorderStyle());
    if (n == "Caption") return Variant(c.Caption());
    if (n == "LabelAngle") return Variant(c.LabelAngle());
    if (n == "MousePointer") return Variant(c.MousePointer());
    if (n == "MouseIcon") return Variant(c.MouseIcon());
    if (n == "Alignment") return Variant(c.Alignment());
    if (n == "AlignHoriz") return Variant(c.AlignHoriz());
    if (n == "AutoSize") return Variant::boolean(c.AutoSize());
    if (n == "AlignVert") return Variant(c.AlignVert());
    if (n == "ShadowColor") return Variant(static_cast<int32_t>(c.ShadowColor()));
    if (n == "ShadowX") return Variant(c.ShadowX());
    if (n == "ShadowY") return Variant(c.ShadowY());
    if (n == "MouseOverEffect") return Variant(c.MouseOverEffect());
    if (n == "Hyperlink") return Variant(c.Hyperlink());
    if (n == "HyperUrl") return Variant(c.HyperUrl());
    if (n == "HyperCc") return Variant(c.HyperCc());
    if (n == "HyperBcc") return Variant(c.HyperBcc());
    if (n == "HyperSubject") return Variant(c.HyperSubject());
    if (n == "HyperBody") return Variant(c.HyperBody());
    if (n == "Enabled") return Variant::boolean(c.Enabled());
    raise(err::kNotSupported, "Object doesn't support this property: " + std::string(n));
}

void setProperty(Vellumark& c, std::u16string_view name, const Variant& v)
{
    if (const FontAttr attr = fontAttribute(name); attr != FontAttr::None) {
        StdFont& f = *c.Font();  // changes on the font object redraw the control
        switch (attr) {
        case FontAttr::Name: return f.setName(v.toString());
        case FontAttr::Size: return f.setSize(v.toCurrency());
        case FontAttr::Bold: return f.setBold(v.toBool());
        case FontAttr::Italic: return f.setItalic(v.toBool());
        case FontAttr::Underline: return f.setUnderline(v.toBool());
        case FontAttr::Strikethrough: return f.setStrikethrough(v.toBool());
        case FontAttr::Weight: return f.setWeight(v.toInteger());
        default: return f.setCharset(v.toInteger());
        }
    }
    const typelib::Member& m = property(name);
    const std::string_view n = m.name;
    if (n == "BackColor") return c.setBackColor(colorOf(v));
    if (n == "ForeColor") return c.setForeColor(colorOf(v));
    if (n == "Font") return c.setFont(v.toFont());
    if (n == "BackStyle") return c.setBackStyle(v.toLong());
    if (n == "BorderStyle") return c.setBorderStyle(v.toLong());
    if (n == "Caption") return c.setCaption(v.toString());
    if (n == "LabelAngle") return c.setLabelAngle(v.toSingle());
    if (n == "MousePointer") return c.setMousePointer(v.toLong());
    if (n == "MouseIcon") return c.setMouseIcon(v.toPicture());
    if (n == "Alignment") return c.setAlignment(v.toLong());
    if (n == "AlignHoriz") return c.setAlignHoriz(v.toLong());
    if (n == "AutoSize") return c.setAutoSize(v.toBool());
    if (n == "AlignVert") return c.setAlignVert(v.toLong());
    if (n == "ShadowColor") return c.setShadowColor(colorOf(v));
    if (n == "ShadowX") return c.setShadowX(v.toLong());
    if (n == "ShadowY") return c.setShadowY(v.toLong());
    if (n == "MouseOverEffect") return c.setMouseOverEffect(v.toLong());
    if (n == "Hyperlink") return c.setHyperlink(v.toLong());
    if (n == "HyperUrl") return c.setHyperUrl(v.toString());
    if (n == "HyperCc") return c.setHyperCc(v.toString());
    if (n == "HyperBcc") return c.setHyperBcc(v.toString());
    if (n == "HyperSubject") return c.setHyperSubject(v.toString());
    if (n == "HyperBody") return c.setHyperBody(v.toString());
    if (n == "Enabled") return c.setEnabled(v.toBool());
    raise(err::kNotSupported, "Object doesn't support this property: " + std::string(n));
}

void invokeMethod(Vellumark& c, std::u16string_view name)
{
    const typelib::Member& m = member(name);
    if (m.name == "Refresh")
        return c.Refresh();
    if (m.name == "AboutBox")
        return c.AboutBox();
    raise(err::kNotSupported, "\"" + std::string(m.name) + "\" is a property, not a method");
}

Variant valueFromText(std::u16string_view name, std::u16string_view text)
{
    if (const FontAttr attr = fontAttribute(name); attr != FontAttr::None) {
        try {
            switch (attr) {
            case FontAttr::Name: return Variant(text);
            case FontAttr::Size: return Variant(Variant(text).toCurrency());
            case FontAttr::Weight:
            case FontAttr::Charset: return Variant(Variant(text).toInteger());
            default: return Variant::boolean(Variant(text).toBool());
            }
        } catch (const HostError&) {
            raise(err::kInvalidPropertyValue,
                  "Invalid property value for " + toUtf8(name) + ": " + quotedValue(text) + " is not a valid value");
        }
    }
    const typelib::Member& m = property(name);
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
            return Variant(Variant(text).toLong());
        }
        case typelib::VarType::Picture: {
            if (text.empty())
                return Variant(std::shared_ptr<Picture>());
            return Variant(Picture::loadFile(toUtf8(text)));
        }
        case typelib::VarType::Font: return invalid("cannot be given as text");
        default: return Variant(Variant(text).toLong());
        }
    } catch (const HostError& e) {
        if (e.number() == err::kInvalidPropertyValue || m.type == typelib::VarType::Picture)
            throw;
        return invalid(e.number() == err::kOverflow ? "is out of range" : "is not a valid value");
    }
}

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
