/*
 * Lists the font families Qt's database reports, sorted without regard to case, and returns them
 * as UTF-16 strings in that order, ready to show in a list.
 */
#include "platform/fontfamilies.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

#include "platform/qt/text_qt.h"

namespace vm {

std::vector<std::u16string> fontFamilies()
{
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    std::vector<std::u16string> out;
    out.reserve(std::size_t(families.size()));
    for (const QString& f : families)
        out.push_back(platform::fromQString(f));
    return out;
}

}  // namespace vm
