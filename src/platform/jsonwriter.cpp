/*
 * Builds JSON by appending to one string, while a stack of open containers decides on commas, line
 * breaks and indentation. Keys, values and opening brackets pass through separate() first, which
 * writes what must stand before them. Callers keep the order: one value after each key, and each
 * container closed before the text is taken.
 */
#include "platform/jsonwriter.h"

#include "platform/text.h"

namespace vm {

void JsonWriter::open(char bracket, bool inlined)
{
    // Runs before the push, because the comma and indentation belong to the enclosing container.
    separate();
    m_out += bracket;
    // Everything inside an inline container is on its line too.
    m_levels.push_back({true, inlined || (!m_levels.empty() && m_levels.back().inlined)});
}

// Needs an open container. Its level is popped before the line break, so the bracket lines up with
// the parent's indentation; an empty container closes on the same line.
void JsonWriter::close(char bracket)
{
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (!level.empty && !level.inlined)
        newline();
    m_out += bracket;
}

// Before every key, and every value that is not a key's: the comma and the line break.
void JsonWriter::separate()
{
    // The key has already written the separator, so its value stays on the key's line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    if (!level.empty)
        m_out += level.inlined ? ", " : ",";
    if (!level.inlined)
        newline();
    level.empty = false;
}

void JsonWriter::newline()
{
    m_out += '\n';
    m_out.append(m_levels.size() * kIndent, ' ');
}

void JsonWriter::key(std::string_view utf8) { key(fromUtf8(utf8)); }
void JsonWriter::key(std::u16string_view text)
{
    separate();
    m_out += quoted(text);
    m_out += ": ";
    m_afterKey = true;
}
void JsonWriter::string(std::string_view utf8) { string(fromUtf8(utf8)); }
void JsonWriter::string(std::u16string_view text)
{
    separate();
    m_out += quoted(text);
}
void JsonWriter::number(int64_t n) { raw(std::to_string(n)); }
void JsonWriter::boolean(bool b) { raw(b ? "true" : "false"); }
void JsonWriter::null() { raw("null"); }
// The text goes in unescaped, so it must already be a valid JSON value.
void JsonWriter::raw(std::string_view json)
{
    separate();
    m_out += json;
}
void JsonWriter::stringArray(const std::vector<std::string_view>& items)
{
    beginArray();
    for (const auto& item : items)
        string(item);
    endArray();
}

std::string JsonWriter::take()
{
    // The text is moved out, so this is the last call on a document.
    m_out += '\n';
    return std::move(m_out);
}

std::string JsonWriter::quoted(std::u16string_view s)
{
    std::string out = "\"";
    auto hex = [&](unsigned v) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += "\\u";
        // Highest digit first: 0x1F gives 0, 0, 1, f.
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kDigits[(v >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        switch (c) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        case u'\b': out += "\\b"; continue;
        case u'\f': out += "\\f"; continue;
        default: break;
        }
        if (c < 0x20) {
            hex(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Both halves are converted together, since neither has a UTF-8 form alone: D83D DE00
            // becomes one four-byte character, and the extra step skips the second half.
            out += toUtf8(s.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            hex(c);  // a lone surrogate has no UTF-8 form
        } else {
            out += toUtf8(s.substr(i, 1));
        }
    }
    return out + "\"";
}

}  // namespace vm
