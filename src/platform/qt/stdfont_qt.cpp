/*
 * Copies name, point size, weight, italic, underline and strikeout field by field between the
 * standard font object and QFont, in both directions.
 */
#include "platform/qt/stdfont_qt.h"

#include "platform/qt/text_qt.h"

namespace vm::platform {

QFont qFontOf(const StdFont& font)
{
    QFont f(toQString(font.name()));
    f.setPointSizeF(font.size().toDouble());
    // The weight crosses as the same number here and in stdFontOf, with no mapping between scales.
    f.setWeight(static_cast<QFont::Weight>(font.weight()));
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikethrough());
    return f;
}

std::shared_ptr<StdFont> stdFontOf(const QFont& f)
{
    auto font = StdFont::create();
    font->setName(fromQString(f.family()));
    font->setSize(Currency::fromDouble(f.pointSizeF()));
    font->setWeight(static_cast<int16_t>(f.weight()));
    font->setItalic(f.italic());
    font->setUnderline(f.underline());
    font->setStrikethrough(f.strikeOut());
    return font;
}

}  // namespace vm::platform
