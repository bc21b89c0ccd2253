// UTF-16 text across the boundary to Qt's widgets, for the components that show text.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vm::platform {

inline QString toQString(std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }
inline std::u16string fromQString(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

}  // namespace vm::platform
