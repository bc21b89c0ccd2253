// The attributes of the standard font object as one table: their names, how each is read and
// written through a variant, and the orders in which the product copies them. Every user of a
// font attribute by name (dispatch, the form file, the command line) and every copy of a font
// (loading, saving, the Font writer, the rotated font) reads from here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/stdfont.h"
#include "platform/variant.h"

namespace vm::font {

enum class Attribute : uint8_t { Name, Size, Bold, Italic, Underline, Strikethrough, Weight, Charset };

struct AttributeInfo {
    Attribute id;
    std::u16string_view name;
    VarKind kind;  // the variant the attribute takes: String, Currency, Boolean or Integer
    Variant (*get)(const StdFont&);
    void (*set)(StdFont&, const Variant&);
};

// In the order the form file writes a font object.
inline constexpr AttributeInfo kAttributes[] = {
    {Attribute::Name, u"Name", VarKind::String, [](const StdFont& f) { return Variant(f.name()); },
     [](StdFont& f, const Variant& v) { f.setName(v.toString()); }},
    {Attribute::Size, u"Size", VarKind::Currency, [](const StdFont& f) { return Variant(f.size()); },
     [](StdFont& f, const Variant& v) { f.setSize(v.toCurrency()); }},
    {Attribute::Bold, u"Bold", VarKind::Boolean, [](const StdFont& f) { return Variant::boolean(f.bold()); },
     [](StdFont& f, const Variant& v) { f.setBold(v.toBool()); }},
    {Attribute::Italic, u"Italic", VarKind::Boolean, [](const StdFont& f) { return Variant::boolean(f.italic()); },
     [](StdFont& f, const Variant& v) { f.setItalic(v.toBool()); }},
    {Attribute::Underline, u"Underline", VarKind::Boolean, [](const StdFont& f) { return Variant::boolean(f.underline()); },
     [](StdFont& f, const Variant& v) { f.setUnderline(v.toBool()); }},
    {Attribute::Strikethrough, u"Strikethrough", VarKind::Boolean,
     [](const StdFont& f) { return Variant::boolean(f.strikethrough()); },
     [](StdFont& f, const Variant& v) { f.setStrikethrough(v.toBool()); }},
    {Attribute::Weight, u"Weight", VarKind::Integer, [](const StdFont& f) { return Variant(f.weight()); },
     [](StdFont& f, const Variant& v) { f.setWeight(v.toInteger()); }},
    {Attribute::Charset, u"Charset", VarKind::Integer, [](const StdFont& f) { return Variant(f.charset()); },
     [](StdFont& f, const Variant& v) { f.setCharset(v.toInteger()); }},
};

constexpr const AttributeInfo& info(Attribute a) { return kAttributes[static_cast<std::size_t>(a)]; }

// The orders in which fonts are copied. Each is part of what the product does (a setter
// raises the font's change notification, and Bold sets the weight), so each is written once.
using enum Attribute;
// Loading and saving a font's attributes, and applying a font object read from a file: the
// weight after Bold, so that the saved weight decides.
inline constexpr Attribute kSavedOrder[] = {Name, Size, Bold, Charset, Italic, Strikethrough, Underline, Weight};
// A new label takes the ambient font's attributes in this order.
inline constexpr Attribute kAmbientOrder[] = {Name, Size, Bold, Italic, Underline, Strikethrough, Charset, Weight};
// The label's Font writer copies six attributes: the weight follows Bold, the character set is
// not copied.
inline constexpr Attribute kFontWriterOrder[] = {Bold, Italic, Name, Size, Strikethrough, Underline};
// The rotated-font object's copy: alphabetical, weight last (it stays the source's even where
// Bold changed it).
inline constexpr Attribute kRotatedFontOrder[] = {Bold, Charset, Italic, Name, Size, Strikethrough, Underline, Weight};

// Each attribute of `from`, in `order`, set on `to` (each raising its notification).
inline void copyAttributes(const StdFont& from, StdFont& to, std::span<const Attribute> order)
{
    for (const Attribute a : order)
        info(a).set(to, info(a).get(from));
}

// The attribute of that name (without regard to case), or nullptr.
const AttributeInfo* find(std::u16string_view name);

// "Font.Size" names an attribute of a font property. nullptr when the name has no "Font."
// prefix; a prefixed name that is no attribute raises not supported (438).
inline constexpr std::u16string_view kPrefix = u"Font.";
const AttributeInfo* fromDottedName(std::u16string_view name);

}  // namespace vm::font
