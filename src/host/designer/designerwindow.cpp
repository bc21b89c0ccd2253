/*
 * Runs the designer's main window, which edits one document at a time. setDocument() builds the
 * views around a document: the form's widget on a scrolled canvas, an overlay above it that takes
 * the mouse work, and a docked properties window. Menu actions are made once and reach the
 * document through m_doc when triggered, so they go on working after it is replaced. The
 * document's signals in turn refresh the title, status and enabled actions, and arm the timer that
 * writes unsaved work to a recovery file. Whatever would drop the present document goes through
 * maybeSave() first, and operations that can fail catch HostError and tell the user.
 */
#include "host/designer/designerwindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "control/vellumark.h"
#include "host/designer/document.h"
#include "host/designer/formoverlay.h"
#include "host/designer/propertieswindow.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/labelpage.h"
#include "host/propertydialog.h"
#include "platform/error.h"
#include "platform/filedialog.h"
#include "platform/inputfile.h"
#include "platform/limits.h"
#include "platform/messagebox.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace vm::designer {

namespace {

constexpr char16_t kFormFilter[] = u"Vellumark forms (*.vmf);;All files (*)";
// First argument run() gives the started program; the path of the form's copy follows it.
constexpr char kRunCommand[] = "run";
constexpr int kPropertiesWidth = 300;

WindowHandle handleOf(QWidget* w) { return platform::handleOf(w); }

}  // namespace

// The order counts: setDocument() ends in updateActions() and hands m_untitledRecovery to an
// untitled document, so the actions and that path must exist before it is called. From then on
// m_doc is set, and the action slots use it without a null check.
DesignerWindow::DesignerWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("designerWindow");
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("formArea");
    m_scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_scroll);
    m_status = new QLabel(this);
    m_status->setObjectName("selectionStatus");
    statusBar()->addPermanentWidget(m_status);
    m_recoveryTimer.setInterval(kRecoveryDelayMs);
    // The tick switches the timer off, so each arming writes once. The next change to the document
    // arms it again.
    m_recoveryTimer.setOnTick([this] {
        m_recoveryTimer.setEnabled(false);
        try {
            // A failed write is told in the status bar, with no box in the middle of editing; the
            // form stays as it is.
            m_doc->writeRecovery();
        } catch (const HostError& e) {
            statusBar()->showMessage(QString::fromStdString(e.what()));
        }
    });
    // One path for the life of the window: each untitled document it holds in turn is given the
    // same recovery file.
    m_untitledRecovery = Document::newUntitledRecoveryPath();
    buildActions();
    setDocument(std::make_unique<Document>());
    // No larger than the screen's free area, less a window manager's frame: on a small or a
    // scaled screen (QT_SCALE_FACTOR) the whole window shows and the form area scrolls.
    const QSize room = screen()->availableGeometry().size() - QSize(kFrameAllowance, kFrameAllowance);
    resize(std::min(kStartWidth, room.width()), std::min(kStartHeight, room.height()));
}

DesignerWindow::~DesignerWindow()
{
    // The property dialog holds pointers to the document's labels, so it goes while they still
    // exist.
    m_dialog.reset();
    // The canvas holds the form's widget; the form takes it down itself.
    if (m_doc)
        m_doc->form().widget()->setParent(nullptr);
}

