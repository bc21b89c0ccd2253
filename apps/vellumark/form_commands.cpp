// The form-file commands: form new|add|set|get|list, render FILE and run FILE.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include "commands.h"
#include "control/dispatch.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/properties.h"
#include "host/propertyedit.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/limits.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/text.h"

namespace vm::app {

namespace {

constexpr char kFormHelp[] = R"(Usage: vellumark form COMMAND FILE ...

Creates and edits form files (*.vmf) from scripts, through the same code the designer uses.

Commands:
  new FILE [--caption TEXT] [--size WxH] [--force]
                  create an empty form (size in pixels, default 320x240)
  add FILE [TYPE] [--name NAME] [--left X] [--top Y]
                  place a new label (TYPE Vellumark, the only one) at design time, as a
                  designer places it, and print its name
  set FILE [--raw] NAME.PROP=VALUE...
                  set properties of the label NAME, or of the form itself (NAME "Form")
  get FILE NAME.PROP
                  print a property as the loaded label reads it
  list FILE       print the labels: type, name, left, top, width, height (twips)

Each command has --help. Exit status: 0 on success, 1 when the job fails (a file that
cannot be read or saved), 2 on a usage error (a bad name, property or value). A label that
cannot be drawn with its values is loaded and saved with them; a save names it in a warning
on standard error.
)";

constexpr char kNewHelp[] = R"(Usage: vellumark form new FILE [--caption TEXT] [--size WxH] [--force]

Creates a form file holding an empty form.

Options:
  --caption TEXT  the form's caption (default Form1)
  --size WxH      the form's client size in pixels (default 320x240)
  --force         replace FILE when it exists
  -h, --help      show this help
)";

constexpr char kAddHelp[] = R"(Usage: vellumark form add FILE [TYPE] [--name NAME] [--left X] [--top Y]

Loads the form at design time, places a new label on it as a designer does (it takes the
form's font, the standard size and its name as its caption), prints the new label's name and
then saves the form: when the name cannot be printed (a full disk, a closed pipe) nothing is
saved, so that the command can be run again.

Arguments:
  TYPE            the control type: Vellumark (the default and the only one)
Options:
  --name NAME     the label's name (default: Vellumark1, Vellumark2, ...)
  --left X        its left edge in twips (default 120)
  --top Y         its top edge in twips (default 120)
  -h, --help      show this help
)";

constexpr char kSetHelp[] = R"(Usage: vellumark form set FILE [--raw] NAME.PROP=VALUE...

Loads the form at design time, sets each value in order and saves the form; when one value
is refused nothing is saved.

NAME is a label's name (NAME(INDEX) for a member of a control array), or Form for the form.
PROP is
  a public property of the label: Caption, LabelAngle, BackStyle, Font.Size, Font.Bold, ...
    (see vellumark typelib); numbers in decimal or &H hexadecimal, True/False, enumeration
    members by number or by name ("Transparent Text"), MouseIcon as a picture file;
  an extender property of the label: Name, Left, Top, Width, Height (twips), Visible, Tag,
    ToolTipText, TabIndex, TabStop, CausesValidation, DragMode, DragIcon (a picture file),
    HelpContextID, WhatsThisHelpID, Index;
  a property of the form: Caption, Width, Height (pixels), BackColor, Font.Name, Font.Size,
    ..., MousePointer, MouseIcon, Icon (picture files).
"\n" in a value is a line break (--raw keeps values as they are).

Options:
  --raw       take values literally
  -h, --help  show this help
)";

constexpr char kGetHelp[] = R"(Usage: vellumark form get FILE NAME.PROP

Loads the form at design time and prints the property as the loaded label (or, for NAME
Form, the form) reads it: numbers in decimal, booleans as True/False, text as it is.

Options:
  -h, --help  show this help
)";

constexpr char kListHelp[] = R"(Usage: vellumark form list FILE

Prints one line for each label of the form, in the form's order (back to front), with
tab-separated columns: type, name (NAME(INDEX) for a member of a control array), left, top,
width and height in twips.

Options:
  -h, --help  show this help
)";

constexpr char kRunHelp[] = R"(Usage: vellumark run FILE [--events] [--quit-after MS]

