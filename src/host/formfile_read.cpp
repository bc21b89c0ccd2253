// Reading a form file: the JSON text, checked as the format asks, into a FormRecord.
#include "host/formfile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>

#include "host/formfile_p.h"
#include "host/properties.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/inputfile.h"
#include "platform/limits.h"
#include "platform/picture.h"
#include "platform/savefile.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::formfile {

// The shortest form of a double takes far fewer than 64 characters, so the buffer cannot run out.
// to_chars writes no terminating NUL, so the text is cut at the end it returns. A whole value
// comes out without a fraction: 2.0 gives 2 in checkVersion's message.
std::string detail::numberText(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

using namespace detail;

namespace {

using extender::kIndex;
using extender::kName;

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Faults of the text and of its format end here with one error number, kInvalidFileFormat. It does
// not return, so code after a check may rely on what was checked. A passed picture budget does not
// come this way: it keeps the out of memory number.
[[noreturn]] void invalidFile(const std::string& fileName, const std::string& what)
{
    raise(kInvalidFileFormat, "Cannot read the form file " + fileName + ": " + what);
}

// ---- reading --------------------------------------------------------------------------

// Where a byte of the text is, as an editor counts: lines from 1, and characters (not bytes)
// from 1 within the line.
std::pair<int, int> lineAndColumn(std::string_view text, std::size_t at)
{
    at = std::min(at, text.size());
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    int column = 1;
    for (std::size_t i = lineStart; i < at; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)  // count characters, not bytes
            ++column;
    return {line, column};
}

std::u16string u16(const QString& s) { return s.toStdU16String(); }

// ASCII only and independent of the locale. memberPlace and isControlName share this test, so a
// change here alters both which label names a file may hold and how places are printed.
bool isNameCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A member's place for messages, "controls[3].properties.MouseIcon"; a key that is not a plain
// name is quoted, so that a line break in it cannot start a line of the message.
std::string memberPlace(const std::string& where, std::u16string_view key)
{
    // The test for an empty key is needed because all_of is true of an empty range: without it the
    // place would end in a bare dot.
    const bool plain = !key.empty() && key.size() <= limits::kMaxQuotedChars && std::all_of(key.begin(), key.end(), isNameCharacter);
    return where + "." + (plain ? toUtf8(key) : quotedValue(key));
}

// Past the catch that makes a picture which does not decode a skipped value: the budget ends
// the reading of the whole file.
class PictureBudgetPassed final : public HostError {
public:
    using HostError::HostError;
};

// All the pictures of one form together hold at most limits::kMaxFormPicturePixels, so that a
// small file of well-compressed large pictures cannot fill the memory.
class PictureBudget {
public:
    // `held`: what the form the pictures go to holds already.
    explicit PictureBudget(std::string messagePrefix, std::int64_t held = 0)
        : m_prefix{std::move(messagePrefix)}, m_used{held}
    {
    }

    // Before decoding: a picture whose header already passes the budget is not decoded.
    void admit(std::span<const uint8_t> data, const std::string& where) const
    {
        // Nothing is added here, only tried: add counts the picture once it is decoded, with its
        // real size. A header that tells no size passes, and then add is the check that holds. The
        // width is widened to 64 bits before multiplying, since 70000 by 70000 pixels is already
        // beyond 32 bits.
        if (const std::optional<PictureSize> size = Picture::declaredSize(data))
            check(m_used + std::int64_t{size->width} * size->height, where);
    }
    void add(const Picture& picture, const std::string& where)
    {
        // The picture is counted before the check, so the total in the message includes the one
        // that passed the limit.
        m_used += std::int64_t{picture.width()} * picture.height();
        check(m_used, where);
    }

private:
    // A total equal to the limit is still accepted. The exception has a type of its own so that
    // variantOf can tell it from a picture that merely does not decode.
    void check(std::int64_t total, const std::string& where) const
    {
        if (total > limits::kMaxFormPicturePixels)
            throw PictureBudgetPassed(err::kOutOfMemory,
                                      m_prefix + where + ": out of memory: the pictures of the form come to " +
                                          std::to_string(total) + " pixels, more than the limit of " +
                                          std::to_string(limits::kMaxFormPicturePixels));
    }

    // Put before the place in the message: parse gives the file's name here, checkPictureBudget an
    // empty text, so that its message starts with the place.
    std::string m_prefix;
    std::int64_t m_used{0};
};

// The one reader of a form file's text: JSON as RFC 8259 has it and nothing more (no control
// character raw in a string, no escape but the nine of JSON, UTF-8 only, one value and nothing
// after it), refused with the line and column of the first byte that is wrong. Keys said twice
// are refused in the same pass: QJsonObject would keep the last of two without a word, and a
// bag matches keys without regard to case, so a file that says one thing twice is not read one
// way. Linear in the text: every byte is looked at once.
class JsonReader {
public:
    // Both the text and the file name are held by reference and must outlive the reader. parse
    // makes the reader, uses it and drops it within one expression.
    JsonReader(std::string_view text, const std::string& fileName) : m_text{text}, m_fileName{fileName} {}

    // Good for one call per reader, since m_at is left at the end of the text. The root value
    // starts at depth 0, so the outermost object counts as depth 1.
    QJsonValue document()
    {
        if (m_text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            m_at = kByteOrderMark.size();  // an editor's mark, which JSON lets a reader ignore
        skipSpace();
        QJsonValue root = value(Role::Root, 0);
        skipSpace();
        if (m_at < m_text.size())
            fail(m_at, "more text after the end of the JSON value");
        return root;
    }

private:
    // The objects whose keys match without regard to case: the form's bag and its font, and
    // a control's extender and properties.
    enum class Role { Root, Form, Font, Controls, Control, Bag, Other };

    static constexpr std::string_view kByteOrderMark{"\xEF\xBB\xBF"};
    static constexpr int kHexDigits = 4;
    static constexpr int kHexBase = 16;
    static constexpr int kDecimalBase = 10;
    // A code point is at most this many bytes of UTF-8.
    static constexpr int kMaxUtf8Bytes = 4;
    // Integers up to this size are exact in a double; larger ones are read as doubles.
    static constexpr std::int64_t kMaxExactInteger = std::int64_t{1} << 53;

    // Does not return, which lets the parsing methods go on without error results. The position is
    // turned into a line and a column only here, so a sound file never pays for that scan.
    [[noreturn]] void fail(std::size_t at, const std::string& what) const
    {
        // Out of text: the reader stopped at the last character.
        if (at >= m_text.size() && !m_text.empty())
            at = m_text.size() - 1;
        const auto [line, column] = lineAndColumn(m_text, at);
        invalidFile(m_fileName, "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what);
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    // The NUL given at the end matches no character the grammar looks for, so loops such as those
    // over digits stop there without a test of their own. A NUL byte in the text looks the same,
    // so a place that must tell the two apart asks atEnd.
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    // The caller skips white space first. `what` is a phrase for the message and brings its own
    // quotes.
    void expect(char c, const char* what)
    {
        if (atEnd())
            fail(m_at, std::string("the text ends where ") + what + " should be");
        if (peek() != c)
            fail(m_at, std::string("expected ") + what);
        ++m_at;
    }

    // Follows the path from the root so that object knows which keys to fold. For
    // controls[0].properties the roles go Root, Controls, Control, Bag. An object inside a bag
    // gets Other, where keys differing only in case are two keys. The names of the format itself
    // are compared exactly, so "Form" at the top is not the form; only the font's key under the
    // form ignores case.
    static Role roleOf(Role parent, std::u16string_view key, bool object)
    {
        switch (parent) {
        case Role::Root:
            if (object && key == fromUtf8(kKeyForm))
                return Role::Form;
            if (!object && key == fromUtf8(kKeyControls))
                return Role::Controls;
            break;
        case Role::Form:
            if (object && equalsIgnoreCase(key, kFormFont))
                return Role::Font;
            break;
        case Role::Controls:
            if (object)
                return Role::Control;
            break;
        case Role::Control:
            if (object && (key == fromUtf8(kKeyExtender) || key == fromUtf8(kKeyProperties)))
                return Role::Bag;
            break;
        default: break;
        }
        return Role::Other;
    }

    // The first character decides what is read. The caller must have skipped white space before it
    // and must skip what follows. `depth` is the number of objects and lists already open around
    // the value; the role matters only to objects and lists.
    QJsonValue value(Role role, int depth)
    {
        if (atEnd())
            fail(m_at, "the text ends where a value should be");
        switch (peek()) {
        case '{': return object(role, depth + 1);
        case '[': return array(role, depth + 1);
        case '"': return QString::fromStdU16String(string());
        case 't': return literal("true", QJsonValue(true));
        case 'f': return literal("false", QJsonValue(false));
        case 'n': return literal("null", QJsonValue(QJsonValue::Null));
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                return number();
            fail(m_at, "expected a value (an object, a list, text in quotes, a number, true, false or null)");
        }
    }

    // Only the word itself is compared, and what follows is left to the caller. In [trues] the
    // word true is taken, and array then refuses the s at column 6.
    QJsonValue literal(std::string_view word, QJsonValue result)
    {
        if (m_text.substr(m_at, word.size()) != word)
            fail(m_at, "expected a value (an object, a list, text in quotes, a number, true, false or null)");
        m_at += word.size();
        return result;
    }

    // value, object and array call one another once per level, so this limit is also what bounds
    // the stack a file can use. It is checked before the bracket is consumed, and the error points
    // at that bracket. A depth equal to the limit passes.
    void checkDepth(std::size_t at, int depth) const
    {
        if (depth > limits::kMaxJsonNesting)
            fail(at, "objects and lists nested more than " + std::to_string(limits::kMaxJsonNesting) + " deep");
    }

    QJsonValue object(Role role, int depth)
    {
        checkDepth(m_at, depth);
        ++m_at;
        // The key as written and where it stood: the map's own key may be folded, and the message
        // about a duplicate must show the file's spelling.
        struct Seen {
            std::u16string key;
            std::size_t at{0};
        };
        // These are the objects whose members are later looked up without regard to case; two
        // spellings of one key there would compete for one property.
        const bool caseless = role == Role::Form || role == Role::Font || role == Role::Bag;
        std::unordered_map<std::u16string, Seen> keys;
        QJsonObject result;
        skipSpace();
        // An empty object is accepted only here. After a comma the loop insists on a quote, so
        // {"a":1,} is refused at the closing brace.
        if (peek() == '}') {
            ++m_at;
            return result;
        }
        for (;;) {
            skipSpace();
            const std::size_t keyAt = m_at;
            if (peek() != '"')
                fail(m_at, atEnd() ? "the text ends where a key should be" : "expected a key in quotes");
            std::u16string key = string();
            // try_emplace leaves an existing entry alone, so on a duplicate `seen` is the first
            // occurrence. The check comes before the value is read, so the file is refused at the
            // key.
            const auto [seen, added] = keys.try_emplace(caseless ? foldCase(key) : key, Seen{key, keyAt});
            if (!added)
                duplicate(key, keyAt, seen->second.key, seen->second.at);
            skipSpace();
            expect(':', "\":\" after the key");
            skipSpace();
            // Looked at before value consumes it: roleOf needs to know whether an object follows,
            // since "form" holding a list, for example, must not get the Form role.
            const bool childIsObject = peek() == '{';
            result.insert(QString::fromStdU16String(key), value(roleOf(role, key, childIsObject), depth));
            skipSpace();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            expect('}', "\",\" or \"}\"");
            return result;
        }
    }

    [[noreturn]] void duplicate(const std::u16string& key, std::size_t at, const std::u16string& first, std::size_t firstAt) const
    {
        const int line = lineAndColumn(m_text, at).first;
        const int firstLine = lineAndColumn(m_text, firstAt).first;
        std::string what = "line " + std::to_string(line) + ": duplicate key " + quotedValue(key);
        if (first == key)
            what += " (the first is on line " + std::to_string(firstLine) + ")";
        else
            what += ": the same as " + quotedValue(first) + " on line " + std::to_string(firstLine) +
                    ", since keys here match without regard to case";
        invalidFile(m_fileName, what);
    }

    QJsonValue array(Role role, int depth)
    {
        checkDepth(m_at, depth);
        ++m_at;
        QJsonArray result;
        skipSpace();
        if (peek() == ']') {
            ++m_at;
            return result;
        }
        for (;;) {
            skipSpace();
            const bool childIsObject = peek() == '{';
            // Elements have no key, so their role follows from the list alone: an object directly
            // in "controls" becomes a Control, and one in another list becomes Other.
            result.append(value(roleOf(role, {}, childIsObject), depth));
            skipSpace();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            expect(']', "\",\" or \"]\"");
            return result;
        }
    }

    // Gives -1 for a character that is no hexadecimal digit, the NUL that peek returns at the end
    // included.
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + kDecimalBase;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + kDecimalBase;
        return -1;
    }

    // One UTF-8 sequence from m_at, as a code point; a byte that does not begin a sound sequence
    // (a stray continuation, an overlong form, a surrogate, past U+10FFFF, cut short) is refused.
    char32_t utf8Sequence()
    {
        const std::size_t start = m_at;
        const auto lead = static_cast<unsigned char>(m_text[start]);
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        // The lead byte gives the length, the first bits and the least code point that needs that
        // length. C0 and C1 are left out because they could only begin overlong forms, and F5 and
        // above because they lie past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = kMaxUtf8Bytes;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            fail(start, "the text is not UTF-8");
        }
        // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and then
        // 0x20AC, the euro sign.
        for (int i = 1; i < length; ++i) {
            if (start + i >= m_text.size())
                fail(start, "the text is not UTF-8");
            const auto next = static_cast<unsigned char>(m_text[start + i]);
            if ((next & 0xC0) != 0x80)
                fail(start, "the text is not UTF-8");
            code = (code << 6) | (next & 0x3F);
        }
        // What the lead byte alone cannot rule out: E0 80 80 gives 0, below the least 0x800; ED A0
        // 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail(start, "the text is not UTF-8");
        // Moved only once the sequence is known to be sound, past all its bytes.
        m_at = start + length;
        return code;
    }

    // Reads keys and values alike, with m_at on the opening quote, and leaves m_at after the
    // closing one. The result is UTF-16, so one character of the text may become two units.
    std::u16string string()
    {
        ++m_at;  // the opening quote
        std::u16string out;
        for (;;) {
            if (atEnd())
                fail(m_at, "the text ends inside text in quotes");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++m_at;
                return out;
            }
            // The character is named by its code, a raw tab as U+0009, so that the message itself
            // carries no control character.
            if (c < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", c);
                fail(m_at, std::string("the control character ") + code + " must be written as an escape in text in quotes");
            }
            if (c >= 0x80) {
                const char32_t code = utf8Sequence();
                // Beyond U+FFFF a surrogate pair is needed. For U+1F600, v is 0xF600: its upper
                // ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
                if (code >= 0x10000) {
                    const char32_t v = code - 0x10000;
                    out += static_cast<char16_t>(0xD800 + (v >> 10));
                    out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
                } else {
                    out += static_cast<char16_t>(code);
                }
                continue;
            }
            if (c != '\\') {
                out += static_cast<char16_t>(c);
                ++m_at;
                continue;
            }
            // Kept because m_at moves on before the escape is judged: the error for an unknown
            // escape should point at the backslash.
            const std::size_t escapeAt = m_at;
            ++m_at;
            if (atEnd())
                fail(m_at, "the text ends inside text in quotes");
            const char e = peek();
            ++m_at;
            switch (e) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                unsigned unit = 0;
                for (int i = 0; i < kHexDigits; ++i) {
                    const int digit = hexValue(peek());
                    if (atEnd() || digit < 0)
                        fail(m_at, "\\u must be followed by four hexadecimal digits");
                    unit = unit * kHexBase + static_cast<unsigned>(digit);
                    ++m_at;
                }
                out += static_cast<char16_t>(unit);
                break;
            }
            // A byte of 0x80 or more is only part of a character, so the message shows dots in its
            // place instead of broken UTF-8.
            default:
                fail(escapeAt, std::string("\\") + (static_cast<unsigned char>(e) < 0x80 ? std::string(1, e) : std::string("...")) +
                                   " is not an escape of JSON (those are \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\u with four digits)");
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // First walks the number by JSON's grammar, which is narrower than what from_chars takes, and
    // then converts the piece it walked over. The digit counts gathered on the way serve only to
    // tell too large from too small.
    QJsonValue number()
    {
        const std::size_t start = m_at;
        if (peek() == '-')
            ++m_at;
        const std::size_t integerStart = m_at;
        // After a leading zero no further digit is taken. In [012] the number is 0, and array then
        // refuses the 1 that follows.
        if (peek() == '0') {
            ++m_at;
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++m_at;
        } else {
            fail(m_at, "a number needs a digit after \"-\"");
        }
        const std::size_t integerDigits = m_at - integerStart;
        bool whole = true;
        std::size_t fractionZeros = 0;
        if (peek() == '.') {
            whole = false;
            ++m_at;
            if (!isDigit(peek()))
                fail(m_at, "a number needs a digit after \".\"");
            const std::size_t fractionStart = m_at;
            while (isDigit(peek()))
                ++m_at;
            // Zeros right after the point push the value down: 0.001 has two of them.
            while (fractionStart + fractionZeros < m_at && m_text[fractionStart + fractionZeros] == '0')
                ++fractionZeros;
        }
        std::int64_t exponent = 0;
        if (peek() == 'e' || peek() == 'E') {
            whole = false;
            ++m_at;
            bool negative = false;
            if (peek() == '+' || peek() == '-')
                negative = m_text[m_at++] == '-';
            if (!isDigit(peek()))
                fail(m_at, "a number needs a digit in its exponent");
            // Without a cap, an exponent of many digits would overflow the integer. Ten times the
            // cap plus a digit still fits into 64 bits, so the step before min is sound too.
            constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;  // far past any double
            while (isDigit(peek())) {
                exponent = std::min(exponent * kDecimalBase + (peek() - '0'), kExponentCap);
                ++m_at;
            }
            if (negative)
                exponent = -exponent;
        }
        const std::string_view text = m_text.substr(start, m_at - start);
        // A number with neither fraction nor exponent stays an integer, which variantOf asks about
        // later. One beyond 2 to the 53rd, or too long for 64 bits, falls through and is read as a
        // double.
        if (whole) {
            std::int64_t i = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), i);
            if (r.ec == std::errc() && i >= -kMaxExactInteger && i <= kMaxExactInteger)
                return QJsonValue(static_cast<qint64>(i));
        }
        double d = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        // from_chars reports too large and too small with the same error and leaves d unchanged,
        // so the size has to be worked out from the digits.
        if (r.ec == std::errc::result_out_of_range) {
            // Too small to hold is zero; too large is refused.
            const bool zeroInteger = integerDigits == 1 && m_text[integerStart] == '0';
            // Roughly the power of ten of the number, which is enough this far outside the range.
            // 1e400 gives 1 + 400 = 401 and is refused; 1e-400 gives -399 and 0.001e-400 gives
            // -402, and both become zero with the sign they were written with.
            const std::int64_t magnitude = (zeroInteger ? -static_cast<std::int64_t>(fractionZeros) : static_cast<std::int64_t>(integerDigits)) + exponent;
            if (magnitude > 0)
                fail(start, "the number " + quotedValue(fromUtf8(text)) + " is too large");
            return QJsonValue(m_text[start] == '-' ? -0.0 : 0.0);
        }
        return QJsonValue(d);
    }

    std::string_view m_text;
    const std::string& m_fileName;
    // The offset of the next byte not yet read. The reading methods leave it just after what they
    // took.
    std::size_t m_at{0};
};

// A fault raised here costs only this value, since variantOf keeps the JSON in its place; a passed
// budget ends the whole reading. The size in the header is tried before decoding, and the decoded
// size is counted after it.
std::shared_ptr<Picture> pictureOf(const QJsonObject& object, const std::string& where, PictureBudget& budget)
{
    const QJsonValue data = object.value(QLatin1String(kKeyPicture));
    if (!data.isString())
        raise(err::kInvalidPicture, where + ": \"picture\" must hold base64 text");
    const QByteArray base64 = data.toString().toLatin1();
    // With this option a character outside the base64 alphabet is an error; by default Qt would
    // pass over it and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        raise(err::kInvalidPicture, where + ": the picture is not valid base64");
    const QByteArray& bytes = *decoded;
    // A view into `decoded`, which has to stay in place while the budget and the decoder read from
    // it.
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    budget.admit(file, where);
    auto picture = Picture::fromBytes(file, where);
    budget.add(*picture, where);
    return picture;
}

// A JSON value as the variant the bag hands to the control.
Variant variantOf(const QJsonValue& value, const std::string& where, PictureBudget& budget)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return Variant();
    case QJsonValue::Bool: return Variant::boolean(value.toBool());
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        // An integer becomes a 32-bit variant where it fits: 100000 does, while 3000000000 goes on
        // as a double.
        if (v.typeId() == QMetaType::LongLong) {
            const qlonglong i = v.toLongLong();
            if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
                return Variant(static_cast<int32_t>(i));
        }
        return Variant(value.toDouble());
    }
    case QJsonValue::String: return Variant(u16(value.toString()));
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // The member "picture" alone makes an object a picture, in exactly this spelling. Its
        // "format" member is not consulted: the decoder goes by the bytes.
        if (object.contains(QLatin1String(kKeyPicture))) {
            try {
                return Variant(pictureOf(object, where, budget));
            } catch (const PictureBudgetPassed&) {
                throw;
            } catch (const HostError& e) {
                // The JSON is kept with the reason, so a picture this program cannot decode is not
                // lost when the form is saved again.
                return Variant(std::shared_ptr<Dispatch>(std::make_shared<JsonFragment>(value, e.what())));
            }
        }
        return Variant(std::shared_ptr<Dispatch>(std::make_shared<JsonFragment>(value, where + " holds an object")));
    }
    case QJsonValue::Array:
        return Variant(std::shared_ptr<Dispatch>(std::make_shared<JsonFragment>(value, where + " holds a list")));
    }
    return Variant();
}