void DesignerWindow::buildActions()
{
    // Makes an action owned by this window and adds it to the window itself, so its shortcut works
    // without the action being in a menu. The slot is connected to triggered(bool): a lambda with
    // a bool parameter gets the new checked state, and one without simply does not receive it.
    auto action = [this](const QString& text, QKeySequence keys, auto&& slot) {
        QAction* a = new QAction(text, this);
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    // maybeSave() returns true only when the present form may be dropped; on false nothing is
    // replaced.
    QAction* newAction = action(tr("&New"), QKeySequence::New, [this] {
        if (maybeSave())
            newForm();
    });
    QAction* openAction = action(tr("&Open..."), QKeySequence::Open, [this] {
        if (!maybeSave())
            return;
        FileDialog dialog;
        dialog.setFilter(kFormFilter);
        if (dialog.showOpen(handleOf(this)))
            openFile(dialog.fileName());
    });
    QAction* saveAction = action(tr("&Save"), QKeySequence::Save, [this] { save(); });
    QAction* saveAsAction = action(tr("Save &As..."), QKeySequence::SaveAs, [this] { saveAs(); });
    QAction* runAction = action(tr("&Run"), QKeySequence(Qt::Key_F5), [this] { run(); });
    QAction* quitAction = action(tr("&Quit"), QKeySequence::Quit, [this] { close(); });
    m_recentMenu = new QMenu(tr("Open &Recent"), this);
    m_recentMenu->setObjectName("recentFiles");
    file->addActions({newAction, openAction});
    file->addMenu(m_recentMenu);
    file->addActions({saveAction, saveAsAction});
    file->addSeparator();
    file->addAction(runAction);
    file->addSeparator();
    file->addAction(quitAction);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_undo = action(tr("&Undo"), QKeySequence::Undo, [this] { m_doc->undo(); });
    m_redo = action(tr("&Redo"), QKeySequence(), [this] { m_doc->redo(); });
    // The helper takes a single key sequence, so Redo is made without one and gets both of its
    // shortcuts here.
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Copying comes first, since it reads the very labels the deletion takes out of the form.
    m_cut = action(tr("Cu&t"), QKeySequence::Cut, [this] {
        copy();
        deleteSelection(*m_doc);
    });
    m_copy = action(tr("&Copy"), QKeySequence::Copy, [this] { copy(); });
    QAction* pasteAction = action(tr("&Paste"), QKeySequence::Paste, [this] { paste(); });
    m_duplicate = action(tr("D&uplicate"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { duplicateSelection(*m_doc, m_grid); });
    m_delete = action(tr("&Delete"), QKeySequence::Delete, [this] { deleteSelection(*m_doc); });
    // Gathers the sites first and selects them in one call, so the selection does not grow label
    // by label.
    QAction* selectAll = action(tr("Select &All"), QKeySequence::SelectAll, [this] {
        std::vector<Site*> all;
        for (std::size_t i = 0; i < m_doc->form().count(); ++i)
            all.push_back(&m_doc->form().site(i));
        m_doc->select(all);
    });
    m_propertiesAction = action(tr("P&roperties..."), QKeySequence(Qt::SHIFT | Qt::Key_F4), [this] { showProperties(); });
    edit->addActions({m_undo, m_redo});
    edit->addSeparator();
    edit->addActions({m_cut, m_copy, pasteAction, m_duplicate, m_delete});
    edit->addSeparator();
    edit->addActions({selectAll, m_propertiesAction});

    QMenu* format = menuBar()->addMenu(tr("F&ormat"));
    QAction* front = action(tr("Bring to &Front"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                            [this] { bringSelectionToFront(*m_doc); });
    QAction* back = action(tr("Send to &Back"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                           [this] { sendSelectionToBack(*m_doc); });
    format->addActions({front, back});
    QMenu* align = format->addMenu(tr("&Align"));
    // In groups: edges and middles across, then down, the grid, sizes, spacing, the form.
    const std::vector<std::vector<std::pair<QString, Align>>> aligns{
        {{tr("&Lefts"), Align::Lefts}, {tr("&Centres"), Align::Centres}, {tr("&Rights"), Align::Rights}},
        {{tr("&Tops"), Align::Tops}, {tr("&Middles"), Align::Middles}, {tr("&Bottoms"), Align::Bottoms}},
        {{tr("To &Grid"), Align::ToGrid}},
        {{tr("Same &Width"), Align::SameWidth}, {tr("Same &Height"), Align::SameHeight}, {tr("Same &Size"), Align::SameSize}},
        {{tr("Space Evenly &Across"), Align::SpaceAcross}, {tr("Space Evenly &Down"), Align::SpaceDown}},
        {{tr("Centre in Form Acr&oss"), Align::CentreAcrossForm}, {tr("Centre in Form Dow&n"), Align::CentreDownForm}},
    };
    for (const auto& group : aligns) {
        // The menu is empty before the first group, so separators stand only between groups: six
        // groups give five separators.
        if (!align->isEmpty())
            align->addSeparator();
        for (const auto& [text, how] : group) {
            // The init-capture stores a copy of the enum value in the lambda: the table it comes
            // from is local and gone by the time the action is triggered. The action is also kept
            // in m_aligns so that updateActions() can switch the whole set.
            QAction* a = action(text, QKeySequence(), [this, how = how] { alignSelection(*m_doc, how, m_grid); });
            m_aligns.push_back(a);
            align->addAction(a);
        }
    }
    format->addSeparator();
    // The grid is drawn while the form's widget paints, so switching it needs a repaint. Snapping
    // below changes no pixels and needs none.
    QAction* showGrid = action(tr("Show &Grid"), QKeySequence(), [this](bool on) {
        m_grid.visible = on;
        m_doc->form().widget()->update();
    });
    showGrid->setCheckable(true);
    // setChecked() emits toggled but not triggered, so the slot above does not run here. That
    // matters because buildActions() runs before the first document exists, and the slot uses
    // m_doc.
    showGrid->setChecked(m_grid.visible);
    QAction* snap = action(tr("&Snap to Grid"), QKeySequence(), [this](bool on) { m_grid.snap = on; });
    snap->setCheckable(true);
    snap->setChecked(m_grid.snap);
    QAction* gridSize = action(tr("Grid Si&ze..."), QKeySequence(), [this] { setGridSize(); });
    format->addActions({showGrid, snap, gridSize});

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* propertyHelp = action(tr("&Property Help"), QKeySequence::HelpContents, [this] { showPropertyHelp(); });
    propertyHelp->setObjectName("propertyHelp");
    QAction* about = action(tr("&About %1").arg(QString::fromStdU16String(kAppTitle)), QKeySequence(), [this] {
        MessageBox(handleOf(this),
                   std::u16string(kAppTitle) + u": forms of Vellumark labels, at design time. Qt " + fromUtf8(qVersion()),
                   MessageIcon::Information);
    });
    help->addActions({propertyHelp, about});
    updateRecentMenu();

    // The button and the overlay keep each other in step: a user's click tells the overlay through
    // triggered, and the overlay's placingChanged sets the check mark. The second does not lead
    // back to the first, because setChecked() does not emit triggered.
    m_placeLabel = action(tr("&Label"), QKeySequence(), [this](bool on) { m_overlay->setPlacing(on); });
    m_placeLabel->setCheckable(true);
    m_placeLabel->setObjectName("placeLabel");
    m_placeLabel->setToolTip(tr("Place a label: click or drag on the form"));
    QToolBar* tools = addToolBar(tr("Tools"));
    tools->setObjectName("tools");
    tools->addActions({m_placeLabel});
    tools->addSeparator();
    tools->addActions({saveAction, m_undo, m_redo, m_delete, m_propertiesAction, runAction});
}

// Takes ownership of the document and rebuilds the views for it. The old views refer to the old
// document, so the dialog, canvas, overlay and properties dock are destroyed before the assignment
// to m_doc destroys it. It does not ask about unsaved changes; a caller that may hold some calls
// maybeSave() beforehand.
void DesignerWindow::setDocument(std::unique_ptr<Document> doc)
{
    m_dialog.reset();
    // Deleting the canvas deletes its child widgets, but the form's widget belongs to the form, so
    // it is unhooked first. On the very first call there is no document yet.
    if (m_doc)
        m_doc->form().widget()->setParent(nullptr);
    delete m_canvas;  // the overlay with it
    // No member points at the dock, so it is found by its object name; the properties window
    // inside goes with it. Without this step each new document would add another dock.
    if (QDockWidget* old = findChild<QDockWidget*>("propertiesDock"))
        delete old;
    // The old document dies here, and Qt drops its connections with it, so the connects below do
    // not pile up from one document to the next.
    m_doc = std::move(doc);
    if (m_doc->path().empty())
        m_doc->setUntitledRecoveryPath(m_untitledRecovery);

    // Made without a parent: setWidget() below hands its ownership to the scroll area.
    m_canvas = new QWidget;
    m_canvas->setObjectName("formCanvas");
    m_overlay = new FormOverlay(*m_doc, m_grid, m_canvas);
    m_scroll->setWidget(m_canvas);
    placeForm();
    // The overlay is new and has its own placing state, while the button may still be down from
    // the document before.
    m_placeLabel->setChecked(m_overlay->placing());

    auto* dock = new QDockWidget(tr("Properties"), this);
    dock->setObjectName("propertiesDock");
    // The closable feature is left out: no action here brings a closed dock back, and the property
    // help reads its current row.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_properties = new PropertiesWindow(*m_doc, dock);
    m_properties->setMinimumWidth(kPropertiesWidth);
    dock->setWidget(m_properties);
    addDockWidget(Qt::RightDockWidgetArea, dock);

    // A replaced form comes with another widget, which placeForm() then takes onto the canvas.
    connect(m_doc.get(), &Document::formReplaced, this, [this] { placeForm(); });
    connect(m_doc.get(), &Document::selectionChanged, this, [this] {
        m_overlay->update();
        updateStatus();
        updateActions();
    });
    connect(m_doc.get(), &Document::changed, this, [this] {
        placeForm();
        updateTitle();
        updateStatus();
        updateActions();
        // A timer already running is not started again, so steady editing cannot keep pushing the
        // write back: it comes one delay after the first change, with whatever changes followed in
        // that time.
        if (m_doc->modified() && !m_recoveryTimer.enabled())
            m_recoveryTimer.setEnabled(true);
    });
    connect(m_overlay, &FormOverlay::propertiesRequested, this, [this] { showProperties(); });
    connect(m_overlay, &FormOverlay::dragChanged, this, [this] { updateStatus(); });
    connect(m_overlay, &FormOverlay::failed, this, [this](const QString& m) { showError(m.toStdString()); });
    // The tool's button shows whether the next press places a label, whoever put the tool down.
    connect(m_overlay, &FormOverlay::placingChanged, m_placeLabel, &QAction::setChecked);
    // The position comes in screen coordinates. exec() blocks until the menu closes, and the local
    // menu then takes its own Paste action with it, while the shared actions belong to the window
    // and stay.
    connect(m_overlay, &FormOverlay::contextMenuRequested, this, [this](QPoint at) {
        QMenu menu(this);
        menu.addAction(m_propertiesAction);
        menu.addSeparator();
        menu.addActions({m_cut, m_copy});
        // Pasted where the menu was asked for.
        QAction* pasteHere = menu.addAction(tr("&Paste"));
        pasteHere->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
        // The overlay starts at the form's top left corner, so a point on the overlay is also a
        // point on the form, in pixels. This is what paste() expects.
        const QPoint onForm = m_overlay->mapFromGlobal(at);
        connect(pasteHere, &QAction::triggered, this, [this, onForm] { paste(onForm); });
        menu.addActions({m_duplicate, m_delete});
        menu.exec(at);
    });
    // The signals report later changes only, so the starting state is put up here directly.
    updateTitle();
    updateStatus();
    updateActions();
    markOpen();
    // Restored work is kept again, in this window's own recovery file.
    if (m_doc->modified())
        m_recoveryTimer.setEnabled(true);
    m_overlay->setFocus();
}

// Fits the canvas and overlay to the form's widget, and takes in the widget first if it is new. It
// runs on document changes and on resizes of the form, so it must stay cheap to repeat:
// reparenting and installing the event filter happen only when the widget is not yet on the
// canvas.
void DesignerWindow::placeForm()
{
    QWidget* form = m_doc->form().widget();
    if (form->parentWidget() != m_canvas) {
        form->setParent(m_canvas);
        form->move(0, 0);
        form->installEventFilter(this);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        form->show();
    }
    // Room beyond the right and bottom edges for the form's handles.
    const QSize margin(FormOverlay::kFormMargin, FormOverlay::kFormMargin);
    m_canvas->setFixedSize(form->size() + margin);
    m_overlay->setGeometry(QRect(form->pos(), form->size() + margin));
    // A newly parented widget lands on top of its siblings. The overlay must be above the form, or
    // the form and its labels would cover the handles and take the mouse.
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();
}

// Watches the form's widget for two events. The comparison with the current form's widget leaves
// other objects to the base class, and m_doc is null until the first document is set.
bool DesignerWindow::eventFilter(QObject* watched, QEvent* e)
{
    // placeForm() leaves the size of the form's widget alone, so a resize does not set off another
    // one.
    if (m_doc && watched == m_doc->form().widget() && e->type() == QEvent::Resize)
        placeForm();
    // The form paints its background, then the grid goes on it; the labels come after, over both.
    if (m_doc && watched == m_doc->form().widget() && e->type() == QEvent::Paint) {
        // Calling event() directly bypasses the event filters, so this does not come back here.
        // Returning true afterwards stops Qt from delivering the same paint event a second time,
        // which would paint the background over the grid.
        watched->event(e);
        paintGrid(*m_doc->form().widget(), m_grid);
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void DesignerWindow::updateTitle()
{
    // Qt replaces [*] with its mark for unsaved changes while the window is flagged as modified
    // and with nothing otherwise: "a.vmf[*] - X" reads "a.vmf* - X" or "a.vmf - X". The flag on
    // the next line has no visible place without it.
    setWindowTitle(QString::fromStdU16String(m_doc->displayName()) + "[*] - " + QString::fromStdU16String(kAppTitle));
    setWindowModified(m_doc->modified());
}

// Writes one line on the selection, or on the form when no label is selected. During a drag it
// shows the overlay's provisional size or place, which is why dragChanged leads here as well.
void DesignerWindow::updateStatus()
{
    // Rounds to whole twips for display: 1439.6 shows as 1440.
    auto twips = [](double v) { return QString::number(std::lround(v)); };
    const std::vector<Site*> sel = m_doc->selection();
    // A label that cannot be drawn is named with its reason: the first selected one, or with
    // the form selected the first of the form.
    const std::vector<Site*> undrawable = m_doc->form().undrawable();
    const Site* named = nullptr;
    // The test on named keeps the first match in selection order. Undrawable labels outside the
    // selection are not mentioned while labels are selected.
    for (const Site* s : sel)
        if (!named && std::find(undrawable.begin(), undrawable.end(), s) != undrawable.end())
            named = s;
    if (sel.empty() && !undrawable.empty())
        named = undrawable.front();
    // Stays empty without a failure; otherwise it starts with a full stop so that the reason reads
    // on after the measurements.
    QString note;
    if (named)
        if (const auto failure = named->drawFailure())
            note = ". " + QString::fromUtf8(failure->what());
    if (sel.empty()) {
        Form& f = m_doc->form();
        // While its edge is dragged, the size the drag would give it.
        const QSize size = m_overlay->formDragSize().value_or(QSize(f.width(), f.height()));
        // Pixels become twips here: at 15 twips per pixel, a form of 320 x 240 pixels shows as
        // 4800 x 3600. The note is added after the placeholders are filled, so a percent sign in a
        // failure text is not taken for one.
        m_status->setText(tr("%1: %2 x %3 twips")
                              .arg(QString::fromStdU16String(f.caption()))
                              .arg(twips(size.width() * double(Screen::twipsPerPixelX())))
                              .arg(twips(size.height() * double(Screen::twipsPerPixelY()))) +
                          note);
        return;
    }
    // While the selection is dragged, where the drag would put it.
    TwipsRect box = rectOf(*sel.front());
    for (Site* s : sel)
        box = united(box, rectOf(*s));
    if (const std::optional<TwipsRect> dragged = m_overlay->dragBox())
        box = *dragged;
    const QString what = sel.size() == 1 ? QString::fromStdU16String(sel.front()->name()) : tr("%1 labels").arg(sel.size());
    m_status->setText(tr("%1: %2, %3 - %4 x %5 twips")
                          .arg(what, twips(box.left), twips(box.top), twips(box.width), twips(box.height)) +
                      note);
}

// Actions that need a label are off while the form itself is selected. Paste and Select All are
// left on, as they do not depend on a selection.
void DesignerWindow::updateActions()
{
    const bool labels = !m_doc->formSelected();
    m_undo->setEnabled(m_doc->canUndo());
    m_redo->setEnabled(m_doc->canRedo());
    for (QAction* a : {m_cut, m_copy, m_delete, m_duplicate, m_propertiesAction})
        a->setEnabled(labels);
    for (QAction* a : m_aligns)
        a->setEnabled(labels);
}

// Takes UTF-8 text, as HostError::what() carries it, and converts it for the message box.
void DesignerWindow::showError(const std::string& message)
{
    MessageBox(handleOf(this), fromUtf8(message), MessageIcon::Warning);
}

// Returns true once the file's document is in the window. The new document is built completely
// before setDocument() is called, so a file that cannot be read, or a user who backs out, leaves
// the present document and its mark in place. Both cases return false; m_leftToOther tells them
// apart for openAtStart().
bool DesignerWindow::openFile(const std::string& path)
{
    m_leftToOther = false;
    try {
        std::unique_ptr<Document> doc;
        std::error_code ec;
        // The overload with an error code reports trouble through ec instead of throwing
        // std::filesystem::filesystem_error, which the HostError handler below is not written for.
        const bool exists = std::filesystem::exists(path, ec);
        // A form open in another designer: what one saves, the other's Save finds changed.
        const bool markedHere = path == m_markedPath && m_openMark && !m_openMark->heldElsewhere();
        // Kept in a local until the document exists: on Cancel or an exception it goes away by
        // itself, and m_openMark still stands for the form on screen.
        std::unique_ptr<FileOpenMark> mark = markedHere ? nullptr : std::make_unique<FileOpenMark>(path);
        if (mark && mark->heldElsewhere()) {
            const std::array<std::u16string, 2> buttons{u"&Open Anyway", u"&Cancel"};
            constexpr std::size_t kOpenAnyway = 0;
            // Enter and Escape leave the form to the other designer.
            constexpr std::size_t kCancel = 1;
            // The two indices after the buttons are the answers for Enter and for Escape, in that
            // order.
            const std::size_t answer =
                AskQuestion(handleOf(this),
                            fromUtf8(path) + u" is open in another designer. Changes saved in one are found by the "
                                             u"other's Save, which then asks to reload or overwrite them. Open it "
                                             u"here too?",
                            buttons, kCancel, kCancel, MessageIcon::Warning);
            if (answer != kOpenAnyway) {
                m_leftToOther = true;
                return false;
            }
        }
        // A refusal is shown but does not stop the opening, which goes on with the saved form.
        const Recovery recovery = Document::findRecovery(path);
        if (!recovery.refusal.empty())
            showError(recovery.refusal);
        if (recovery.offered) {
            const std::u16string name = fromUtf8(std::filesystem::path(path).filename().string());
            const std::u16string when = QDateTime::fromSecsSinceEpoch(recovery.writtenAt)
                                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                            .toStdU16String();
            const std::array<std::u16string, 2> buttons{u"&Restore", u"&Open Saved"};
            constexpr std::size_t kRestore = 0;
            // Enter and Escape open the form as it was saved: restoring and then saving would
            // replace it, and the recovery file stays for later either way.
            constexpr std::size_t kOpenSaved = 1;
            const std::size_t answer = AskQuestion(
                handleOf(this),
                name + u" has unsaved changes from a designer that did not close, written " + when +
                    u". Restore them? (Open Saved opens the form as it was saved and keeps them for later.)",
                buttons, kOpenSaved, kOpenSaved, MessageIcon::Information);
            // The recovered state opens under the form's own path, so a later Save is meant for
            // that file and not for the recovery file.
            if (answer == kRestore)
                doc = std::make_unique<Document>(recovery.state, path, true);
        }
        // Still empty when there was nothing to restore or the saved form was chosen.
        if (!doc) {
            if (exists) {
                doc = std::make_unique<Document>(path);
            } else {
                // A new form that the first save creates.
                Document blank;
                // There is no file to read, so the state of a blank document is joined with the
                // wanted path.
                doc = std::make_unique<Document>(blank.state(), path, true);
            }
        }
        // Done before setDocument(), whose markOpen() then finds the path already marked and
        // leaves it alone. The assignment also releases the mark on the form that was open until
        // now.
        if (!markedHere) {
            m_openMark = std::move(mark);
            m_markedPath = path;
        }
        setDocument(std::move(doc));
        // Reached only after a successful opening, so a file that failed does not enter the recent
        // list.
        rememberRecent(path);
        // Values the file held that the form could not take: Save refuses until they are set.
        if (const std::vector<std::string> untaken = m_doc->form().untakenValues(); !untaken.empty()) {
            // Names the first value and counts the rest: with three values it ends in the first
            // one's name "and 2 more".
            std::string text = path + ": not taken, set to save: " + untaken.front();
            if (untaken.size() > 1)
                text += " and " + std::to_string(untaken.size() - 1) + " more";
            statusBar()->showMessage(QString::fromStdString(text));
        }
        return true;
    } catch (const HostError& e) {
        showError(e.what());
        return false;
    }
}

// Returns false only when the user chooses to quit; true means the window has a form to show, be
// it the file or the untitled one from the constructor. Until then it goes on asking.
bool DesignerWindow::openAtStart(const std::string& path)
{
    std::string next = path;
    bool chosen = true;  // false after the file dialog was cancelled: nothing new to open
    // After a cancelled file dialog chosen is false, so the failed file is not tried again and its
    // error not repeated: the same question simply comes back. Picking a file sets chosen, and the
    // loop tries that one.
    while (!(chosen && openFile(next))) {
        if (chosen && m_leftToOther)
            return true;  // left to the other designer: this one starts with a new form
        const std::array<std::u16string, 3> buttons{u"&Open Another...", u"&New Form", u"&Quit"};
        constexpr std::size_t kOpenAnother = 0;
        // Enter starts a new form; Escape quits.
        constexpr std::size_t kNewForm = 1;
        constexpr std::size_t kQuit = 2;
        const std::size_t answer = AskQuestion(handleOf(this),
                                               fromUtf8(next) + u" cannot be opened. Open another form, start a "
                                                                u"new one, or quit?",
                                               buttons, kNewForm, kQuit, MessageIcon::Warning);
        if (answer == kNewForm)
            return true;  // the untitled form the window starts with
        if (answer != kOpenAnother)
            return false;
        FileDialog dialog;
        dialog.setFilter(kFormFilter);
        // The dialog starts from the name that failed, so a mistyped path can be corrected.
        dialog.setFileName(next);
        chosen = dialog.showOpen(handleOf(this));
        if (chosen)
            next = dialog.fileName();
    }
    return true;
}

// Drops the present document without asking; call it after maybeSave().
void DesignerWindow::newForm() { setDocument(std::make_unique<Document>()); }

// Goes through the recovery files of untitled forms one at a time. Discard removes a file and
// Later leaves it, and both go on to the next. Restore ends the search, because the window holds a
// single document; files not reached are left for another start. Restoring replaces the window's
// document without asking about it.
void DesignerWindow::offerUntitledRecovery()
{
    for (const UntitledRecovery& found : Document::findUntitledRecoveries()) {
        // A file that cannot be offered is reported and left where it is.
        if (!found.recovery.offered) {
            showError(found.recovery.refusal);
            continue;
        }
        const std::u16string when = QDateTime::fromSecsSinceEpoch(found.recovery.writtenAt)
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                        .toStdU16String();
        const std::array<std::u16string, 3> buttons{u"&Restore", u"&Discard", u"&Later"};
        constexpr std::size_t kRestore = 0;  // then 1: Discard
        // Enter and Escape keep the work for the next start.
        constexpr std::size_t kLater = 2;
        const std::size_t answer =
            AskQuestion(handleOf(this),
                        u"An untitled form has unsaved changes from a designer that did not close, written " + when +
                            u". Restore them? (Discard removes them; Later keeps them for the next start.)",
                        buttons, kLater, kLater, MessageIcon::Information);
        if (answer == kLater)
            continue;
        try {
            // The document is rebuilt before the file is removed: if building it throws, the
            // removal is skipped and the work is still on disk.
            if (answer == kRestore)
                setDocument(std::make_unique<Document>(found.recovery.state, std::string(), true));
            // ENOENT is no failure, since the file is gone either way. The call is qualified
            // because a plain raise would name QWidget::raise() inside this class.
            if (std::remove(found.path.c_str()) != 0 && errno != ENOENT)
                vm::raise(fileErrorNumber(errno), "Cannot remove the recovery file " + found.path);
        } catch (const HostError& e) {
            showError(e.what());
        }
        if (answer == kRestore)
            return;
    }
}

// Returns true only when the file was written. A reload returns false, so a close or a new form
// waiting on this save does not go ahead and the user sees the reloaded form. Errors other than
// ChangedOnDisk pass on to save().
bool DesignerWindow::saveChecked()
{
    // The document checks the file under its update lock; a change found there is asked about.
    try {
        m_doc->save();
    } catch (const ChangedOnDisk&) {
        const std::array<std::u16string, 3> buttons{u"&Reload", u"&Overwrite", u"&Cancel"};
        // Both Enter and Escape give answer 2, Cancel, so neither key can overwrite or reload.
        const std::size_t answer = AskQuestion(handleOf(this),
                                               m_doc->displayName() + u" was changed on disk since it was opened or "
                                                                      u"last saved. Reload it (your changes stay "
                                                                      u"in Undo), overwrite it, or cancel?",
                                               buttons, 2, 2, MessageIcon::Warning);
        if (answer == 0) {
            m_doc->reload();
            return false;
        }
        if (answer != 1)
            return false;
        // The user has agreed to replace the file, so this save accepts whatever is on disk now.
        m_doc->save(SaveOver::Anything);
    }
    showSaved();
    return true;
}

void DesignerWindow::showSaved()
{
    const QString path = QString::fromStdString(m_doc->path());
    const std::size_t undrawable = m_doc->form().undrawable().size();
    // A label that cannot be drawn is saved with its values as they are.
    if (undrawable == 0)
        statusBar()->showMessage(tr("Saved %1").arg(path));
    else
        statusBar()->showMessage(tr("Saved %1; labels that cannot be drawn kept as they are: %2").arg(path).arg(undrawable));
}

// Returns true only when the form reached a file, here or through Save As; maybeSave() relies on
// that to decide whether the document may be dropped.
bool DesignerWindow::save()
{
    if (m_doc->path().empty())
        return saveAs();
    try {
        return saveChecked();
    } catch (const HostError& e) {
        // A folder that is gone, or that takes no files: the form can still go elsewhere.
        const std::filesystem::path folder = std::filesystem::path(m_doc->path()).parent_path();
        // A bare name such as "a.vmf" has an empty parent path, which is no directory to
        // is_directory(); "." stands for the current folder instead.
        const std::string where = folder.empty() ? std::string(".") : folder.string();
        std::error_code ec;
        const bool gone = !std::filesystem::is_directory(where, ec);
        // The folder exists and is writable, so the trouble lies elsewhere and another folder is
        // not suggested.
        if (!gone && ::access(where.c_str(), W_OK) == 0) {
            showError(e.what());
            return false;
        }
        const std::array<std::u16string, 2> buttons{u"Save &As...", u"&Cancel"};
        constexpr std::size_t kSaveAs = 0;
        constexpr std::size_t kCancel = 1;
        const std::u16string why = gone ? u" does not exist" : u" cannot be written";
        const std::size_t answer =
            AskQuestion(handleOf(this), fromUtf8(e.what()) + u"\n\nThe folder " + fromUtf8(where) + why +
                                            u". Save the form elsewhere?",
                        buttons, kSaveAs, kCancel, MessageIcon::Warning);
        // The dialog opens only after the Save As answer; cancelling it there makes the whole save
        // count as not done.
        return answer == kSaveAs && saveAs();
    }
}

bool DesignerWindow::saveAs()
{
    FileDialog dialog;
    dialog.setFilter(kFormFilter);
    dialog.setFileName(m_doc->path());
    if (!dialog.showSave(handleOf(this)))
        return false;
    try {
        // The mark and the recent list follow only after the write succeeded, and markOpen() reads
        // the document's new path. On an error both stay with the old file.
        m_doc->saveAs(dialog.fileName());
        markOpen();
        rememberRecent(m_doc->path());
        showSaved();
        return true;
    } catch (const HostError& e) {
        showError(e.what());
        return false;
    }
}

// Asks what to do with unsaved changes; true means the caller may drop the document. Save passes
// on the result of save(), so a cancelled or failed save keeps the form open, and Enter chooses
// it. Escape cancels.
bool DesignerWindow::maybeSave()
{
    if (!m_doc->modified())
        return true;
    const std::array<std::u16string, 3> buttons{u"&Save", u"&Discard", u"&Cancel"};
    const std::size_t answer = AskQuestion(handleOf(this), u"Save the changes to " + m_doc->displayName() + u"?",
                                           buttons, 0, 2, MessageIcon::Warning);
    if (answer == 0)
        return save();
    if (answer == 1) {
        // The timer stops before the file is removed, or a pending tick would write the discarded
        // work out again.
        m_recoveryTimer.setEnabled(false);
        attempt([&] { m_doc->removeRecovery(); });
        return true;
    }
    return false;
}

// The Quit action comes through here too, by way of close(), so both ways out ask the same
// question. Ignoring the event keeps the window open.
void DesignerWindow::closeEvent(QCloseEvent* e)
{
    if (maybeSave()) {
        // Stops a write still pending from the last edit, so that no tick comes after the window
        // has closed.
        m_recoveryTimer.setEnabled(false);
        e->accept();
    } else {
        e->ignore();
    }
}

void DesignerWindow::copy()
{
    // Leaves the clipboard as it was when there is no label to copy.
    if (m_doc->formSelected())
        return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(copySelection(*m_doc)));
}

// With a point, given in form pixels, the labels go there; without one, pasteShifted() places
// them. At 15 twips per pixel, x = 40 becomes 600 twips. An empty clipboard does nothing, and text
// that is refused ends in a message.
void DesignerWindow::paste(std::optional<QPoint> at)
{
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    if (text.empty())
        return;
    try {
        if (at)
            designer::pasteAt(*m_doc, text, at->x() * double(Screen::twipsPerPixelX()),
                              at->y() * double(Screen::twipsPerPixelY()), m_grid);
        else
            designer::pasteShifted(*m_doc, text, m_grid);
    } catch (const HostError& e) {
        showError(std::string("Cannot paste: ") + e.what());
    }
}

namespace {

constexpr char kRecentKey[] = "recentFiles";

// The designer's own settings: ~/.config/vellumark/designer.ini.
std::unique_ptr<QSettings> designerSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vellumark"),
                                       QStringLiteral("designer"));
}

// Writes the settings out; a failure is said in the status bar, with the settings file.
void storeRecent(QSettings& settings, const QStringList& files, QStatusBar* bar)
{
    settings.setValue(kRecentKey, files);
    // setValue() only changes the settings in memory. sync() writes them out now, so that status()
    // can tell about a failed write while there is still a place to report it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        bar->showMessage(QObject::tr("Cannot write the recent forms to %1").arg(settings.fileName()));
}

}  // namespace

// Puts a form at the head of the recent list. Paths are made absolute and normalised so that one
// file is listed once, however it was spelled: in the folder /forms, "a/../b.vmf" becomes
// "/forms/b.vmf". If the absolute path cannot be found, the given one is kept.
void DesignerWindow::rememberRecent(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const QString entry = QString::fromStdString(ec ? path : full.lexically_normal().string());
    // The list is read again from the settings for each change, so entries another designer has
    // stored meanwhile are taken along.
    auto settings = designerSettings();
    QStringList files = settings->value(kRecentKey).toStringList();
    // Removing before prepending moves a known form to the front without a duplicate: with a, b, c
    // in the list, opening c gives c, a, b.
    files.removeAll(entry);
    files.prepend(entry);
    // A loop rather than a single removal, as the stored list may be longer than the limit by more
    // than one.
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    storeRecent(*settings, files, statusBar());
    updateRecentMenu();
}

// The path must match the stored entry exactly; the menu passes the entry itself.
void DesignerWindow::forgetRecent(const QString& path)
{
    auto settings = designerSettings();
    QStringList files = settings->value(kRecentKey).toStringList();
    files.removeAll(path);
    storeRecent(*settings, files, statusBar());
    updateRecentMenu();
}

// Rebuilds the submenu from the stored list, so it is called after each change to that list and
// once when the menus are built.
void DesignerWindow::updateRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = designerSettings()->value(kRecentKey).toStringList();
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        // "&1 name.vmf  (the folder)": the number picks it from the keyboard.
        const std::filesystem::path p(file.toStdString());
        // The number is filled in first, then both names in one call, so a name that contains
        // something like %3 is not mistaken for a placeholder.
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1 %2  (%3)")
                                                 .arg(i + 1)
                                                 .arg(QString::fromStdString(p.filename().string()),
                                                      QString::fromStdString(p.parent_path().string())));
        a->setData(file);
        // Although file is a reference into the local list, the capture by value copies the
        // string, which must last until the item is picked.
        connect(a, &QAction::triggered, this, [this, file] {
            std::error_code ec;
            // Checked here because openFile() would take a missing path for a new form. It also
            // comes before maybeSave(), so a dead entry raises no question about unsaved work.
            if (!std::filesystem::exists(file.toStdString(), ec)) {
                showError(file.toStdString() + " is no longer there; it is taken off the recent forms");
                forgetRecent(file);
                return;
            }
            if (maybeSave())
                openFile(file.toStdString());
        });
    }
    m_recentMenu->setEnabled(!files.isEmpty());
}