Opens the form in a window at run time (UserMode True): hover effects, tooltips and
hyperlinks are live. The window opens centred whole on the screen's free area (a form larger
than the screen at its top left). Closing the window ends the program.

Options:
  --events         print every event the labels raise on standard output, one a line:
                   the label's name, the event and its arguments ("Link MouseUp 1 0 40 20")
  --quit-after MS  close the window after MS milliseconds (for scripts)
  -h, --help       show this help
)";

constexpr double kDefaultAddLeftTwips = 120;
constexpr double kDefaultAddTopTwips = 120;
// Compared without regard to case, so form.Caption reaches the form as well. checkControlName
// keeps labels from taking this name, which would make such a reference ambiguous.
constexpr char16_t kFormTarget[] = u"Form";
constexpr int64_t kBytesPerDevicePixel = 4;  // of the surfaces a picture is drawn on

// Looks through all the arguments, wherever the request stands and even if it is the value of
// another option. Callers ask before they check anything else, so help is shown although other
// arguments are wrong, and no file is touched.
bool helpAsked(const std::vector<std::string>& args, const char* help)
{
    for (const std::string& a : args) {
        if (isHelp(a)) {
            printOut(help);
            return true;
        }
    }
    return false;
}

double twipsOption(const std::string& option, const std::string& text)
{
    try {
        // Both calls are inside the try block, so text that is no number and a number checkFinite
        // refuses end as the same usage error, naming the option.
        return checkFinite(parseNumber(fromUtf8(text)));
    } catch (const HostError&) {
        throw UsageError(option + " needs a number of twips, got \"" + text + "\"");
    }
}

// Names are identifiers, as a designer accepts them, so that NAME.PROP is unambiguous;
// "Form" stands for the form itself.
void checkControlName(const std::string& name)
{
    if (!formfile::isControlName(fromUtf8(name)))
        throw UsageError(quotedValue(name) + " is not a name (a letter, then letters, digits or _; at most " +
                         std::to_string(formfile::kMaxControlNameLength) + ")");
    // Needed after the first test because "Form" is itself a well-formed name. Any mix of upper
    // and lower case is refused.
    if (equalsIgnoreCase(fromUtf8(name), kFormTarget))
        throw UsageError("\"Form\" names the form itself and cannot name a label");
}

// A form file, or with "-" the form on standard input.
formfile::FormRecord readForm(const std::string& file)
{
    if (file == kStandardStream)
        return formfile::parse(readStandardInput(), "(standard input)");
    return formfile::read(file);
}

// The form made from a file, every deferred render run. A label that cannot draw itself loads
// with its values; what needs its picture asks (Site::checkDrawn).
std::unique_ptr<Form> loadForm(const formfile::FormRecord& record, const std::string& file, Form::Mode mode)
{
    // The values the form did not take are reported before the deferred renders run, so the
    // warnings are out even if settling throws.
    auto form = formfile::instantiate(record, mode);
    warnUntaken(*form, file);
    form->settle();
    return form;
}

// For callers that need nothing but the form. renderForm uses the other overload, because it
// checks the record before a form is made from it.
std::unique_ptr<Form> loadForm(const std::string& file, Form::Mode mode) { return loadForm(readForm(file), file, mode); }

// Device pixels of a side of `pixels` logical ones at the scale, as a surface has them.
int64_t deviceSide(double pixels, double scale)
{
    // Rounds up, so that a partly covered device pixel counts whole: 101 pixels at scale 1.5 are
    // 151.5 and become 152. A negative side counts as 0.
    return static_cast<int64_t>(std::ceil(std::max(0.0, pixels) * scale));
}

