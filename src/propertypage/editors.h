// The rules the property page's editors share: the Enter key of a multi-line box, and numbers
// as the page's text boxes show and read them (C locale, a decimal point, whatever the
// desktop's locale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::editors {

// The text after Enter in a box with the caret at `caret` and `selected` characters selected:
// the selection replaced by CR LF, and the caret after it.
struct LineBreak {
    std::u16string text;
    int32_t caret{0};
};
LineBreak insertLineBreak(std::u16string_view text, int32_t caret, int32_t selected);

// The number a text stands for, as the host reads typed numbers; nullopt for anything else.
std::optional<double> numberFromText(std::u16string_view text);
// Decimal text of a single-precision value with up to 7 significant digits (45, 22.5).
std::u16string singleText(float value);
// Decimal text of a double-precision value (2.5, -1).
std::u16string doubleText(double value);

}  // namespace vm::editors
