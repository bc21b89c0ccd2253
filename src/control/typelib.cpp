/*
 * Describes the control to its hosts as a constant type library (classes, interfaces, events,
 * enumerations) and answers questions about it. The tables are built bottom up, parameters into
 * events, events and members into interfaces, and those with the classes and enumerations into one
 * library object. Lookups by name or dispid return pointers into static tables, or null when
 * nothing matches. The two writers, one for JSON and one for readable text, walk whatever library
 * they are handed in table order and share the small formatting helpers, so the order of a table's
 * rows is also the order of the output.
 */
#include "control/typelib.h"

#include "control/properties.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/jsonwriter.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace vm::typelib {

namespace {

using namespace typenames;

// The interface names are used twice, once where kInterfaces defines the interface and once where
// kClasses points to it by name. Using the constant in both places keeps that link intact when a
// name changes.
constexpr std::string_view kControlClass = "Vellumark";
constexpr std::string_view kPropertyPageClass = "ppGeneral";
constexpr std::string_view kControlInterface = "_Vellumark";
constexpr std::string_view kEventInterface = "__Vellumark";

// Fixed identifiers of this library; they never change once published.
constexpr std::string_view kLibraryGuid = "{6B15BB4A-067F-409A-B18D-8BF41A72CBD5}";
constexpr std::string_view kControlClassGuid = "{F7F3BE2F-CB7D-4105-98DD-4E09B56EF02D}";
constexpr std::string_view kPropertyPageClassGuid = "{752E10BB-2521-4656-ACE4-DB85005F80E6}";
constexpr std::string_view kControlInterfaceGuid = "{EEC6F62A-9A4D-4183-9E92-907AC3473AB7}";
constexpr std::string_view kEventInterfaceGuid = "{D5BA897D-C74F-4F01-95C9-D933BC595038}";


// Parameters that several events share, so that their name and type agree wherever they occur.
// None of the entries here sets byRef, so each takes the default of EventParam, and the writers
// report that.
constexpr EventParam kData{.name = "Data", .typeName = kDataObjectType, .type = VarType::DataObject};
constexpr EventParam kEffect{.name = "Effect", .typeName = kLongType, .type = VarType::Long};
constexpr EventParam kButton{.name = "Button", .typeName = kIntegerType, .type = VarType::Integer};
constexpr EventParam kShift{.name = "Shift", .typeName = kIntegerType, .type = VarType::Integer};
constexpr EventParam kX{.name = "x", .typeName = kSingleType, .type = VarType::Single};
constexpr EventParam kY{.name = "y", .typeName = kSingleType, .type = VarType::Single};

constexpr EventParam kSetDataParams[] = {
    kData, {.name = "DataFormat", .typeName = kIntegerType, .type = VarType::Integer}};
constexpr EventParam kStartDragParams[] = {
    kData, {.name = "AllowedEffects", .typeName = kLongType, .type = VarType::Long}};
constexpr EventParam kCompleteDragParams[] = {kEffect};
// The order of the entries is the order of the arguments in the event's signature, as both writers
// print it. OLEDragOver takes these same six and adds State at the end.
constexpr EventParam kDragDropParams[] = {kData, kEffect, kButton, kShift, kX, kY};
constexpr EventParam kDragOverParams[] = {
    kData, kEffect, kButton, kShift, kX, kY, {.name = "State", .typeName = kIntegerType, .type = VarType::Integer}};
constexpr EventParam kGiveFeedbackParams[] = {
    kEffect, {.name = "DefaultCursors", .typeName = kBooleanType, .type = VarType::Boolean}};
// Used by MouseDown, MouseMove and MouseUp alike; a change here changes the signature of all
// three.
constexpr EventParam kMouseParams[] = {kButton, kShift, kX, kY};

// The OLEGiveFeedback text is cut off mid-word in the published library; hosts show it so.
constexpr Event kEvents[] = {
    {.name = "OLESetData", .dispid = 1, .params = kSetDataParams,
     .help = "Occurs on an source component when a target component performs the GetData method on the "
             "source’s DataObject object, but the data for the specified format has not yet been loaded"},
    {.name = "OLEStartDrag", .dispid = 2, .params = kStartDragParams,
     .help = "Occurs when a component's OLEDrag method is performed, or when a component initiates an OLE "
             "drag/drop operation when the OLEDragMode property is set to Automatic."},
    {.name = "OLECompleteDrag", .dispid = 3, .params = kCompleteDragParams,
     .help = "Occurs when data is dropped on the drop target or the OLE drag-and-drop operation is canceled."},
    {.name = "OLEDragDrop", .dispid = 4, .params = kDragDropParams,
     .help = "Occurs when data is dropped on a drop target and the drop target's OLEDropMode property is set "
             "to 1 – Enabled"},
    {.name = "OLEDragOver", .dispid = 5, .params = kDragOverParams,
     .help = "Occurs when one component is dragged over another"},
    {.name = "OLEGiveFeedback", .dispid = 6, .params = kGiveFeedbackParams,
     .help = "Occurs after every OLEDragOver event. OLEGiveFeedback allows the source component to provide "
             "visual feedback to the user, such as changing the mouse cursor to indicate what will happen if "
             "the user drops the object, or provide visual feedback on the selec"},
    {.name = "Change", .dispid = 7, .help = "Occurs when the caption text is changed"},
    {.name = "Click", .dispid = 8, .help = "Occurs when the control is clicked", .uiDefault = true},
    {.name = "MouseDown", .dispid = 9, .params = kMouseParams, .help = "Occurs when the mouse button is pressed"},
    {.name = "MouseMove", .dispid = 10, .params = kMouseParams,
     .help = "Occurs when the mouse cursor moves over the control"},
    {.name = "MouseUp", .dispid = 11, .params = kMouseParams, .help = "Occurs when the mouse button is let up"},
    {.name = "MouseEnter", .dispid = 12, .help = "Occurs when the mouse cursor first moves over the control"},
    {.name = "MouseExit", .dispid = 13, .help = "Occurs when the mouse cursor moves off of the control"},
};

// Each enumeration member's help string is its name.
constexpr EnumMember item(int32_t value, std::string_view name) { return {.value = value, .name = name, .help = name}; }

// In these member tables the value is what parseEnumValue returns for a name, and the name is
// matched whole, inner blanks included: "Fit Width" is found in kAlignHorizMembers, "FitWidth" is
// not and is then tried as a number.
constexpr EnumMember kBackStylesMembers[] = {
    item(0, "Transparent Background"), item(1, "Opaque"), item(2, "Transparent Text")};
constexpr EnumMember kAlignHorizMembers[] = {
    item(0, "Left Justify"), item(1, "Right Justify"), item(2, "Center"), item(3, "Fit Width")};
constexpr EnumMember kAlignVertMembers[] = {
    item(0, "Top Justify"), item(1, "Bottom Justify"), item(2, "Middle"), item(3, "Fit Height")};
constexpr EnumMember kMouseOverEffectsMembers[] = {
    item(0, "None"),          item(1, "Toggle Bold"),          item(2, "Toggle Italic"),
    item(3, "Toggle Underline"), item(4, "Toggle Strikethrough"), item(5, "Invert Colors")};
constexpr EnumMember kHyperlinkTypesMembers[] = {
    item(0, "None"), item(1, "HTTP"), item(2, "HTTPS"), item(3, "FILE"), item(4, "EMAIL"), item(5, "Custom")};
constexpr EnumMember kBorderStylesMembers[] = {
    item(0, "NoBorder"),  item(1, "Single"),     item(2, "ThinRaised"), item(3, "ThickRaised"),
    item(4, "ThinInset"), item(5, "ThickInset"), item(6, "Etched"),     item(7, "Bump")};

// Pairs each enumeration's type name with its members. enumerationOf finds the entry through a
// member's typeName, so a property of an enumerated type needs its type name listed here, or the
// lookup gives null.
constexpr Enumeration kEnums[] = {
    {kBackStyles, kBackStylesMembers},           {kAlignHorizConstants, kAlignHorizMembers},
    {kAlignVertConstants, kAlignVertMembers},    {kMouseOverEffects, kMouseOverEffectsMembers},
    {kHyperlinkTypes, kHyperlinkTypesMembers}, {kBorderStyles, kBorderStylesMembers},
};

// The positions matter: controlInterface() returns entry 0 and eventInterface() entry 1, so a new
// interface belongs after these two. The dispatch entry fills members and the event entry fills
// events; toJson picks between the two lists by kind.
constexpr Interface kInterfaces[] = {
    {.name = kControlInterface, .guid = kControlInterfaceGuid, .kind = InterfaceKind::Dispatch,
     .flags = {.dual = true, .hidden = true, .nonExtensible = true}, .members = LabelProperties::kMembers},
    {.name = kEventInterface, .guid = kEventInterfaceGuid, .kind = InterfaceKind::Events,
     .flags = {.hidden = true, .nonExtensible = true, .dispatchOnly = true}, .events = kEvents},
};

constexpr std::string_view kControlPropertyPages[] = {kPropertyPageClass};

// The property page class gives only a name and a guid. Its other fields keep their defaults, and
// toText leaves out the lines for those that are empty.
constexpr CoClass kClasses[] = {
    {.name = kControlClass, .guid = kControlClassGuid, .isControl = true, .defaultInterface = kControlInterface,
     .defaultSource = kEventInterface, .propertyPages = kControlPropertyPages},
    {.name = kPropertyPageClass, .guid = kPropertyPageClassGuid},
};

// Refers to the tables above instead of repeating them, so they must be defined before it. They
// are constants at namespace scope and live as long as the program does, which keeps the
// references valid for every caller.
constexpr TypeLibrary kLibrary{
    .name = "VellumarkControl",
    .guid = kLibraryGuid,
    .version = {.major = 1, .minor = 0},
    .helpString = "Vellumark enhanced label control",
    .classes = kClasses,
    .interfaces = kInterfaces,
    .enums = kEnums,
};

// Strips spaces and tabs from both ends, but no other white space. The result is a view into the
// caller's text and must not outlive it. For "  a b " the first other character is at 2 and the
// last at 4, so 4 - 2 + 1 = 3 characters remain: "a b".
std::string_view trimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    // Text that is empty or all blanks has to leave here, because npos would otherwise enter the
    // length arithmetic below.
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Formats a dispid as eight hexadecimal digits after &H. Going through uint32_t shows a negative
// one as its 32-bit two's complement: -518 becomes &HFFFFFDFA.
std::string hexDispid(int32_t dispid)
{
    // The text takes 2 + 8 characters and the terminator, 11 in all.
    char buf[16];
    std::snprintf(buf, sizeof buf, "&H%08X", static_cast<unsigned>(static_cast<uint32_t>(dispid)));
    return buf;
}

// Puts s between double quotes exactly as it is, with no escaping; toText uses it for output meant
// to be read. The JSON output passes its strings to JsonWriter instead.
std::string quoted(std::string_view s)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string(s) at -O3.
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return out;
}

