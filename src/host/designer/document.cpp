/*
 * Holds one form being designed and its undo history, and moves it to and from disk. Each step is
 * the whole form as JSON text, made by state(); edit() runs a change on the live form and
 * takeStep() appends the result, while undo, redo and reload build a new form from such text
 * through replaceForm(). The selection is kept as name and index pairs rather than pointers, so it
 * outlives the swap of forms. The saved step says which state matches the file, and the bytes last
 * read from disk reveal changes made by others. Recovery files carry the current step, beside the
 * form or in a folder for untitled forms.
 */
#include "host/designer/document.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QStandardPaths>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/vellumark.h"
#include "host/formfile.h"
#include "platform/error.h"
#include "platform/inputfile.h"
#include "platform/limits.h"
#include "platform/savefile.h"
#include "platform/text.h"

namespace vm::designer {

namespace {

constexpr char16_t kUntitled[] = u"Untitled";
constexpr char kRecoverySuffix[] = ".recovery";
// Permission bits of the group and of others.
constexpr mode_t kNotOwnerBits = 077;
constexpr char kUntitledFolder[] = "recovery";
constexpr char kUntitledPrefix[] = "untitled.";
// The folder of untitled forms' recovery files is its owner's alone.
constexpr mode_t kUntitledFolderMode = 0700;

// Strict, so equal times give false: findRecovery does not offer a recovery file stamped at the
// same instant as the form.
bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::string octal(mode_t mode)
{
    // The mask leaves at most four octal digits, so the text and its terminator fit. A mode of
    // 0100644 gives "0644", without the file type bits.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::int64_t processStartedAt()
{
    // The clock is read at the first call and the value kept, so the names made by this process
    // share one number.
    static const std::int64_t started =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return started;
}

// Whether the process `pid` is running (as far as this user can tell: one of another user's
// that answers EPERM is running too).
bool processRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// The process id in an untitled recovery file's name, or nothing when the name is not one.
std::optional<pid_t> pidOfUntitled(const std::string& name)
{
    const std::size_t prefix = sizeof kUntitledPrefix - 1;
    const std::size_t suffix = sizeof kRecoverySuffix - 1;
    // The length test comes first: it keeps the subtraction below from wrapping and demands at
    // least one character between prefix and suffix.
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kUntitledPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kRecoverySuffix) != 0)
        return std::nullopt;
    // The suffix begins with a dot, so a name with the process id alone also parses. In
    // "untitled.4242.1700000000000.1.recovery" the digits up to the first dot after the prefix
    // give 4242.
    const std::size_t dot = name.find('.', prefix);
    if (dot == std::string::npos || dot == prefix)
        return std::nullopt;
    long long pid = 0;
    for (std::size_t i = prefix; i < dot; ++i) {
        // Checked before multiplying, so the value stays far inside long long however many digits
        // the name has. With a 32-bit pid_t, 214748364 may still take one more digit; the range
        // test after the loop rejects a result such as 2147483649.
        if (name[i] < '0' || name[i] > '9' || pid > std::numeric_limits<pid_t>::max() / 10)
            return std::nullopt;
        pid = pid * 10 + (name[i] - '0');
    }
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Makes the untitled recovery folder when it is missing; one that is a link or not the
// user's own folder is refused.
void makeUntitledFolder(const std::string& folder)
{
    std::error_code ec;
    // Only the parents are made here. The folder itself is left to mkdir below, which can give it
    // the owner-only mode from the start.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    if (ec)
        raise(fileErrorNumber(ec.value()), "Cannot make the folder " + std::filesystem::path(folder).parent_path().string() +
                                               ": " + ec.message());
    if (::mkdir(folder.c_str(), kUntitledFolderMode) != 0 && errno != EEXIST)
        raise(fileErrorNumber(errno), "Cannot make the folder " + folder + ": " + std::strerror(errno));
    // A folder that existed already passes mkdir with EEXIST, so its kind and owner are checked
    // here. lstat does not follow a link, so a link to a directory fails the S_ISDIR test.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        raise(fileErrorNumber(errno), "Cannot read the folder " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        raise(err::kPathFileAccessError, "The recovery folder " + folder +
                                             " is not a folder of your own; the untitled form's work is not kept");
}

}  // namespace

