#include "host/formfile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/inputfile.h"
#include "platform/limits.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/savefile.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::formfile {

namespace {

// Members of the file's top level and of one control.
constexpr char kKeyFormat[] = "format";
constexpr char kKeyVersion[] = "version";
constexpr char kKeyForm[] = "form";
constexpr char kKeyControls[] = "controls";
constexpr char kKeyType[] = "type";
constexpr char kKeyExtender[] = "extender";
constexpr char kKeyProperties[] = "properties";
// An embedded picture: {"picture": base64 of the image file, "format": "png"}.
constexpr char kKeyPicture[] = "picture";
constexpr char kKeyPictureFormat[] = "format";

// The form's own keys.
constexpr char16_t kFormCaption[] = u"Caption";
constexpr char16_t kFormWidth[] = u"Width";
constexpr char16_t kFormHeight[] = u"Height";
constexpr char16_t kFormBackColor[] = u"BackColor";
constexpr char16_t kFormFont[] = u"Font";
constexpr char16_t kFormMousePointer[] = u"MousePointer";
constexpr char16_t kFormMouseIcon[] = u"MouseIcon";
constexpr char16_t kFormIcon[] = u"Icon";
constexpr std::u16string_view kFontPrefix = u"Font.";

// The attributes of a font object, in the order they are applied: the weight after the bold
// flag, so that a weight decides.
constexpr char16_t kFontName[] = u"Name";
constexpr char16_t kFontSize[] = u"Size";
constexpr char16_t kFontBold[] = u"Bold";
constexpr char16_t kFontCharset[] = u"Charset";
constexpr char16_t kFontItalic[] = u"Italic";
constexpr char16_t kFontStrikethrough[] = u"Strikethrough";
constexpr char16_t kFontUnderline[] = u"Underline";
constexpr char16_t kFontWeight[] = u"Weight";

// Extender keys.
constexpr char16_t kExtName[] = u"Name";
constexpr char16_t kExtIndex[] = u"Index";
constexpr char16_t kExtLeft[] = u"Left";
constexpr char16_t kExtTop[] = u"Top";
constexpr char16_t kExtWidth[] = u"Width";
constexpr char16_t kExtHeight[] = u"Height";

// The extender properties kept only when they differ from a new site's, in the file's order.
struct OptionalExtenderKey {
    const char16_t* name;
    Variant (*defaultValue)();
};
const OptionalExtenderKey kOptionalExtenderKeys[] = {
    {u"Visible", [] { return Variant::boolean(true); }},
    {u"Tag", [] { return Variant(u""); }},
    {u"ToolTipText", [] { return Variant(u""); }},
    {u"TabIndex", [] { return Variant(int16_t{0}); }},
    {u"TabStop", [] { return Variant::boolean(false); }},
    {u"CausesValidation", [] { return Variant::boolean(true); }},
    {u"DragMode", [] { return Variant(int16_t{0}); }},
    {u"DragIcon", [] { return Variant(std::shared_ptr<Picture>()); }},
    {u"HelpContextID", [] { return Variant(int32_t{0}); }},
    {u"WhatsThisHelpID", [] { return Variant(int32_t{0}); }},
};

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

[[noreturn]] void invalidFile(const std::string& fileName, const std::string& what)
{
    raise(kInvalidFileFormat, "Cannot read the form file " + fileName + ": " + what);
}

// A JSON value the control cannot take as a variant (an array, an object that is not a
// picture, a picture that does not decode). Every conversion of it fails, so the key it stands
// under is skipped on loading; it is written back as it came.
class JsonFragment final : public Dispatch {
public:
    JsonFragment(QJsonValue value, std::string why) : m_value(std::move(value)), m_why(std::move(why)) {}
    Variant getProperty(std::u16string_view) override { raise(err::kTypeMismatch, "Type mismatch: " + m_why); }
    void setProperty(std::u16string_view, const Variant&) override { raise(err::kTypeMismatch, "Type mismatch: " + m_why); }
    const QJsonValue& value() const { return m_value; }

private:
    QJsonValue m_value;
    std::string m_why;
};

// ---- reading --------------------------------------------------------------------------

// Qt reports the offset just past the character at which it stopped, except for a byte that
// is not UTF-8, whose own offset it gives.
std::pair<int, int> lineAndColumn(std::string_view text, const QJsonParseError& error)
{
    std::size_t at = static_cast<std::size_t>(std::clamp<qsizetype>(error.offset, 0, static_cast<qsizetype>(text.size())));
    if (at > 0 && error.error != QJsonParseError::IllegalUTF8String)
        --at;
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

bool isNameCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A member's place for messages, "controls[3].properties.MouseIcon"; a key that is not a plain
// name is quoted, so that a line break in it cannot start a line of the message.
std::string memberPlace(const std::string& where, std::u16string_view key)
{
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
    explicit PictureBudget(std::string messagePrefix) : m_prefix{std::move(messagePrefix)} {}

    // Before decoding: a picture whose header already passes the budget is not decoded.
    void admit(std::span<const uint8_t> data, const std::string& where) const
    {
        if (const std::optional<PictureSize> size = Picture::declaredSize(data))
            check(m_used + std::int64_t{size->width} * size->height, where);
    }
    void add(const Picture& picture, const std::string& where)
    {
        m_used += std::int64_t{picture.width()} * picture.height();
        check(m_used, where);
    }

private:
    void check(std::int64_t total, const std::string& where) const
    {
        if (total > limits::kMaxFormPicturePixels)
            throw PictureBudgetPassed(err::kOutOfMemory,
                                      m_prefix + where + ": out of memory: the pictures of the form come to " +
                                          std::to_string(total) + " pixels, more than the limit of " +
                                          std::to_string(limits::kMaxFormPicturePixels));
    }

    std::string m_prefix;
    std::int64_t m_used{0};
};

// QJsonObject keeps the last of two equal keys without a word, and a bag matches keys without
// regard to case, so a file that says one thing twice is refused rather than read one way. The
// text is valid JSON by now: this only follows strings, objects and arrays, once through.
void checkDuplicateKeys(std::string_view text, const std::string& fileName)
{
    // The objects whose keys match without regard to case: the form's bag and its font, and
    // a control's extender and properties.
    enum class Role { Root, Form, Font, Controls, Control, Bag, Other };
    struct Seen {
        std::u16string key;
        int line{0};
    };
    struct Frame {
        bool object{false};
        Role role{Role::Other};
        bool expectKey{false};
        std::u16string key;                              // the member whose value comes next
        std::unordered_map<std::u16string, Seen> keys;  // case-folded where keys match without case
    };
    std::vector<Frame> stack;
    int line = 1;

    auto roleOf = [&](bool object) {
        if (stack.empty())
            return object ? Role::Root : Role::Other;
        const Frame& parent = stack.back();
        const std::string key = toUtf8(parent.key);
        switch (parent.role) {
        case Role::Root:
            if (object && key == kKeyForm)
                return Role::Form;
            if (!object && key == kKeyControls)
                return Role::Controls;
            break;
        case Role::Form:
            if (object && equalsIgnoreCase(parent.key, kFormFont))
                return Role::Font;
            break;
        case Role::Controls:
            if (object)
                return Role::Control;
            break;
        case Role::Control:
            if (object && (key == kKeyExtender || key == kKeyProperties))
                return Role::Bag;
            break;
        default: break;
        }
        return Role::Other;
    };

    // From the opening quote to just past the closing one, decoding when asked.
    auto readString = [&](std::size_t at, std::u16string* decoded) {
        std::size_t i = at + 1;
        std::size_t run = i;
        auto flush = [&](std::size_t end) {
            if (decoded && end > run)
                *decoded += fromUtf8(text.substr(run, end - run));
        };
        constexpr std::size_t kHexDigits = 4;
        while (i < text.size() && text[i] != '"') {
            if (text[i] != '\\') {
                ++i;
                continue;
            }
            flush(i);
            const char escape = i + 1 < text.size() ? text[i + 1] : '\\';
            if (decoded) {
                switch (escape) {
                case 'b': *decoded += u'\b'; break;
                case 'f': *decoded += u'\f'; break;
                case 'n': *decoded += u'\n'; break;
                case 'r': *decoded += u'\r'; break;
                case 't': *decoded += u'\t'; break;
                case 'u': {
                    unsigned unit = 0;
                    const std::string_view digits = text.substr(i + 2, kHexDigits);
                    std::from_chars(digits.data(), digits.data() + digits.size(), unit, 16);
                    *decoded += static_cast<char16_t>(unit);
                    break;
                }
                default: *decoded += static_cast<char16_t>(escape); break;  // " \ /
                }
            }
            i += escape == 'u' ? 2 + kHexDigits : 2;
            run = i;
        }
        flush(std::min(i, text.size()));
        return i + 1;
    };

    for (std::size_t i = 0; i < text.size();) {
        switch (text[i]) {
        case '\n': ++line; ++i; break;
        case '{':
        case '[': {
            Frame frame;
            frame.object = text[i] == '{';
            frame.role = roleOf(frame.object);
            frame.expectKey = frame.object;
            stack.push_back(std::move(frame));
            ++i;
            break;
        }
        case '}':
        case ']':
            if (!stack.empty())
                stack.pop_back();
            ++i;
            break;
        case ',':
            if (!stack.empty() && stack.back().object)
                stack.back().expectKey = true;
            ++i;
            break;
        case '"': {
            if (stack.empty() || !stack.back().object || !stack.back().expectKey) {
                i = readString(i, nullptr);
                break;
            }
            Frame& frame = stack.back();
            std::u16string key;
            i = readString(i, &key);
            frame.expectKey = false;
            const bool caseless = frame.role == Role::Form || frame.role == Role::Font || frame.role == Role::Bag;
            const auto [seen, added] = frame.keys.try_emplace(caseless ? foldCase(key) : key, Seen{key, line});
            if (!added) {
                std::string what = "line " + std::to_string(line) + ": duplicate key " + quotedValue(key);
                if (seen->second.key == key)
                    what += " (the first is on line " + std::to_string(seen->second.line) + ")";
                else
                    what += ": the same as " + quotedValue(seen->second.key) + " on line " + std::to_string(seen->second.line) +
                            ", since keys here match without regard to case";
                invalidFile(fileName, what);
            }
            frame.key = std::move(key);
            break;
        }
        default: ++i; break;
        }
    }
}

std::string numberText(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::shared_ptr<Picture> pictureOf(const QJsonObject& object, const std::string& where, PictureBudget& budget)
{
    const QJsonValue data = object.value(QLatin1String(kKeyPicture));
    if (!data.isString())
        raise(err::kInvalidPicture, where + ": \"picture\" must hold base64 text");
    const QByteArray base64 = data.toString().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        raise(err::kInvalidPicture, where + ": the picture is not valid base64");
    const QByteArray& bytes = *decoded;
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
        if (object.contains(QLatin1String(kKeyPicture))) {
            try {
                return Variant(pictureOf(object, where, budget));
            } catch (const PictureBudgetPassed&) {
                throw;
            } catch (const HostError& e) {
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
    auto attribute = [&](const char16_t* name, auto&& apply) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (equalsIgnoreCase(u16(it.key()), name)) {
                const Variant v = variantOf(it.value(), where + "." + toUtf8(name), budget);
                continueOnError([&] { apply(v); });
            }
        }
    };
    attribute(kFontName, [&](const Variant& v) { font->setName(v.toString()); });
    attribute(kFontSize, [&](const Variant& v) { font->setSize(v.toCurrency()); });
    attribute(kFontBold, [&](const Variant& v) { font->setBold(v.toBool()); });
    attribute(kFontCharset, [&](const Variant& v) { font->setCharset(v.toInteger()); });
    attribute(kFontItalic, [&](const Variant& v) { font->setItalic(v.toBool()); });
    attribute(kFontStrikethrough, [&](const Variant& v) { font->setStrikethrough(v.toBool()); });
    attribute(kFontUnderline, [&](const Variant& v) { font->setUnderline(v.toBool()); });
    attribute(kFontWeight, [&](const Variant& v) { font->setWeight(v.toInteger()); });
    return font;
}

void readBag(const QJsonObject& object, HostPropertyBag& bag, const std::string& where, PictureBudget& budget)
{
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
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        ControlRecord& c = record.controls[i];
        const std::string where = "controls[" + std::to_string(i) + "].extender";
        if (const Variant* name = c.extender.find(kExtName)) {
            const bool text = name->kind() == VarKind::String;
            if (!text || !isControlName(name->toString()))
                invalidFile(fileName, where + ".Name must be a name (a letter, then letters, digits or _; at most " +
                                          std::to_string(kMaxControlNameLength) + " characters)" +
                                          (text ? ", not " + quotedValue(name->toString()) : std::string()));
        }
        if (const Variant* index = c.extender.find(kExtIndex)) {
            if (index->kind() != VarKind::Long || index->toLong() < 0 || index->toLong() > std::numeric_limits<int16_t>::max())
                invalidFile(fileName, where + ".Index must be a whole number from 0 to 32767");
            c.extender.set(kExtIndex, Variant(index->toInteger()));
        }
    }

    // The controls of one name: a member of a control array clashes with one of its index or
    // with one that has none; a control without an index clashes with any of its name.
    struct Holders {
        std::size_t first{0};
        std::optional<std::size_t> withoutIndex;
        std::unordered_map<int16_t, std::size_t> byIndex;
    };
    std::unordered_map<std::u16string, Holders> byName;
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        const ControlRecord& c = record.controls[i];
        const Variant* name = c.extender.find(kExtName);
        if (!name)
            continue;
        const Variant* index = c.extender.find(kExtIndex);
        const auto [it, added] = byName.try_emplace(foldCase(name->toString()), Holders{i, {}, {}});
        Holders& holders = it->second;
        if (!added) {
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
        if (!index && !holders.withoutIndex)
            holders.withoutIndex = i;
        if (index)
            holders.byIndex.try_emplace(index->toInteger(), i);
    }

    int next = 1;
    for (ControlRecord& c : record.controls) {
        if (c.extender.contains(kExtName))
            continue;
        std::u16string candidate;
        do
            candidate = std::u16string(Form::kControlType) + fromUtf8(std::to_string(next++));
        while (byName.count(foldCase(candidate)) != 0);
        byName.try_emplace(foldCase(candidate));
        HostPropertyBag named;
        named.set(kExtName, Variant(candidate));
        for (const auto& [k, v] : c.extender.entries())
            named.set(k, v);
        c.extender = std::move(named);
    }
}

// ---- writing --------------------------------------------------------------------------

void appendEscaped(std::string& out, std::u16string_view s)
{
    out += '"';
    auto hex = [&](unsigned v) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += "\\u";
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
            out += toUtf8(s.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            hex(c);  // a lone surrogate has no UTF-8 form
        } else {
            out += toUtf8(s.substr(i, 1));
        }
    }
    out += '"';
}

std::string escaped(std::u16string_view s)
{
    std::string out;
    appendEscaped(out, s);
    return out;
}

// Reals keep a fraction or an exponent, so that a reader sees their type.
std::string realText(std::string text)
{
    if (text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

std::string finiteRealText(double v, bool single, const std::string& where)
{
    if (!std::isfinite(v))
        raise(err::kInvalidPropertyValue, where + " is not a finite number and cannot be saved");
    char buf[64];
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)) : std::to_chars(buf, buf + sizeof buf, v);
    return realText(std::string(buf, r.ptr));
}

// Exactly the four decimals the currency holds.
std::string currencyText(Currency c)
{
    const bool negative = c.scaled < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (fraction.size() > 1 && fraction.back() == '0')
        fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

std::string pictureText(const Picture& picture)
{
    const auto& bytes = picture.bytes();
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return std::string("{\"") + kKeyPicture + "\": \"" + data.toBase64().toStdString() + "\", \"" + kKeyPictureFormat +
           "\": " + inQuotes(picture.formatName()) + "}";
}

std::string fontText(const StdFont& f)
{
    return std::string("{") + escaped(kFontName) + ": " + escaped(f.name()) + ", " + escaped(kFontSize) + ": " +
           currencyText(f.size()) + ", " + escaped(kFontBold) + ": " + (f.bold() ? "true" : "false") + ", " +
           escaped(kFontItalic) + ": " + (f.italic() ? "true" : "false") + ", " + escaped(kFontUnderline) + ": " +
           (f.underline() ? "true" : "false") + ", " + escaped(kFontStrikethrough) + ": " +
           (f.strikethrough() ? "true" : "false") + ", " + escaped(kFontWeight) + ": " + std::to_string(f.weight()) +
           ", " + escaped(kFontCharset) + ": " + std::to_string(f.charset()) + "}";
}

std::string valueText(const Variant& v, const std::string& where)
{
    switch (v.kind()) {
    case VarKind::Empty: return "null";
    case VarKind::Boolean: return v.toBool() ? "true" : "false";
    case VarKind::Integer:
    case VarKind::Long: return std::to_string(v.toLong());
    case VarKind::Single: return finiteRealText(v.toDouble(), true, where);
    case VarKind::Double: return finiteRealText(v.toDouble(), false, where);
    case VarKind::Currency: return currencyText(v.toCurrency());
    case VarKind::String: return escaped(v.toString());
    case VarKind::Picture: {
        const auto p = v.toPicture();
        return p ? pictureText(*p) : "null";
    }
    case VarKind::Font: {
        const auto f = v.toFont();
        return f ? fontText(*f) : "null";
    }
    case VarKind::Object: {
        const auto o = v.toObject();
        if (!o)
            return "null";
        if (const auto* fragment = dynamic_cast<const JsonFragment*>(o.get())) {
            const QJsonValue& j = fragment->value();
            const QJsonDocument doc = j.isArray() ? QJsonDocument(j.toArray()) : QJsonDocument(j.toObject());
            return doc.toJson(QJsonDocument::Compact).toStdString();
        }
        raise(err::kInvalidPropertyValue, where + " holds an object that cannot be saved");
    }
    }
    return "null";
}

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// An object with one member a line; the values are JSON text already.
std::string objectText(const std::vector<std::pair<std::string, std::string>>& members, int depth)
{
    if (members.empty())
        return "{}";
    std::string out = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        out += indent(depth + 1) + members[i].first + ": " + members[i].second;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    return out + indent(depth) + "}";
}

std::string bagText(const HostPropertyBag& bag, int depth, const std::string& where)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& [key, value] : bag.entries())
        members.emplace_back(escaped(key), valueText(value, where + "." + toUtf8(key)));
    return objectText(members, depth);
}