std::string versionText(Version v) { return std::to_string(v.major) + "." + std::to_string(v.minor); }

// Lists the flags that are set, in this fixed order, which both writers show. A flag added to
// InterfaceFlags appears in neither output until it has a line here.
std::vector<std::string_view> interfaceFlagNames(const InterfaceFlags& f)
{
    std::vector<std::string_view> names;
    if (f.dual)
        names.push_back("dual");
    if (f.hidden)
        names.push_back("hidden");
    if (f.nonExtensible)
        names.push_back("nonextensible");
    if (f.dispatchOnly)
        names.push_back("dispatch-only");
    return names;
}

// Attributes other than hidden, which is reported on its own.
std::vector<std::string_view> memberAttributeNames(const Member& m)
{
    std::vector<std::string_view> names;
    if (m.bindable)
        names.push_back("bindable");
    if (m.requestEdit)
        names.push_back("requestedit");
    if (m.defaultBind)
        names.push_back("defaultbind");
    if (m.assignByRef)
        names.push_back("byref");
    if (m.readOnly)
        names.push_back("readonly");
    return names;
}

// Makes the vector that joined() and the JSON writer's string arrays are given. Only the views are
// copied, so the characters must stay alive in the table behind them.
std::vector<std::string_view> listOf(std::span<const std::string_view> items)
{
    return std::vector<std::string_view>(items.begin(), items.end());
}

