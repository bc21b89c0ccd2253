// vellumark page: one label's property dialog, live over its form or rendered to a picture.
#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "commands.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/labelpage.h"
#include "host/pagetabs.h"
#include "host/propertydialog.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/qt/canvas.h"
#include "platform/qt/picture_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/savefile.h"
#include "platform/services.h"
#include "platform/text.h"
#include "propertypage/ppgeneral.h"

namespace vm::app {

namespace {

// The tab list and the default scale are spelled out here as plain text, while the code takes them
// from ppgeneral::kTabCount, ppgeneral::kTabGeneral and limits::kMinDeviceScale. A change to those
// constants has to be repeated in this text by hand.
constexpr char kPageHelp[] = R"(Usage: vellumark page FILE NAME
       vellumark page FILE NAME --tab N [--scale F] -o OUT.png

Opens the property dialog of the label NAME (NAME(INDEX) for a member of a control array)
over the form FILE, which shows at design time behind it. OK and Apply save the form in
FILE, as form set does; Cancel, Escape and closing the window save nothing more (what an
earlier Apply saved stays). When FILE was changed on disk since the dialog read it, nothing
more is saved: the program says so and ends with exit status 1, and the file keeps that
change. A failure after an Apply saved the form says that the save happened and stays.

With -o, renders the dialog with tab N of the page shown to a picture, without a display,
and changes nothing.

Options:
  --tab N            the tab to show: 0 General (the default), 1 Font, 2 Hyperlink,
                     3 Extender
  --scale F          with -o: draw the dialog at F device pixels per pixel, as a HiDPI
                     screen shows it (F from 1 to 4, 1.5 allowed; default 1)
  -o, --output FILE  the picture to write, in the format its extension names (.png, .jpg,
                     .jpeg, .bmp; PNG without one); - writes PNG to standard output
  -h, --help         show this help
)";


// NAME or NAME(INDEX), as form list prints it.
Site& siteNamed(Form& form, const std::string& name, const std::string& file)
{
    // Sites are tried in form order and the first match wins. The returned reference belongs to
    // the form, so the form has to outlive its use.
    for (std::size_t i = 0; i < form.count(); ++i) {
        Site& site = form.site(i);
        std::u16string shown = site.name();
        // The test is for the presence of an index, not its value, so element 0 of Label1 is shown
        // as "Label1(0)". A bare "Label1" therefore does not match a member of a control array.
        if (site.index)
            shown += u"(" + fromUtf8(std::to_string(*site.index)) + u")";
        if (equalsIgnoreCase(shown, fromUtf8(name)))
            return form.site(i);
    }
    throw UsageError("no label named " + name + " in " + file + " (see vellumark form list " + file + ")");
}

// tab and scale are optional so that parsePageOptions can tell an option left out from one given
// with its default value. An empty output selects the live dialog instead of a picture.
struct PageOptions {
    std::string file;
    std::string name;
    std::optional<int> tab;
    std::optional<double> scale;
    std::string output;
};

PageOptions parsePageOptions(const std::vector<std::string>& given)
{
    const std::vector<std::string> args = splitOptionValues(given, {"--tab", "--output", "--scale"});
    PageOptions options;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--tab") {
            const std::string& v = optionValue(args, i);
            // Only a single digit passes, so "02" and "-1" are refused along with an empty value.
            // The size test comes first, which keeps v[0] meaningful; "2" then becomes '2' - '0' =
            // 2 below.
            if (v.size() != 1 || v[0] < '0' || v[0] >= char('0' + ppgeneral::kTabCount))
                throw UsageError("--tab needs a tab from 0 to " + std::to_string(ppgeneral::kTabCount - 1) + ", got " +
                                 quotedValue(v));
            options.tab = v[0] - '0';
        } else if (a == "-o" || a == "--output") {
            options.output = optionValue(args, i);
        } else if (a == "--scale") {
            options.scale = parseScale(a, optionValue(args, i));
        } else if (!a.empty() && a[0] == '-') {
            // This branch has to follow the known options, as it takes everything else that starts
            // with a dash. An empty argument falls through and counts as an operand.
            throw UsageError("unknown option " + a);
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() != 2)
        throw UsageError("page needs FILE NAME (see vellumark page --help)");
    if (operands[0] == kStandardStream)
        throw UsageError("page edits a form file; \"-\" (standard input) cannot be saved");
    options.file = operands[0];
    options.name = operands[1];
    // These checks wait until the loop has ended, so --tab may stand before or after -o on the
    // command line.
    if (options.tab && options.output.empty())
        throw UsageError("--tab is for a picture of the dialog: give -o OUT.png too");
    if (options.scale && options.output.empty())
        throw UsageError("--scale is for a picture of the dialog: give -o OUT.png too");
    return options;
}

