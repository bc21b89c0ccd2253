// Editing the properties of a form's labels and of the form itself by name, as a person types
// them: the one path of `vellumark form set` and of the designer's properties window. A label's
// own properties go through dispatch, the extender's and the form's through their tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace vm {

class Form;
class Site;

namespace propertyedit {

// Where a property lives.
enum class Owner { Label, Extender, Form };

// The editor that fits a property.
enum class Kind {
    Text,         // a line of text (a caption may hold line breaks)
    Number,       // integers and reals, typed as text
    Boolean,      // True / False
    Color,        // an OLE colour, "&H" hexadecimal
    Enumeration,  // one of `members`
    Font,         // a font object
    Picture,      // a picture object, given as a file's name
};

struct EnumChoice {
    int32_t value{0};
    std::u16string name;
};

struct PropertyInfo {
    std::u16string name;
    Owner owner{Owner::Label};
    Kind kind{Kind::Text};
    bool readOnly{false};
    std::vector<EnumChoice> members;  // Kind::Enumeration only
    std::u16string help;              // empty where the property has none
};

// Whether the name is a label's own property (its table, or an attribute of its font, "Font.Size"),
// rather than one the form keeps for it.
bool isLabelProperty(std::u16string_view name);

// The properties a properties window lists for a label: the label's own (the type library's
// properties, without the ones it hides) and the extender's that a form keeps, sorted by name
// without regard to case. Index is listed only for a member of a control array.
std::vector<PropertyInfo> labelProperties(const Site& site);
// The form's own properties that a form file keeps, sorted the same way.
std::vector<PropertyInfo> formProperties();
// The entry of `name` in the list, or nullptr.
const PropertyInfo* findProperty(const std::vector<PropertyInfo>& list, std::u16string_view name);

Variant value(Site& site, std::u16string_view name);
Variant value(Form& form, std::u16string_view name);
// What the form's picture budget leaves for a new picture in the place of the property's value.
std::int64_t picturePixelsLeft(Site& site, std::u16string_view name);
std::int64_t picturePixelsLeft(Form& form, std::u16string_view name);

// The value of a newly placed label on the same form (the form's font is its ambient font),
// read once from a label made for the purpose; a new form's for the form's own properties.
// nullopt where there is no such value (Name, Index, the position).
class Defaults {
public:
    explicit Defaults(Form& form);
    std::optional<Variant> label(std::u16string_view name) const;
    std::optional<Variant> form(std::u16string_view name) const;

private:
    std::vector<std::pair<std::u16string, Variant>> m_values;
    std::vector<std::pair<std::u16string, Variant>> m_formValues;
};

// Whether two values are the same for a properties window (font objects by their attributes,
// pictures by identity, numbers by value).
bool sameValue(const Variant& a, const Variant& b);

// Sets a property from text as typed: numbers in decimal or "&H" hexadecimal, True/False,
// enumeration members by number or name, a picture as a file's name (empty: no picture),
// "Font.Size" and the other font attributes by their dotted names. Raises the HostError of the
// conversion or of the setter (kNotSupported, 438, for a name that is no property; the message
// names the property); what a setter stored before it failed stays.
void setFromText(Site& site, std::u16string_view name, std::u16string_view text);
void setFromText(Form& form, std::u16string_view name, std::u16string_view text);
// Sets a value that is not typed: a font object, a picture, a colour, a default.
void setValue(Site& site, std::u16string_view name, const Variant& value);
void setValue(Form& form, std::u16string_view name, const Variant& value);

// The text a properties window shows for a value: colours as "&H00BBGGRR&", enumerations as
// "N - Name", booleans True/False, fonts by their face name, pictures as "(None)" or
// "(Picture)", other values as dispatch writes them.
std::u16string displayText(const PropertyInfo& info, const Variant& value);

}  // namespace propertyedit
}  // namespace vm
