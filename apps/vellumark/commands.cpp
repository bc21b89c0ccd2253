/*
 * Turns a command line into an exit status: a dispatcher at the end picks the subcommand, and the
 * errors a command throws travel back up to it to be printed and mapped to a status. Rendering and
 * the type library listing are carried out here; the other commands are handed their arguments.
 * The helpers in between for splitting options, parsing values, printing and writing pictures are
 * shared with those commands, so a change to one reaches several. Rendering goes through its
 * arguments twice, because the scale must be in the environment before QApplication is
 * constructed. Bad arguments are raised as UsageError and failed work as HostError.
 */
#include "commands.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "control/dispatch.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/imagefile.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/text.h"
#include "vellumark_version.h"

namespace vm::app {

namespace {

constexpr char kMainHelp[] = R"(Usage: vellumark COMMAND [OPTIONS]

Vellumark: a label control for Qt programs, and this program to use it from the command line.

Commands:
  render     render a form, one of its labels, or a new label to a PNG picture
  run        open a form in a window at run time
  design     open a form in the form designer
  page       open a label's property dialog over its form, or render the dialog
  form       create and edit form files: form new|add|set|get|list
  typelib    print the type library (classes, members, events, enumerations)

Options:
  -h, --help     show this help (also after a command: vellumark render --help)
  --version      show the version

Exit status: 0 on success, 1 when the job fails, 2 on a usage error.
)";

constexpr char kRenderHelp[] = R"(Usage: vellumark render [--set PROP=VALUE]... [--size WxH] [--design] [--palette P] [--scale F] -o OUT.png
       vellumark render FILE [--control NAME [--set PROP=VALUE]...] [--design] [--palette P] [--scale F] -o OUT.png

Without FILE: places one new label on a form, sets its properties in order through its
public properties, lets every pending deferred render run, and writes the label's client
area to OUT.png (alpha 0 where a transparent label lets the form show through).

With FILE (a form file, *.vmf): loads the form and writes the whole form as it shows, or
with --control NAME that one label's client area (--set then changes that label first).
A label that cannot be drawn with its values fails the picture it is in (exit 1, naming
the label, the value and the reason); nothing is written.

Options:
  --set PROP=VALUE  set a property: numbers in decimal or as &H hexadecimal, True/False,
                    enumeration members by number or by name ("Transparent Text"), text as
                    given; "\n" in a Caption is a line break (use --set-raw to keep it)
  --set-raw PROP=VALUE  as --set, with the value taken literally
  --size WxH        size the label to W x H pixels (after the properties are set)
  --design          place the label, or load the form, at design time (default: run time)
  --control NAME    with FILE: render only the label of that name
  --palette P       where system colours (Button Face, ...) come from: classic (the default,
                    the same pixels on every machine) or desktop (the application's palette)
  --scale F         draw the picture at F device pixels per pixel, as a HiDPI screen shows
                    it (F from 1 to 4, 1.5 allowed; default 1): text, shadows and borders
                    drawn at that resolution, not enlarged; sizes and positions stay as at 1
  -o, --output FILE the picture to write, in the format its extension names (.png, .jpg,
                    .jpeg, .bmp; PNG without one); - writes PNG to standard output
  -h, --help        show this help
)";

constexpr char kTypelibHelp[] = R"(Usage: vellumark typelib [--json]

Prints the type library VellumarkControl: its classes, the members of _Vellumark in
interface order with DISPIDs, types and help strings, the events of __Vellumark with
their parameters, and the enumerations with their member names.

Options:
  --json      print it as JSON
  -h, --help  show this help
)";

}  // namespace

bool isHelp(const std::string& a) { return a == "-h" || a == "--help"; }

void printOut(std::string_view text) { writeStandardOutput(text); }

void warnUndrawable(Form& form, const std::string& file, std::string_view what)
{
    // Each listed site is asked for its failure again, and one that reports none is passed over.
    // `what` is printed with an explicit length because a string_view need not end in a zero byte.
    for (const Site* site : form.undrawable())
        if (const auto failure = site->drawFailure())
            std::fprintf(stderr, "vellumark: warning: %s: error %d: %s (%.*s)\n", file.c_str(), failure->number(),
                         failure->what(), static_cast<int>(what.size()), what.data());
}

void saveForm(Form& form, const std::string& file)
{
    // The save comes first: when it throws, no warning claiming that the form was saved is
    // printed.
    formfile::save(form, file);
    warnUndrawable(form, file, "saved with its values as they are");
}

