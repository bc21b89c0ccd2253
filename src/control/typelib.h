// The type library "VellumarkControl" as plain data: the classes, the control's interface with
// its members in order, the event interface and the enumerations, exactly as a host sees them.
// The control's members are its property table (control/properties.h): the type library
// publishes that table, dispatch and persistence run through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vm {
class Variant;
class Vellumark;
}  // namespace vm

namespace vm::typelib {

namespace typenames {
// Type names as a host's object browser shows them.
inline constexpr std::string_view kBooleanType = "Boolean";
inline constexpr std::string_view kIntegerType = "Integer";
inline constexpr std::string_view kLongType = "Long";
inline constexpr std::string_view kSingleType = "Single";
inline constexpr std::string_view kStringType = "String";
inline constexpr std::string_view kOleColorType = "OLE_COLOR";
inline constexpr std::string_view kFontType = "StdFont";
inline constexpr std::string_view kPictureType = "StdPicture";
inline constexpr std::string_view kDataObjectType = "DataObject";
inline constexpr std::string_view kVoidType = "Void";
inline constexpr std::string_view kMousePointerType = "MousePointerConstants";

inline constexpr std::string_view kBackStyles = "BackStyles";
inline constexpr std::string_view kAlignHorizConstants = "AlignHorizConstants";
inline constexpr std::string_view kAlignVertConstants = "AlignVertConstants";
inline constexpr std::string_view kMouseOverEffects = "MouseOverEffects";
inline constexpr std::string_view kHyperlinkTypes = "HyperlinkTypes";
inline constexpr std::string_view kBorderStyles = "BorderStyles";
}  // namespace typenames

// Member identifiers with a meaning fixed for every host.
inline constexpr int32_t kDispidValue = 0;        // the default member
inline constexpr int32_t kDispidAboutBox = -552;  // the standard about-box method

enum class VarType {
    Empty,
    Boolean,  // 16-bit, True = -1
    Integer,  // 16-bit signed
    Long,     // 32-bit signed
    Single,
    Double,
    Currency,
    String,
    OleColor,
    Font,
    Picture,
    Object,
    DataObject,  // the host's drag-and-drop data object
    Void,        // what a method without a result returns
    Enum,        // an enumeration named by the type name; crosses the interface as a Long
};

enum class MemberKind { Property, Method };

// What the control's writer does after it has stored the value.
enum class OnChange {
    None,              // a method, or a property nothing is written to
    Redraw,            // renders the caption again, then notifies the host
    Notify,            // only notifies the host
    RepaintFrame,      // repaints the frame when the value changed, then notifies
    RedrawUnnotified,  // renders again; the host is not told
};

// How a property is kept in the host's property bag.
struct SavedAs {
    std::u16string_view key{};  // empty: not saved under a key of its own
    // The value written (nullptr: the property's own value) and the default it is compared
    // with: a value equal to its default is not written, and a missing key reads as it.
    Variant (*value)(const Vellumark&){nullptr};
    Variant (*defaultValue)(const Vellumark&){nullptr};
    // Where reading assumes a default of another type than writing compares with.
    Variant (*readDefault)(const Vellumark&){nullptr};
    // Stores a loaded value (directly, not through the writer: loading renders once, at its end).
    void (*load)(Vellumark&, const Variant&){nullptr};
};

// One property (with reader and writer) or method of the control's interface, and how the
// control is reached through it.
struct Member {
    std::string_view name{};
    int32_t dispid{0};
    MemberKind kind{MemberKind::Property};
    std::string_view typeName{};  // as a host shows it: "OLE_COLOR", "BackStyles", "StdFont", "Void"
    VarType type{VarType::Empty};
    std::string_view help{};  // empty where the member has none
    bool hidden{false};     // left out of property browsers
    bool bindable{false};
    bool requestEdit{false};  // the writer asks the host for permission first
    bool defaultBind{false};
    bool assignByRef{false};  // an object property assigned by reference (Set)
    bool readOnly{false};

    Variant (*get)(const Vellumark&){nullptr};
    void (*set)(Vellumark&, const Variant&){nullptr};
    void (*invoke)(Vellumark&){nullptr};
    OnChange change{OnChange::None};
    // The value a newly placed control takes (stored directly); nullptr: it keeps its own.
    Variant (*initial)(){nullptr};
    SavedAs saved{};

    bool isProperty() const { return kind == MemberKind::Property; }
};

struct EventParam {
    std::string_view name{};
    std::string_view typeName{};
    VarType type{VarType::Empty};
    bool byRef{true};  // handlers receive references and may change the values
};

struct Event {
    std::string_view name{};
    int32_t dispid{0};
    std::span<const EventParam> params{};
    std::string_view help{};
    bool uiDefault{false};  // the event a designer opens when the control is double-clicked
};

struct EnumMember {
    int32_t value{0};
    std::string_view name{};
    std::string_view help{};
};

struct Enumeration {
    std::string_view name{};
    std::span<const EnumMember> members{};
};

struct InterfaceFlags {
    bool dual{false};
    bool hidden{false};
    bool nonExtensible{false};
    bool dispatchOnly{false};
};

enum class InterfaceKind { Dispatch, Events };

// A dispatch interface carries members, an event interface carries events.
struct Interface {
    std::string_view name{};
    std::string_view guid{};  // registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    InterfaceKind kind{InterfaceKind::Dispatch};
    InterfaceFlags flags{};
    std::span<const Member> members{};
    std::span<const Event> events{};
};

struct CoClass {
    std::string_view name{};
    std::string_view guid{};
    bool isControl{false};
    std::string_view defaultInterface{};  // empty where the class publishes none
    std::string_view defaultSource{};
    std::span<const std::string_view> propertyPages{};
};

struct Version {
    uint16_t major{0};
    uint16_t minor{0};
};

struct TypeLibrary {
    std::string_view name{};
    std::string_view guid{};
    Version version{};
    std::string_view helpString{};
    std::span<const CoClass> classes{};
    std::span<const Interface> interfaces{};
    std::span<const Enumeration> enums{};
};

const TypeLibrary& vellumarkTypeLibrary();
const Interface& controlInterface();  // _Vellumark
const Interface& eventInterface();    // __Vellumark

// Members of _Vellumark. Names match case-insensitively, as a Basic host matches them.
const Member* findMember(std::string_view name);
const Member* findMember(std::u16string_view name);
const Member* findMember(int32_t dispid);

const Event* findEvent(std::string_view name);
const Event* findEvent(int32_t dispid);

const Enumeration* findEnum(std::string_view name);
// The library's enumeration that types a member, or nullptr (also for the host's own
// MousePointerConstants, which this library does not define).
const Enumeration* enumerationOf(const Member& member);
const EnumMember* findEnumMember(const Enumeration& enumeration, int32_t value);
// A value given as a member name (case-insensitive) or as a number in the host's number
// forms ("2", "&H2"). Numbers outside the member list are accepted: the control stores them
// unchanged. nullopt for anything else, and for numbers that do not fit 32 bits.
std::optional<int32_t> parseEnumValue(const Enumeration& enumeration, std::string_view text);

// Pretty-printed JSON (UTF-8, two-space indentation) in library order.
std::string toJson(const TypeLibrary& library);
// A listing for people: classes, interfaces with members, events and enumerations.
std::string toText(const TypeLibrary& library);

}  // namespace vm::typelib
