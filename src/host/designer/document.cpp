#include "host/designer/document.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>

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

bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

Document::Document() : m_form(std::make_unique<Form>(Form::Mode::Design))
{
    m_steps.push_back(state());
    m_savedStep = 0;
}

Document::Document(const std::string& path) : m_path(path)
{
    std::string bytes = formfile::readBytes(path);
    m_form = formfile::instantiate(formfile::parse(bytes, path), Form::Mode::Design);
    m_form->settle();
    m_diskBytes = std::move(bytes);
    m_steps.push_back(state());
    m_savedStep = 0;
}

Document::Document(const std::string& json, const std::string& path, bool modified) : m_path(path)
{
    const std::string source = path.empty() ? std::string("the recovered form") : recoveryPathOf(path);
    m_form = formfile::instantiate(formfile::parse(json, source), Form::Mode::Design);
    m_form->settle();
    if (!path.empty())
        continueOnError([&] { m_diskBytes = formfile::readBytes(path); });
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
    for (const Site* s : sites)
        if (s && std::find(refs.begin(), refs.end(), refOf(*s)) == refs.end())
            refs.push_back(refOf(*s));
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
        change();
    } catch (...) {
        failure = std::current_exception();
    }
    --m_editing;
    m_form->settle();
    const std::vector<Site*> wanted = m_picked ? *m_picked : before;
    m_picked.reset();
    std::vector<LabelRef> refs;
    for (Site* s : wanted)
        for (std::size_t i = 0; i < m_form->count(); ++i)
            if (&m_form->site(i) == s)
                refs.push_back(refOf(*s));
    const bool selectionMoved = refs != m_selection;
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
    while (m_step > 0 && (m_steps.size() > kMaxUndoSteps || bytes() > kMaxUndoBytes)) {
        m_steps.erase(m_steps.begin());
        --m_step;
        if (m_savedStep)
            m_savedStep = *m_savedStep == 0 ? std::nullopt : std::optional<std::size_t>(*m_savedStep - 1);
    }
}

void Document::replaceForm(const std::string& json)
{
    std::unique_ptr<Form> fresh = formfile::instantiate(formfile::parse(json, toUtf8(displayName())), Form::Mode::Design);
    fresh->settle();
    std::swap(m_form, fresh);
    std::erase_if(m_selection, [&](const LabelRef& r) { return !find(r); });
    emit formReplaced();
    fresh.reset();  // the old form goes after the windows let go of it
    emit selectionChanged();  // the selected sites are new objects, whatever their names
}

void Document::undo()
{
    if (!canUndo())
        return;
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
        const FileUpdateLock lock(m_path);
        if (over == SaveOver::WhatWasRead && changedOnDisk())
            throw ChangedOnDisk(err::kPathFileAccessError, m_path + " was changed on disk since it was opened or last "
                                                                    "saved; nothing was saved");
        formfile::save(*m_form, m_path);
        m_diskBytes = formfile::readBytes(m_path);
    }
    m_savedStep = m_step;
    // The form is safe on disk; a recovery file left behind is older than it and not offered.
    continueOnError([&] { removeRecovery(); });
    emit changed();
}

void Document::saveAs(const std::string& path)
{
    const std::string old = m_path;
    m_path = path;
    try {
        save(SaveOver::Anything);
    } catch (...) {
        m_path = old;
        throw;
    }
    if (!old.empty() && old != path)
        std::remove(recoveryPathOf(old).c_str());
}

std::string Document::readDisk() const { return formfile::readBytes(m_path); }

bool Document::changedOnDisk() const
{
    if (m_path.empty())
        return false;
    std::optional<std::string> now;
    continueOnError([&] { now = readDisk(); });
    return now != m_diskBytes;
}

void Document::reload()
{
    std::string bytes = readDisk();
    formfile::parse(bytes, m_path);  // a file that cannot be read is refused before anything changes
    replaceForm(bytes);
    m_diskBytes = std::move(bytes);
    std::string now = state();
    if (now != m_steps[m_step]) {
        m_steps.resize(m_step + 1);
        m_steps.push_back(std::move(now));
        ++m_step;
        trimHistory();
    }
    m_savedStep = m_step;
    continueOnError([&] { removeRecovery(); });
    emit changed();
}

std::string Document::recoveryPathOf(const std::string& formPath)
{
    const std::filesystem::path p(formPath);
    return (p.parent_path() / ("." + p.filename().string() + kRecoverySuffix)).string();
}

std::string Document::recoveryPath() const { return m_path.empty() ? std::string() : recoveryPathOf(m_path); }

Recovery Document::findRecovery(const std::string& formPath)
{
    Recovery r;
    const std::string path = recoveryPathOf(formPath);
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0)
        return r;
    // One older than the form was left by a save that could not remove it.
    struct stat form {};
    if (::stat(formPath.c_str(), &form) == 0 && !later(entry.st_mtim, form.st_mtim))
        return r;
    auto refuse = [&](const std::string& why) {
        r.refusal = "The recovery file " + path + " is not offered: " + why + ". The form opens as it was saved.";
        return r;
    };
    const InputFile file = readInputFile(path, limits::kMaxFormFileBytes, InputLinks::Refuse);
    if (file.fault != InputFault::None)
        return refuse(file.reason);
    // Checked on the file that was read, not on the name, which someone may change meanwhile.
    if (file.status.st_uid != ::geteuid())
        return refuse("it belongs to user " + std::to_string(file.status.st_uid) +
                      ", not to you, so this designer did not write it");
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
    if (m_path.empty())
        return;
    if (!modified())
        return removeRecovery();
    mode_t mode = kRecoveryMode;
    struct stat form {};
    if (::stat(m_path.c_str(), &form) == 0)
        mode &= form.st_mode;
    writeOwnFileAtomically(recoveryPath(), m_steps[m_step], mode);
}

void Document::removeRecovery()
{
    if (m_path.empty())
        return;
    if (std::remove(recoveryPath().c_str()) != 0 && errno != ENOENT)
        raise(fileErrorNumber(errno), "Cannot remove the recovery file " + recoveryPath());
}

}  // namespace vm::designer