void DesignerWindow::showPropertyHelp()
{
    // The name is empty when no row is current, and the user is then told how to get help.
    const std::u16string name = m_properties->currentProperty();
    if (name.empty()) {
        MessageBox(handleOf(this), u"Choose a row of the properties window, then press F1 for its help.",
                   MessageIcon::Information);
        return;
    }
    // The property's own help string, as it stands.
    const std::u16string text = m_properties->helpText();
    MessageBox(handleOf(this), name + u"\n\n" + (text.empty() ? std::u16string(u"(no help)") : text),
               MessageIcon::Information);
}

// Moves the open mark to the document's path. It returns early when the path is unchanged, as
// after openFile(), which sets the mark itself. An untitled form has no mark. If marking fails,
// the form stays open without one and the reason goes to the status bar.
void DesignerWindow::markOpen()
{
    if (m_doc->path() == m_markedPath)
        return;
    m_openMark.reset();
    m_markedPath = m_doc->path();
    if (m_markedPath.empty())
        return;
    try {
        m_openMark = std::make_unique<FileOpenMark>(m_markedPath);
    } catch (const HostError& e) {
        statusBar()->showMessage(QString::fromStdString(e.what()));
    }
}

void DesignerWindow::setGridSize()
{
    bool ok = false;
    // The limits keep the step within Grid's range. The last number is the spin step, equal to the
    // minimum. Cancelling leaves ok false and the grid as it was.
    const int twips = QInputDialog::getInt(this, tr("Grid Size"), tr("Grid step in twips:"), m_grid.twips,
                                           Grid::kMinTwips, Grid::kMaxTwips, Grid::kMinTwips, &ok);
    if (ok) {
        m_grid.twips = twips;
        m_doc->form().widget()->update();
    }
}

