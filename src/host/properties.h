// The host's property tables: the extender properties the form keeps for each label, and the
// form's own properties. The extender object, the Parent object, the form file and the command
// line all read from these rows; the label's own table is control/properties.h.
#pragma once

#include <span>
#include <string_view>

#include "control/typelib.h"
#include "platform/variant.h"

namespace vm {

class Form;
class Site;

// How the form file keeps a property.
enum class Kept {
    Identity,        // Name and Index: what the file tells controls apart by
    Placement,       // Left, Top, Width, Height: always kept, positions before properties
    Always,          // always written
    WhenNotDefault,  // written only when it differs from defaultValue
    NotKept,         // a run-time property (Parent, hWnd)
};

// The extender rows a form file tells controls apart by and places them with.
namespace extender {
inline constexpr char16_t kName[] = u"Name";
inline constexpr char16_t kIndex[] = u"Index";
inline constexpr char16_t kLeft[] = u"Left";
inline constexpr char16_t kTop[] = u"Top";
inline constexpr char16_t kWidth[] = u"Width";
inline constexpr char16_t kHeight[] = u"Height";

// A position (Left, Top) or size (Width, Height) in twips that a form can hold: within
// limits::kMaxFormSide pixels, sizes from 0. Raises invalid property value (380) naming the
// property and the value otherwise; the one rule of the setters, the file and its reader.
double checkedPlacement(std::u16string_view name, const Variant& value);
}  // namespace extender

struct ExtenderProperty {
    std::u16string_view name{};
    Kept kept{Kept::NotKept};
    Variant (*get)(Site&){nullptr};
    void (*set)(Site&, const Variant&){nullptr};  // nullptr: read only
    Variant (*defaultValue)(){nullptr};            // a new site's value, for WhenNotDefault
    bool picture{false};                           // a script gives it as a picture file's name
    // What a properties window shows: the value's type (Enum: DragModeConstants) and help.
    typelib::VarType type{typelib::VarType::Empty};
    std::u16string_view help{};
};

// A friend of Site: the rows read and write what the site keeps for its control.
struct ExtenderProperties {
    static std::span<const ExtenderProperty> rows();
    static const ExtenderProperty* find(std::u16string_view name);
};

struct FormProperty {
    std::u16string_view name{};
    Kept kept{Kept::NotKept};
    Variant (*get)(Form&){nullptr};
    // The writer a form file and a script use; sizes are checked against the form's limits.
    void (*set)(Form&, const Variant&){nullptr};
    Variant (*defaultValue)(){nullptr};
    bool picture{false};
    // Whether the controls see it on their Parent object, and may change it there.
    bool onParent{false};
    bool writableOnParent{false};
    typelib::VarType type{typelib::VarType::Empty};  // Enum: MousePointerConstants
    std::u16string_view help{};
};

struct FormProperties {
    // In the form file's order.
    static std::span<const FormProperty> rows();
    static const FormProperty* find(std::u16string_view name);
    // The order in which a form made from a file takes its properties: the font first (the
    // ambient font its controls read), a picture before the pointer shape that may ask for it.
    static std::span<const std::u16string_view> applyOrder();
};

}  // namespace vm