// A blank form starts with one step that counts as saved, so it has no unsaved changes.
Document::Document() : m_form(std::make_unique<Form>(Form::Mode::Design))
{
    m_steps.push_back(state());
    m_savedStep = 0;
}

Document::Document(const std::string& path) : m_path(path)
{
    // The bytes are kept as read, for changedOnDisk to compare. The first step is captured from
    // the settled form instead, because takeStep compares against text that state() produced, and
    // the file may be laid out differently.
    std::string bytes = formfile::readBytes(path);
    m_form = formfile::instantiate(formfile::parse(bytes, path), Form::Mode::Design);
    m_form->settle();
    m_diskBytes = std::move(bytes);
    m_steps.push_back(state());
    m_savedStep = 0;
}

// Takes the form from recovered text while `path` stays the file it belongs to; an empty path
// gives an untitled form. Parse errors name the recovery file, since that is where the text came
// from.
Document::Document(const std::string& json, const std::string& path, bool modified) : m_path(path)
{
    const std::string source = path.empty() ? std::string("the recovered form") : recoveryPathOf(path);
    m_form = formfile::instantiate(formfile::parse(json, source), Form::Mode::Design);
    m_form->settle();
    if (!path.empty())
        attempt([&] { m_diskBytes = formfile::readBytes(path); });
    // With `modified` set no step counts as saved, so even the first state is unsaved work.
    m_steps.push_back(state());
    if (!modified)
        m_savedStep = 0;
}

Document::~Document() = default;

std::u16string Document::displayName() const
{
    if (m_path.empty())
        return kUntitled;
    return fromUtf8(std::filesystem::path(m_path).filename().string());
}

std::string Document::state() { return formfile::toJson(formfile::capture(*m_form)); }

std::vector<Site*> Document::selection()
{
    // References that match no label are skipped, so the result can be shorter than the stored
    // selection. The pointers hold only until the form is replaced or a label removed.
    std::vector<Site*> sites;
    for (const LabelRef& ref : m_selection)
        if (Site* s = find(ref))
            sites.push_back(s);
    return sites;
}

bool Document::isSelected(const Site& site) const
{
    const LabelRef ref = refOf(site);
    for (const LabelRef& r : m_selection)
        if (equalsIgnoreCase(r.name, ref.name) && r.index == ref.index)
            return true;
    return false;
}

void Document::select(const std::vector<Site*>& sites)
{
    std::vector<LabelRef> refs;
    // Null entries and repeats are dropped, and the order of the rest is kept.
    for (const Site* s : sites)
        if (s && std::find(refs.begin(), refs.end(), refOf(*s)) == refs.end())
            refs.push_back(refOf(*s));
    // Remembered before the comparison below may return: during an edit the picked labels could be
    // the ones already selected and still be renamed later in the same change. edit() then follows
    // them by site.
    if (m_editing > 0)
        m_picked = sites;
    if (refs == m_selection)
        return;
    m_selection = std::move(refs);
    emit selectionChanged();
}

LabelRef Document::refOf(const Site& site) { return {site.name(), site.index}; }

Site* Document::find(const LabelRef& ref)
{
    for (std::size_t i = 0; i < m_form->count(); ++i) {
        Site& s = m_form->site(i);
        if (equalsIgnoreCase(s.name(), ref.name) && s.index == ref.index)
            return &s;
    }
    return nullptr;
}

