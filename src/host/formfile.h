// The form file (*.vmf): a form's own properties and, for each control, its type, its
// extender properties and its property bag, kept as JSON. docs/form-file.md describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "host/form.h"
#include "host/propertybag.h"
#include "platform/error.h"
#include "platform/limits.h"

namespace vm {

class Site;

namespace formfile {

inline constexpr char kFormat[] = "vellumark-form";
inline constexpr int kVersion = 1;

// Host error numbers of file operations.
inline constexpr int kDeviceIoError = err::kDeviceIoError;
inline constexpr int kDiskFull = err::kDiskFull;
inline constexpr int kPathFileAccessError = err::kPathFileAccessError;
inline constexpr int kPathNotFound = err::kPathNotFound;
inline constexpr int kInvalidFileFormat = 321;

// A form file larger than this is refused unread.
inline constexpr std::size_t kMaxFileBytes = limits::kMaxFormFileBytes;

// A label's name: a letter, then letters, digits or _, at most kMaxControlNameLength of them.
// The one rule for names from a file and from the command line, so that no name carries a line
// break or a NUL into a listing or an event log.
inline constexpr std::size_t kMaxControlNameLength = 40;
bool isControlName(std::u16string_view name);
// A member of a control array: a whole number from 0 to kMaxControlIndex, for indexes from a file
// and from a setter alike.
inline constexpr int kMaxControlIndex = std::numeric_limits<int16_t>::max();
bool isControlIndex(double index);
// The two rules as messages state them ("a letter, then ...", "a whole number from 0 to ...").
std::string controlNameRule();
std::string controlIndexRule();
// The largest side of a form, and of a control, that a file or a script may ask for, in pixels:
// every control keeps a bitmap of its own size.
inline constexpr int kMaxSidePixels = limits::kMaxFormSide;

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
// A file with a key twice in one object (or twice but for letter case in a bag, whose keys
// match without case), or with a label name that isControlName refuses, is refused naming the
// line or the place. Only a regular file is read. All the pictures decoded from one file
// together may hold limits::kMaxFormPicturePixels; past that the file is refused with out of
// memory (7) naming the place, before the next picture is decoded. `picturePixelsHeld`: what
// the form the record goes to holds already (the designer's paste into a form), counted first.
FormRecord parse(std::string_view json, const std::string& fileName, std::int64_t picturePixelsHeld = 0);
FormRecord read(const std::string& path);
// The bytes of the form file as they are on disk now, with read's checks and errors.
std::string readBytes(const std::string& path);

// The same budget over a record about to be saved (every picture of the form and its labels);
// raises out of memory (7) naming the place of the picture that passes it. write checks it.
void checkPictureBudget(const FormRecord& record);
// The pixels the record's pictures hold together.
std::int64_t picturePixels(const FormRecord& record);
// What the form's picture budget leaves for one more picture: limits::kMaxFormPicturePixels
// less what the form's pictures hold now, `replaced` (the value the new picture takes the place
// of) not counted. Negative when the form holds more than its budget.
std::int64_t picturePixelsLeft(Form& form, const Variant& replaced = {});

// The record's name of a control, NAME or NAME(INDEX), as the command line names it.
std::u16string displayName(const ControlRecord& control);

// Writing. The text ends with a line break; numbers of integer variants are written as
// integers, reals always with a fraction or an exponent.
std::string toJson(const FormRecord& record);
// Saves atomically: the old file is replaced whole or not at all.
void write(const std::string& path, const FormRecord& record);

// The record of a form as it is now: each control writes its properties, a control that cannot
// draw itself (Form::undrawable) the values it keeps.
FormRecord capture(Form& form);
// A new form in the given mode made from the record: the form's own properties, then for each
// control its creation, position and size, ReadProperties, and the rest of its extender.
// A value that does not convert is skipped, as the control skips it. A control that cannot
// draw itself with its values (its first rendering pass failed: a shadow or a picture beyond
// the limits, say) loads with them and keeps the reason (Site::drawFailure); no value fails
// the form.
std::unique_ptr<Form> instantiate(const FormRecord& record, Form::Mode mode);
// One control of a record placed on a form, as instantiate places each (the record's name must be
// free on the form).
Site& instantiateControl(Form& form, const ControlRecord& control);

// A control's position and size as the record holds them (twips): what instantiate gives it,
// read without making the control. Missing or unusable values are the ones a control made
// from the record gets (0 for the position, the standard size).
struct Placement {
    double left{0};
    double top{0};
    double width{0};
    double height{0};
};
// A value it cannot take is added to `untaken` when given.
Placement placementOf(const ControlRecord& control, std::vector<UntakenValue>* untaken = nullptr);

std::unique_ptr<Form> load(const std::string& path, Form::Mode mode);
// A form that keeps values its file held and it could not take (Form::untakenValues) is not
// saved: save refuses with invalid property value (380), naming each, until they are set.
void checkSavable(const Form& form, const std::string& path);
void save(Form& form, const std::string& path);

// Sets one extender property as a form file or a script gives it, through the extender's
// setters: positions and sizes beyond kMaxSidePixels, a name or an index the file could not
// hold are refused with invalid property value (380).
void setExtenderProperty(Site& site, std::u16string_view name, const Variant& value);
// Sets one of the form's own properties (the keys of FormRecord::form; "Font.Size" and the
// other font attributes change the form's font).
void setFormProperty(Form& form, std::u16string_view name, const Variant& value);
Variant formProperty(Form& form, std::u16string_view name);

}  // namespace formfile
}  // namespace vm
