// A small JSON writer that keeps members in the order they are written and writes numbers as
// the caller formats them: one member or element a line, two spaces an indentation level,
// and objects that fit a line (a font, an embedded picture) on one line. The form file and
// the type library write with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

class JsonWriter {
public:
    void beginObject() { open('{', false); }
    // An object written on one line: {"a": 1, "b": 2}.
    void beginInlineObject() { open('{', true); }
    void endObject() { close('}'); }
    void beginArray() { open('[', false); }
    void endArray() { close(']'); }

    void key(std::string_view utf8);
    void key(std::u16string_view text);
    void string(std::string_view utf8);
    void string(std::u16string_view text);
    void number(int64_t n);
    void boolean(bool b);
    void null();
    // A value that is JSON text already (a formatted real, a kept fragment).
    void raw(std::string_view json);
    void stringArray(const std::vector<std::string_view>& items);

    // The text, ending with a line break.
    std::string take();

    // A string as JSON text: quotes, the usual escapes, \u00XX for the other control characters
    // and for a lone surrogate; everything else as UTF-8.
    static std::string quoted(std::u16string_view text);

private:
    struct Level {
        bool empty{true};
        bool inlined{false};
    };
    void open(char bracket, bool inlined);
    void close(char bracket);
    void separate();
    void newline();

    static constexpr std::size_t kIndent = 2;
    std::string m_out{};
    std::vector<Level> m_levels{};
    bool m_afterKey{false};
};

}  // namespace vm