// A typed backslash and n become CR LF, and a typed backslash and r add nothing, so both spellings
// of a break end as the same two characters. A backslash before another character, or at the very
// end, is kept. There is no escape for the backslash itself, so a value such as C:\new gets a
// break after the colon; the raw form of an assignment is for those.
std::u16string expandBreaks(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'r') {
            ++i;  // "\r\n" becomes one break
        } else {
            out += text[i];
        }
    }
    // Converting last is fine for any UTF-8 text: the scan looks for ASCII characters, whose bytes
    // do not occur inside a multi-byte sequence.
    return fromUtf8(out);
}

Assignment parseAssignment(const std::string& text, bool raw)
{
    // The first "=" divides the text, so a value may hold more of them: Caption=a=b sets Caption
    // to "a=b". "Caption=" is accepted and gives an empty value.
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set needs PROP=VALUE, got " + quotedValue(text));
    return {text.substr(0, eq), raw ? fromUtf8(text.substr(eq + 1)) : expandBreaks(text.substr(eq + 1))};
}

// Returns a reference into `args`, so the vector must outlive its use. Afterwards i stands on the
// value, and the caller's loop increment moves on to the next option. The value is not looked at:
// one that starts with "-" is taken like any other.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " needs a value");
    return args[++i];
}

// Cuts at the first x and reads both halves with one check: 640x480 gives {640, 480}, while
// 640x480x2 is refused because its second half, "480x2", is not all digits.
std::pair<int, int> parseSize(const std::string& text)
{
    const std::string bounds = "each side from 1 to " + std::to_string(limits::kMaxFormSide) + " pixels";
    const auto x = text.find_first_of("xX");
    auto number = [&](const std::string& s) {
        // The empty test is needed because find_first_not_of finds nothing wrong with an empty
        // string, and std::stoi would then throw an exception that is not a UsageError. Six digits
        // at most keep std::stoi within int.
        if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("--size needs WxH in pixels, got " + quotedValue(text));
        const int n = std::stoi(s);
        if (n < 1 || n > limits::kMaxFormSide)
            throw UsageError("--size " + quotedValue(text) + ": " + bounds);
        return n;
    };
    // Must come before x + 1 is used: npos + 1 wraps to 0, so a plain "640" would be read as 640
    // for both sides.
    if (x == std::string::npos)
        throw UsageError("--size needs WxH in pixels, got " + quotedValue(text));
    return {number(text.substr(0, x)), number(text.substr(x + 1))};
}

double parseScale(const std::string& option, const std::string& text)
{
    // Digits, then optionally a point and digits: read without the locale, which may want a comma.
    constexpr std::size_t kMaxDigits = 6;
    // Without a point, substr(0, npos) makes `whole` the entire text.
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // True for an empty string as well, which is why the emptiness of each part is tested
    // separately below.
    auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    // Refuses "1." and ".5", since a point needs digits on both sides, and "1.2.3", whose fraction
    // "2.3" holds another point. The digit limit also keeps std::stoi from overflowing.
    const bool wellFormed = !whole.empty() && whole.size() <= kMaxDigits && digits(whole) &&
                            (point == std::string::npos || (!fraction.empty() && fraction.size() <= kMaxDigits &&
                                                            digits(fraction)));
    double value = 0;
    if (wellFormed) {
        value = std::stoi(whole);
        double unit = 1;
        // `unit` shrinks to the place of the current digit before it is used: for 1.25 the value
        // goes from 1 to 1.2 (2 x 0.1) and then to 1.25 (5 x 0.01).
        for (const char c : fraction)
            value += (c - '0') * (unit /= 10);
    }
    // `value` is still 0 when the text is malformed, so the form is tested first and both mistakes
    // share one message. The range applies to the finished number: with an upper bound of 4,
    // 4.000001 is refused.
    if (!wellFormed || value < limits::kMinDeviceScale || value > limits::kMaxDeviceScale)
        throw UsageError(option + " needs a scale from " + std::to_string(int(limits::kMinDeviceScale)) + " to " +
                         std::to_string(int(limits::kMaxDeviceScale)) + " (1.5 allowed), got " + quotedValue(text));
    return value;
}