void Document::edit(const std::function<void()>& change)
{
    // The selection is followed by its sites, since the change may rename a label or remove
    // it, unless the change selects labels itself.
    const std::vector<Site*> before = selection();
    m_picked.reset();
    ++m_editing;
    std::exception_ptr failure;
    try {
        // A failure is held back, not passed on at once, because the change may have altered the
        // form before it threw. Settling, the selection and the undo step are brought in line
        // first, and the exception is rethrown at the end.
        change();
    } catch (...) {
        failure = std::current_exception();
    }
    --m_editing;
    m_form->settle();
    const std::vector<Site*> wanted = m_picked ? *m_picked : before;
    m_picked.reset();
    std::vector<LabelRef> refs;
    // A site the change removed leaves a dangling pointer in the list. It is only compared by
    // address with the sites still in the form, and read only after a match.
    for (Site* s : wanted)
        for (std::size_t i = 0; i < m_form->count(); ++i)
            if (&m_form->site(i) == s)
                refs.push_back(refOf(*s));
    const bool selectionMoved = refs != m_selection;
    // Set before takeStep, whose changed signal would otherwise reach listeners while the
    // selection still held the old names.
    m_selection = std::move(refs);
    takeStep();
    if (selectionMoved)
        emit selectionChanged();
    if (failure)
        std::rethrow_exception(failure);
}

void Document::takeStep()
{
    std::string now = state();
    if (now == m_steps[m_step]) {
        emit changed();  // a refused edit: windows show what the labels read back
        return;
    }
    // An edit after undo drops the steps that could be redone. With steps 0 to 4 and the current
    // step 2, steps 3 and 4 go and the new state becomes step 3; a saved step of 4 is forgotten,
    // since its number would now mean another state.
    m_steps.resize(m_step + 1);
    if (m_savedStep && *m_savedStep > m_step)
        m_savedStep.reset();  // the saved state was on the branch just cut off
    m_steps.push_back(std::move(now));
    ++m_step;
    trimHistory();
    emit changed();
}

void Document::trimHistory()
{
    auto bytes = [&] {
        std::size_t n = 0;
        for (const std::string& s : m_steps)
            n += s.size();
        return n;
    };
    // Steps go from the oldest end, and the loop stops when the current one is first, so a single
    // state larger than kMaxUndoBytes is still kept. Both callers have just cut off the redo
    // steps, so the current step is the last.
    while (m_step > 0 && (m_steps.size() > kMaxUndoSteps || bytes() > kMaxUndoBytes)) {
        m_steps.erase(m_steps.begin());
        --m_step;
        // Indexes shift down by one with the erased step. If the saved state was that step, undo
        // can no longer reach it and no step counts as saved.
        if (m_savedStep)
            m_savedStep = *m_savedStep == 0 ? std::nullopt : std::optional<std::size_t>(*m_savedStep - 1);
    }
}

void Document::replaceForm(const std::string& json)
{
    // The new form is complete before any member changes, so text that fails to parse leaves the
    // document as it was.
    std::unique_ptr<Form> fresh = formfile::instantiate(formfile::parse(json, toUtf8(displayName())), Form::Mode::Design);
    fresh->settle();
    // Where each selected label stands in the form: a label the step renamed is found there.
    std::vector<std::optional<std::size_t>> places;
    for (const LabelRef& r : m_selection) {
        const Site* s = find(r);
        std::optional<std::size_t> at;
        for (std::size_t i = 0; s && i < m_form->count(); ++i)
            if (&m_form->site(i) == s)
                at = i;
        places.push_back(at);
    }
    const std::size_t oldCount = m_form->count();
    std::swap(m_form, fresh);
    std::vector<LabelRef> kept;
    // Names are tried first, then positions. If a selected label at position 3 goes back to its
    // former name and the number of labels is unchanged, the label at position 3 of the new form
    // is selected. When the counts differ positions prove nothing, and the reference is dropped.
    for (std::size_t i = 0; i < m_selection.size(); ++i) {
        if (find(m_selection[i]))
            kept.push_back(m_selection[i]);
        else if (places[i] && m_form->count() == oldCount)
            kept.push_back(refOf(m_form->site(*places[i])));
    }
    m_selection = std::move(kept);
    emit formReplaced();
    fresh.reset();  // the old form goes after the windows let go of it
    emit selectionChanged();  // the selected sites are new objects, whatever their names
}

void Document::undo()
{
    if (!canUndo())
        return;
    // The step index moves only after the replacement succeeded, so an exception leaves it
    // matching the form still shown. redo() keeps the same order.
    replaceForm(m_steps[m_step - 1]);
    --m_step;
    emit changed();
}