// The fewest bytes of the form's surface budget a label of the file holds once drawn at the
// scale: none without a caption; else the surface it is shown on, and unless it is auto-sized
// (its picture's size is known only once laid out) its picture of the same size, twice for
// see-through text with a shadow. A value that is not a number counts as the fewer bytes.
int64_t leastSurfaceBytes(const formfile::ControlRecord& c, double scale)
{
    const Variant* caption = c.properties.find(u"Caption");
    if (!caption || caption->kind() != VarKind::String || caption->toString().empty())
        return 0;
    // A key's number; none when the file leaves it out (the default: no AutoSize, no shadow, an
    // opaque background) or holds something else.
    auto number = [&](std::u16string_view key) -> std::optional<double> {
        const Variant* v = c.properties.find(key);
        if (!v || !v->isNumeric())
            return std::nullopt;
        return v->toDouble();
    };
    auto nonZero = [&](std::u16string_view key) { return number(key).value_or(0) != 0; };
    const formfile::Placement at = formfile::placementOf(c);
    // Worked out in 64 bits, since sides read from a file can be large. A label of 200 x 50 pixels
    // at scale 2 gives 400 x 100 x 4 = 160000 bytes.
    const int64_t shown = deviceSide(at.width / Screen::twipsPerPixelX(), scale) *
                          deviceSide(at.height / Screen::twipsPerPixelY(), scale) * kBytesPerDevicePixel;
    const Variant* autoSize = c.properties.find(u"AutoSize");
    // An AutoSize that is present but not a number is treated as set, which gives the smaller
    // figure. The result has to stay a lower bound, or a form that could be drawn would be
    // refused.
    if (autoSize && (!autoSize->isNumeric() || autoSize->toDouble() != 0))
        return shown;
    // Comparing an empty optional with a number gives false, so a label without a usable BackStyle
    // is counted as not see-through. A shadow offset in one direction is enough.
    const bool secondPicture =
        number(u"BackStyle") == double(vmTransparentText) && (nonZero(u"ShadowX") || nonZero(u"ShadowY"));
    // One share for the surface shown and one for the picture, plus a third for the second
    // picture: the 160000 bytes of a 400 x 100 surface become 320000 or 480000.
    return shown * (secondPicture ? 3 : 2);
}

// Before the form is made and drawn at the scale: the picture to be written (the form, or the
// one label) must be a surface the bounds allow, and what its labels hold (leastSurfaceBytes)
// must fit the form's surface budget: for the whole form, all its labels together, or some
// label could not be drawn and the form's picture would fail; for one label, that label alone
// (the others may fail to draw and so leave it room). Out of memory (7) naming the file, the
// sizes and the bound, with nothing allocated for the form.
void checkRenderSize(const formfile::FormRecord& record, const std::optional<std::string>& control, double scale,
                     const std::string& file)
{
    auto refuse = [&](const std::string& what) {
        raise(err::kOutOfMemory, "Cannot render " + file + " at scale " + toUtf8(Variant(scale).toString()) +
                                     ": out of memory: " + what);
    };
    auto checkPicture = [&](const std::string& what, double widthPx, double heightPx) {
        const int64_t w = deviceSide(widthPx, scale);
        const int64_t h = deviceSide(heightPx, scale);
        // The sides are tested first, and the product is computed only when both are within the
        // limit, which keeps the multiplication from being done on huge numbers.
        if (w > limits::kMaxSurfaceSide || h > limits::kMaxSurfaceSide ||
            w * h * kBytesPerDevicePixel > static_cast<int64_t>(limits::kMaxSurfaceBytes))
            refuse(what + " would be " + std::to_string(w) + " x " + std::to_string(h) +
                   " device pixels, more than the limit of " + std::to_string(limits::kMaxSurfaceSide) +
                   " pixels a side and " + std::to_string(limits::kMaxSurfaceBytes >> 20) + " MiB");
    };
    auto overBudget = [](int64_t bytes) {
        return std::to_string(bytes >> 20) + " MiB of surfaces, more than the " +
               std::to_string(limits::kMaxFormSurfaceBytes >> 20) + " MiB a form's surfaces may hold together";
    };
    int64_t formBytes = 0;
    for (const formfile::ControlRecord& c : record.controls) {
        const formfile::Placement at = formfile::placementOf(c);
        const int64_t bytes = leastSurfaceBytes(c, scale);
        formBytes += bytes;
        // The name is compared in the form in which `form list` prints it, without regard to case.
        // A name that belongs to no label is not reported here; siteOf does that once the form
        // exists.
        if (control && equalsIgnoreCase(formfile::displayName(c), fromUtf8(*control))) {
            checkPicture("the label " + *control + "'s picture", at.width / Screen::twipsPerPixelX(),
                         at.height / Screen::twipsPerPixelY());
            if (bytes > limits::kMaxFormSurfaceBytes)
                refuse("the label " + *control + " would hold " + overBudget(bytes));
        }
    }
    // The sum matters only when the whole form is drawn. For a single label it is ignored, and the
    // loop has already tested that label by itself.
    if (!control && formBytes > limits::kMaxFormSurfaceBytes)
        refuse("the " + std::to_string(record.controls.size()) + " labels would hold " + overBudget(formBytes));
    // Comes after the test of the labels' sum, so a form that fails both is reported for its
    // labels. The temporary form has no labels and is dropped at the end of the block.
    if (!control) {
        // The form's sides as a form made from the record takes them, without its labels.
        formfile::FormRecord bare;
        bare.form = record.form;
        const auto form = formfile::instantiate(bare, Form::Mode::Design);
        checkPicture("the form's picture", form->width(), form->height());
    }
}