// A font object from {"Name": ..., "Size": ..., ...}; an attribute that does not convert keeps
// the new font object's value.
std::shared_ptr<StdFont> fontOf(const QJsonObject& object, const std::string& where, PictureBudget& budget)
{
    auto font = StdFont::create();
    // QJsonObject finds keys only by exact spelling, so all of them are compared here. The value
    // is converted outside attempt, so a passed picture budget is not treated as an attribute that
    // does not convert.
    auto attribute = [&](std::u16string_view name, auto&& apply) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (equalsIgnoreCase(u16(it.key()), name)) {
                const Variant v = variantOf(it.value(), where + "." + toUtf8(name), budget);
                attempt([&] { apply(v); });
            }
        }
    };
    // Attributes are applied in the table's order, not the file's, so the order of keys in the
    // file makes no difference. Keys that name no attribute are not taken over.
    for (const font::Attribute a : font::kSavedOrder)
        attribute(font::info(a).name, [&](const Variant& v) { font::info(a).set(*font, v); });
    return font;
}

void readBag(const QJsonObject& object, HostPropertyBag& bag, const std::string& where, PictureBudget& budget)
{
    // QJsonObject goes through its keys in sorted order, so the bag is filled in that order and
    // not in the file's. No key replaces another here, since JsonReader has refused duplicates
    // that differ only in case.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::u16string key = u16(it.key());
        bag.set(key, variantOf(it.value(), memberPlace(where, key), budget));
    }
}

