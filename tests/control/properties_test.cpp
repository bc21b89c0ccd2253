// The label's property table against what runs: for every row, the type library publishes it,
// dispatch by name reaches the control through it, a change redraws and notifies as the
// property is documented to, and the property bag keeps the value under its documented key
// and gives the documented default without it. Also the orders in which fonts are copied.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/dispatch.h"
#include "control/properties.h"
#include "control/typelib.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "host/propertybag.h"
#include "platform/fontattributes.h"
#include "platform/picture.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {
namespace {

using typelib::Member;
using typelib::OnChange;
using typelib::VarType;

std::shared_ptr<Picture> smallPicture()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgb(0x10, 0x80, 0x20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Picture::fromBytes({reinterpret_cast<const uint8_t*>(png.constData()), static_cast<std::size_t>(png.size())},
                              "a test picture");
}

// What each property does, as the label's interface documents it: the keys of the property
// bag it is kept under (Font as its attributes' keys, Alignment as AlignHoriz), whether
// setting it renders the caption again, whether the host is told, and the value a label
// loaded from a bag without its key has.
struct Expected {
    const char* name;
    std::vector<std::u16string> keys;  // the keys a value unlike the default is saved under
    bool redraws;
    bool notifies;
    Variant loadedDefault;  // empty for the font: the ambient one
};

Variant olong(uint32_t v) { return Variant(static_cast<int32_t>(v)); }
Variant text(const char16_t* t) { return Variant(std::u16string(t)); }

const std::vector<Expected>& expectations()
{
    static const std::vector<Expected> table = {
        {"BackColor", {u"BackColor"}, true, true, olong(0x8000000F)},
        {"ForeColor", {u"ForeColor"}, true, true, olong(0x80000012)},
        {"Font", {u"FontName", u"FontSize", u"FontItalic"}, true, true, Variant()},
        {"BackStyle", {u"BackStyle"}, true, true, Variant(int32_t{1})},
        {"BorderStyle", {u"BorderStyle"}, false, true, Variant(int32_t{2})},  // repaints the frame only
        {"Caption", {u"Caption"}, true, true, text(u"")},
        {"LabelAngle", {u"LabelAngle"}, true, true, Variant(0.0f)},
        {"MousePointer", {u"MousePointer"}, false, true, Variant(int32_t{0})},
        {"MouseIcon", {u"MouseIcon"}, false, true, Variant(std::shared_ptr<Picture>())},
        {"Alignment", {u"AlignHoriz"}, true, false, Variant(int32_t{0})},
        {"AlignHoriz", {u"AlignHoriz"}, true, true, Variant(int32_t{0})},
        {"AutoSize", {u"AutoSize"}, true, true, Variant::boolean(false)},
        {"AlignVert", {u"AlignVert"}, true, true, Variant(int32_t{0})},
        {"ShadowColor", {u"ShadowColor"}, true, true, olong(0x80000010)},
        {"ShadowX", {u"ShadowX"}, true, true, Variant(int32_t{0})},
        {"ShadowY", {u"ShadowY"}, true, true, Variant(int32_t{0})},
        {"MouseOverEffect", {u"MouseOverEffect"}, true, true, Variant(int32_t{0})},
        {"Hyperlink", {u"Hyperlink"}, false, true, Variant(int32_t{0})},
        {"HyperUrl", {u"HyperUrl"}, false, true, text(u"")},
        {"HyperCc", {u"HyperCc"}, false, true, text(u"")},
        {"HyperBcc", {u"HyperBcc"}, false, true, text(u"")},
        {"HyperSubject", {u"HyperSubject"}, false, true, text(u"")},
        {"HyperBody", {u"HyperBody"}, false, true, text(u"")},
        {"Enabled", {u"Enabled"}, true, true, Variant::boolean(true)},
    };
    return table;
}

const Expected* expectedFor(std::string_view name)
{
    for (const Expected& e : expectations())
        if (name == e.name)
            return &e;
    return nullptr;
}

// A value of the property's type that a new label does not have and a bag does not take for
// the default.
Variant unusualValue(const Member& m, const Expected& e, const Variant& now)
{
    switch (m.type) {
    case VarType::OleColor: return Variant(int32_t{0x00123456});
    case VarType::Boolean: return Variant::boolean(!now.toBool());
    case VarType::Long: return Variant(int32_t{3});
    case VarType::Single: return Variant(12.5f);
    case VarType::String: return Variant(u"Text \u00e4");
    case VarType::Picture: return Variant(smallPicture());
    case VarType::Font: {
        auto f = StdFont::create();
        f->setName(u"DejaVu Serif");
        f->setSize(Currency{140000});
        f->setItalic(true);
        return Variant(f);
    }
    default: {
        // An enumeration member other than the current and the loaded default.
        for (int32_t v = 1;; ++v)
            if (v != now.toLong() && v != e.loadedDefault.toLong())
                return Variant(v);
    }
    }
}

bool sameValue(const Variant& a, const Variant& b)
{
    if (a.kind() == VarKind::Font && b.kind() == VarKind::Font)
        return a.toFont()->sameAttributes(*b.toFont());
    if (a.kind() == VarKind::Picture || b.kind() == VarKind::Picture) {
        const auto pa = a.kind() == VarKind::Picture ? a.toPicture() : nullptr;
        const auto pb = b.kind() == VarKind::Picture ? b.toPicture() : nullptr;
        return pa == pb || (pa && pb && pa->bytes() == pb->bytes());
    }
    return a.valueEquals(b);
}

class PropertyRow : public ::testing::TestWithParam<const Member*> {};

TEST_P(PropertyRow, DispatchTheTypeLibraryAndTheBagDoWhatThePropertyDocuments)
{
    const Member& m = *GetParam();
    const std::u16string name = fromUtf8(m.name);
    const Expected* expected = expectedFor(m.name);
    ASSERT_NE(expected, nullptr) << "a property this test does not know";
    EXPECT_EQ(typelib::findMember(m.name), &m) << "the type library publishes the row";
    EXPECT_EQ(typelib::findMember(m.dispid), &m);
    ASSERT_TRUE(m.get && m.set) << "a property has a reader and a writer";

    Form form(Form::Mode::Design);
    Vellumark& c = form.addNew(u"Row");
    form.settle();
    const Variant value = unusualValue(m, *expected, dispatch::getProperty(c, name));
    const int passes = VellumarkAccess::renderPassCount(c);
    form.clearPropertyChanges();
    dispatch::setProperty(c, name, value);
    EXPECT_TRUE(sameValue(dispatch::getProperty(c, name), value)) << "get after set";
    EXPECT_EQ(VellumarkAccess::renderPassCount(c) > passes, expected->redraws) << "a change redraws exactly when documented";
    const auto& changes = form.propertyChanges();
    EXPECT_EQ(!changes.empty() && changes.back() == name, expected->notifies) << "the host hears of it when documented";

    // Saved under its keys, and loaded back from them.
    HostPropertyBag bag;
    c.surface().UserControl_WriteProperties(bag);
    for (const std::u16string& key : expected->keys)
        EXPECT_TRUE(bag.contains(key)) << "a value unlike the default is saved under " << toUtf8(key);
    Vellumark& loaded = form.create(u"Loaded");
    loaded.surface().UserControl_ReadProperties(bag);
    EXPECT_TRUE(sameValue(dispatch::getProperty(loaded, name), value)) << "loaded back to the same value";

    // A bag without the key gives the documented default, which is then not saved.
    Vellumark& fresh = form.create(u"Fresh");
    HostPropertyBag empty;
    fresh.surface().UserControl_ReadProperties(empty);
    const Variant loadedDefault =
        expected->loadedDefault.kind() == VarKind::Empty ? Variant(form.font()) : expected->loadedDefault;
    EXPECT_TRUE(sameValue(dispatch::getProperty(fresh, name), loadedDefault)) << "the default a missing key gives";
    HostPropertyBag again;
    fresh.surface().UserControl_WriteProperties(again);
    for (const std::u16string& key : expected->keys)
        EXPECT_FALSE(again.contains(key)) << "a value read as the default is not saved: " << toUtf8(key);
}

std::vector<const Member*> propertyRows()
{
    std::vector<const Member*> rows;
    for (const Member& m : LabelProperties::kMembers)
        if (m.isProperty())
            rows.push_back(&m);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Label, PropertyRow, ::testing::ValuesIn(propertyRows()),
                         [](const auto& tc) { return std::string(tc.param->name); });

TEST(PropertyTable, EveryDocumentedPropertyIsPublished)
{
    EXPECT_EQ(propertyRows().size(), expectations().size());
    for (const Expected& e : expectations())
        EXPECT_NE(typelib::findMember(e.name), nullptr) << e.name;
}

TEST(PropertyTable, MethodsAreInvokedAndEveryRowHasItsKind)
{
    for (const Member& m : LabelProperties::kMembers) {
        EXPECT_EQ(m.isProperty(), m.invoke == nullptr) << m.name;
        EXPECT_EQ(m.isProperty(), m.change != OnChange::None) << m.name;
    }
    // Every saved key but the font's is a row's, and every row with a saved key is in the order.
    std::size_t savedRows = 0;
    for (const Member& m : LabelProperties::kMembers)
        savedRows += m.saved.key.empty() ? 0 : 1;
    EXPECT_EQ(savedRows + 1, std::size(LabelProperties::kSavedOrder)) << "the order lists each row and the font once";
    for (const std::u16string_view key : LabelProperties::kSavedOrder) {
        if (key == LabelProperties::kFontKeysStep)
            continue;
        EXPECT_FALSE(LabelProperties::find(key)->saved.key.empty()) << toUtf8(key);
    }
}

// The font attributes in the order a font object announces their changes.
std::vector<std::u16string> announced(StdFont& font, const std::function<void()>& step)
{
    std::vector<std::u16string> names;
    const int token = font.subscribe([&](std::u16string_view attribute) { names.emplace_back(attribute); });
    step();
    font.unsubscribe(token);
    return names;
}

TEST(FontOrders, EachCopyOfAFontSetsItsAttributesInItsOwnOrder)
{
    Form form(Form::Mode::Design);
    auto ambient = StdFont::create();
    ambient->setName(u"DejaVu Sans");
    form.setFont(ambient);

    // A new label takes the ambient font's eight attributes.
    Vellumark& fresh = form.create(u"Fresh");
    EXPECT_EQ(announced(*fresh.Font(), [&] { fresh.surface().UserControl_InitProperties(); }),
              (std::vector<std::u16string>{u"Name", u"Size", u"Bold", u"Italic", u"Underline", u"Strikethrough",
                                           u"Charset", u"Weight"}));
    // The Font writer copies six: the weight follows Bold, the character set stays.
    EXPECT_EQ(announced(*fresh.Font(), [&] { fresh.setFont(StdFont::create()); }),
              (std::vector<std::u16string>{u"Bold", u"Italic", u"Name", u"Size", u"Strikethrough", u"Underline"}));
    // Loading reads the weight after Bold, so that the saved weight decides.
    Vellumark& loaded = form.create(u"Loaded");
    HostPropertyBag bag;
    EXPECT_EQ(announced(*loaded.Font(), [&] { loaded.surface().UserControl_ReadProperties(bag); }),
              (std::vector<std::u16string>{u"Name", u"Size", u"Bold", u"Charset", u"Italic", u"Strikethrough",
                                           u"Underline", u"Weight"}));
    // The rotated font keeps its own copy, made alphabetically with the weight last.
    EXPECT_EQ(std::vector<font::Attribute>(std::begin(font::kRotatedFontOrder), std::end(font::kRotatedFontOrder)),
              (std::vector<font::Attribute>{font::Bold, font::Charset, font::Italic, font::Name, font::Size,
                                            font::Strikethrough, font::Underline, font::Weight}));
}

TEST(FontOrders, AWeightSetAfterBoldDecides)
{
    auto from = StdFont::create();
    from->setWeight(600);  // bold, but not 700
    auto to = StdFont::create();
    font::copyAttributes(*from, *to, font::kSavedOrder);
    EXPECT_EQ(to->weight(), 600);
    auto writerCopy = StdFont::create();
    font::copyAttributes(*from, *writerCopy, font::kFontWriterOrder);
    EXPECT_EQ(writerCopy->weight(), StdFont::kWeightBold) << "the Font writer copies Bold, not the weight";
}

}  // namespace
}  // namespace vm