// Opens the property dialog for the selected labels. It does nothing with no label selected or
// while a dialog is still there, so m_dialog stands for at most one.
void DesignerWindow::showProperties()
{
    std::vector<Vellumark*> controls;
    for (Site* s : m_doc->selection())
        controls.push_back(&s->control());
    if (controls.empty() || m_dialog)
        return;
    const std::vector<Site*> sites = m_doc->selection();
    Site* first = sites.front();
    m_dialog = std::make_unique<PropertyDialog>(makeLabelPage, controls, first->name(), this);
    // The page edits the first label and writes all its fields; the others get what the apply
    // changed on it. Each Apply (and OK) is one step.
    auto before = std::make_shared<PropertyValues>(propertyValues(*first));
    // On an error the snapshot is taken again from what the first label holds at that moment, so
    // the next Apply compares with the real state. The error then goes on to the dialog.
    m_dialog->setOnApplied([this, sites, first, before] {
        try {
            m_doc->edit([&] { copyChangedProperties(*first, *before, sites); });
        } catch (const HostError&) {
            *before = propertyValues(*first);
            throw;
        }
        *before = propertyValues(*first);
    });
    QDialog& window = m_dialog->window();
    connect(&window, &QDialog::finished, this, [this] {
        // Taken out before the queued step destroys the dialog; the exception pointer keeps the
        // error alive until it is shown.
        std::exception_ptr failure = m_dialog ? m_dialog->takeFailure() : nullptr;
        // Not from inside the dialog's own signal: it is destroyed once the signal returns.
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                // The dialog goes before an error is shown, and the keyboard focus returns to the
                // form.
                m_dialog.reset();
                m_overlay->setFocus();
                if (failure) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const HostError& e) {
                        showError(e.what());
                    }
                }
            },
            Qt::QueuedConnection);
    });
    // Blocks input to this window while the dialog is open, so the labels the callback points to
    // cannot be deleted from here. show() returns at once, and the rest of the work happens in the
    // signals.
    window.setWindowModality(Qt::WindowModal);
    window.show();
}

