// The form file (*.vmf): a form's own properties and, for each control, its type, its
// extender properties and its property bag, kept as JSON. docs/form-file.md describes it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "host/form.h"
#include "host/propertybag.h"

namespace vm {

class Site;

namespace formfile {

inline constexpr char kFormat[] = "vellumark-form";
inline constexpr int kVersion = 1;

// Host error numbers of file operations.
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kInvalidFileFormat = 321;

// A form file larger than this is refused unread.
inline constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;
// The largest side of a form, and of a control, that a file or a script may ask for, in pixels:
// every control keeps a bitmap of its own size.
inline constexpr int kMaxSidePixels = 8192;

// One control as the file keeps it.
struct ControlRecord {
    std::u16string type{Form::kControlType};
    // Name, Index, Left, Top, Width, Height (twips) and the other extender properties.
    HostPropertyBag extender;
    // Exactly the keys the control wrote.
    HostPropertyBag properties;
};

// What a form file holds, apart from its format and version.
struct FormRecord {
    // Caption, Width, Height (pixels), BackColor, Font (a font object), MousePointer,
    // MouseIcon, Icon.
    HostPropertyBag form;
    std::vector<ControlRecord> controls;
};

// Reading. Failures raise HostError: a file that is not valid JSON names the file, the line
// and the column; a file of another format, of a newer version or with a control type this
// program does not know names the file and the place. `fileName` names the file in messages.
FormRecord parse(std::string_view json, const std::string& fileName);
FormRecord read(const std::string& path);

// Writing. The text ends with a line break; numbers of integer variants are written as
// integers, reals always with a fraction or an exponent.
std::string toJson(const FormRecord& record);
// Saves atomically: the old file is replaced whole or not at all.
void write(const std::string& path, const FormRecord& record);

// The record of a form as it is now: each control writes its properties.
FormRecord capture(Form& form);
// A new form in the given mode made from the record: the form's own properties, then for each
// control its creation, position and size, ReadProperties, and the rest of its extender.
// A value that does not convert is skipped, as the control skips it.
std::unique_ptr<Form> instantiate(const FormRecord& record, Form::Mode mode);

std::unique_ptr<Form> load(const std::string& path, Form::Mode mode);
void save(Form& form, const std::string& path);

// Sets one extender property as a form file or a script gives it; positions and sizes beyond
// kMaxSidePixels are refused with invalid property value (380).
void setExtenderProperty(Site& site, std::u16string_view name, const Variant& value);
// Sets one of the form's own properties (the keys of FormRecord::form; "Font.Size" and the
// other font attributes change the form's font).
void setFormProperty(Form& form, std::u16string_view name, const Variant& value);
Variant formProperty(Form& form, std::u16string_view name);

// Writes the bytes to a temporary file beside `path`, checks every write, flushes it to disk
// and renames it over `path`. On failure the temporary file is removed, `path` is left as it
// was, and a HostError names the file and the reason.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// The function the save writes with (POSIX write semantics); nullptr restores ::write.
using WriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);
void setWriteFunctionForTesting(WriteFunction write);

}  // namespace formfile
}  // namespace vm