// The separator goes in once the result holds text, not by position, so empty parts at the front
// leave no separator behind: "" and "a" give just "a".
std::string joined(const std::vector<std::string_view>& parts, std::string_view separator)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

// Writes one property or method as a complete object. Hidden has a key of its own here, which is
// why memberAttributeNames leaves it out; toText puts it back into its bracketed list.
void writeMember(JsonWriter& w, const Member& m)
{
    w.beginObject();
    w.key("name");
    w.string(m.name);
    w.key("dispid");
    w.number(m.dispid);
    w.key("kind");
    w.string(m.isProperty() ? "property" : "method");
    w.key("type");
    w.string(m.typeName);
    w.key("help");
    w.string(m.help);
    w.key("hidden");
    w.boolean(m.hidden);
    w.key("attributes");
    w.stringArray(memberAttributeNames(m));
    w.endObject();
}

// Writes one event as a complete object. Its keys differ from those of writeMember (params and
// uiDefault in place of kind, type, hidden and attributes), so a reader of the JSON must look at
// the interface's kind before reading its members.
void writeEvent(JsonWriter& w, const Event& e)
{
    w.beginObject();
    w.key("name");
    w.string(e.name);
    w.key("dispid");
    w.number(e.dispid);
    w.key("params");
    w.beginArray();
    for (const auto& p : e.params) {
        w.beginObject();
        w.key("name");
        w.string(p.name);
        w.key("type");
        w.string(p.typeName);
        w.key("byRef");
        w.boolean(p.byRef);
        w.endObject();
    }
    w.endArray();
    w.key("help");
    w.string(e.help);
    w.key("uiDefault");
    w.boolean(e.uiDefault);
    w.endObject();
}

}  // namespace