// Changes the environment of this process, which Qt reads while the application object is being
// constructed; a later call would not change the scale. QByteArray::number writes a decimal point
// whatever the locale, so 1.5 goes out as "1.5".
void useDeviceScale(double scale)
{
    // Qt's own factor, the one a user sets for a HiDPI desktop: every window and every grab of
    // one has that device pixel ratio. The screens' own factors would multiply it.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

// Cuts at the first "=" only, so --set=Caption=a becomes "--set" and "Caption=a". An argument with
// a single dash, such as -o=x, or an option that is not listed stays whole, and the command's own
// loop then refuses it as unknown.
std::vector<std::string> splitOptionValues(const std::vector<std::string>& args,
                                           std::initializer_list<std::string_view> valueOptions)
{
    std::vector<std::string> out;
    for (const std::string& a : args) {
        const auto eq = a.find('=');
        const bool split = a.starts_with("--") && eq != std::string::npos &&
                           std::find(valueOptions.begin(), valueOptions.end(), std::string_view(a).substr(0, eq)) !=
                               valueOptions.end();
        if (split) {
            out.push_back(a.substr(0, eq));
            out.push_back(a.substr(eq + 1));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

std::string readStandardInput()
{
    std::string text;
    char buf[64 * 1024];
    for (;;) {
        // fread returns less than a full buffer at the end of the input or on an error, which is
        // what ends the loop below. Input whose length is an exact multiple of the buffer takes
        // one more read, which returns 0.
        const std::size_t n = std::fread(buf, 1, sizeof buf, stdin);
        text.append(buf, n);
        // Tested after each block, so endless input is stopped with no more than one block held
        // beyond the limit. Input of exactly the limit is accepted.
        if (text.size() > limits::kMaxFormFileBytes)
            raise(formfile::kInvalidFileFormat, "Cannot read the form from standard input: it is larger than " +
                                                    std::to_string(limits::kMaxFormFileBytes >> 20) + " MiB");
        if (n < sizeof buf) {
            // Tells an error from the end of the input: without this test a form cut short by a
            // read error would be passed on as if complete.
            if (std::ferror(stdin))
                raise(err::kDeviceIoError, std::string("Cannot read the form from standard input: ") + std::strerror(errno));
            return text;
        }
    }
}

namespace {

constexpr char kStandardOutput[] = "-";

ImageFileFormat pictureFormatOf(const std::string& path)
{
    if (const auto format = imageFileFormatOf(path))
        return *format;
    // A dot counts as the start of an extension only after the last slash: for pics.d/out the last
    // dot belongs to the directory, so the picture is a PNG.
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A name without an extension (and standard output) gets PNG, the format that keeps everything.
    if (path == kStandardOutput || dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ImageFileFormat::Png;
    throw UsageError("cannot write " + path + ": the extension " + path.substr(dot) +
                     " names no picture format this program writes (use " + imageFileExtensions() +
                     ", or - for PNG on standard output)");
}

}  // namespace

void checkPicturePath(const std::string& path) { pictureFormatOf(path); }

// The picture is encoded in full before writeFileAtomically is entered, so a failure to encode
// does not touch the file at `path`.
void writePicture(const Picture& picture, const std::string& path)
{
    const ImageFileFormat format = pictureFormatOf(path);
    if (path == kStandardOutput)
        writeStandardOutput(encodeImageFile(picture, format, "standard output"));
    else
        writeFileAtomically(path, encodeImageFile(picture, format, path));
}

namespace {

// Both passes over render's arguments start from this list, so that they see the same words. An
// option of render that takes a value and may be written with "=" has to be added here.
std::vector<std::string> renderArguments(const std::vector<std::string>& given)
{
    return splitOptionValues(given, {"--set", "--set-raw", "--size", "--output", "--control", "--palette", "--scale"});
}

// render's --scale, read before the application is made (Qt takes its scale then); the values
// of the other options are passed over, whatever they say.
double renderScale(const std::vector<std::string>& given)
{
    // The options whose next word is a value and not an option. In `--control --scale`, the second
    // word is the name given to --control and must not be read as a scale. A new option with a
    // value belongs here as well as in cmdRender, or the two passes could disagree on the scale.
    constexpr std::array<std::string_view, 7> kTakeValues = {"--set",     "--set-raw", "--size", "--output",
                                                             "--control", "--palette", "-o"};
    const std::vector<std::string> args = renderArguments(given);
    double scale = limits::kMinDeviceScale;
    // Reports nothing but a bad scale. Unknown options, and a missing value at the end of the
    // line, are left to cmdRender, which sees the same words again.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Stops at a request for help, so that a wrong --scale after it does not keep the help
        // from being shown.
        if (isHelp(a))
            break;
        if (a == "--scale")
            scale = parseScale(a, optionValue(args, i));
        else if (std::find(kTakeValues.begin(), kTakeValues.end(), a) != kTakeValues.end())
            ++i;
    }
    return scale;
}

// Reads all options first, then takes one of two ways: a form file goes to renderForm, otherwise a
// form with a single new label is built and drawn here. Errors in the arguments are raised before
// anything is drawn.
int cmdRender(const std::vector<std::string>& given)
{
    const std::vector<std::string> args = renderArguments(given);
    std::vector<Assignment> sets;
    std::optional<std::pair<int, int>> size;
    bool design = false;
    std::string output;
    std::optional<std::string> file;
    std::optional<std::string> control;
    bool desktopPalette = false;
    double scale = limits::kMinDeviceScale;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isHelp(a)) {
            printOut(kRenderHelp);
            return kExitOk;
        } else if (a == "--set") {
            // --set and --set-raw fill the same list, so their values are applied in the order
            // typed, and a repeated property is set again by the later one.
            sets.push_back(parseAssignment(optionValue(args, i), false));
        } else if (a == "--set-raw") {
            sets.push_back(parseAssignment(optionValue(args, i), true));
        } else if (a == "--size") {
            size = parseSize(optionValue(args, i));
        } else if (a == "--design") {
            design = true;
        } else if (a == "-o" || a == "--output") {
            output = optionValue(args, i);
        } else if (a == "--control") {
            control = optionValue(args, i);
        } else if (a == "--scale") {
            scale = parseScale(a, optionValue(args, i));  // the application was made at it
        } else if (a == "--palette") {
            const std::string v = optionValue(args, i);
            if (v != "classic" && v != "desktop")
                throw UsageError("--palette needs classic or desktop, got " + quotedValue(v));
            desktopPalette = v == "desktop";
        } else if (!a.empty() && a[0] == '-' && a != kStandardStream) {
            throw UsageError("unknown option " + a);
        } else if (!file) {
            // A lone "-" also arrives here: it names the form on standard input and is not an
            // option.
            file = a;
        } else {
            throw UsageError("render takes one form file, got \"" + *file + "\" and \"" + a + "\"");
        }
    }
    if (output.empty())
        throw UsageError("render needs -o OUT.png");
    // Called whether or not --palette was given, and before either way below makes a form, so that
    // the drawing starts from the palette chosen here.
    useDesktopPalette(desktopPalette);
    pictureFormatOf(output);  // a name no picture can be written to is refused before any work
    if (file) {
        if (size)
            throw UsageError("--size is for a new label; a form file keeps its own sizes");
        if (!sets.empty() && !control)
            throw UsageError("--set with a form file needs --control NAME (the label to change)");
        // Filled by position, so the order must match the members of RenderFormOptions. `sets`
        // starts empty and is filled by the loop.
        RenderFormOptions options{*file, control, {}, design, output, scale};
        for (const Assignment& s : sets)
            options.sets.emplace_back(s.property, s.value);
        return renderForm(options);
    }
    if (control)
        throw UsageError("--control needs a form file (vellumark render FILE --control NAME -o OUT.png)");

    Form form(design ? Form::Mode::Design : Form::Mode::Run);
    Vellumark& label = form.addNew();
    // Two steps for each property, because each can fail in its own way: the text is first made
    // into a value for that property, then the label is asked to take it. In both, running out of
    // memory is a failed job (exit 1) and other refusals are usage errors (exit 2).
    for (const Assignment& s : sets) {
        const std::u16string name = fromUtf8(s.property);
        Variant value;
        try {
            // A picture file takes its place in the form's picture budget.
            const typelib::Member* m = typelib::findMember(name);
            // A name findMember does not know is handled like a property that is no picture: it
            // gets the full limit, and getProperty is not called for it.
            const std::int64_t left = m && m->type == typelib::VarType::Picture
                                          ? formfile::picturePixelsLeft(form, dispatch::getProperty(label, name))
                                          : limits::kMaxFormPicturePixels;
            value = dispatch::valueFromText(name, s.value, left);
        } catch (const HostError& e) {
            // A picture the budget refuses fails the job; a value that is not one is a usage error.
            if (e.number() == err::kOutOfMemory)
                raise(e.number(), "cannot set " + s.property + " to " + quotedValue(s.value) + ": " + e.what());
            throw UsageError(e.number() == err::kNotSupported ? "unknown property \"" + s.property + "\"" : e.what());
        }
        try {
            dispatch::setProperty(label, name, value);
        } catch (const HostError& e) {
            if (e.number() == err::kOutOfMemory)
                raise(e.number(), "cannot set " + s.property + " to " + quotedValue(s.value) + ": " + e.what());
            throw UsageError("cannot set " + s.property + " to " + quotedValue(s.value) + ": " + e.what());
        }
    }
    // Comes after the assignments, so --size has the last word over a size they led to. Pixels are
    // converted to the label's twips: at 15 twips per pixel, 200 pixels would be 3000 twips.
    if (size) {
        label.surface().setWidth(size->first * double(Screen::twipsPerPixelX()));
        label.surface().setHeight(size->second * double(Screen::twipsPerPixelY()));
    }
    // Fits the form to the label in whole pixels. The lower bound of 1 keeps the form's size valid
    // when the label has no area; that case is reported further down.
    form.resize(std::max(1, roundToLong(label.surface().width() / Screen::twipsPerPixelX())),
                std::max(1, roundToLong(label.surface().height() / Screen::twipsPerPixelY())));
    // Runs the deferred renders. Until then the label may not have been drawn, so the checks and
    // the snapshot below have to follow it.
    form.settle();
    form.checkDrawn();
    // Measured after settling, and after checkDrawn, so that a label that failed to draw is
    // reported with its own reason and not as one without area.
    if (label.surface().width() <= 0 || label.surface().height() <= 0)
        raise(err::kInvalidPicture, "The new label has no area (" + toUtf8(Variant(label.surface().width()).toString()) +
                                        " x " + toUtf8(Variant(label.surface().height()).toString()) +
                                        " twips): there is no picture to write");
    const auto picture = label.surface().snapshot();
    writePicture(*picture, output);
    return kExitOk;
}

int cmdTypelib(const std::vector<std::string>& args)
{
    bool json = false;
    for (const std::string& a : args) {
        if (isHelp(a)) {
            printOut(kTypelibHelp);
            return kExitOk;
        }
        if (a == "--json")
            json = true;
        else
            throw UsageError("unknown option " + a);
    }
    const auto& lib = typelib::vellumarkTypeLibrary();
    const std::string text = json ? typelib::toJson(lib) : typelib::toText(lib);
    // Adds the final line break only when the text lacks one; an empty text is printed as it is.
    printOut(!text.empty() && text.back() != '\n' ? text + "\n" : text);
    return kExitOk;
}

}  // namespace

void warnUntaken(const Form& form, const std::string& file)
{
    for (const std::string& value : form.untakenValues())
        std::fprintf(stderr, "vellumark: warning: %s: %s is not taken; the form is saved only once it is set\n",
                     file.c_str(), value.c_str());
}

// Commands read their options from `args`; argc and argv are passed along for QApplication, which
// keeps referring to both, so they must live as long as it does. The errors caught below are
// thrown from inside the try block, including those of the option parsing.
int runCommandLine(int argc, char** argv, const std::vector<std::string>& args)
{
    // Help nobody asked for goes to standard error with the usage status; help that was asked for
    // goes to standard output with success.
    if (args.empty()) {
        std::fputs(kMainHelp, stderr);
        return kExitUsage;
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (isHelp(command)) {
            printOut(kMainHelp);
            return kExitOk;
        }
        if (command == "--version") {
            printOut(std::string("vellumark ") + kVellumarkVersion + "\n");
            return kExitOk;
        }
        if (command == "typelib")
            return cmdTypelib(rest);
        // The platform is chosen only when the variable is unset or empty, so a value set by the
        // user is kept. It has to be in place before the application object below is constructed.
        if (command == "render" || command == "form") {
            // Headless: no display is needed to render or to edit a form file.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // May raise a UsageError for a bad scale; no application exists yet at that point.
            if (command == "render")
                useDeviceScale(renderScale(rest));
            QApplication app(argc, argv);
            platform::useTestServices();  // deferred renders run on a clock we advance ourselves
            // The command finishes, and its forms and pictures are gone, before `app` is destroyed
            // at the end of this block.
            return command == "render" ? cmdRender(rest) : cmdForm(rest);
        }
        // run and design get argc and argv because they construct their own QApplication, after
        // their arguments and the display have been checked.
        if (command == "run")
            return cmdRun(argc, argv, rest);
        if (command == "page")
            return cmdPage(argc, argv, rest);
        if (command == "design")
            return cmdDesign(argc, argv, rest);
        throw UsageError("unknown command \"" + command + "\" (see vellumark --help)");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vellumark: %s\n", e.what());
        return kExitUsage;
    } catch (const HostError& e) {
        std::fprintf(stderr, "vellumark: error %d: %s\n", e.number(), e.what());
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        // An allocation outside the pictures' checked ones (a string, a list) that the system refused.
        std::fprintf(stderr, "vellumark: error %d: Out of memory\n", err::kOutOfMemory);
        return kExitFailure;
    }
}

}  // namespace vm::app
