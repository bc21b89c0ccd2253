// What the form file's reader, writer and form mapping share: the file's member names and
// the JSON values kept as they came.
#pragma once

#include <QJsonValue>

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/variant.h"

namespace vm::formfile::detail {

// Members of the file's top level and of one control.
inline constexpr char kKeyFormat[] = "format";
inline constexpr char kKeyVersion[] = "version";
inline constexpr char kKeyForm[] = "form";
inline constexpr char kKeyControls[] = "controls";
inline constexpr char kKeyType[] = "type";
inline constexpr char kKeyExtender[] = "extender";
inline constexpr char kKeyProperties[] = "properties";
// An embedded picture: {"picture": base64 of the image file, "format": "png"}.
inline constexpr char kKeyPicture[] = "picture";
inline constexpr char kKeyPictureFormat[] = "format";
// The form's font, a font object (the Font row of the form's table).
inline constexpr char16_t kFormFont[] = u"Font";

// The shortest text that reads back as the same double.
std::string numberText(double d);

// A JSON value the control cannot take as a variant (an array, an object that is not a
// picture, a picture that does not decode). Every conversion of it fails, so the key it stands
// under is skipped on loading; it is written back as it came.
class JsonFragment final : public Dispatch {
public:
    JsonFragment(QJsonValue value, std::string why) : m_value(std::move(value)), m_why(std::move(why)) {}
    Variant getProperty(std::u16string_view) override { raise(err::kTypeMismatch, "Type mismatch: " + m_why); }
    void setProperty(std::u16string_view, const Variant&) override { raise(err::kTypeMismatch, "Type mismatch: " + m_why); }
    const QJsonValue& value() const { return m_value; }

private:
    QJsonValue m_value;
    std::string m_why;
};

}  // namespace vm::formfile::detail
