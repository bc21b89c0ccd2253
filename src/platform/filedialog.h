// The modal open-file dialog of the platform's common dialogs.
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

private:
    std::u16string m_filter;
    std::string m_fileName;
};

}  // namespace vm