int renderPage(const PageOptions& options)
{
    auto form = formfile::instantiate(formfile::read(options.file), Form::Mode::Design);
    warnUntaken(*form, options.file);
    form->settle();
    Site& site = siteNamed(*form, options.name, options.file);
    PropertyDialog dialog(makeLabelPage, {&site.control()}, site.name());
    // The cast is to a reference, so a page that is not a PageTabs throws std::bad_cast here
    // rather than giving a null pointer.
    dynamic_cast<PageTabs&>(dialog.page()).showTab(options.tab.value_or(ppgeneral::kTabGeneral));
    QWidget& window = dialog.window();
    window.show();
    // Showing the window only queues part of the work; running the pending events lets layout and
    // painting catch up before the grab.
    platform::processEvents();
    // The grab is as large as the window on the device.
    const qreal scale = window.devicePixelRatioF();
    // The size is checked in device pixels and before the grab allocates its image: a 400 by 300
    // window at scale 1.5 counts as 600 by 450.
    platform::checkSurfaceSize(platform::devicePixel(window.width(), scale), platform::devicePixel(window.height(), scale));
    writePicture(*pictureFromImage(window.grab().toImage(), PictureType::Bitmap), options.output);
    return kExitOk;
}

int openPage(const PageOptions& options)
{
    // What the dialog saves over: a save checks that the file still holds these bytes.
    std::string onDisk = formfile::readBytes(options.file);
    // The form is parsed from the bytes kept in onDisk, not from a second read, so the later
    // comparison is against exactly what the dialog shows.
    auto form = formfile::instantiate(formfile::parse(onDisk, options.file), Form::Mode::Design);
    warnUntaken(*form, options.file);
    form->settle();
    Site& site = siteNamed(*form, options.name, options.file);
    QWidget* behind = form->widget();
    behind->show();

    PropertyDialog dialog(makeLabelPage, {&site.control()}, site.name(), behind);
    // A failure ends the program with exit status 1; when an Apply saved the form before it, the
    // message says so, so that nobody takes the file for unchanged.
    bool saved = false;
    // Runs on each apply while exec is active, and captures locals of openPage by reference. The
    // lock is held from the comparison through the save and the re-read, until the callback
    // returns. A throw before the save leaves both saved and onDisk as they were.
    dialog.setOnApplied([&] {
        form->settle();
        const FileUpdateLock lock(options.file);
        if (formfile::readBytes(options.file) != onDisk)
            raise(err::kPathFileAccessError, options.file + " was changed on disk since it was read; these changes "
                                                            "were not saved (open the page again to edit the file "
                                                            "as it is now)");
        saveForm(*form, options.file);
        saved = true;
        // The program's own save becomes the new baseline; without this a second Apply would take
        // the first one's changes for someone else's. saved is set beforehand, so a failure of
        // this read is still reported as coming after a save.
        onDisk = formfile::readBytes(options.file);
    });
    // Keeps the error number and extends only the message.
    auto afterSave = [&](int number, const std::string& what) {
        return HostError(number, what + "; the dialog saved " + options.file +
                                     " before this failure, and that save stays");
    };
    try {
        dialog.exec();
    } catch (const HostError& e) {
        // With nothing saved, the bare throw passes the original exception on unchanged.
        if (!saved)
            throw;
        throw afterSave(e.number(), e.what());
    } catch (const std::bad_alloc&) {
        if (!saved)
            throw;
        // std::bad_alloc carries no room for the extra text, so it is turned into a HostError with
        // the out-of-memory number.
        throw afterSave(err::kOutOfMemory, "Out of memory");
    }
    // Reached however the dialog was closed, since the result of exec is not used: Cancel is a
    // success too.
    return kExitOk;
}

}  // namespace

int cmdPage(int argc, char** argv, const std::vector<std::string>& args)
{
    // Help is looked for before parsing, so it is shown even beside wrong or missing operands, and
    // no QApplication is needed.
    for (const std::string& a : args) {
        if (isHelp(a)) {
            printOut(kPageHelp);
            return kExitOk;
        }
    }
    const PageOptions options = parsePageOptions(args);
    if (!options.output.empty()) {
        checkPicturePath(options.output);  // a name no picture can be written to is refused before any work
        // Headless: the picture needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The environment and the scale are set before QApplication is constructed, because Qt
        // chooses its platform plugin there. A QT_QPA_PLATFORM that the user has set is kept.
        useDeviceScale(options.scale.value_or(limits::kMinDeviceScale));
        QApplication app(argc, argv);
        platform::useTestServices();
        return renderPage(options);
    }
    // Checked up front because QApplication ends the process itself when it cannot load a
    // platform. Setting QT_QPA_PLATFORM, for instance to offscreen, skips this test.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "vellumark: page needs a display (DISPLAY is not set); "
                             "vellumark page %s %s --tab N -o OUT.png draws the dialog without one\n",
                     options.file.c_str(), options.name.c_str());
        return kExitFailure;
    }
    // Widgets need a living QApplication; openPage creates and destroys its form and dialog within
    // the life of app.
    QApplication app(argc, argv);
    return openPage(options);
}

}  // namespace vm::app