// The version member: a whole number this program reads.
void checkVersion(const QJsonValue& version, const std::string& fileName)
{
    if (version.isUndefined())
        invalidFile(fileName, "it has no \"version\" member");
    // A value that is no number becomes NaN. Of the numbers, 1 and 1.0 are both version 1, while
    // 1.5 is refused as not whole.
    const double v = version.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!version.isDouble() || !std::isfinite(v) || v != std::floor(v))
        invalidFile(fileName, "\"version\" must be a whole number");
    if (v > kVersion)
        invalidFile(fileName, "it is of format version " + numberText(v) + ", newer than this program reads (version " +
                                  std::to_string(kVersion) + ")");
    if (v < 1)
        invalidFile(fileName, "format version " + numberText(v) + " does not exist (the first is 1)");
}

// Names and indexes are what controls are told apart by, so they must be sound; a control
// without a name gets the next free one, as a designer names a new control. Linear in the
// number of controls: a file may hold many.
void checkNames(FormRecord& record, const std::string& fileName)
{
    // The first pass looks at each control by itself. The passes after it convert names and
    // indexes without further tests, so it has to finish first.
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        ControlRecord& c = record.controls[i];
        const std::string where = "controls[" + std::to_string(i) + "].extender";
        if (const Variant* name = c.extender.find(kName)) {
            const bool text = name->kind() == VarKind::String;
            if (!text || !isControlName(name->toString()))
                invalidFile(fileName, where + ".Name must be a name (" + controlNameRule() + ")" +
                                          (text ? ", not " + quotedValue(name->toString()) : std::string()));
        }
        if (const Variant* index = c.extender.find(kIndex)) {
            // Only an integer variant will do: text that merely looks like a number is refused.
            if (index->kind() != VarKind::Long || !isControlIndex(index->toLong()))
                invalidFile(fileName, where + ".Index must be " + controlIndexRule());
            // Stored as the 16-bit integer the form uses for an index. The range check just above
            // ensures that it fits.
            c.extender.set(kIndex, Variant(index->toInteger()));
        }
    }

    // The controls of one name: a member of a control array clashes with one of its index or
    // with one that has none; a control without an index clashes with any of its name.
    struct Holders {
        // The place of the first control of this name, used when a control without an index meets
        // the name again.
        std::size_t first{0};
        std::optional<std::size_t> withoutIndex;
        std::unordered_map<int16_t, std::size_t> byIndex;
    };
    std::unordered_map<std::u16string, Holders> byName;
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        const ControlRecord& c = record.controls[i];
        const Variant* name = c.extender.find(kName);
        if (!name)
            continue;
        const Variant* index = c.extender.find(kIndex);
        // Names are compared folded, so Label and label are one name.
        const auto [it, added] = byName.try_emplace(foldCase(name->toString()), Holders{i, {}, {}});
        Holders& holders = it->second;
        if (!added) {
            // Without an index, the first holder of the name is the clash. With one, only a holder
            // without an index or with the same index counts: A(0) and A(1) live side by side, but
            // a plain A after them clashes with A(0).
            std::optional<std::size_t> clash = holders.first;
            if (index) {
                clash = holders.withoutIndex;
                if (const auto same = holders.byIndex.find(index->toInteger()); same != holders.byIndex.end())
                    clash = clash ? std::min(*clash, same->second) : same->second;
            }
            if (clash)
                invalidFile(fileName, "controls[" + std::to_string(i) + "]: the name " + toUtf8(name->toString()) +
                                          " is already taken by controls[" + std::to_string(*clash) + "]");
        }
        // Reached only when there was no clash, since invalidFile does not return.
        if (!index && !holders.withoutIndex)
            holders.withoutIndex = i;
        if (index)
            holders.byIndex.try_emplace(index->toInteger(), i);
    }

    // Kept across all controls and never set back, so no number is tried twice, however many
    // controls lack a name. With 1 and 3 taken in the file, the first two unnamed controls get 2
    // and 4.
    int next = 1;
    // A separate pass after all given names are known: otherwise a made-up name could take one
    // that a later control of the file has.
    for (ControlRecord& c : record.controls) {
        if (c.extender.contains(kName))
            continue;
        std::u16string candidate;
        do
            candidate = std::u16string(Form::kControlType) + fromUtf8(std::to_string(next++));
        while (byName.count(foldCase(candidate)) != 0);
        // Marks the name as taken.
        byName.try_emplace(foldCase(candidate));
        // Built anew so that Name is set first, before the entries the control already had; an
        // Index among them is kept.
        HostPropertyBag named;
        named.set(kName, Variant(candidate));
        for (const auto& [k, v] : c.extender.entries())
            named.set(k, v);
        c.extender = std::move(named);
    }
}

}  // namespace

