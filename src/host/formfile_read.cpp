// Reading a form file: the JSON text, checked as the format asks, into a FormRecord.
#include "host/formfile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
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

[[noreturn]] void invalidFile(const std::string& fileName, const std::string& what)
{
    raise(kInvalidFileFormat, "Cannot read the form file " + fileName + ": " + what);
}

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
    auto attribute = [&](std::u16string_view name, auto&& apply) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (equalsIgnoreCase(u16(it.key()), name)) {
                const Variant v = variantOf(it.value(), where + "." + toUtf8(name), budget);
                continueOnError([&] { apply(v); });
            }
        }
    };
    for (const font::Attribute a : font::kSavedOrder)
        attribute(font::info(a).name, [&](const Variant& v) { font::info(a).set(*font, v); });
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
        if (const Variant* name = c.extender.find(kName)) {
            const bool text = name->kind() == VarKind::String;
            if (!text || !isControlName(name->toString()))
                invalidFile(fileName, where + ".Name must be a name (" + controlNameRule() + ")" +
                                          (text ? ", not " + quotedValue(name->toString()) : std::string()));
        }
        if (const Variant* index = c.extender.find(kIndex)) {
            if (index->kind() != VarKind::Long || !isControlIndex(index->toLong()))
                invalidFile(fileName, where + ".Index must be " + controlIndexRule());
            c.extender.set(kIndex, Variant(index->toInteger()));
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
        const Variant* name = c.extender.find(kName);
        if (!name)
            continue;
        const Variant* index = c.extender.find(kIndex);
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
        if (c.extender.contains(kName))
            continue;
        std::u16string candidate;
        do
            candidate = std::u16string(Form::kControlType) + fromUtf8(std::to_string(next++));
        while (byName.count(foldCase(candidate)) != 0);
        byName.try_emplace(foldCase(candidate));
        HostPropertyBag named;
        named.set(kName, Variant(candidate));
        for (const auto& [k, v] : c.extender.entries())
            named.set(k, v);
        c.extender = std::move(named);
    }
}

}  // namespace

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

std::string readBytes(const std::string& path)
{
    const std::string prefix = "Cannot read the form file " + path + ": ";
    const InputFile file = readInputFile(path, kMaxFileBytes);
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
    return !name.empty() && name.size() <= kMaxControlNameLength && letter(name.front()) &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

bool isControlIndex(double index) { return index >= 0 && index <= kMaxControlIndex && index == std::floor(index); }

std::string controlNameRule()
{
    return "a letter, then letters, digits or _; at most " + std::to_string(kMaxControlNameLength) + " characters";
}

std::string controlIndexRule() { return "a whole number from 0 to " + std::to_string(kMaxControlIndex); }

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

}  // namespace vm::formfile