// Raises why the label (or, without one, the first label of the form) cannot be drawn, naming
// the file: no picture is made of it.
void checkDrawnForPicture(Form& form, Site* site, const std::string& file)
{
    try {
        if (site)
            site->checkDrawn();
        else
            form.checkDrawn();
    } catch (const HostError& e) {
        // Keeps the error number and puts the file in front of the reason, so the message printed
        // at the end still shows the original number.
        raise(e.number(), "Cannot render " + file + ": " + e.what());
    }
}

// The commands that edit a form or read a property load it this way, at design time.
std::unique_ptr<Form> loadDesign(const std::string& file) { return loadForm(file, Form::Mode::Design); }

}  // namespace

// Splits at the first dot, so the property may hold further dots: Link(2).Font.Size gives the name
// "Link", the index 2 and the property "Font.Size".
Target parseTarget(const std::string& text)
{
    const auto dot = text.find('.');
    // Refuses a text without a dot, one with nothing before it and one with nothing after it. The
    // name is therefore not empty below, and calling back() on it is valid.
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        throw UsageError("expected NAME.PROP, got \"" + text + "\"");
    Target t;
    t.text = text;
    std::string name = text.substr(0, dot);
    t.property = fromUtf8(text.substr(dot + 1));
    if (const auto open = name.find('('); open != std::string::npos) {
        if (name.back() != ')')
            throw UsageError("expected NAME(INDEX).PROP, got \"" + text + "\"");
        // The length leaves out both parentheses: "Link(2)" has 7 characters and the opening one
        // is at 4, so 7 - 4 - 2 = 1 character, "2", is taken. The test above guarantees a closing
        // parenthesis after the opening one, so the length cannot fall below 0.
        const std::string digits = name.substr(open + 1, name.size() - open - 2);
        // Five digits at most keep std::stoi within int; the comparison then refuses values such
        // as 40000, so the narrowing cast below does not change the number.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > std::numeric_limits<int16_t>::max())
            throw UsageError("the index in \"" + text + "\" must be a whole number from 0 to 32767");
        t.index = static_cast<int16_t>(std::stoi(digits));
        name = name.substr(0, open);
        if (name.empty())
            throw UsageError("expected NAME(INDEX).PROP, got \"" + text + "\" (no NAME before the index)");
    }
    t.name = fromUtf8(name);
    // An index rules out the form: Form(0).Caption is looked up among the labels.
    t.isForm = !t.index && equalsIgnoreCase(t.name, kFormTarget);
    return t;
}