void Document::redo()
{
    if (!canRedo())
        return;
    replaceForm(m_steps[m_step + 1]);
    ++m_step;
    emit changed();
}

void Document::save(SaveOver over)
{
    if (m_path.empty())
        raise(err::kPathNotFound, "The form has no file yet: save it as a new file");
    m_form->settle();
    {
        // The lock spans the check, the write and the reading back, so that others who take the
        // same lock cannot write in between.
        const FileUpdateLock lock(m_path);
        if (over == SaveOver::WhatWasRead && changedOnDisk())
            throw ChangedOnDisk(err::kPathFileAccessError, m_path + " was changed on disk since it was opened or last "
                                                                    "saved; nothing was saved");
        formfile::save(*m_form, m_path);
        // Read back from the file, so that changedOnDisk compares with what the save really left
        // there.
        m_diskBytes = formfile::readBytes(m_path);
    }
    m_savedStep = m_step;
    // The form is safe on disk; a recovery file left behind is older than it and not offered.
    attempt([&] { removeRecovery(); });
    emit changed();
}

void Document::saveAs(const std::string& path)
{
    // The path changes before save() runs, because save() writes, reads back and clears recovery
    // by m_path; a failure puts the old path back. The old recovery path must be taken first,
    // since recoveryPath() depends on m_path too.
    const std::string old = m_path;
    const std::string oldRecovery = recoveryPath();
    m_path = path;
    try {
        save(SaveOver::Anything);
    } catch (...) {
        m_path = old;
        throw;
    }
    // The untitled form's recovery file, or the one beside the form it was before.
    if (!oldRecovery.empty() && oldRecovery != recoveryPath())
        std::remove(oldRecovery.c_str());
}

std::string Document::readDisk() const { return formfile::readBytes(m_path); }

bool Document::changedOnDisk() const
{
    if (m_path.empty())
        return false;
    // Stays empty when the read fails, and an empty value differs from any bytes read earlier, so
    // a file that vanished counts as changed.
    std::optional<std::string> now;
    attempt([&] { now = readDisk(); });
    return now != m_diskBytes;
}

void Document::reload()
{
    std::string bytes = readDisk();
    formfile::parse(bytes, m_path);  // a file that cannot be read is refused before anything changes
    replaceForm(bytes);
    m_diskBytes = std::move(bytes);
    std::string now = state();
    // The reloaded form becomes a new step after the current one, so undo can bring back the work
    // it replaced. If it equals the current step, the history is left alone, redo steps included.
    if (now != m_steps[m_step]) {
        m_steps.resize(m_step + 1);
        m_steps.push_back(std::move(now));
        ++m_step;
        trimHistory();
    }
    m_savedStep = m_step;
    attempt([&] { removeRecovery(); });
    emit changed();
}

std::string Document::recoveryPathOf(const std::string& formPath)
{
    const std::filesystem::path p(formPath);
    // The file sits hidden in the form's own folder: "forms/card.json" gives
    // "forms/.card.json.recovery".
    return (p.parent_path() / ("." + p.filename().string() + kRecoverySuffix)).string();
}

std::string Document::recoveryPath() const { return m_path.empty() ? m_untitledRecovery : recoveryPathOf(m_path); }

std::string Document::untitledRecoveryFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty result means there is no place for untitled recovery files; the two functions below
    // then return nothing.
    if (data.isEmpty())
        return {};
    return (std::filesystem::path(data.toStdString()) / kUntitledFolder).string();
}

std::string Document::newUntitledRecoveryPath()
{
    static std::atomic<int> windows{0};
    const std::string folder = untitledRecoveryFolder();
    if (folder.empty())
        return {};
    // The process id lets findUntitledRecoveries skip designers still running. Ids are reused by
    // the system, so the time is added to tell processes apart, and the counter tells windows of
    // one process apart, starting at 1.
    const std::string name = kUntitledPrefix + std::to_string(::getpid()) + "." + std::to_string(processStartedAt()) +
                             "." + std::to_string(++windows) + kRecoverySuffix;
    return (std::filesystem::path(folder) / name).string();
}

