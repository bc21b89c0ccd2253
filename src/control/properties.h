// The label's property table: one row per member of its interface, in interface order, with
// what a host sees (name, DISPID, type, help), how the control is reached (reader, writer,
// method), what a change does, the value a newly placed label takes, and how the property is
// kept in the property bag. The type library publishes these rows, dispatch by name and the
// property bag's reading and writing run through them; nothing else lists the properties.
//
// A new property is one row here plus its behaviour in vellumark.cpp.
#pragma once

#include <span>
#include <string_view>

#include "control/enums.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "platform/color.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/picture.h"
#include "platform/stdfont.h"
#include "platform/variant.h"

namespace vm {

// A friend of Vellumark: the rows store loaded and initial values in its fields directly.
struct LabelProperties {
    using Member = typelib::Member;
    using MemberKind = typelib::MemberKind;
    using OnChange = typelib::OnChange;
    using VarType = typelib::VarType;
    using SavedAs = typelib::SavedAs;

    // Saved defaults that differ from a new label's values on purpose: a saved label without
    // a BorderStyle key has a thin raised border, a new one none.
    static constexpr OleColor kSavedBackColor = systemColor(syscolor::kButtonFace);
    // Handed to the property bag as the default of the ForeColor key, both when writing and when
    // reading, as the row has no readDefault of its own. The row's initial value names the same
    // system color separately, so a change here does not reach newly placed labels. It does change
    // the color of labels that were saved without the key.
    static constexpr OleColor kSavedForeColor = systemColor(syscolor::kButtonText);
    // Plays the same part for the ShadowColor key. The row's initial value again spells out
    // kButtonShadow itself, so the two have to be changed together if new labels and labels loaded
    // without the key are to keep the same shadow.
    static constexpr OleColor kSavedShadowColor = systemColor(syscolor::kButtonShadow);
    // Because this is vmThinRaised (2), a label without a border differs from the default: 0
    // against 2, so its key has to be in the bag for it to load without one. Setting this to
    // vmNoBorder to match new labels would take the border away from labels already saved without
    // the key. It is 16 bits wide like the value the row loads with toInteger.
    static constexpr int16_t kSavedBorderStyle = vmThinRaised;

    // Colors travel in variants as signed Longs, so one with the top bit set, as OLE system colors
    // have, shows up negative: 0x80000012 becomes -2147483630. The color rows use this for the
    // getter, the initial value where they have one, and the saved default, so the value written
    // and its default have the same variant type.
    static Variant asLong(OleColor c) { return Variant(static_cast<int32_t>(c)); }
    // The inverse of asLong: the cast brings back the same bits, so -2147483630 is 0x80000012
    // again. A value that does not convert to a Long raises its error here, before the writer or
    // the field is touched. While a label loads, that error ends only the step of this one key,
    // and the color keeps the value it had.
    static OleColor colorOf(const Variant& v) { return static_cast<OleColor>(v.toLong()); }
    // Builds a 16-bit Integer variant, the type several keys have in the bag. The cast drops the
    // upper bits without an error (70000 would become 4464), so it is meant for small values; the
    // rows pass it zero, enumeration members and the mouse pointer number. BackStyle shows the
    // distinction: its default is a Long 1 when written, but an Integer 1 when read.
    static Variant i16(int v) { return Variant(static_cast<int16_t>(v)); }
    // Builds a 32-bit Long variant. The parameter type turns an enumeration member such as
    // vmOpaque into a plain int32_t first, so the getters of the enumeration rows and their
    // initial values come out as the same variant type, Long.
    static Variant i32(int32_t v) { return Variant(v); }
    // The saved default of numeric, enumeration and Boolean rows whose zero is the natural start.
    // It is an Integer whatever the property's own type, and each row's load converts it: toSingle
    // gives LabelAngle 0.0, toBool gives AutoSize False, toLong gives AlignHoriz 0, which is
    // vmLeftJustify. A row whose default is not zero, such as Enabled or BackStyle, needs a
    // function of its own. The control is a parameter only because defaultValue is called with
    // one.
    static Variant empty16(const Vellumark&) { return i16(0); }
    // The saved default of Caption and of the Hyper text rows. It ignores the control and exists
    // beside noText because the two table columns call their functions differently: defaultValue
    // is passed the control, initial is passed nothing.
    static Variant emptyText(const Vellumark&) { return Variant(u""); }
    // The initial value of the Hyper text rows. An empty text matters to HyperlinkAddress: an
    // empty HyperUrl makes an empty mail address, and an empty HyperCc, HyperBcc, HyperSubject or
    // HyperBody is left out of it. Caption does not use this, as its row gives no initial value.
    static Variant noText() { return Variant(u""); }
    // The initial value of ShadowX and ShadowY, a Long like the properties themselves, whereas
    // their saved default is the Integer zero of empty16. Hyperlink is the row that also saves
    // against this Long zero, through a small lambda that drops the control argument.
    static Variant zero32() { return i32(0); }

