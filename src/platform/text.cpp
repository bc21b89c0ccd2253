/*
 * Converts text between UTF-8 and UTF-16, compares and folds names by ASCII case, and quotes
 * values for messages. Both converters replace what they cannot decode or encode with U+FFFD
 * instead of failing, so callers get no error signal. Comparison and folding share one letter
 * mapping, which keeps them in agreement. Quoting escapes and cuts in UTF-16 and converts to UTF-8
 * last.
 */
#include "platform/text.h"

#include "platform/limits.h"

#include <algorithm>
#include <cstdint>

namespace vm {

std::u16string fromUtf8(std::string_view s)
{
    std::u16string out;
    // The byte count is enough room: one byte gives at most one UTF-16 unit, and four bytes give
    // two.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // These defaults stand when no branch matches: a stray continuation byte, or a sequence
        // cut off by the end of input, yields U+FFFD and advances one byte. The input E2 82 alone
        // therefore gives two replacement characters.
        uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        // Code points above the 16-bit range become a surrogate pair: U+1F600 less 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
        i += len;
    }
    return out;
}

std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            // Skips the low surrogate already merged into cp; otherwise the next pass would write
            // it again as U+FFFD.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {
template <class Ch>
Ch lowerAscii(Ch c) { return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c - 'A' + 'a') : c; }
template <class View>
bool equalsIgnoreCaseImpl(View a, View b)
{
    // Lowering maps one unit to one unit, so different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}
}  // namespace

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) { return equalsIgnoreCaseImpl(a, b); }

std::u16string foldCase(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = lowerAscii(c);
    return out;
}

std::string quotedValue(std::u16string_view value)
{
    std::u16string shown;
    const bool cut = value.size() > limits::kMaxQuotedChars;
    std::size_t keep = std::min(value.size(), limits::kMaxQuotedChars);
    // A high surrogate in the last kept place would lose its partner and reach toUtf8 alone, which
    // would show U+FFFD.
    if (cut && value[keep - 1] >= 0xD800 && value[keep - 1] <= 0xDBFF)
        --keep;  // a pair is kept whole or not at all
    // Escaping comes after the cut, so no escape is split, but the shown text can be longer than
    // the limit.
    for (char16_t c : value.substr(0, keep)) {
        if (c == u'\n')
            shown += u"\\n";
        else if (c == u'\r')
            shown += u"\\r";
        else if (c == u'\t')
            shown += u"\\t";
        else if (c < 0x20 || c == 0x7F) {
            static constexpr char16_t kHex[] = u"0123456789abcdef";
            shown += u"\\x";
            // Two hex digits suffice because c is at most 0x7F here: 0x1B shows as \x1b.
            shown += kHex[(c >> 4) & 0xF];
            shown += kHex[c & 0xF];
        } else {
            shown += c;
        }
    }
    if (cut)
        shown += u"...";
    return "\"" + toUtf8(shown) + "\"";
}

std::string quotedValue(std::string_view utf8Value) { return quotedValue(fromUtf8(utf8Value)); }
// Compares bytes without decoding; those of non-ASCII characters must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) { return equalsIgnoreCaseImpl(a, b); }

}  // namespace vm