std::vector<UntitledRecovery> Document::findUntitledRecoveries()
{
    std::vector<UntitledRecovery> found;
    const std::string folder = untitledRecoveryFolder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)))
        return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::optional<pid_t> pid = pidOfUntitled(entry.path().filename().string());
        // A running process, this one included, still owns its files, so they are passed over.
        if (!pid || processRunning(*pid))
            continue;
        UntitledRecovery r{entry.path().string(), readRecovery(entry.path().string())};
        // Refused files are listed too, so their reason can be shown. A file that disappeared
        // since the listing has neither an offer nor a refusal and is left out.
        if (r.recovery.offered || !r.recovery.refusal.empty())
            found.push_back(std::move(r));
    }
    std::sort(found.begin(), found.end(), [](const UntitledRecovery& a, const UntitledRecovery& b) {
        return a.recovery.writtenAt != b.recovery.writtenAt ? a.recovery.writtenAt < b.recovery.writtenAt : a.path < b.path;
    });
    return found;
}

Recovery Document::findRecovery(const std::string& formPath)
{
    const std::string path = recoveryPathOf(formPath);
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0)
        return {};
    // One older than the form was left by a save that could not remove it.
    struct stat form {};
    // The age only matters when the form exists; with the form gone, its recovery file is
    // considered whatever its time.
    if (::stat(formPath.c_str(), &form) == 0 && !later(entry.st_mtim, form.st_mtim))
        return {};
    Recovery r = readRecovery(path);
    if (!r.refusal.empty())
        r.refusal += " The form opens as it was saved.";
    return r;
}

Recovery Document::readRecovery(const std::string& path)
{
    Recovery r;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0)
        return r;
    auto refuse = [&](const std::string& why) {
        r.refusal = "The recovery file " + path + " is not offered: " + why + ".";
        return r;
    };
    // The size is limited and links are refused. The owner and permission checks use the status
    // that came with this read.
    const InputFile file = readInputFile(path, limits::kMaxFormFileBytes, InputLinks::Refuse);
    if (file.fault != InputFault::None)
        return refuse(file.reason);
    // Checked on the file that was read, not on the name, which someone may change meanwhile.
    if (file.status.st_uid != ::geteuid())
        return refuse("it belongs to user " + std::to_string(file.status.st_uid) +
                      ", not to you, so this designer did not write it");
    // Any group or other bit is enough to refuse: 0644 leaves 044 under the mask, while 0600
    // leaves nothing.
    if (file.status.st_mode & kNotOwnerBits)
        return refuse("others may read or change it (permissions " + octal(file.status.st_mode) +
                      "), so it may not hold what this designer wrote");
    r.offered = true;
    r.state = file.bytes;
    r.writtenAt = file.status.st_mtim.tv_sec;
    return r;
}

void Document::writeRecovery()
{
    if (recoveryPath().empty())
        return;
    // An unmodified form has nothing to recover, so an earlier recovery file is removed rather
    // than left to be offered.
    if (!modified())
        return removeRecovery();
    mode_t mode = kRecoveryMode;
    struct stat form {};
    // Masking only takes bits away, so the recovery file never grants more than the form's own
    // file does.
    if (!m_path.empty() && ::stat(m_path.c_str(), &form) == 0)
        mode &= form.st_mode;
    if (m_path.empty())
        makeUntitledFolder(std::filesystem::path(m_untitledRecovery).parent_path().string());
    // Writes the current step's text as it stands, without capturing the form again, so changes
    // not yet taken as a step are not in it.
    writeOwnFileAtomically(recoveryPath(), m_steps[m_step], mode);
}

void Document::removeRecovery()
{
    if (recoveryPath().empty())
        return;
    // A file that is already gone counts as removed. Other failures are raised; save() and
    // reload() wrap the call in attempt, while writeRecovery() lets them reach its caller.
    if (std::remove(recoveryPath().c_str()) != 0 && errno != ENOENT)
        raise(fileErrorNumber(errno), "Cannot remove the recovery file " + recoveryPath());
}

}  // namespace vm::designer