const TypeLibrary& vellumarkTypeLibrary() { return kLibrary; }
const Interface& controlInterface() { return kInterfaces[0]; }
const Interface& eventInterface() { return kInterfaces[1]; }

// All three forms hand the search to LabelProperties, whose kMembers table is also the one listed
// in kInterfaces, so members are added there and not here.
const Member* findMember(std::string_view name) { return LabelProperties::find(name); }
const Member* findMember(std::u16string_view name) { return LabelProperties::find(name); }
const Member* findMember(int32_t dispid) { return LabelProperties::find(dispid); }

// Compares without regard to case and returns the first match. The pointer leads into kEvents, so
// the caller neither frees it nor has to worry about its lifetime.
const Event* findEvent(std::string_view name)
{
    for (const auto& e : kEvents)
        if (equalsIgnoreCase(e.name, name))
            return &e;
    return nullptr;
}

const Event* findEvent(int32_t dispid)
{
    for (const auto& e : kEvents)
        if (e.dispid == dispid)
            return &e;
    return nullptr;
}

const Enumeration* findEnum(std::string_view name)
{
    for (const auto& e : kEnums)
        if (equalsIgnoreCase(e.name, name))
            return &e;
    return nullptr;
}

// Null has two meanings here: the member is not of an enumerated type, or its type name has no
// entry in kEnums.
const Enumeration* enumerationOf(const Member& member)
{
    return member.type == VarType::Enum ? findEnum(member.typeName) : nullptr;
}

// Null means that no member has this value, which can happen with a number that parseEnumValue
// accepted. Should two members share a value, the first one listed is returned.
const EnumMember* findEnumMember(const Enumeration& enumeration, int32_t value)
{
    for (const auto& m : enumeration.members)
        if (m.value == value)
            return &m;
    return nullptr;
}

// Tries the text as a member name first and only then as a number. With the kAlignHorizMembers
// table, " center " is trimmed, matches "Center" without regard to case and gives 2. A number is
// returned without a check that a member has it, so "9" gives 9 there; a caller that needs a
// listed value can ask findEnumMember.
std::optional<int32_t> parseEnumValue(const Enumeration& enumeration, std::string_view text)
{
    const std::string_view name = trimBlanks(text);
    for (const auto& m : enumeration.members)
        if (equalsIgnoreCase(m.name, name))
            return m.value;
    // A number converts as the host converts text to a Long, so "2", "&H2" and "2.0" agree.
    try {
        return Variant(fromUtf8(name)).toLong();
    } catch (const HostError&) {
        // Text that is neither a name nor convertible is an ordinary outcome, reported as an empty
        // result. Only HostError is turned into one; other exceptions pass through to the caller.
        return std::nullopt;
    }
}