namespace {

// Returns the first label in the form's order that fits. Without an index in the target, the name
// alone decides, so the first member of a control array matches. With one, the label must have
// that same index, and a label without an index does not match. The reference belongs to the form
// and is valid no longer than it.
Site& siteOf(Form& form, const Target& t, const std::string& file)
{
    for (std::size_t i = 0; i < form.count(); ++i) {
        Site& s = form.site(i);
        if (equalsIgnoreCase(s.name(), t.name) && (!t.index || s.index == t.index))
            return s;
    }
    throw UsageError("no label named " + toUtf8(t.name) + (t.index ? "(" + std::to_string(*t.index) + ")" : "") +
                     " in " + file + " (see vellumark form list " + file + ")");
}

// Sets one property from text. The target is the form (`site` is null), a property of the label's
// own, or a property the form keeps for the label; the last kind gets two checks of its own before
// the value is passed on.
void assign(Form& form, const Target& t, const std::u16string& text, const std::string& file)
{
    Site* site = t.isForm ? nullptr : &siteOf(form, t, file);
    const bool labelOwn = site && propertyedit::isLabelProperty(t.property);
    if (site && !labelOwn) {
        // A rename has to meet the same rules as the --name option of form add, or the label could
        // end up with a name that NAME.PROP cannot address.
        if (equalsIgnoreCase(t.property, extender::kName))
            checkControlName(toUtf8(text));
        // Catches properties that can be read but not set. A name with no row at all passes here
        // and is reported below as an unknown property.
        if (const ExtenderProperty* row = ExtenderProperties::find(t.property); row && !row->set)
            throw UsageError(toUtf8(row->name) + " cannot be set: the form gives it");
    }
    try {
        if (site)
            propertyedit::setFromText(*site, t.property, text);
        else
            propertyedit::setFromText(form, t.property, text);
    } catch (const HostError& e) {
        // For a property already known to be the label's own, this error does not mean that the
        // name is unknown, so it falls through to the general message, which carries the reason.
        if (e.number() == err::kNotSupported && !labelOwn)
            throw UsageError(site ? "a label has no property \"" + toUtf8(t.property) + "\" (see vellumark typelib)"
                                  : "the form has no property \"" + toUtf8(t.property) + "\"");
        // A value the program refuses is the caller's mistake; a label that cannot draw itself
        // with it (out of memory) is a failure of the job, with that error.
        const std::string what = "cannot set " + t.text + " to " + quotedValue(text) + " in " + file + ": " + e.what();
        if (e.number() == err::kOutOfMemory)
            throw HostError(e.number(), what);
        throw UsageError(what);
    }
}

// The UsageError siteOf raises for an unknown label is not a HostError, so it passes this handler
// unchanged.
Variant valueOf(Form& form, const Target& t, const std::string& file)
{
    try {
        if (t.isForm)
            return propertyedit::value(form, t.property);
        return propertyedit::value(siteOf(form, t, file), t.property);
    } catch (const HostError& e) {
        if (e.number() == err::kNotSupported)
            throw UsageError((t.isForm ? "the form has no property \"" : "a label has no property \"") +
                             toUtf8(t.property) + "\"");
        // Rethrows the same exception, so that its number and text are kept for the final message.
        throw;
    }
}

// The FILE argument; "-" (standard input) only for the commands that do not save.
std::string requireFile(const std::vector<std::string>& args, const char* command, bool saves)
{
    // Comes before the general test below, which refuses any argument starting with a dash and
    // would take "-" for an option.
    if (!args.empty() && args[0] == kStandardStream) {
        if (saves)
            throw UsageError(std::string("form ") + command + " saves the form in its file; \"-\" (standard input) "
                                                               "cannot be saved");
        return args[0];
    }
    // FILE has to be the first argument: in `form new --force a.vmf` the option stands in its
    // place, and the command is refused.
    if (args.empty() || args[0].empty() || args[0][0] == '-')
        throw UsageError(std::string("form ") + command + " needs a FILE (see vellumark form " + command + " --help)");
    return args[0];
}

int formNew(const std::vector<std::string>& given)
{
    const std::vector<std::string> args = splitOptionValues(given, {"--caption", "--size"});
    if (helpAsked(args, kNewHelp))
        return kExitOk;
    const std::string file = requireFile(args, "new", true);
    std::optional<std::u16string> caption;
    std::optional<std::pair<int, int>> size;
    bool force = false;
    // Starts at 1 because args[0] is the FILE that requireFile has already checked. The same holds
    // for the loops of form add and form set.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--caption")
            caption = fromUtf8(optionValue(args, i));
        else if (a == "--size")
            size = parseSize(optionValue(args, i));
        else if (a == "--force")
            force = true;
        else
            throw UsageError("form new: unexpected \"" + a + "\"");
    }
    // Held from the test for an existing file until the save is done, so that another command
    // taking the same lock cannot create the file in between. It is taken after the options are
    // parsed, so a usage error does not wait for it.
    const FileUpdateLock lock(file);
    std::error_code ec;
    // The overload with an error code does not throw. A path that cannot be examined counts as not
    // existing, and the save is then left to deal with it.
    if (!force && std::filesystem::exists(file, ec)) {
        std::fprintf(stderr, "vellumark: %s exists already (--force replaces it)\n", file.c_str());
        // Exit status 1 and not 2: the command line is well formed, and it is the state of the
        // disk that stops the job.
        return kExitFailure;
    }
    Form form(Form::Mode::Design);
    if (caption)
        form.setCaption(*caption);
    if (size)
        form.resize(size->first, size->second);
    // Calls the plain save and not saveForm, since a new form has no labels to warn about.
    formfile::save(form, file);
    return kExitOk;
}