// ---- saving ---------------------------------------------------------------------------
// A save goes through the platform's checked, atomic writer (platform/savefile.h), the one
// every file of the program is written with.

int errorNumberOf(int e) { return fileErrorNumber(e); }

}  // namespace

// ---- public ---------------------------------------------------------------------------

FormRecord parse(std::string_view json, const std::string& fileName)
{
    if (json.size() > kMaxFileBytes)
        invalidFile(fileName, "it is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB");
    const QByteArray data(json.data(), static_cast<qsizetype>(json.size()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        const auto [line, column] = lineAndColumn(json, error);
        invalidFile(fileName, "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                                  error.errorString().toStdString());
    }
    if (!doc.isObject())
        invalidFile(fileName, "it holds no JSON object");
    checkDuplicateKeys(json, fileName);
    const QJsonObject root = doc.object();

    const QJsonValue format = root.value(QLatin1String(kKeyFormat));
    if (format.isUndefined())
        invalidFile(fileName, "it has no \"format\" member (not a Vellumark form file)");
    if (!format.isString())
        invalidFile(fileName, "its \"format\" is not text (a Vellumark form file says " + inQuotes(kFormat) + ")");
    if (format.toString() != QLatin1String(kFormat))
        invalidFile(fileName, "its format is " + inQuotes(format.toString().toStdString()) + ", not " + inQuotes(kFormat));
    checkVersion(root.value(QLatin1String(kKeyVersion)), fileName);

    FormRecord record;
    PictureBudget budget("Cannot read the form file " + fileName + ": ");
    if (const QJsonValue form = root.value(QLatin1String(kKeyForm)); !form.isUndefined()) {
        if (!form.isObject())
            invalidFile(fileName, "\"form\" must be an object");
        const QJsonObject object = form.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::u16string key = u16(it.key());
            const std::string where = memberPlace(kKeyForm, key);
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
            if (!equalsIgnoreCase(u16(type.toString()), Form::kControlType))
                invalidFile(fileName, where + ": unknown control type " + inQuotes(type.toString().toStdString()) +
                                          " (this program knows " + toUtf8(Form::kControlType) + ")");
            control.type = Form::kControlType;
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

FormRecord read(const std::string& path)
{
    const std::string prefix = "Cannot read the form file " + path + ": ";
    const InputFile file = readInputFile(path, kMaxFileBytes);
    switch (file.fault) {
    case InputFault::None: break;
    case InputFault::CannotOpen:
    case InputFault::CannotRead:
    case InputFault::OutOfMemory:
        raise(file.error == ENOENT ? err::kFileNotFound : errorNumberOf(file.error), prefix + file.reason);
    case InputFault::NotARegularFile: raise(kPathFileAccessError, prefix + file.reason);
    case InputFault::TooLarge: invalidFile(path, file.reason);
    }
    return parse(file.bytes, path);
}

bool isControlName(std::u16string_view name)
{
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    return !name.empty() && name.size() <= kMaxControlNameLength && letter(name.front()) &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

void checkPictureBudget(const FormRecord& record)
{
    PictureBudget budget("");
    auto bag = [&](const HostPropertyBag& b, const std::string& where) {
        for (const auto& [key, value] : b.entries())
            if (value.kind() == VarKind::Picture)
                if (const auto picture = value.toPicture())
                    budget.add(*picture, memberPlace(where, key));
    };
    bag(record.form, kKeyForm);
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        const std::string where = "controls[" + std::to_string(i) + "]";
        bag(record.controls[i].extender, where + "." + kKeyExtender);
        bag(record.controls[i].properties, where + "." + kKeyProperties);
    }
}

std::string toJson(const FormRecord& record)
{
    std::vector<std::pair<std::string, std::string>> top;
    top.emplace_back(inQuotes(kKeyFormat), inQuotes(kFormat));
    top.emplace_back(inQuotes(kKeyVersion), std::to_string(kVersion));
    top.emplace_back(inQuotes(kKeyForm), bagText(record.form, 1, "form"));
    std::string controls = "[";
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        const ControlRecord& c = record.controls[i];
        const std::string where = "controls[" + std::to_string(i) + "]";
        std::vector<std::pair<std::string, std::string>> members;
        members.emplace_back(inQuotes(kKeyType), escaped(c.type));
        members.emplace_back(inQuotes(kKeyExtender), bagText(c.extender, 3, where + ".extender"));
        members.emplace_back(inQuotes(kKeyProperties), bagText(c.properties, 3, where + ".properties"));
        controls += (i == 0 ? "\n" : ",\n") + indent(2) + objectText(members, 2);
    }
    controls += record.controls.empty() ? "]" : "\n" + indent(1) + "]";
    top.emplace_back(inQuotes(kKeyControls), controls);
    return objectText(top, 0) + "\n";
}

void write(const std::string& path, const FormRecord& record)
{
    std::string text;
    try {
        checkPictureBudget(record);
        text = toJson(record);
    } catch (const HostError& e) {
        raise(e.number(), "Cannot save " + path + ": " + e.what());
    }
    writeFileAtomically(path, text);
}

namespace {

bool isPosition(std::u16string_view name) { return equalsIgnoreCase(name, kExtLeft) || equalsIgnoreCase(name, kExtTop); }
bool isExtent(std::u16string_view name) { return equalsIgnoreCase(name, kExtWidth) || equalsIgnoreCase(name, kExtHeight); }

// A position or size in twips within what a form may hold.
double checkedTwips(std::u16string_view name, const Variant& value)
{
    const bool size = isExtent(name);
    const double twips = checkFinite(value.toDouble());
    const double limit = double(kMaxSidePixels) * std::max(Screen::twipsPerPixelX(), Screen::twipsPerPixelY());
    if (twips > limit || twips < (size ? 0.0 : -limit))
        raise(err::kInvalidPropertyValue, "Invalid property value: " + toUtf8(name) + " must be " +
                                              (size ? "from 0" : "from " + numberText(-limit)) + " to " +
                                              numberText(limit) + " twips, not " + numberText(twips));
    return twips;
}

}  // namespace

FormRecord capture(Form& form)
{
    // A form is saved only as its controls could draw it and within the sizes a file may hold.
    form.checkDrawn();
    FormRecord record;
    record.form.set(kFormCaption, Variant(form.caption()));
    record.form.set(kFormWidth, Variant(int32_t{form.width()}));
    record.form.set(kFormHeight, Variant(int32_t{form.height()}));
    record.form.set(kFormBackColor, Variant(static_cast<int32_t>(form.backColor())));
    record.form.set(kFormFont, Variant(form.font()->clone()));
    record.form.WriteProperty(kFormMousePointer, Variant(form.mousePointer()), Variant(int16_t{0}));
    record.form.WriteProperty(kFormMouseIcon, Variant(form.mouseIcon()), Variant(std::shared_ptr<Picture>()));
    record.form.WriteProperty(kFormIcon, Variant(form.icon()), Variant(std::shared_ptr<Picture>()));

    for (std::size_t i = 0; i < form.count(); ++i) {
        Site& site = form.site(i);
        ControlRecord c;
        Dispatch& ext = *site.extender();
        c.extender.set(kExtName, Variant(site.name()));
        if (site.index)
            c.extender.set(kExtIndex, Variant(*site.index));
        // Positions are whole pixels, so whole twips: kept as integers.
        for (const char16_t* key : {kExtLeft, kExtTop, kExtWidth, kExtHeight}) {
            const double v = ext.getProperty(key).toDouble();
            try {
                checkedTwips(key, Variant(v));
            } catch (const HostError& e) {
                raise(e.number(), "The label " + toUtf8(site.name()) + " cannot be saved: " + e.what());
            }
            if (v == std::floor(v) && std::fabs(v) <= std::numeric_limits<int32_t>::max())
                c.extender.set(key, Variant(static_cast<int32_t>(v)));
            else
                c.extender.set(key, Variant(v));
        }
        for (const OptionalExtenderKey& k : kOptionalExtenderKeys)
            continueOnError([&] { c.extender.WriteProperty(k.name, ext.getProperty(k.name), k.defaultValue()); });
        site.control().surface().UserControl_WriteProperties(c.properties);
        record.controls.push_back(std::move(c));
    }
    return record;
}

void setFormProperty(Form& form, std::u16string_view name, const Variant& value)
{
    auto side = [&](const Variant& v) {
        const int32_t px = v.toLong();
        if (px < 1 || px > kMaxSidePixels)
            raise(err::kInvalidPropertyValue, "Invalid property value: a form's side must be from 1 to " +
                                                  std::to_string(kMaxSidePixels) + " pixels, not " + std::to_string(px));
        return px;
    };
    if (name.size() > kFontPrefix.size() && equalsIgnoreCase(name.substr(0, kFontPrefix.size()), kFontPrefix)) {
        // The form's font is the ambient font: a copy is changed and put in its place.
        const std::u16string_view attr = name.substr(kFontPrefix.size());
        auto font = form.font()->clone();
        if (equalsIgnoreCase(attr, kFontName)) font->setName(value.toString());
        else if (equalsIgnoreCase(attr, kFontSize)) font->setSize(value.toCurrency());
        else if (equalsIgnoreCase(attr, kFontBold)) font->setBold(value.toBool());
        else if (equalsIgnoreCase(attr, kFontItalic)) font->setItalic(value.toBool());
        else if (equalsIgnoreCase(attr, kFontUnderline)) font->setUnderline(value.toBool());
        else if (equalsIgnoreCase(attr, kFontStrikethrough)) font->setStrikethrough(value.toBool());
        else if (equalsIgnoreCase(attr, kFontWeight)) font->setWeight(value.toInteger());
        else if (equalsIgnoreCase(attr, kFontCharset)) font->setCharset(value.toInteger());
        else raise(err::kNotSupported, "The form has no property " + toUtf8(name));
        return form.setFont(std::move(font));
    }
    if (equalsIgnoreCase(name, kFormCaption)) return form.setCaption(value.toString());
    if (equalsIgnoreCase(name, kFormWidth)) return form.resize(side(value), form.height());
    if (equalsIgnoreCase(name, kFormHeight)) return form.resize(form.width(), side(value));
    if (equalsIgnoreCase(name, kFormBackColor)) return form.setBackColor(static_cast<OleColor>(value.toLong()));
    if (equalsIgnoreCase(name, kFormFont)) {
        const auto font = value.toFont();
        if (!font)
            raise(err::kObjectNotSet, "Object variable not set: a form needs a font");
        return form.setFont(font->clone());
    }
    if (equalsIgnoreCase(name, kFormMousePointer)) return form.setMousePointer(value.toInteger());
    if (equalsIgnoreCase(name, kFormMouseIcon)) return form.setMouseIcon(value.toPicture());
    if (equalsIgnoreCase(name, kFormIcon)) return form.setIcon(value.toPicture());
    raise(err::kNotSupported, "The form has no property " + toUtf8(name));
}

Variant formProperty(Form& form, std::u16string_view name)
{
    if (name.size() > kFontPrefix.size() && equalsIgnoreCase(name.substr(0, kFontPrefix.size()), kFontPrefix)) {
        const std::u16string_view attr = name.substr(kFontPrefix.size());
        const StdFont& f = *form.font();
        if (equalsIgnoreCase(attr, kFontName)) return Variant(f.name());
        if (equalsIgnoreCase(attr, kFontSize)) return Variant(f.size());
        if (equalsIgnoreCase(attr, kFontBold)) return Variant::boolean(f.bold());
        if (equalsIgnoreCase(attr, kFontItalic)) return Variant::boolean(f.italic());
        if (equalsIgnoreCase(attr, kFontUnderline)) return Variant::boolean(f.underline());
        if (equalsIgnoreCase(attr, kFontStrikethrough)) return Variant::boolean(f.strikethrough());
        if (equalsIgnoreCase(attr, kFontWeight)) return Variant(f.weight());
        if (equalsIgnoreCase(attr, kFontCharset)) return Variant(f.charset());
        raise(err::kNotSupported, "The form has no property " + toUtf8(name));
    }
    if (equalsIgnoreCase(name, kFormCaption)) return Variant(form.caption());
    if (equalsIgnoreCase(name, kFormWidth)) return Variant(int32_t{form.width()});
    if (equalsIgnoreCase(name, kFormHeight)) return Variant(int32_t{form.height()});
    if (equalsIgnoreCase(name, kFormBackColor)) return Variant(static_cast<int32_t>(form.backColor()));
    if (equalsIgnoreCase(name, kFormFont)) return Variant(form.font());
    if (equalsIgnoreCase(name, kFormMousePointer)) return Variant(form.mousePointer());
    if (equalsIgnoreCase(name, kFormMouseIcon)) return Variant(form.mouseIcon());
    if (equalsIgnoreCase(name, kFormIcon)) return Variant(form.icon());
    raise(err::kNotSupported, "The form has no property " + toUtf8(name));
}

void setExtenderProperty(Site& site, std::u16string_view name, const Variant& value)
{
    if (isPosition(name) || isExtent(name))
        return site.extender()->setProperty(name, Variant(checkedTwips(name, value)));
    site.extender()->setProperty(name, value);
}

Placement placementOf(const ControlRecord& control)
{
    Placement p{0, 0, Vellumark::kStandardWidthTwips, Vellumark::kStandardHeightTwips};
    auto take = [&](const char16_t* key, double& into) {
        if (const Variant* v = control.extender.find(key))
            continueOnError([&] { into = checkedTwips(key, *v); });
    };
    take(kExtLeft, p.left);
    take(kExtTop, p.top);
    take(kExtWidth, p.width);
    take(kExtHeight, p.height);
    return p;
}

std::u16string displayName(const ControlRecord& control)
{
    std::u16string name;
    continueOnError([&] {
        if (const Variant* v = control.extender.find(kExtName))
            name = v->toString();
    });
    continueOnError([&] {
        if (const Variant* v = control.extender.find(kExtIndex))
            name += u"(" + fromUtf8(std::to_string(v->toInteger())) + u")";
    });
    return name;
}

std::unique_ptr<Form> instantiate(const FormRecord& record, Form::Mode mode, const std::string& fileName)
{
    auto form = std::make_unique<Form>(mode);
    // The font first: it is the ambient font the controls read. A picture before the pointer
    // shape that may ask for it.
    static constexpr const char16_t* kFormOrder[] = {kFormFont,    kFormCaption,   kFormWidth,        kFormHeight,
                                                     kFormBackColor, kFormMouseIcon, kFormMousePointer, kFormIcon};
    for (const char16_t* key : kFormOrder)
        if (const Variant* v = record.form.find(key))
            continueOnError([&] { setFormProperty(*form, key, *v); });

    for (const ControlRecord& c : record.controls) {
        const Variant* name = c.extender.find(kExtName);
        const Variant* index = c.extender.find(kExtIndex);
        Vellumark& control = form->create(name ? name->toString() : std::u16string(),
                                          index ? std::optional<int16_t>(index->toInteger()) : std::nullopt);
        Site& site = form->siteOf(control);
        // Position and size before the properties, without a resize notification: loading
        // ends with the first render, which then has the saved size and is the only one.
        const Placement at = placementOf(c);
        control.surface().move(at.left, at.top);
        control.surface().setSizeBeforeLoading(at.width, at.height);
        HostPropertyBag bag = c.properties;
        control.surface().UserControl_ReadProperties(bag);
        try {
            site.checkDrawn();
        } catch (const HostError& e) {
            raise(e.number(), (fileName.empty() ? std::string() : "Cannot load " + fileName + ": ") + e.what());
        }
        for (const OptionalExtenderKey& k : kOptionalExtenderKeys)
            if (const Variant* v = c.extender.find(k.name))
                continueOnError([&] { setExtenderProperty(site, k.name, *v); });
    }
    return form;
}

std::unique_ptr<Form> load(const std::string& path, Form::Mode mode) { return instantiate(read(path), mode, path); }

void save(Form& form, const std::string& path) { write(path, capture(form)); }

}  // namespace vm::formfile