// Writes the whole library as one object. Every begin must have its matching end and every value
// inside an object its key just before it, so a field is added as a key and value pair.
std::string toJson(const TypeLibrary& library)
{
    JsonWriter w;
    w.beginObject();
    w.key("name");
    w.string(library.name);
    w.key("guid");
    w.string(library.guid);
    w.key("version");
    w.string(versionText(library.version));
    w.key("help");
    w.string(library.helpString);

    w.key("classes");
    w.beginArray();
    for (const auto& c : library.classes) {
        w.beginObject();
        w.key("name");
        w.string(c.name);
        w.key("guid");
        w.string(c.guid);
        w.key("control");
        w.boolean(c.isControl);
        w.key("defaultInterface");
        // Written even when empty, unlike in toText, so that each class object has the same keys.
        w.string(c.defaultInterface);
        w.key("defaultSource");
        w.string(c.defaultSource);
        w.key("propertyPages");
        w.stringArray(listOf(c.propertyPages));
        w.endObject();
    }
    w.endArray();

    w.key("interfaces");
    w.beginArray();
    for (const auto& i : library.interfaces) {
        w.beginObject();
        w.key("name");
        w.string(i.name);
        w.key("guid");
        w.string(i.guid);
        w.key("kind");
        w.string(i.kind == InterfaceKind::Events ? "events" : "dispatch");
        w.key("flags");
        w.stringArray(interfaceFlagNames(i.flags));
        w.key("members");
        w.beginArray();
        // Events and ordinary members share the one "members" key; the kind written above tells
        // which shape the entries have.
        if (i.kind == InterfaceKind::Events)
            for (const auto& e : i.events)
                writeEvent(w, e);
        else
            for (const auto& m : i.members)
                writeMember(w, m);
        w.endArray();
        w.endObject();
    }
    w.endArray();

    w.key("enums");
    w.beginArray();
    for (const auto& e : library.enums) {
        w.beginObject();
        w.key("name");
        w.string(e.name);
        w.key("members");
        w.beginArray();
        for (const auto& m : e.members) {
            w.beginObject();
            w.key("value");
            w.number(m.value);
            w.key("name");
            w.string(m.name);
            w.key("help");
            w.string(m.help);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();

    w.endObject();
    return w.take();
}

// Builds the readable listing: the library line, then classes, interfaces and enumerations, each
// entry after a blank line. Every line goes through the lambda below, so the text ends with a line
// break.
std::string toText(const TypeLibrary& library)
{
    std::string out;
    auto line = [&out](const std::string& s) { out += s + '\n'; };
    // Brings its own two leading blanks and gives nothing for an empty list, so callers can append
    // it without a test: dual and hidden become "  [dual, hidden]".
    auto bracketed = [](const std::vector<std::string_view>& parts) {
        return parts.empty() ? std::string() : "  [" + joined(parts, ", ") + "]";
    };
    // Fills up to the width but never cuts, so a longer text pushes the rest of its line to the
    // right. The width counts bytes, as does the measuring of the columns below.
    auto padded = [](std::string_view s, std::size_t width) {
        std::string p(s);
        if (p.size() < width)
            p.append(width - p.size(), ' ');
        return p;
    };

    line("Library " + std::string(library.name) + " " + versionText(library.version) + " " +
         std::string(library.guid));
    if (!library.helpString.empty())
        line("  " + quoted(library.helpString));

    for (const auto& c : library.classes) {
        line("");
        line("Class " + std::string(c.name) + " " + std::string(c.guid) + (c.isControl ? "  [control]" : ""));
        if (!c.defaultInterface.empty())
            line("  default interface: " + std::string(c.defaultInterface));
        if (!c.defaultSource.empty())
            line("  default source:    " + std::string(c.defaultSource));
        if (!c.propertyPages.empty())
            line("  property pages:    " + joined(listOf(c.propertyPages), ", "));
    }

    for (const auto& i : library.interfaces) {
        line("");
        line((i.kind == InterfaceKind::Events ? "Events " : "Interface ") + std::string(i.name) + " " +
             std::string(i.guid) + bracketed(interfaceFlagNames(i.flags)));
        // The column widths need a pass of their own over the members before the first line is
        // written. They are measured afresh for each interface, so a long name in one does not
        // widen another.
        std::size_t nameWidth = 0;
        std::size_t typeWidth = 0;
        for (const auto& m : i.members) {
            nameWidth = std::max(nameWidth, m.name.size());
            typeWidth = std::max(typeWidth, m.typeName.size());
        }
        for (const auto& m : i.members) {
            std::vector<std::string_view> attributes = memberAttributeNames(m);
            // Put in front so that hidden is the first attribute shown, whatever others follow.
            if (m.hidden)
                attributes.insert(attributes.begin(), "hidden");
            // The width of 8 is the length of "property", so "method" gets two blanks and the
            // types line up.
            line("  " + hexDispid(m.dispid) + "  " + padded(m.name, nameWidth) + "  " +
                 padded(m.isProperty() ? "property" : "method", 8) + "  " + padded(m.typeName, typeWidth) + "  " +
                 quoted(m.help) + bracketed(attributes));
        }
        // There is no test of the kind here: both loops run for each interface, and a list that is
        // empty adds no lines.
        for (const auto& e : i.events) {
            std::string signature = std::string(e.name) + "(";
            // The index is needed to put the comma before every parameter but the first. An event
            // without parameters skips the loop and reads "MouseExit()".
            for (std::size_t k = 0; k < e.params.size(); ++k) {
                const auto& p = e.params[k];
                signature += (k ? ", " : "") + std::string(p.byRef ? "ByRef " : "ByVal ") + std::string(p.name) +
                             " As " + std::string(p.typeName);
            }
            signature += ")";
            line("  " + padded(std::to_string(e.dispid), 3) + " " + signature + "  " + quoted(e.help) +
                 (e.uiDefault ? "  [default]" : ""));
        }
    }

    for (const auto& e : library.enums) {
        line("");
        line("Enum " + std::string(e.name));
        for (const auto& m : e.members)
            line("  " + std::to_string(m.value) + ": " + std::string(m.name));
    }
    return out;
}

}  // namespace vm::typelib
