// The type library "VellumarkControl" as plain data: the classes, the control's interface with
// its members in order, the event interface and the enumerations, exactly as a host sees them.
// This is the one member list of the product: the command line, the designer and the dispatch
// layer look names, identifiers and types up here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vm::typelib {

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

// One property (with reader and writer) or method of the control's interface.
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
