// vellumark design: the form designer.
#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "host/designer/designerwindow.h"

namespace vm::app {

namespace {

constexpr char kDesignHelp[] = R"(Usage: vellumark design [FILE]

Opens the form FILE (a new, untitled form without one; a FILE that does not exist yet is
created by the first save) in the form designer, at design time.

  Place a label    the Label tool, then click or drag on the form
  Select           click a label; Ctrl+click adds or removes one; drag on the empty form
                   for a rectangle; Ctrl+A all; Tab and Shift+Tab the next and previous;
                   Escape the form itself
  Move and size    drag the selection, or its handles; the arrow keys move by one grid
                   step (Ctrl: one pixel), Shift+arrows size; the grid is 120 twips and
                   snaps (Format menu)
  Properties       the properties window beside the form; the label's property dialog on
                   a double click, Shift+F4 or "Properties..." in the context menu
  Edit             Cut, Copy, Paste (labels travel as form-file text), Duplicate (Ctrl+D),
                   Delete, Bring to Front, Send to Back, Align; Undo (Ctrl+Z) and Redo
                   (Ctrl+Shift+Z, Ctrl+Y) for every change
  Files            Save (Ctrl+S), Save As; Run (F5) starts the form at run time in a
                   process of its own
  Help             F1 shows the help of the current row of the properties window

Unsaved changes are kept in a recovery file beside the form (.FILE.recovery) a few seconds
after each change; opening the form again offers to restore them. An untitled form's are kept
in the user's data folder (~/.local/share/vellumark/recovery); starting the designer without
a FILE offers those of designers that did not close.

Options:
  -h, --help   show this help
)";

}  // namespace

// Checks the arguments and the display before Qt is started, then hands over to the designer
// window. An empty `file` means that no FILE was given.
int cmdDesign(int argc, char** argv, const std::vector<std::string>& args)
{
    std::string file;
    for (const std::string& a : args) {
        if (isHelp(a)) {
            printOut(kDesignHelp);
            return kExitOk;
        }
        if (!a.empty() && a[0] == '-')
            throw UsageError(a == kStandardStream ? "design edits a form file; \"-\" (standard input) cannot be saved"
                                                  : "unknown option " + a);
        if (!file.empty())
            throw UsageError("design takes one FILE (see vellumark design --help)");
        file = a;
    }
    // With none of these variables set there is no display to connect to, and constructing
    // QApplication would abort the process. Testing first gives a readable message and an ordinary
    // exit status. One variable that is set is enough to let Qt try.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "vellumark: design needs a display (DISPLAY is not set); vellumark form edits a form "
                             "file without one\n");
        return kExitFailure;
    }
    // Declared before the window, so it is destroyed after it: a widget must not outlive the
    // application.
    QApplication app(argc, argv);
    designer::DesignerWindow window;
    // When the file cannot be opened the command ends here, before the window has been shown and
    // without entering the event loop.
    if (!file.empty() && !window.openAtStart(file))
        return kExitFailure;
    // Made only for a start without FILE, and before the window is shown.
    if (file.empty())
        window.offerUntitledRecovery();
    window.show();
    // Blocks until the event loop ends; any nonzero result of the loop becomes the failure status.
    return app.exec() == 0 ? kExitOk : kExitFailure;
}

}  // namespace vm::app
