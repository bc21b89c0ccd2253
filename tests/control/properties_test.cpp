// The label's property table against what runs: for every row, the type library publishes it,
// dispatch by name reaches the control through it, a change does what the row says, and the
// property bag keeps the value under the row's key. Also the orders in which fonts are copied.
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

// A value of the row's type that no label has by default and a file does not take for one.
Variant unusualValue(const Member& m, Vellumark& c)
{
    switch (m.type) {
    case VarType::OleColor: return Variant(int32_t{0x00123456});
    case VarType::Boolean: return Variant::boolean(!m.get(c).toBool());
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
        // An enumeration member other than the current and the saved default.
        const int32_t now = m.get(c).toLong();
        const int32_t saved = m.saved.defaultValue ? m.saved.defaultValue(c).toLong() : now;
        for (int32_t v = 1;; ++v)
            if (v != now && v != saved)
                return Variant(v);
    }
    }
}

bool sameValue(const Variant& a, const Variant& b)
{
    if (a.kind() == VarKind::Font && b.kind() == VarKind::Font)
        return a.toFont()->sameAttributes(*b.toFont());
    if (a.kind() == VarKind::Picture && b.kind() == VarKind::Picture)
        return a.toPicture() && b.toPicture() && a.toPicture()->bytes() == b.toPicture()->bytes();
    return a.valueEquals(b);
}

class PropertyRow : public ::testing::TestWithParam<const Member*> {};

TEST_P(PropertyRow, DispatchTheTypeLibraryAndTheBagAgree)
{
    const Member& m = *GetParam();
    const std::u16string name = fromUtf8(m.name);
    EXPECT_EQ(typelib::findMember(m.name), &m) << "the type library publishes the row";
    EXPECT_EQ(typelib::findMember(m.dispid), &m);
    ASSERT_TRUE(m.get && m.set) << "a property has a reader and a writer";

    Form form(Form::Mode::Design);
    Vellumark& c = form.addNew(u"Row");
    form.settle();
    const Variant value = unusualValue(m, c);
    const int passes = VellumarkAccess::renderPassCount(c);
    form.clearPropertyChanges();
    dispatch::setProperty(c, name, value);
    EXPECT_TRUE(sameValue(dispatch::getProperty(c, name), value)) << "get after set";

    const bool redraws = m.change == OnChange::Redraw || m.change == OnChange::RedrawUnnotified;
    EXPECT_EQ(VellumarkAccess::renderPassCount(c) > passes, redraws) << "a change redraws exactly when the row says so";
    const bool notifies = m.change != OnChange::RedrawUnnotified;
    const auto& changes = form.propertyChanges();
    EXPECT_EQ(!changes.empty() && changes.back() == name, notifies) << "the host hears of it when the row says so";

    HostPropertyBag bag;
    c.surface().UserControl_WriteProperties(bag);
    if (m.saved.key.empty())
        return;
    EXPECT_EQ(m.saved.key, name) << "a property is saved under its own name";
    EXPECT_TRUE(bag.contains(m.saved.key)) << "a value unlike the default is saved";

    Vellumark& loaded = form.create(u"Loaded");
    loaded.surface().UserControl_ReadProperties(bag);
    EXPECT_TRUE(sameValue(m.get(loaded), value)) << "loaded back to the same value";

    Vellumark& fresh = form.create(u"Fresh");
    HostPropertyBag empty;
    fresh.surface().UserControl_ReadProperties(empty);
    HostPropertyBag again;
    fresh.surface().UserControl_WriteProperties(again);
    EXPECT_FALSE(again.contains(m.saved.key)) << "a value read as the default is not saved";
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
