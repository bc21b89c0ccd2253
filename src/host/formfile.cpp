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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/numeric.h"
#include "platform/picture.h"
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

std::string numberText(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::shared_ptr<Picture> pictureOf(const QJsonObject& object, const std::string& where)
{
    const QJsonValue data = object.value(QLatin1String(kKeyPicture));
    if (!data.isString())
        raise(err::kInvalidPicture, where + ": \"picture\" must hold base64 text");
    const QByteArray base64 = data.toString().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        raise(err::kInvalidPicture, where + ": the picture is not valid base64");
    const QByteArray& bytes = *decoded;
    return Picture::fromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        where);
}

// A JSON value as the variant the bag hands to the control.
Variant variantOf(const QJsonValue& value, const std::string& where)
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
                return Variant(pictureOf(object, where));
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
std::shared_ptr<StdFont> fontOf(const QJsonObject& object, const std::string& where)
{
    auto font = StdFont::create();
    auto attribute = [&](const char16_t* name, auto&& apply) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (equalsIgnoreCase(u16(it.key()), name)) {
                const Variant v = variantOf(it.value(), where + "." + toUtf8(name));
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

void readBag(const QJsonObject& object, HostPropertyBag& bag, const std::string& where)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        bag.set(u16(it.key()), variantOf(it.value(), where + "." + it.key().toStdString()));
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

bool sameName(const ControlRecord& a, const ControlRecord& b)
{
    const Variant* na = a.extender.find(kExtName);
    const Variant* nb = b.extender.find(kExtName);
    if (!na || !nb || !equalsIgnoreCase(na->toString(), nb->toString()))
        return false;
    const Variant* ia = a.extender.find(kExtIndex);
    const Variant* ib = b.extender.find(kExtIndex);
    return !ia || !ib || ia->toInteger() == ib->toInteger();
}

// Names and indexes are what controls are told apart by, so they must be sound; a control
// without a name gets the next free one, as a designer names a new control.
void checkNames(FormRecord& record, const std::string& fileName)
{
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        ControlRecord& c = record.controls[i];
        const std::string where = "controls[" + std::to_string(i) + "].extender";
        if (const Variant* name = c.extender.find(kExtName)) {
            if (name->kind() != VarKind::String || name->toString().empty())
                invalidFile(fileName, where + ".Name must be a name (non-empty text)");
        }
        if (const Variant* index = c.extender.find(kExtIndex)) {
            if (index->kind() != VarKind::Long || index->toLong() < 0 || index->toLong() > std::numeric_limits<int16_t>::max())
                invalidFile(fileName, where + ".Index must be a whole number from 0 to 32767");
            c.extender.set(kExtIndex, Variant(index->toInteger()));
        }
    }
    for (std::size_t i = 0; i < record.controls.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (sameName(record.controls[i], record.controls[j]))
                invalidFile(fileName, "controls[" + std::to_string(i) + "]: the name " +
                                          toUtf8(record.controls[i].extender.find(kExtName)->toString()) +
                                          " is already taken by controls[" + std::to_string(j) + "]");
    auto taken = [&](const std::u16string& candidate) {
        return std::any_of(record.controls.begin(), record.controls.end(), [&](const ControlRecord& c) {
            const Variant* n = c.extender.find(kExtName);
            return n && equalsIgnoreCase(n->toString(), candidate);
        });
    };
    int next = 1;
    for (ControlRecord& c : record.controls) {
        if (c.extender.contains(kExtName))
            continue;
        std::u16string candidate;
        do
            candidate = std::u16string(Form::kControlType) + fromUtf8(std::to_string(next++));
        while (taken(candidate));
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

WriteFunction g_write = nullptr;

ssize_t systemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int errorNumberOf(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EIO: return kDeviceIoError;
    default: return kPathFileAccessError;
    }
}

[[noreturn]] void saveFailed(const std::string& path, int e, const std::string& step)
{
    raise(errorNumberOf(e), "Cannot save " + path + ": " + step + ": " + std::strerror(e));
}

// Removes the temporary file unless the save got as far as renaming it.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    void open(const std::string& targetPath, const std::string& dir, const std::string& base)
    {
        for (int attempt = 0;; ++attempt) {
            const std::string candidate =
                dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
            m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = candidate;
                return;
            }
            if (errno != EEXIST || attempt > 100)
                saveFailed(targetPath, errno, "cannot create a temporary file in " + dir);
        }
    }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    int close()
    {
        const int r = ::close(m_fd);
        m_fd = -1;
        return r;
    }
    void release() { m_path.clear(); }

private:
    int m_fd{-1};
    std::string m_path;
};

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
    if (const QJsonValue form = root.value(QLatin1String(kKeyForm)); !form.isUndefined()) {
        if (!form.isObject())
            invalidFile(fileName, "\"form\" must be an object");
        const QJsonObject object = form.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::u16string key = u16(it.key());
            const std::string where = "form." + it.key().toStdString();
            if (equalsIgnoreCase(key, kFormFont) && it.value().isObject())
                record.form.set(key, Variant(fontOf(it.value().toObject(), where)));
            else
                record.form.set(key, variantOf(it.value(), where));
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
                readBag(v.toObject(), bag, where + "." + key);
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
    auto failed = [&](int e) {
        raise(e == ENOENT ? err::kFileNotFound : errorNumberOf(e), "Cannot read the form file " + path + ": " + std::strerror(e));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failed(errno);
    if (S_ISDIR(st.st_mode))
        raise(kPathFileAccessError, "Cannot read the form file " + path + ": it is a folder");
    std::string text;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed(errno);
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxFileBytes)
            invalidFile(path, "it is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB");
    }
    return parse(text, path);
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
        text = toJson(record);
    } catch (const HostError& e) {
        raise(e.number(), "Cannot save " + path + ": " + e.what());
    }
    writeFileAtomically(path, text);
}

