// The form designer's main window: the form at design time in the middle under its overlay,
// the properties window beside it, menus, a tool bar and a status bar with the selection's
// place and size in twips. It asks before anything is lost: unsaved changes, a file changed
// on disk, a recovery file left by a designer that did not close.
#pragma once

#include <QMainWindow>
#include <QPoint>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/designer/editing.h"
#include "platform/timer.h"

class QAction;
class QLabel;
class QMenu;
class QString;
class QScrollArea;
class QTemporaryDir;

namespace vm {
class FileOpenMark;
class PropertyDialog;
}

namespace vm::designer {

class Document;
class FormOverlay;
class PropertiesWindow;

class DesignerWindow final : public QMainWindow {
    Q_OBJECT
public:
    // How long after a change the recovery file is written (at most once in this time).
    static constexpr int kRecoveryDelayMs = 2000;
    static constexpr char16_t kAppTitle[] = u"Vellumark Designer";
    // The window's first size: a form of 640 x 480 pixels beside the properties window, on a
    // screen that has room for it.
    static constexpr int kStartWidth = 1000;
    static constexpr int kStartHeight = 700;
    // What the first size leaves of the screen's free area on each axis, for the title bar and
    // the borders a window manager adds.
    static constexpr int kFrameAllowance = 64;
    // File > Open Recent lists at most this many forms, the last opened or saved first.
    static constexpr int kMaxRecentFiles = 8;

    explicit DesignerWindow(QWidget* parent = nullptr);
    ~DesignerWindow() override;

    // Opens the form in `path`, offering a newer recovery file of it; a file that does not
    // exist yet becomes a new form saved there. A file that cannot be read is refused with a
    // message naming the file, the line and the column, and the window keeps what it shows.
    bool openFile(const std::string& path);
    // The form the designer was started with: one that cannot be opened is asked about (open
    // another, a new form, or quit); false to quit.
    bool openAtStart(const std::string& path);
    void newForm();
    // Offers the work of untitled forms that designers no longer running left in the user's
    // data folder, oldest first, each with the time it was written: Restore takes it into this
    // window, Discard removes it, Later keeps it for the next start. Restore and Discard remove
    // the file; after a Restore the rest wait for the next start.
    void offerUntitledRecovery();
    // Save asks for a file when the form has none; false when nothing was saved.
    bool save();
    bool saveAs();
    // Opens the property dialog of the selected labels (window-modal).
    void showProperties();
    // Runs the form as it is now in a process of its own (`vellumark run` on a temporary copy).
    void run();
    void setRunProgram(std::string program) { m_runProgram = std::move(program); }

    Document& document() { return *m_doc; }
    FormOverlay& overlay() { return *m_overlay; }
    PropertiesWindow& properties() { return *m_properties; }
    Grid& grid() { return m_grid; }
    // The dialog showProperties opened, while it is open.
    PropertyDialog* propertyDialog() { return m_dialog.get(); }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildActions();
    void setDocument(std::unique_ptr<Document> doc);
    void placeForm();
    // Asks Save / Discard / Cancel when there are unsaved changes; true to go on.
    bool maybeSave();
    bool saveChecked();
    // "Saved FILE" in the status bar, with how many labels that cannot be drawn were kept.
    void showSaved();
    void showError(const std::string& message);
    void updateTitle();
    void updateStatus();
    void updateActions();
    void copy();
    // Pastes the clipboard's labels one grid step off the originals, or at a point of the form.
    void paste(std::optional<QPoint> at = std::nullopt);
    void setGridSize();
    // The recent forms (in the user's settings): `path` goes first; the menu follows.
    void rememberRecent(const std::string& path);
    void forgetRecent(const QString& path);
    void updateRecentMenu();
    // F1: the current property's name and help string in a message box.
    void showPropertyHelp();
    // Marks the form's file as open in this designer (FileOpenMark), once for each file.
    void markOpen();

    std::unique_ptr<Document> m_doc;
    Grid m_grid;
    QScrollArea* m_scroll{nullptr};
    QWidget* m_canvas{nullptr};
    FormOverlay* m_overlay{nullptr};
    PropertiesWindow* m_properties{nullptr};
    QLabel* m_status{nullptr};
    std::unique_ptr<PropertyDialog> m_dialog;
    std::unique_ptr<QTemporaryDir> m_runDir;
    std::string m_runProgram;
    Timer m_recoveryTimer;
    // This window's recovery file while its form is untitled.
    std::string m_untitledRecovery;
    // The form's file marked as open here; none when another designer had it first.
    std::unique_ptr<FileOpenMark> m_openMark;
    std::string m_markedPath;
    // The last openFile was cancelled at the warning that another designer has the form.
    bool m_leftToOther{false};

    QMenu* m_recentMenu{nullptr};
    QAction* m_placeLabel{nullptr};
    QAction* m_undo{nullptr};
    QAction* m_redo{nullptr};
    QAction* m_cut{nullptr};
    QAction* m_copy{nullptr};
    QAction* m_delete{nullptr};
    QAction* m_duplicate{nullptr};
    QAction* m_propertiesAction{nullptr};
    std::vector<QAction*> m_aligns;
};

}  // namespace vm::designer