// Adds one label in a fixed order: lock, load, place, print the name, save. The form is changed in
// memory only, so leaving at any step before the save keeps the file as it was.
int formAdd(const std::vector<std::string>& given)
{
    const std::vector<std::string> args = splitOptionValues(given, {"--name", "--left", "--top"});
    if (helpAsked(args, kAddHelp))
        return kExitOk;
    const std::string file = requireFile(args, "add", true);
    std::optional<std::string> type;
    std::string name;
    double left = kDefaultAddLeftTwips;
    double top = kDefaultAddTopTwips;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A value is consumed together with its option, so --left -120 reaches twipsOption
        // although the number starts with a dash. The first other word without a dash is the type;
        // a second one is refused.
        if (a == "--name")
            name = optionValue(args, i);
        else if (a == "--left")
            left = twipsOption(a, optionValue(args, i));
        else if (a == "--top")
            top = twipsOption(a, optionValue(args, i));
        else if (!a.empty() && a[0] != '-' && !type)
            type = a;
        else
            throw UsageError("form add: unexpected \"" + a + "\"");
    }
    if (type && !equalsIgnoreCase(fromUtf8(*type), Form::kControlType))
        throw UsageError("unknown control type \"" + *type + "\" (the one type is " + toUtf8(Form::kControlType) + ")");
    // An empty name means that none was asked for, and addNew then chooses one.
    if (!name.empty())
        checkControlName(name);
    // Covers loading as well as saving. If two commands loaded the same file and then saved one
    // after the other, the second would drop the label the first had added.
    const FileUpdateLock lock(file);
    auto form = loadDesign(file);
    // Can be tested only now, since the names in use are known once the form is loaded.
    if (!name.empty() && form->find(fromUtf8(name)))
        throw UsageError("the name " + name + " is taken in " + file);
    Vellumark& control = form->addNew(fromUtf8(name));
    Site& site = form->siteOf(control);
    try {
        formfile::setExtenderProperty(site, u"Left", Variant(left));
        formfile::setExtenderProperty(site, u"Top", Variant(top));
    } catch (const HostError& e) {
        // The positions come from the command line, so a refused one is reported as a usage error
        // and not as a failed job.
        throw UsageError(std::string("--left/--top: ") + e.what());
    }
    // The deferred renders run before the save, so that the warning saveForm may print is about
    // the label as it now stands.
    form->settle();
    // The printed name is part of the job: it goes out before the save, so that a name that
    // cannot be printed leaves the file as it was and a retry adds one label, not two.
    const std::string added = toUtf8(site.name());
    try {
        printOut(added + "\n");
    } catch (const HostError& e) {
        throw HostError(e.number(), std::string(e.what()) + "; the label " + added + " was not added and " + file +
                                        " was not saved");
    }
    try {
        saveForm(*form, file);
    } catch (const HostError& e) {
        // The name has already been printed by this point, so the message has to say that no label
        // of that name was added. The error number is kept.
        throw HostError(e.number(), std::string(e.what()) + "; the label " + added + " was not added");
    }
    return kExitOk;
}