FormRecord capture(Form& form)
{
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
    const bool isLeftOrTop = equalsIgnoreCase(name, kExtLeft) || equalsIgnoreCase(name, kExtTop);
    const bool isSize = equalsIgnoreCase(name, kExtWidth) || equalsIgnoreCase(name, kExtHeight);
    if (isLeftOrTop || isSize) {
        const double twips = checkFinite(value.toDouble());
        const double limit = double(kMaxSidePixels) * std::max(Screen::twipsPerPixelX(), Screen::twipsPerPixelY());
        if (twips > limit || twips < (isSize ? 0.0 : -limit))
            raise(err::kInvalidPropertyValue, "Invalid property value: " + toUtf8(name) + " must be " +
                                                  (isSize ? "from 0" : "from " + numberText(-limit)) + " to " +
                                                  numberText(limit) + " twips, not " + numberText(twips));
        return site.extender()->setProperty(name, Variant(twips));
    }
    site.extender()->setProperty(name, value);
}

std::unique_ptr<Form> instantiate(const FormRecord& record, Form::Mode mode)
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
        // Position and size before the properties: loading ends with the first render, which
        // then has the saved size (a later change of size would only arm a deferred render).
        // Without a size a control takes the size a newly placed one has.
        const Variant standardWidth(Vellumark::kStandardWidthTwips);
        const Variant standardHeight(Vellumark::kStandardHeightTwips);
        for (const char16_t* key : {kExtLeft, kExtTop, kExtWidth, kExtHeight}) {
            const Variant* v = c.extender.find(key);
            if (!v && key == kExtWidth)
                v = &standardWidth;
            if (!v && key == kExtHeight)
                v = &standardHeight;
            if (v)
                continueOnError([&] { setExtenderProperty(site, key, *v); });
        }
        HostPropertyBag bag = c.properties;
        control.surface().UserControl_ReadProperties(bag);
        for (const OptionalExtenderKey& k : kOptionalExtenderKeys)
            if (const Variant* v = c.extender.find(k.name))
                continueOnError([&] { setExtenderProperty(site, k.name, *v); });
    }
    return form;
}

std::unique_ptr<Form> load(const std::string& path, Form::Mode mode) { return instantiate(read(path), mode); }

void save(Form& form, const std::string& path) { write(path, capture(form)); }

void setWriteFunctionForTesting(WriteFunction fn) { g_write = fn; }

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    namespace fs = std::filesystem;
    if (path.empty())
        raise(kPathFileAccessError, "Cannot save: no file name was given");
    // Through a symbolic link the file it points to is replaced, not the link.
    std::error_code ec;
    fs::path target = fs::path(path);
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    if (fs::is_directory(target, ec))
        raise(kPathFileAccessError, "Cannot save " + path + ": it is a folder");
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string base = target.filename().string();

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;

    TemporaryFile tmp;
    tmp.open(path, dir, base);
    // The new file keeps the old one's permissions.
    if (replacing && ::fchmod(tmp.fd(), old.st_mode & 07777) != 0)
        saveFailed(path, errno, "cannot set the permissions of " + tmp.path());

    const WriteFunction writeFn = g_write ? g_write : &systemWrite;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writeFn(tmp.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            saveFailed(path, errno, "writing failed after " + std::to_string(done) + " of " +
                                        std::to_string(bytes.size()) + " bytes");
        }
        if (n == 0)  // no progress: the device takes no more
            saveFailed(path, ENOSPC, "writing stopped after " + std::to_string(done) + " of " +
                                         std::to_string(bytes.size()) + " bytes");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(tmp.fd()) != 0)
        saveFailed(path, errno, "flushing to disk failed");
    if (tmp.close() != 0)
        saveFailed(path, errno, "closing the temporary file failed");
    if (::rename(tmp.path().c_str(), target.c_str()) != 0)
        saveFailed(path, errno, "cannot replace the file");
    tmp.release();
    // The rename itself reaches the disk with the folder.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace vm::formfile
