// Saving to and loading from the host's property bag.
#include "control/vellumark.h"
#include "platform/error.h"
#include "platform/propertybag.h"
#include "platform/stdfont.h"

namespace vm {

namespace {
constexpr OleColor kSavedBackColor = systemColor(syscolor::kButtonFace);
constexpr OleColor kSavedForeColor = systemColor(syscolor::kButtonText);
constexpr OleColor kSavedShadowColor = systemColor(syscolor::kButtonShadow);
constexpr int16_t kSavedBorderStyle = vmThinRaised;

Variant asLong(OleColor c) { return Variant(static_cast<int32_t>(c)); }
Variant i16(int v) { return Variant(static_cast<int16_t>(v)); }
Variant i32(int32_t v) { return Variant(v); }
Variant boolean(bool v) { return Variant::boolean(v); }

std::shared_ptr<StdFont> requireFont(const std::shared_ptr<StdFont>& f)
{
    if (!f)
        raise(err::kObjectNotSet, "The container has no font");
    return f;
}
}  // namespace

void Vellumark::UserControl_WriteProperties(PropertyBag& bag)
{
    auto ambient = [&] { return requireFont(ambientFont()); };
    auto step = [&](auto&& f) { continueOnError(std::forward<decltype(f)>(f)); };
    step([&] { bag.WriteProperty(u"BackColor", asLong(BackColor()), asLong(kSavedBackColor)); });
    step([&] { bag.WriteProperty(u"ForeColor", asLong(mForeColor), asLong(kSavedForeColor)); });
    step([&] { bag.WriteProperty(u"Enabled", boolean(Enabled()), boolean(true)); });
    step([&] { bag.WriteProperty(u"FontName", Variant(mFont->name()), Variant(ambient()->name())); });
    step([&] { bag.WriteProperty(u"FontSize", Variant(mFont->size()), Variant(ambient()->size())); });
    step([&] { bag.WriteProperty(u"FontBold", boolean(mFont->bold()), boolean(ambient()->bold())); });
    step([&] { bag.WriteProperty(u"FontCharset", Variant(mFont->charset()), Variant(ambient()->charset())); });
    step([&] { bag.WriteProperty(u"FontItalic", boolean(mFont->italic()), boolean(ambient()->italic())); });
    step([&] {
        bag.WriteProperty(u"FontStrikethrough", boolean(mFont->strikethrough()), boolean(ambient()->strikethrough()));
    });
    step([&] { bag.WriteProperty(u"FontUnderline", boolean(mFont->underline()), boolean(ambient()->underline())); });
    step([&] { bag.WriteProperty(u"FontWeight", Variant(mFont->weight()), Variant(ambient()->weight())); });
    step([&] { bag.WriteProperty(u"BackStyle", i32(mBackStyle), i32(vmOpaque)); });
    step([&] { bag.WriteProperty(u"Caption", Variant(mCaption), Variant(u"")); });
    step([&] { bag.WriteProperty(u"LabelAngle", Variant(mLabelAngle), i16(0)); });
    step([&] { bag.WriteProperty(u"MousePointer", i16(UserControl::mousePointer()), i16(0)); });
    step([&] { bag.WriteProperty(u"MouseIcon", Variant(MouseIcon()), Variant(std::shared_ptr<Picture>())); });
    step([&] { bag.WriteProperty(u"AlignHoriz", i32(mAlignHoriz), i16(0)); });
    step([&] { bag.WriteProperty(u"AutoSize", boolean(mAutoSize), i16(0)); });
    step([&] { bag.WriteProperty(u"AlignVert", i32(mAlignVert), i16(0)); });
    step([&] { bag.WriteProperty(u"ShadowColor", asLong(mShadowColor), asLong(kSavedShadowColor)); });
    step([&] { bag.WriteProperty(u"ShadowX", i32(mShadowX), i16(0)); });
    step([&] { bag.WriteProperty(u"ShadowY", i32(mShadowY), i16(0)); });
    step([&] { bag.WriteProperty(u"MouseOverEffect", i32(mMouseOverEffect), i16(0)); });
    step([&] { bag.WriteProperty(u"Hyperlink", i32(mHyperlink), i32(0)); });
    step([&] { bag.WriteProperty(u"HyperUrl", Variant(mHyperUrl), Variant(u"")); });
    step([&] { bag.WriteProperty(u"HyperCc", Variant(mHyperCc), Variant(u"")); });
    step([&] { bag.WriteProperty(u"HyperBcc", Variant(mHyperBcc), Variant(u"")); });
    step([&] { bag.WriteProperty(u"HyperSubject", Variant(mHyperSubject), Variant(u"")); });
    step([&] { bag.WriteProperty(u"HyperBody", Variant(mHyperBody), Variant(u"")); });
    step([&] { bag.WriteProperty(u"BorderStyle", Variant(mBorderStyle), i16(kSavedBorderStyle)); });
}

void Vellumark::UserControl_ReadProperties(PropertyBag& bag)
{
    auto ambient = [&] { return requireFont(ambientFont()); };
    auto read = [&](std::u16string_view key, const Variant& def) { return bag.ReadProperty(key, def); };
    auto step = [&](auto&& f) { continueOnError(std::forward<decltype(f)>(f)); };
    step([&] { UserControl::setEnabled(read(u"Enabled", boolean(true)).toBool()); });
    step([&] { UserControl::setBackColor(static_cast<OleColor>(read(u"BackColor", asLong(kSavedBackColor)).toLong())); });
    step([&] { mForeColor = static_cast<OleColor>(read(u"ForeColor", asLong(kSavedForeColor)).toLong()); });
    step([&] { mFont->setName(read(u"FontName", Variant(ambient()->name())).toString()); });
    step([&] { mFont->setSize(read(u"FontSize", Variant(ambient()->size())).toCurrency()); });
    step([&] { mFont->setBold(read(u"FontBold", boolean(ambient()->bold())).toBool()); });
    step([&] { mFont->setCharset(read(u"FontCharset", Variant(ambient()->charset())).toInteger()); });
    step([&] { mFont->setItalic(read(u"FontItalic", boolean(ambient()->italic())).toBool()); });
    step([&] { mFont->setStrikethrough(read(u"FontStrikethrough", boolean(ambient()->strikethrough())).toBool()); });
    step([&] { mFont->setUnderline(read(u"FontUnderline", boolean(ambient()->underline())).toBool()); });
    step([&] { mFont->setWeight(read(u"FontWeight", Variant(ambient()->weight())).toInteger()); });
    step([&] { mBackStyle = read(u"BackStyle", i16(vmOpaque)).toLong(); });
    step([&] { mCaption = read(u"Caption", Variant(u"")).toString(); });
    step([&] { mLabelAngle = read(u"LabelAngle", i16(0)).toSingle(); });
    step([&] { UserControl::setMousePointer(read(u"MousePointer", i16(0)).toInteger()); });
    step([&] { setMouseIcon(read(u"MouseIcon", Variant(std::shared_ptr<Picture>())).toPicture()); });
    step([&] { mAlignHoriz = read(u"AlignHoriz", i16(0)).toLong(); });
    step([&] { mAutoSize = read(u"AutoSize", i16(0)).toBool(); });
    step([&] { mAlignVert = read(u"AlignVert", i16(0)).toLong(); });
    step([&] { mShadowColor = static_cast<OleColor>(read(u"ShadowColor", asLong(kSavedShadowColor)).toLong()); });
    step([&] { mShadowX = read(u"ShadowX", i16(0)).toLong(); });
    step([&] { mShadowY = read(u"ShadowY", i16(0)).toLong(); });
    step([&] { mMouseOverEffect = read(u"MouseOverEffect", i16(0)).toLong(); });
    step([&] { mHyperlink = read(u"Hyperlink", i32(0)).toLong(); });
    step([&] { mHyperUrl = read(u"HyperUrl", Variant(u"")).toString(); });
    step([&] { mHyperCc = read(u"HyperCc", Variant(u"")).toString(); });
    step([&] { mHyperBcc = read(u"HyperBcc", Variant(u"")).toString(); });
    step([&] { mHyperSubject = read(u"HyperSubject", Variant(u"")).toString(); });
    step([&] { mHyperBody = read(u"HyperBody", Variant(u"")).toString(); });
    step([&] { mBorderStyle = read(u"BorderStyle", i16(kSavedBorderStyle)).toInteger(); });
    step([&] { InitializeDisplay(); });
}

}  // namespace vm