// The text is read whole before its content is looked at, so a syntax error anywhere comes before
// a complaint about format or version. Names are checked last, when all the controls are there to
// be compared.
FormRecord parse(std::string_view json, const std::string& fileName, std::int64_t picturePixelsHeld)
{
    // Checked here as well as in readBytes, because a caller may pass text that came from no file.
    if (json.size() > kMaxFileBytes)
        invalidFile(fileName, "it is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB");
    const QJsonValue document = JsonReader(json, fileName).document();
    if (!document.isObject())
        invalidFile(fileName, "it holds no JSON object");
    const QJsonObject root = document.toObject();

    // The format is settled before the version: a version number means nothing in a file of
    // another kind.
    const QJsonValue format = root.value(QLatin1String(kKeyFormat));
    if (format.isUndefined())
        invalidFile(fileName, "it has no \"format\" member (not a Vellumark form file)");
    if (!format.isString())
        invalidFile(fileName, "its \"format\" is not text (a Vellumark form file says " + inQuotes(kFormat) + ")");
    if (format.toString() != QLatin1String(kFormat))
        invalidFile(fileName, "its format is " + inQuotes(format.toString().toStdString()) + ", not " + inQuotes(kFormat));
    checkVersion(root.value(QLatin1String(kKeyVersion)), fileName);

    FormRecord record;
    // One budget for the form and all its controls, passed down by reference: the limit is on the
    // sum, not on a single picture.
    PictureBudget budget("Cannot read the form file " + fileName + ": ", picturePixelsHeld);
    // "form" and "controls" may both be missing, which gives an empty record. Present with another
    // type, null included, they are refused.
    if (const QJsonValue form = root.value(QLatin1String(kKeyForm)); !form.isUndefined()) {
        if (!form.isObject())
            invalidFile(fileName, "\"form\" must be an object");
        const QJsonObject object = form.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::u16string key = u16(it.key());
            const std::string where = memberPlace(kKeyForm, key);
            // Only an object becomes a font here. Another value under this key goes through
            // variantOf like the rest, and the form then decides whether it converts.
            if (equalsIgnoreCase(key, kFormFont) && it.value().isObject())
                record.form.set(key, Variant(fontOf(it.value().toObject(), where, budget)));
            else
                record.form.set(key, variantOf(it.value(), where, budget));
        }
    }
    if (const QJsonValue controls = root.value(QLatin1String(kKeyControls)); !controls.isUndefined()) {
        if (!controls.isArray())
            invalidFile(fileName, "\"controls\" must be a list");
        const QJsonArray list = controls.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const std::string where = "controls[" + std::to_string(i) + "]";
            if (!list[i].isObject())
                invalidFile(fileName, where + " must be an object");
            const QJsonObject object = list[i].toObject();
            ControlRecord control;
            const QJsonValue type = object.value(QLatin1String(kKeyType));
            if (!type.isString())
                invalidFile(fileName, where + " has no \"type\"");
            // The type matches in any letter case, and the record then takes the program's own
            // spelling.
            if (!equalsIgnoreCase(u16(type.toString()), Form::kControlType))
                invalidFile(fileName, where + ": unknown control type " + inQuotes(type.toString().toStdString()) +
                                          " (this program knows " + toUtf8(Form::kControlType) + ")");
            control.type = Form::kControlType;
            // A missing member leaves its bag empty. A null is not missing and is refused, as is
            // anything else but an object.
            auto member = [&](const char* key, HostPropertyBag& bag) {
                const QJsonValue v = object.value(QLatin1String(key));
                if (v.isUndefined())
                    return;
                if (!v.isObject())
                    invalidFile(fileName, where + "." + key + " must be an object");
                readBag(v.toObject(), bag, where + "." + key, budget);
            };
            member(kKeyExtender, control.extender);
            member(kKeyProperties, control.properties);
            record.controls.push_back(std::move(control));
        }
    }
    checkNames(record, fileName);
    return record;
}