// Parses all assignments before the file is locked and loaded, so that a badly formed one is
// reported without touching the file.
int formSet(const std::vector<std::string>& args)
{
    if (helpAsked(args, kSetHelp))
        return kExitOk;
    const std::string file = requireFile(args, "set", true);
    // Applies to every value, including those typed before it, because the values are kept as text
    // until the loop over the assignments converts them.
    bool raw = false;
    std::vector<std::pair<Target, std::string>> assignments;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--raw") {
            raw = true;
            continue;
        }
        // The text is cut at the first "=" before parseTarget looks for its dot, so dots and
        // further equals signs in the value do no harm: Link.Caption=a.b=c sets "a.b=c".
        const auto eq = a.find('=');
        if (eq == std::string::npos)
            throw UsageError("expected NAME.PROP=VALUE, got \"" + a + "\"");
        assignments.emplace_back(parseTarget(a.substr(0, eq)), a.substr(eq + 1));
    }
    if (assignments.empty())
        throw UsageError("form set needs at least one NAME.PROP=VALUE");
    const FileUpdateLock lock(file);
    auto form = loadDesign(file);
    // The label is looked up anew for each assignment, so after Link.Name=Logo the following ones
    // have to say Logo. A refused value throws out of the loop before saveForm is reached, and the
    // file stays unchanged.
    for (const auto& [target, value] : assignments) {
        assign(*form, target, raw ? fromUtf8(value) : expandBreaks(value), file);
        // Settled after each value, so that the next assignment meets a label whose size and
        // drawing already reflect the one before.
        form->settle();
    }
    saveForm(*form, file);
    return kExitOk;
}

int formGet(const std::vector<std::string>& args)
{
    if (helpAsked(args, kGetHelp))
        return kExitOk;
    const std::string file = requireFile(args, "get", false);
    if (args.size() != 2)
        throw UsageError("form get needs FILE NAME.PROP");
    const Target target = parseTarget(args[1]);
    // The form is settled when this returns, so a property that depends on the layout is read
    // after it. Warnings from loading go to standard error and stay out of the printed value.
    auto form = loadDesign(file);
    const std::string text = toUtf8(dispatch::valueToText(valueOf(*form, target, file)));
    printOut(text + "\n");
    return kExitOk;
}

int formList(const std::vector<std::string>& args)
{
    if (helpAsked(args, kListHelp))
        return kExitOk;
    const std::string file = requireFile(args, "list", false);
    if (args.size() != 1)
        throw UsageError("form list takes only FILE");
    // Read only: the labels are listed from the file, not made (making one draws it).
    const formfile::FormRecord record = readForm(file);
    // As a loaded label reports them: in whole pixels.
    auto twips = [](double v, double perPixel) { return toUtf8(Variant(roundToLong(v / perPixel) * perPixel).toString()); };
    const double tx = Screen::twipsPerPixelX();
    const double ty = Screen::twipsPerPixelY();
    for (const formfile::ControlRecord& c : record.controls) {
        const formfile::Placement at = formfile::placementOf(c);
        printOut(toUtf8(c.type) + "\t" + toUtf8(formfile::displayName(c)) + "\t" + twips(at.left, tx) + "\t" +
                 twips(at.top, ty) + "\t" + twips(at.width, tx) + "\t" + twips(at.height, ty) + "\n");
    }
    return kExitOk;
}

}  // namespace

int cmdForm(const std::vector<std::string>& args)
{
    if (args.empty())
        throw UsageError("form needs a command: new, add, set, get or list (see vellumark form --help)");
    const std::string& command = args[0];
    // Handles help asked for in place of a command. Help after a command, as in `form add --help`,
    // is answered by that command.
    if (isHelp(command)) {
        printOut(kFormHelp);
        return kExitOk;
    }
    // Without the command word, so that FILE is the first element, as requireFile expects.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "new") return formNew(rest);
    if (command == "add") return formAdd(rest);
    if (command == "set") return formSet(rest);
    if (command == "get") return formGet(rest);
    if (command == "list") return formList(rest);
    throw UsageError("unknown form command \"" + command + "\" (see vellumark form --help)");
}

