// Reading and writing the control's public properties by name, through variants, and
// calling its methods. The member list is the type library's.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/limits.h"
#include "platform/variant.h"

namespace vm {

class Vellumark;

namespace dispatch {

// Raises vm::err::kNotSupported (438) for a name the control does not have, and the
// conversion's error (13 type mismatch, 6 overflow) for a value of the wrong kind.
Variant getProperty(Vellumark& control, std::u16string_view name);
void setProperty(Vellumark& control, std::u16string_view name, const Variant& value);
void invokeMethod(Vellumark& control, std::u16string_view name);

// Converts text, as a person types it, to the value a property takes: numbers in decimal or
// "&H" hexadecimal, True/False, enumeration members by number or name, text as given.
// A picture's text is the path of its file: `picturePixelsLeft` is what the picture budget of
// the label's form leaves for it (see Picture::loadFile).
Variant valueFromText(std::u16string_view property, std::u16string_view text,
                      std::int64_t picturePixelsLeft = limits::kMaxFormPicturePixels);
// The value as text: numbers in decimal, booleans True/False, text as it is.
std::u16string valueToText(const Variant& value);

}  // namespace dispatch
}  // namespace vm