std::string readBytes(const std::string& path)
{
    const std::string prefix = "Cannot read the form file " + path + ": ";
    const InputFile file = readInputFile(path, kMaxFileBytes);
    // The groups without a break end in a raise or in invalidFile, neither of which returns, so
    // nothing falls through to the next case. A file that does not exist gets its own error
    // number; other system errors are mapped by fileErrorNumber.
    switch (file.fault) {
    case InputFault::None: break;
    case InputFault::CannotOpen:
    case InputFault::CannotRead:
    case InputFault::OutOfMemory:
        raise(file.error == ENOENT ? err::kFileNotFound : fileErrorNumber(file.error), prefix + file.reason);
    case InputFault::NotARegularFile: raise(kPathFileAccessError, prefix + file.reason);
    case InputFault::TooLarge: invalidFile(path, file.reason);
    }
    return file.bytes;
}

FormRecord read(const std::string& path) { return parse(readBytes(path), path); }

bool isControlName(std::u16string_view name)
{
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    // The test for an empty name must come first, since front needs at least one character. The
    // first character is held to letters, so _a and 1a are refused while a_1 passes.
    return !name.empty() && name.size() <= kMaxControlNameLength && letter(name.front()) &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

// Takes a double so that a fraction is seen rather than cut off: 2.5 is refused, 32767 passes and
// 32768 does not. NaN fails the first comparison.
bool isControlIndex(double index) { return index >= 0 && index <= kMaxControlIndex && index == std::floor(index); }

// Built from the same constant that isControlName tests, so the message follows a change of the
// limit; a change to the allowed characters has to be made in both.
std::string controlNameRule()
{
    return "a letter, then letters, digits or _; at most " + std::to_string(kMaxControlNameLength) + " characters";
}

std::string controlIndexRule() { return "a whole number from 0 to " + std::to_string(kMaxControlIndex); }

namespace {
// Calls visit(picture, place) for every picture of the record, the form's and its labels'.
template <class Visit>
void eachPicture(const FormRecord& record, Visit&& visit)
{
    // Looks only at the entries of the bag itself, not inside a font or another object, and passes
    // over a picture variant that holds no picture.
    auto bag = [&](const HostPropertyBag& b, const std::string& where) {
        for (const auto& [key, value] : b.entries())
            if (value.kind() == VarKind::Picture)
                if (const auto picture = value.toPicture())
                    visit(*picture, memberPlace(where, key));
    };
    // The form first, then the controls in order, each with its extender before its properties.
    // checkPictureBudget names the first picture that passes the limit in this order.
    bag(record.form, kKeyForm);
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        const std::string where = "controls[" + std::to_string(i) + "]";
        bag(record.controls[i].extender, where + "." + kKeyExtender);
        bag(record.controls[i].properties, where + "." + kKeyProperties);
    }
}

std::int64_t pixelsOf(const Picture& p) { return std::int64_t{p.width()} * p.height(); }
}  // namespace

void checkPictureBudget(const FormRecord& record)
{
    // Starts from zero, because the record holds everything that is to be counted; parse, by
    // contrast, may start from what a form holds already.
    PictureBudget budget("");
    eachPicture(record, [&](const Picture& picture, const std::string& where) { budget.add(picture, where); });
}

std::int64_t picturePixels(const FormRecord& record)
{
    std::int64_t total = 0;
    eachPicture(record, [&](const Picture& picture, const std::string&) { total += pixelsOf(picture); });
    return total;
}

std::int64_t picturePixelsLeft(Form& form, const Variant& replaced)
{
    // Counted on a fresh capture, for which each control writes its properties, so the result is
    // up to date but costs more than reading a number.
    std::int64_t held = picturePixels(capture(form));
    // The replaced picture is taken off the sum: with 10 pixels held and 4 of them replaced, 6
    // count against the limit. A variant of another kind, such as the empty default, changes
    // nothing.
    if (replaced.kind() == VarKind::Picture)
        if (const auto picture = replaced.toPicture())
            held -= pixelsOf(*picture);
    return limits::kMaxFormPicturePixels - held;
}

}  // namespace vm::formfile