// Checks sizes on the record, then makes the form, applies any changes, and takes the picture of
// one label or of the whole form. Writing comes last, so a failure in an earlier step leaves an
// existing output file alone.
int renderForm(const RenderFormOptions& options)
{
    // Read once and used both for the size check and for making the form; standard input could not
    // be read a second time.
    const formfile::FormRecord record = readForm(options.file);
    // Has to come before loadForm, whose deferred renders allocate the surfaces this check limits.
    checkRenderSize(record, options.control, options.scale, options.file);
    auto form = loadForm(record, options.file, options.design ? Form::Mode::Design : Form::Mode::Run);
    std::shared_ptr<Picture> picture;
    if (options.control) {
        // Adds a property so that parseTarget can be used to read the name: --control Link(2) is
        // parsed as Link(2).Name. The property itself is not used here.
        const Target t = parseTarget(*options.control + ".Name");
        if (t.isForm)
            throw UsageError("--control names a label; leave it out to render the whole form");
        Site& site = siteOf(*form, t, options.file);
        for (const auto& [property, text] : options.sets)
            assign(*form, parseTarget(*options.control + "." + property), text, options.file);
        // Runs the renders the assignments above have put off, so that the checks and the picture
        // below show the new values.
        form->settle();
        // Asks this one label only; other labels that cannot be drawn do not stop its picture. For
        // the whole form, the null site in the other branch has the form itself checked.
        checkDrawnForPicture(*form, &site, options.file);
        const UserControl& surface = site.control().surface();
        // Tested after the assignments have settled, since they may have changed the size.
        if (surface.width() <= 0 || surface.height() <= 0)
            raise(err::kInvalidPicture, "The label " + toUtf8(site.name()) + " in " + options.file + " has no area (" +
                                            toUtf8(Variant(surface.width()).toString()) + " x " +
                                            toUtf8(Variant(surface.height()).toString()) +
                                            " twips): there is no picture to write");
        picture = site.control().surface().snapshot();
    } else {
        checkDrawnForPicture(*form, nullptr, options.file);
        picture = form->snapshot();
    }
    writePicture(*picture, options.output);
    return kExitOk;
}

int cmdRun(int argc, char** argv, const std::vector<std::string>& given)
{
    const std::vector<std::string> args = splitOptionValues(given, {"--quit-after"});
    if (helpAsked(args, kRunHelp))
        return kExitOk;
    std::optional<std::string> file;
    std::optional<int> quitAfter;
    bool events = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--events") {
            events = true;
        } else if (a == "--quit-after") {
            const std::string v = optionValue(args, i);
            // Nine digits at most always fit in an int, so std::stoi cannot throw here. 0 is
            // accepted.
            if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
                throw UsageError("--quit-after needs milliseconds, got \"" + v + "\"");
            quitAfter = std::stoi(v);
        } else if (!a.empty() && a[0] == '-' && a != kStandardStream) {
            throw UsageError("unknown option " + a);
        } else if (!file) {
            file = a;
        } else {
            throw UsageError("run takes one form file");
        }
    }
    if (!file)
        throw UsageError("run needs a FILE (see vellumark run --help)");
    // Constructing QApplication without a display would abort the process, so the case is reported
    // here, with a command that does work without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "vellumark: run needs a display (DISPLAY is not set); "
                             "vellumark render %s -o OUT.png draws the form without one\n",
                     file->c_str());
        return kExitFailure;
    }
    // The file is read before any window opens: a bad file opens nothing.
    const formfile::FormRecord record = readForm(*file);
    QApplication app(argc, argv);
    // Made after the application, because Qt widgets need one. The form is not settled as loadForm
    // would do: its deferred renders are left to the event loop.
    auto form = formfile::instantiate(record, Form::Mode::Run);
    warnUntaken(*form, *file);
    warnUndrawable(*form, *file, "shown undrawn");
    // Installed before the window is shown, so that events raised while it opens are printed as
    // well.
    if (events) {
        form->setEventHandler([](const std::u16string& control, std::u16string_view event, std::span<Variant> eventArgs) {
            std::string line = toUtf8(control) + " " + toUtf8(event);
            for (const Variant& v : eventArgs)
                line += " " + toUtf8(dispatch::valueToText(v));
            std::printf("%s\n", line.c_str());
            // Output to a pipe or a file is buffered in blocks, so without the flush a script
            // reading the events would see them late.
            std::fflush(stdout);
        });
    }
    QWidget* window = form->widget();
    if (const auto icon = form->icon())
        window->setWindowIcon(QIcon(QPixmap::fromImage(pictureImage(*icon))));
    form->showWindow();
    // The window is the timer's context object, so the call is dropped if the window has been
    // destroyed before the time is up. The timer can fire only once exec() below is running.
    if (quitAfter)
        QTimer::singleShot(*quitAfter, window, [window] { window->close(); });
    const int rc = app.exec();
    // Destroys the form and its widget while the application object still exists, as Qt requires
    // of widgets.
    form.reset();
    return rc == 0 ? kExitOk : kExitFailure;
}

}  // namespace vm::app
