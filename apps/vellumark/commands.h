// The subcommands of the vellumark program.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vm {
class Form;
class Picture;
}  // namespace vm

namespace vm::app {

// Exit codes: 0 success, 1 the job failed, 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int runCommandLine(int argc, char** argv, const std::vector<std::string>& args);

// A mistake in the command line: reported with exit code kExitUsage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool isHelp(const std::string& arg);
// Writes to standard output, checked: a failed write (a full disk, a closed pipe) raises a
// HostError with the reason, so that the command fails instead of reporting success.
void printOut(std::string_view text);
// "\n" (and "\r\n") typed on a command line stand for line breaks.
std::u16string expandBreaks(const std::string& text);
// The value after the option args[i] (which moves i past it), or a usage error naming the option.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i);
// "WxH" in pixels, each side from 1 to limits::kMaxFormSide; anything else is a usage error.
std::pair<int, int> parseSize(const std::string& text);
// PROP=VALUE of --set (raw: --set-raw, "\n" kept as it is); a usage error without "=" or PROP.
struct Assignment {
    std::string property;
    std::u16string value;
};
Assignment parseAssignment(const std::string& text, bool raw);
// One NAME.PROP reference of `form set` and `form get` (NAME(INDEX).PROP for a member of a control
// array, Form.PROP for the form); a usage error for anything else.
struct Target {
    std::string text;  // as given, for messages
    bool isForm{false};
    std::u16string name;
    std::optional<int16_t> index;
    std::u16string property;
};
Target parseTarget(const std::string& text);
// "F": device pixels per logical pixel of a picture, a decimal from limits::kMinDeviceScale to
// limits::kMaxDeviceScale (1.5 allowed); anything else is a usage error naming `option`.
double parseScale(const std::string& option, const std::string& text);
// Draws every window of the program at that device pixel ratio, whatever the environment
// asks; called before the application is made.
void useDeviceScale(double scale);
// "--name=value" becomes "--name" "value" for the options that take a value, so that both
// spellings work; every other argument stays as it is.
std::vector<std::string> splitOptionValues(const std::vector<std::string>& args,
                                           std::initializer_list<std::string_view> valueOptions);
// "-" as a form file: the form is read from standard input (at most limits::kMaxFormFileBytes).
inline constexpr char kStandardStream[] = "-";
std::string readStandardInput();
// Writes the picture to `path` in the format its extension names (.png, .jpg, .jpeg, .bmp;
// PNG without one), or as PNG to standard output for "-"; the file is replaced whole or not at all. Raises a
// UsageError for another extension and a HostError with the reason when the write fails.
void writePicture(const Picture& picture, const std::string& path);
// Raises writePicture's UsageError for a path no picture can be written to, before any work.
void checkPicturePath(const std::string& path);

// Names on standard error, as warnings, each value the file held that the form could not take
// (Form::untakenValues): the form loads without them, and a save refuses until they are set.
void warnUntaken(const Form& form, const std::string& file);
// Names on standard error, one warning a line, every label of the form that cannot be drawn
// with its values and why, followed by `what` (what the command did with it); nothing when
// every label draws.
void warnUndrawable(Form& form, const std::string& file, std::string_view what);
// Saves the form to `file` (formfile::save); a label that cannot be drawn is saved with the
// values it keeps, and warnUndrawable says so.
void saveForm(Form& form, const std::string& file);

// vellumark form new|add|set|get|list ...
int cmdForm(const std::vector<std::string>& args);

struct RenderFormOptions {
    std::string file;
    std::optional<std::string> control;
    std::vector<std::pair<std::string, std::u16string>> sets;  // PROP, VALUE for the one control
    bool design{false};
    std::string output;
    double scale{1};  // device pixels per pixel (--scale)
};
// vellumark render FILE [--control NAME] [--design] -o OUT.png
int renderForm(const RenderFormOptions& options);

// vellumark run FILE
int cmdRun(int argc, char** argv, const std::vector<std::string>& args);

// vellumark design [FILE]
int cmdDesign(int argc, char** argv, const std::vector<std::string>& args);

// vellumark page FILE NAME [--tab N -o OUT.png]
int cmdPage(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace vm::app