    // The label's font in the property bag: one key an attribute, defaulting to the ambient
    // font's attribute, in the font's saved order.
    struct FontKey {
        // Picks the entry of font::info whose get and set do the work. Writing reads the attribute
        // from both the control's font and the ambient font; reading sets it on the control's
        // font. No row of kMembers is needed for a single attribute.
        font::Attribute attribute;
        // The name the attribute is stored under. It is part of the saved format: with a different
        // name, labels saved earlier would not have their attribute found and would take the
        // ambient font's instead.
        std::u16string_view key;
    };
    // Both directions walk this array from start to end, each key as a step of its own, so one
    // attribute that fails does not hold up the rest. The order counts when loading, because every
    // step changes the same font object: FontWeight is applied after FontBold, so where the font
    // ties the two together, the weight has the last word. A further attribute needs only an entry
    // here and its font::info.
    static constexpr FontKey kFontKeys[] = {
        {font::Attribute::Name, u"FontName"},       {font::Attribute::Size, u"FontSize"},
        {font::Attribute::Bold, u"FontBold"},       {font::Attribute::Charset, u"FontCharset"},
        {font::Attribute::Italic, u"FontItalic"},   {font::Attribute::Strikethrough, u"FontStrikethrough"},
        {font::Attribute::Underline, u"FontUnderline"}, {font::Attribute::Weight, u"FontWeight"},
    };
    // Supplies the default for each font key, so a label that uses its container's font compares
    // equal to it attribute by attribute. It is called again for every key, also when the bag
    // holds that key, because the default is worked out before ReadProperty runs. The shared
    // pointer is returned by value to keep the font alive while the caller reads the attribute
    // from it.
    static std::shared_ptr<StdFont> ambientFontOf(const Vellumark& c)
    {
        std::shared_ptr<StdFont> f = c.ambientFont();
        // The callers dereference the result without a test, so a missing font has to end here.
        // The error is caught around the single font key: without an ambient font each of the
        // eight font steps fails, which means no font key is written, and on loading the control's
        // font keeps the attributes it has. The keys of the other properties are still processed.
        if (!f)
            raise(err::kObjectNotSet, "The container has no font");
        return f;
    }
    // Gives access to the control's own font object, not a copy, so a change made through the
    // reference is a change to the label's font. It goes past setFont, and with that past whatever
    // the Font row's change does. The control must already hold a font when this is called.
    static StdFont& fontOf(Vellumark& c) { return *c.mFont; }

