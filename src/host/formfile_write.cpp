// Writing a form file: a FormRecord as JSON text, in the format's member order and number
// formats, saved through the platform's checked, atomic writer.
#include "host/formfile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/formfile_p.h"
#include "platform/error.h"
#include "platform/fontattributes.h"
#include "platform/jsonwriter.h"
#include "platform/picture.h"
#include "platform/savefile.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm::formfile {

using namespace detail;

namespace {

// Reals keep a fraction or an exponent, so that a reader sees their type.
std::string realText(std::string text)
{
    // A real 5 comes as "5" and is written as "5.0"; "1e+20" already shows its type and stays as
    // it is.
    if (text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

std::string finiteRealText(double v, bool single, const std::string& where)
{
    // JSON has no text for infinity or NaN, so saving stops here with the place of the value.
    if (!std::isfinite(v))
        raise(err::kInvalidPropertyValue, where + " is not a finite number and cannot be saved");
    char buf[64];
    // A Single is formatted as a float, because its widened double would show digits it never had:
    // 0.1 would become 0.10000000149011612.
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)) : std::to_chars(buf, buf + sizeof buf, v);
    return realText(std::string(buf, r.ptr));
}

// Exactly the four decimals the currency holds.
std::string currencyText(Currency c)
{
    const bool negative = c.scaled < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
    // counterpart does not fit a signed integer.
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
    std::string fraction = std::to_string(magnitude % 10000);
    // Leading zeros go back in before trailing ones come off: a scaled value of 50 gives "50",
    // then "0050", then "005", and the result is 0.005.
    fraction.insert(0, 4 - fraction.size(), '0');
    // One digit always stays, so a whole amount such as 10.0 still reads as a real.
    while (fraction.size() > 1 && fraction.back() == '0')
        fraction.pop_back();
    // The sign is written separately because the whole part may be 0: a scaled -5000 must give
    // -0.5.
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

void writePicture(JsonWriter& w, const Picture& picture)
{
    const auto& bytes = picture.bytes();
    // The picture's stored bytes are written as base64; the pixels are not encoded anew here.
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    w.beginInlineObject();
    w.key(kKeyPicture);
    w.string(data.toBase64().toStdString());
    w.key(kKeyPictureFormat);
    w.string(picture.formatName());
    w.endObject();
}

// Every attribute, in the font table's order.
void writeFont(JsonWriter& w, const StdFont& f)
{
    w.beginInlineObject();
    for (const font::AttributeInfo& a : font::kAttributes) {
        w.key(a.name);
        const Variant v = a.get(f);
        // Kinds without a case of their own are written as whole numbers through toLong.
        switch (a.kind) {
        case VarKind::String: w.string(v.toString()); break;
        case VarKind::Currency: w.raw(currencyText(v.toCurrency())); break;
        case VarKind::Boolean: w.boolean(v.toBool()); break;
        default: w.number(v.toLong()); break;
        }
    }
    w.endObject();
}

void writeValue(JsonWriter& w, const Variant& v, const std::string& where)
{
    switch (v.kind()) {
    case VarKind::Empty: return w.null();
    case VarKind::Boolean: return w.boolean(v.toBool());
    case VarKind::Integer:
    // Both integer kinds look alike in the file, so an Integer is read back as a Long; for a
    // control's Index, checkNames turns it into an Integer again.
    case VarKind::Long: return w.number(v.toLong());
    case VarKind::Single: return w.raw(finiteRealText(v.toDouble(), true, where));
    case VarKind::Double: return w.raw(finiteRealText(v.toDouble(), false, where));
    case VarKind::Currency: return w.raw(currencyText(v.toCurrency()));
    case VarKind::String: return w.string(v.toString());
    case VarKind::Picture: {
        const auto p = v.toPicture();
        // An empty picture reference is saved as null, which the reader gives back as an Empty
        // variant. Fonts and objects are treated the same way.
        return p ? writePicture(w, *p) : w.null();
    }
    case VarKind::Font: {
        const auto f = v.toFont();
        return f ? writeFont(w, *f) : w.null();
    }
    case VarKind::Object: {
        const auto o = v.toObject();
        if (!o)
            return w.null();
        // QJsonDocument takes only an array or an object at its top, and the fragments the reader
        // makes hold one or the other.
        if (const auto* fragment = dynamic_cast<const JsonFragment*>(o.get())) {
            const QJsonValue& j = fragment->value();
            const QJsonDocument doc = j.isArray() ? QJsonDocument(j.toArray()) : QJsonDocument(j.toObject());
            return w.raw(doc.toJson(QJsonDocument::Compact).toStdString());
        }
        // Any other object has no form in the file. Raising here fails the whole save instead of
        // dropping the property silently.
        raise(err::kInvalidPropertyValue, where + " holds an object that cannot be saved");
    }
    }
    w.null();
}

void writeBag(JsonWriter& w, const HostPropertyBag& bag, const std::string& where)
{
    w.beginObject();
    for (const auto& [key, value] : bag.entries()) {
        w.key(key);
        // The place travels down with the value, so an error can say, for instance,
        // controls[2].properties followed by the key.
        writeValue(w, value, where + "." + toUtf8(key));
    }
    w.endObject();
}

}  // namespace

std::string toJson(const FormRecord& record)
{
    // Nothing here touches the disk; a value that cannot be saved leaves by an exception and the
    // partial text is discarded.
    JsonWriter w;
    w.beginObject();
    w.key(kKeyFormat);
    w.string(kFormat);
    w.key(kKeyVersion);
    w.number(kVersion);
    w.key(kKeyForm);
    writeBag(w, record.form, kKeyForm);
    w.key(kKeyControls);
    w.beginArray();
    for (std::size_t i = 0; i < record.controls.size(); ++i) {
        const ControlRecord& c = record.controls[i];
        const std::string where = std::string(kKeyControls) + "[" + std::to_string(i) + "]";
        w.beginObject();
        w.key(kKeyType);
        w.string(c.type);
        w.key(kKeyExtender);
        writeBag(w, c.extender, where + "." + kKeyExtender);
        w.key(kKeyProperties);
        writeBag(w, c.properties, where + "." + kKeyProperties);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
}

void write(const std::string& path, const FormRecord& record)
{
    std::string text;
    try {
        // The budget is checked first, so a record that reading would refuse is not turned into
        // text at all.
        checkPictureBudget(record);
        text = toJson(record);
    } catch (const HostError& e) {
        // Keeps the error number and puts the path in front, since the errors raised below name
        // only a place within the form.
        raise(e.number(), "Cannot save " + path + ": " + e.what());
    }
    // Reached only with the complete text in hand, so a record that cannot be saved leaves the old
    // file untouched. Errors of the file writer itself pass on as they are.
    writeFileAtomically(path, text);
}

}  // namespace vm::formfile