// Starts the form in a separate process from a copy of its present state, so unsaved changes are
// included and the user's own file is not written. The copy keeps the form's file name, or
// "Untitled.vmf" for one without a path.
void DesignerWindow::run()
{
    try {
        // The folder is made at the first run and kept in a member: QTemporaryDir deletes it on
        // destruction, and the detached program reads the copy after this method has returned.
        if (!m_runDir)
            m_runDir = std::make_unique<QTemporaryDir>();
        if (!m_runDir->isValid())
            vm::raise(err::kPathFileAccessError, "Cannot make a folder for the form to run: " + m_runDir->errorString().toStdString());
        const std::string name = m_doc->path().empty() ? std::string("Untitled.vmf")
                                                       : std::filesystem::path(m_doc->path()).filename().string();
        const std::string copy = (std::filesystem::path(m_runDir->path().toStdString()) / name).string();
        writeFileAtomically(copy, m_doc->state());
        // Unless another program is set, the designer's own executable is started again, this time
        // with the run command.
        const QString program = QString::fromStdString(m_runProgram.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                                                            : m_runProgram);
        // Arguments go to the program as they are: no shell sees the file's name.
        if (!QProcess::startDetached(program, {QString(kRunCommand), QString::fromStdString(copy)}))
            vm::raise(err::kFileNotFound, "Cannot start " + program.toStdString() + " to run the form");
        // Says that the program was started; a detached process is not followed any further here.
        statusBar()->showMessage(tr("Running %1").arg(QString::fromStdString(name)));
    } catch (const HostError& e) {
        showError(e.what());
    }
}

}  // namespace vm::designer
