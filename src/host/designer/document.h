// What a designer window edits: one form at design time, the file it came from, its undo
// history and the selection. Every change runs through edit(), which lets the form settle and
// takes one undo step: the whole form's saved state (its form-file JSON), so that an undo
// restores exactly what a save would have written.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/form.h"
#include "platform/error.h"

#include <sys/types.h>

namespace vm::designer {

// A label as the selection remembers it across a new form (undo makes a new one).
struct LabelRef {
    std::u16string name;
    std::optional<int16_t> index;
    bool operator==(const LabelRef&) const = default;
};

// A save that found the file holding other bytes than the ones the document last read or
// saved: someone else changed it. Nothing was written.
class ChangedOnDisk : public HostError {
public:
    using HostError::HostError;
};

// What a save may replace: only the bytes the document last read or saved, or whatever is there.
enum class SaveOver { WhatWasRead, Anything };

// A recovery file found beside a form when it is opened.
struct Recovery {
    bool offered{false};
    std::string state;            // the unsaved work, when offered
    std::int64_t writtenAt{0};    // when it was written, in seconds since 1970 (UTC)
    std::string refusal;          // why a recovery file that is there is not offered
};

// A recovery file an untitled form left in the user's data folder, by a designer no longer running.
struct UntitledRecovery {
    std::string path;
    Recovery recovery;
};

class Document final : public QObject {
    Q_OBJECT
public:
    // The undo history keeps at most this many steps, and at most kMaxUndoBytes of saved
    // states together; the oldest steps go first.
    static constexpr std::size_t kMaxUndoSteps = 200;
    static constexpr std::size_t kMaxUndoBytes = std::size_t{256} << 20;

    // A new, untitled form.
    Document();
    // The form in `path`. Raises the form file's HostError (the file, the line and the column).
    explicit Document(const std::string& path);
    // A form from its saved state, as `path` (which may be empty: untitled), modified or not.
    Document(const std::string& json, const std::string& path, bool modified);
    ~Document() override;

    Form& form() { return *m_form; }
    // The file the form is saved to; empty while it is untitled.
    const std::string& path() const { return m_path; }
    // The file's name, or "Untitled".
    std::u16string displayName() const;
    bool modified() const { return m_savedStep != m_step; }

    // The form's saved state now (form-file JSON), as save would write it.
    std::string state();

    // The selected labels, in the order they were selected; none: the form is selected.
    std::vector<Site*> selection();
    bool formSelected() const { return m_selection.empty(); }
    bool isSelected(const Site& site) const;
    void select(const std::vector<Site*>& sites);
    void selectForm() { select({}); }
    static LabelRef refOf(const Site& site);
    Site* find(const LabelRef& ref);

    // Runs one change, lets the form settle and takes an undo step when the saved state
    // changed. A change that raises keeps what it did (a setter that stored its value and
    // then failed), takes the step all the same and raises again.
    void edit(const std::function<void()>& change);

    bool canUndo() const { return m_step > 0; }
    bool canRedo() const { return m_step + 1 < m_steps.size(); }
    void undo();
    void redo();

    // Saves to path() (or to `path`, which the document takes), atomically; raises the save's
    // HostError with nothing changed. Afterwards the document is unmodified. The file's update
    // lock is held from the check to the save: a file that holds other bytes than the ones last
    // read or saved raises ChangedOnDisk, unless `over` lets the save replace anything. Save As
    // replaces what is there (its dialog asked).
    void save(SaveOver over = SaveOver::WhatWasRead);
    void saveAs(const std::string& path);
    // The bytes the file held when it was read or last saved: a save over a file that holds
    // other bytes now would overwrite someone else's change.
    bool changedOnDisk() const;
    // Reads the file again, as a new form (undoable: the reload is one step).
    void reload();

    // The recovery file beside the form (".NAME.recovery"): written with the state after
    // changes, removed by a save or a discard. For an untitled form, the one its window gave it
    // (setUntitledRecoveryPath), or none.
    std::string recoveryPath() const;
    void setUntitledRecoveryPath(std::string path) { m_untitledRecovery = std::move(path); }
    // Untitled forms' recovery files lie in "recovery" in the user's data folder
    // (QStandardPaths::AppDataLocation), one for each untitled window:
    // "untitled.PID.STARTED.N.recovery", of the process, the time it started the first one
    // (milliseconds since 1970) and the window's number in it.
    static std::string untitledRecoveryFolder();
    static std::string newUntitledRecoveryPath();
    // The untitled recovery files of processes that are no longer running, oldest first; each
    // read and checked as findRecovery checks one (the user's own, private, not a link).
    static std::vector<UntitledRecovery> findUntitledRecoveries();
    static std::string recoveryPathOf(const std::string& formPath);
    // The recovery file of the form at `formPath`, when it holds work newer than the form. One
    // that is a link, or is not the user's, or that others may read or change, is not offered:
    // someone else may have put it there.
    static Recovery findRecovery(const std::string& formPath);
    // The recovery file is its owner's alone, or as strict as the form when that is stricter.
    static constexpr mode_t kRecoveryMode = 0600;
    // Written as a new file that replaces whatever holds the name, never through a link.
    void writeRecovery();
    void removeRecovery();

signals:
    // The form object was replaced (undo, redo, reload): widgets showing it must take the new one.
    void formReplaced();
    void selectionChanged();
    // After every step taken, undone or redone, and after a save.
    void changed();

private:
    void replaceForm(const std::string& json);
    void takeStep();
    void trimHistory();
    std::string readDisk() const;
    // The recovery file at `path`, read and checked; not offered when it is not there.
    static Recovery readRecovery(const std::string& path);

    std::unique_ptr<Form> m_form;
    std::string m_path;
    std::string m_untitledRecovery;
    std::vector<std::string> m_steps;  // saved states; m_steps[m_step] is the form now
    std::size_t m_step{0};
    // The step that is on disk; none after the history dropped it or for an untitled form.
    std::optional<std::size_t> m_savedStep;
    std::optional<std::string> m_diskBytes;
    std::vector<LabelRef> m_selection;
    // While a change runs: the labels it selected, if it selected any.
    int m_editing{0};
    std::optional<std::vector<Site*>> m_picked;
};

}  // namespace vm::designer