    // clang-format off
    static constexpr Member kMembers[] = {
        {.name = "BackColor", .dispid = 0x6803002F, .typeName = typelib::typenames::kOleColorType, .type = VarType::OleColor,
         .help = "Returns/sets the background color used to display text and graphics in an object.",
         .get = [](const Vellumark& c) { return asLong(c.BackColor()); },
         .set = [](Vellumark& c, const Variant& v) { c.setBackColor(colorOf(v)); },
         .change = OnChange::Redraw,
         .saved = {.key = u"BackColor", .defaultValue = [](const Vellumark&) { return asLong(kSavedBackColor); },
                   .load = [](Vellumark& c, const Variant& v) { c.UserControl::setBackColor(colorOf(v)); }}},
        {.name = "ForeColor", .dispid = 0x6803002E, .typeName = typelib::typenames::kOleColorType, .type = VarType::OleColor,
         .help = "Returns/sets the foreground color used to display text and graphics in an object.",
         .get = [](const Vellumark& c) { return asLong(c.ForeColor()); },
         .set = [](Vellumark& c, const Variant& v) { c.setForeColor(colorOf(v)); },
         .change = OnChange::Redraw,
         .initial = [] { return asLong(systemColor(syscolor::kButtonText)); },
         .saved = {.key = u"ForeColor", .defaultValue = [](const Vellumark&) { return asLong(kSavedForeColor); },
                   .load = [](Vellumark& c, const Variant& v) { c.mForeColor = colorOf(v); }}},
        // Saved as the keys of kFontKeys.
        {.name = "Font", .dispid = 0x6803002D, .typeName = typelib::typenames::kFontType, .type = VarType::Font,
         .assignByRef = true,
         .get = [](const Vellumark& c) { return Variant(c.Font()); },
         .set = [](Vellumark& c, const Variant& v) { c.setFont(v.toFont()); },
         .change = OnChange::Redraw},
        {.name = "BackStyle", .dispid = 0x6803002C, .typeName = typelib::typenames::kBackStyles, .type = VarType::Enum,
         .help = "Indicates whether a Label or the background of a Shape is transparent or opaque.",
         .get = [](const Vellumark& c) { return i32(c.BackStyle()); },
         .set = [](Vellumark& c, const Variant& v) { c.setBackStyle(v.toLong()); },
         .change = OnChange::Redraw,
         .initial = [] { return i32(vmOpaque); },
         .saved = {.key = u"BackStyle", .defaultValue = [](const Vellumark&) { return i32(vmOpaque); },
                   .readDefault = [](const Vellumark&) { return i16(vmOpaque); },
                   .load = [](Vellumark& c, const Variant& v) { c.mBackStyle = v.toLong(); }}},
        {.name = "BorderStyle", .dispid = 0x6803002B, .typeName = typelib::typenames::kBorderStyles, .type = VarType::Enum,
         .help = "Returns/sets the border style for an object",
         .get = [](const Vellumark& c) { return i32(c.BorderStyle()); },
         .set = [](Vellumark& c, const Variant& v) { c.setBorderStyle(v.toLong()); },
         .change = OnChange::RepaintFrame,
         .saved = {.key = u"BorderStyle", .value = [](const Vellumark& c) { return Variant(c.mBorderStyle); },
                   .defaultValue = [](const Vellumark&) { return i16(kSavedBorderStyle); },
                   .load = [](Vellumark& c, const Variant& v) { c.mBorderStyle = v.toInteger(); }}},
        {.name = "Refresh", .dispid = 0x60030031, .kind = MemberKind::Method, .typeName = typelib::typenames::kVoidType,
         .type = VarType::Void, .help = "Forces a complete repaint of a object.",
         .invoke = [](Vellumark& c) { c.Refresh(); }},
        {.name = "Caption", .dispid = typelib::kDispidValue, .typeName = typelib::typenames::kStringType, .type = VarType::String,
         .help = "Returns/sets the text displayed by the object", .bindable = true, .requestEdit = true,
         .defaultBind = true,
         .get = [](const Vellumark& c) { return Variant(c.Caption()); },
         .set = [](Vellumark& c, const Variant& v) { c.setCaption(v.toString()); },
         .change = OnChange::Redraw,
         .saved = {.key = u"Caption", .defaultValue = emptyText,
                   .load = [](Vellumark& c, const Variant& v) { c.mCaption = v.toString(); }}},
        {.name = "LabelAngle", .dispid = 0x6803002A, .typeName = typelib::typenames::kSingleType, .type = VarType::Single,
         .help = "Returns/sets the angle at which the caption is drawn on the label",
         .get = [](const Vellumark& c) { return Variant(c.LabelAngle()); },
         .set = [](Vellumark& c, const Variant& v) { c.setLabelAngle(v.toSingle()); },
         .change = OnChange::Redraw,
         .initial = [] { return Variant(0.0f); },
         .saved = {.key = u"LabelAngle", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mLabelAngle = v.toSingle(); }}},
        {.name = "MousePointer", .dispid = 0x68030029, .typeName = typelib::typenames::kMousePointerType, .type = VarType::Enum,
         .help = "Returns/sets the type of mouse pointer displayed when over part of an object.",
         .get = [](const Vellumark& c) { return i32(c.MousePointer()); },
         .set = [](Vellumark& c, const Variant& v) { c.setMousePointer(v.toLong()); },
         .change = OnChange::Notify,
         .saved = {.key = u"MousePointer", .value = [](const Vellumark& c) { return i16(c.UserControl::mousePointer()); },
                   .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.UserControl::setMousePointer(v.toInteger()); }}},
        // Loaded through its writer, which notifies the host.
        {.name = "MouseIcon", .dispid = 0x68030028, .typeName = typelib::typenames::kPictureType, .type = VarType::Picture,
         .help = "Sets a custom mouse icon.", .assignByRef = true,
         .get = [](const Vellumark& c) { return Variant(c.MouseIcon()); },
         .set = [](Vellumark& c, const Variant& v) { c.setMouseIcon(v.toPicture()); },
         .change = OnChange::Notify,
         .saved = {.key = u"MouseIcon", .defaultValue = [](const Vellumark&) { return Variant(std::shared_ptr<Picture>()); },
                   .load = [](Vellumark& c, const Variant& v) { c.setMouseIcon(v.toPicture()); }}},
        // The older name of AlignHoriz; saved under that one.
        {.name = "Alignment", .dispid = 0x68030027, .typeName = typelib::typenames::kAlignHorizConstants, .type = VarType::Enum,
         .hidden = true,
         .get = [](const Vellumark& c) { return i32(c.Alignment()); },
         .set = [](Vellumark& c, const Variant& v) { c.setAlignment(v.toLong()); },
         .change = OnChange::RedrawUnnotified},
        {.name = "AlignHoriz", .dispid = 0x68030026, .typeName = typelib::typenames::kAlignHorizConstants, .type = VarType::Enum,
         .help = "Returns/sets the alignment of a CheckBox or OptionButton, or a control's text.",
         .get = [](const Vellumark& c) { return i32(c.AlignHoriz()); },
         .set = [](Vellumark& c, const Variant& v) { c.setAlignHoriz(v.toLong()); },
         .change = OnChange::Redraw,
         .initial = [] { return i32(vmLeftJustify); },
         .saved = {.key = u"AlignHoriz", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mAlignHoriz = v.toLong(); }}},
        {.name = "AutoSize", .dispid = 0x68030025, .typeName = typelib::typenames::kBooleanType, .type = VarType::Boolean,
         .help = "Determines whether a control is automatically resized to display its entire contents.",
         .get = [](const Vellumark& c) { return Variant::boolean(c.AutoSize()); },
         .set = [](Vellumark& c, const Variant& v) { c.setAutoSize(v.toBool()); },
         .change = OnChange::Redraw,
         .initial = [] { return Variant::boolean(false); },
         .saved = {.key = u"AutoSize", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mAutoSize = v.toBool(); }}},
        {.name = "AlignVert", .dispid = 0x68030024, .typeName = typelib::typenames::kAlignVertConstants, .type = VarType::Enum,
         .help = "Sets the vertical alignment for the text displayed on the label",
         .get = [](const Vellumark& c) { return i32(c.AlignVert()); },
         .set = [](Vellumark& c, const Variant& v) { c.setAlignVert(v.toLong()); },
         .change = OnChange::Redraw,
         .initial = [] { return i32(vmTopJustify); },
         .saved = {.key = u"AlignVert", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mAlignVert = v.toLong(); }}},
        {.name = "ShadowColor", .dispid = 0x68030023, .typeName = typelib::typenames::kOleColorType, .type = VarType::OleColor,
         .help = "Returns/sets the color of the shadow for the caption",
         .get = [](const Vellumark& c) { return asLong(c.ShadowColor()); },
         .set = [](Vellumark& c, const Variant& v) { c.setShadowColor(colorOf(v)); },
         .change = OnChange::Redraw,
         .initial = [] { return asLong(systemColor(syscolor::kButtonShadow)); },
         .saved = {.key = u"ShadowColor", .defaultValue = [](const Vellumark&) { return asLong(kSavedShadowColor); },
                   .load = [](Vellumark& c, const Variant& v) { c.mShadowColor = colorOf(v); }}},
        {.name = "ShadowX", .dispid = 0x68030022, .typeName = typelib::typenames::kLongType, .type = VarType::Long,
         .help = "Returns/sets the x distance the caption shadow appears from the caption",
         .get = [](const Vellumark& c) { return i32(c.ShadowX()); },
         .set = [](Vellumark& c, const Variant& v) { c.setShadowX(v.toLong()); },
         .change = OnChange::Redraw,
         .initial = zero32,
         .saved = {.key = u"ShadowX", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mShadowX = v.toLong(); }}},
        {.name = "ShadowY", .dispid = 0x68030021, .typeName = typelib::typenames::kLongType, .type = VarType::Long,
         .help = "Returns/sets the y distance the caption shadow appears from the caption",
         .get = [](const Vellumark& c) { return i32(c.ShadowY()); },
         .set = [](Vellumark& c, const Variant& v) { c.setShadowY(v.toLong()); },
         .change = OnChange::Redraw,
         .initial = zero32,
         .saved = {.key = u"ShadowY", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mShadowY = v.toLong(); }}},
        {.name = "MouseOverEffect", .dispid = 0x68030020, .typeName = typelib::typenames::kMouseOverEffects, .type = VarType::Enum,
         .help = "Returns/sets the type of text effect that occurs when the mouse cursor moves over the control",
         .get = [](const Vellumark& c) { return i32(c.MouseOverEffect()); },
         .set = [](Vellumark& c, const Variant& v) { c.setMouseOverEffect(v.toLong()); },
         .change = OnChange::Redraw,
         .initial = [] { return i32(vmEffectNone); },
         .saved = {.key = u"MouseOverEffect", .defaultValue = empty16,
                   .load = [](Vellumark& c, const Variant& v) { c.mMouseOverEffect = v.toLong(); }}},
        {.name = "Hyperlink", .dispid = 0x6803001E, .typeName = typelib::typenames::kHyperlinkTypes, .type = VarType::Enum,
         .help = "Returns/sets a boolean value to detemine if the control will automatically create a hyperlink "
                 "based off of user properties",
         .get = [](const Vellumark& c) { return i32(c.Hyperlink()); },
         .set = [](Vellumark& c, const Variant& v) { c.setHyperlink(v.toLong()); },
         .change = OnChange::Notify,
         .initial = [] { return i32(vmLinkNone); },
         .saved = {.key = u"Hyperlink", .defaultValue = [](const Vellumark&) { return zero32(); },
                   .load = [](Vellumark& c, const Variant& v) { c.mHyperlink = v.toLong(); }}},
        {.name = "HyperUrl", .dispid = 0x6803001D, .typeName = typelib::typenames::kStringType, .type = VarType::String,
         .help = "Returns/sets the URL for the defined web hyperlink",
         .get = [](const Vellumark& c) { return Variant(c.HyperUrl()); },
         .set = [](Vellumark& c, const Variant& v) { c.setHyperUrl(v.toString()); },
         .change = OnChange::Notify,
         .initial = noText,
         .saved = {.key = u"HyperUrl", .defaultValue = emptyText,
                   .load = [](Vellumark& c, const Variant& v) { c.mHyperUrl = v.toString(); }}},
        {.name = "HyperCc", .dispid = 0x6803001C, .typeName = typelib::typenames::kStringType, .type = VarType::String,
         .help = "Returns/sets the carbon copy email address for the defined hyperlink",
         .get = [](const Vellumark& c) { return Variant(c.HyperCc()); },
         .set = [](Vellumark& c, const Variant& v) { c.setHyperCc(v.toString()); },
         .change = OnChange::Notify,
         .initial = noText,
         .saved = {.key = u"HyperCc", .defaultValue = emptyText,
                   .load = [](Vellumark& c, const Variant& v) { c.mHyperCc = v.toString(); }}},
        {.name = "HyperBcc", .dispid = 0x6803001B, .typeName = typelib::typenames::kStringType, .type = VarType::String,
         .help = "Returns/sets the blind carbon copy email address for the defined hyperlink",
         .get = [](const Vellumark& c) { return Variant(c.HyperBcc()); },
         .set = [](Vellumark& c, const Variant& v) { c.setHyperBcc(v.toString()); },
         .change = OnChange::Notify,
         .initial = noText,
         .saved = {.key = u"HyperBcc", .defaultValue = emptyText,
                   .load = [](Vellumark& c, const Variant& v) { c.mHyperBcc = v.toString(); }}},
        {.name = "HyperSubject", .dispid = 0x6803001A, .typeName = typelib::typenames::kStringType, .type = VarType::String,
         .help = "Returns/sets the subject for the defined email hyperlink",
         .get = [](const Vellumark& c) { return Variant(c.HyperSubject()); },
         .set = [](Vellumark& c, const Variant& v) { c.setHyperSubject(v.toString()); },
         .change = OnChange::Notify,
         .initial = noText,
         .saved = {.key = u"HyperSubject", .defaultValue = emptyText,
                   .load = [](Vellumark& c, const Variant& v) { c.mHyperSubject = v.toString(); }}},
        {.name = "HyperBody", .dispid = 0x68030019, .typeName = typelib::typenames::kStringType, .type = VarType::String,
         .help = "Returns/sets the email body text for the defined hyperlink",
         .get = [](const Vellumark& c) { return Variant(c.HyperBody()); },
         .set = [](Vellumark& c, const Variant& v) { c.setHyperBody(v.toString()); },
         .change = OnChange::Notify,
         .initial = noText,
         .saved = {.key = u"HyperBody", .defaultValue = emptyText,
                   .load = [](Vellumark& c, const Variant& v) { c.mHyperBody = v.toString(); }}},
        {.name = "AboutBox", .dispid = typelib::kDispidAboutBox, .kind = MemberKind::Method,
         .typeName = typelib::typenames::kVoidType, .type = VarType::Void, .help = "Show the about box",
         .invoke = [](Vellumark& c) { c.AboutBox(); }},
        {.name = "Enabled", .dispid = 0x68030018, .typeName = typelib::typenames::kBooleanType, .type = VarType::Boolean,
         .help = "Returns/sets a value that determines whether an object can respond to user-generated events.",
         .get = [](const Vellumark& c) { return Variant::boolean(c.Enabled()); },
         .set = [](Vellumark& c, const Variant& v) { c.setEnabled(v.toBool()); },
         .change = OnChange::Redraw,
         .saved = {.key = u"Enabled", .defaultValue = [](const Vellumark&) { return Variant::boolean(true); },
                   .load = [](Vellumark& c, const Variant& v) { c.UserControl::setEnabled(v.toBool()); }}},
    };
    // clang-format on

    // The order of the property bag's keys: written in this order; "Font" stands for kFontKeys.
    static constexpr std::u16string_view kFontKeysStep = u"Font";
    // Apart from "Font", each name is looked up with find and the result used without a test, so a
    // name here must match a row of kMembers whose saved part is filled in; a misspelled one would
    // dereference nullptr. In return, a row with a saved part that is not listed here is neither
    // written nor read. The 23 entries make 30 keys: 22 properties and the eight of the font.
    // Alignment is absent because it is saved as AlignHoriz, and Refresh and AboutBox because they
    // are methods.
    static constexpr std::u16string_view kSavedOrder[] = {
        u"BackColor",  u"ForeColor",   u"Enabled",      u"Font",          u"BackStyle", u"Caption",
        u"LabelAngle", u"MousePointer", u"MouseIcon",   u"AlignHoriz",    u"AutoSize",  u"AlignVert",
        u"ShadowColor", u"ShadowX",    u"ShadowY",      u"MouseOverEffect", u"Hyperlink", u"HyperUrl",
        u"HyperCc",    u"HyperBcc",    u"HyperSubject", u"HyperBody",     u"BorderStyle",
    };
    // Read in the same order, except that this key is read first.
    static constexpr std::u16string_view kReadFirst = u"Enabled";

    // The row of that name (without regard to case), or nullptr.
    static const Member* find(std::u16string_view name);
    // Does the actual search for names; the UTF-16 overload converts to UTF-8 and calls this one.
    // Rows for methods are found as well as those for properties, so a caller has to look at the
    // row's kind, or at whether get, set or invoke is filled in, before using it. The row belongs
    // to the constant table and stays valid for the whole run.
    static const Member* find(std::string_view name);
    // The same search by number, with an exact comparison, giving nullptr for a number no row has.
    // The first match is returned, so a DISPID used twice would hide the later row; a new row
    // needs a number of its own. Caption and AboutBox take theirs from named constants in typelib,
    // the other rows write them out.
    static const Member* find(int32_t dispid);
};

}  // namespace vm
