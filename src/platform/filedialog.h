// The modal open-file and save-file dialogs of the platform's common dialogs.
#pragma once

#include <string>

#include "platform/usercontrol.h"

namespace vm {

class FileDialog {
public:
    // Filters as "Name (*.a *.b);;Other (*)", the first one chosen at the start.
    const std::u16string& filter() const { return m_filter; }
    void setFilter(std::u16string filter) { m_filter = std::move(filter); }
    // The chosen file's path (UTF-8, as the file system takes it); empty after a cancel.
    const std::string& fileName() const { return m_fileName; }
    void setFileName(std::string name) { m_fileName = std::move(name); }

    // Shows the dialog modally over the parent's window (0: no parent). Returns true when the
    // user chose a file; a cancel empties fileName() and raises nothing.
    bool showOpen(WindowHandle parent);
    // The same for a file to write: the dialog starts on fileName(), asks before replacing an
    // existing file and appends the first filter's first extension ("*.vmf" gives "vmf") to a
    // name typed without one.
    bool showSave(WindowHandle parent);

private:
    std::u16string m_filter;
    std::string m_fileName;
};

}  // namespace vm
