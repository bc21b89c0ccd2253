// Saving to and loading from the property bag: the keys, their order and types, the defaults
// the host compares with, the conversions on loading and what a failing key does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "host/form_p.h"
#include "host/propertybag.h"
#include "platform/color.h"
#include "platform/error.h"
#include "platform/picture.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {
namespace {

constexpr OleColor kButtonFace = systemColor(syscolor::kButtonFace);
constexpr OleColor kButtonText = systemColor(syscolor::kButtonText);
constexpr OleColor kButtonShadow = systemColor(syscolor::kButtonShadow);

// Shared by the order checks and the failing-key test. Each font attribute has a key of its own,
// Enabled sits third and BorderStyle comes last.
const std::vector<std::u16string> kWriteOrder = {
    u"BackColor",    u"ForeColor",  u"Enabled",     u"FontName",        u"FontSize",  u"FontBold",
    u"FontCharset",  u"FontItalic", u"FontStrikethrough", u"FontUnderline", u"FontWeight", u"BackStyle",
    u"Caption",      u"LabelAngle", u"MousePointer", u"MouseIcon",       u"AlignHoriz", u"AutoSize",
    u"AlignVert",    u"ShadowColor", u"ShadowX",    u"ShadowY",         u"MouseOverEffect", u"Hyperlink",
    u"HyperUrl",     u"HyperCc",    u"HyperBcc",    u"HyperSubject",    u"HyperBody", u"BorderStyle",
};

// A bag that records what the control asks of it, and can fail one key.
class RecordingBag final : public PropertyBag {
public:
    // The key is noted before the failure is raised, so the record also shows the key that failed.
    Variant ReadProperty(std::u16string_view key, const Variant& defaultValue) override
    {
        reads.emplace_back(key);
        if (key == failingKey)
            raise(err::kInvalidCall, "the host cannot read " + toUtf8(key));
        return inner.ReadProperty(key, defaultValue);
    }
    void WriteProperty(std::u16string_view key, const Variant& value, const Variant& defaultValue) override
    {
        writes.emplace_back(key);
        if (key == failingKey)
            raise(err::kInvalidCall, "the host cannot write " + toUtf8(key));
        inner.WriteProperty(key, value, defaultValue);
    }
    HostPropertyBag inner;
    std::vector<std::u16string> reads;
    std::vector<std::u16string> writes;
    // Empty means that nothing fails, since no key in kWriteOrder is empty.
    std::u16string failingKey;
};

// Differs from a newly created font in name and size, among others, so a control that fell back to
// the default font would be noticed.
std::shared_ptr<StdFont> serifFont()
{
    auto f = StdFont::create();
    f->setName(u"DejaVu Serif");
    f->setSize(Currency{120000});
    f->setBold(true);
    f->setItalic(true);
    f->setCharset(2);
    return f;
}

// Keeps the order in which the bag lists its entries, so comparing the result checks the order of
// saving as well as the set of keys.
std::vector<std::u16string> keysOf(const HostPropertyBag& bag)
{
    std::vector<std::u16string> keys;
    for (const auto& [k, v] : bag.entries())
        keys.push_back(k);
    return keys;
}

// Plays the host's part: the helpers call the write and read handlers of the control's surface
// directly. A saved bag is returned by value and can be loaded into another form, while a loaded
// control is returned by reference and must not outlive its form.
class PersistenceTest : public ::testing::Test {
protected:
    Form form{Form::Mode::Design};

    HostPropertyBag saved(Vellumark& c)
    {
        HostPropertyBag bag;
        c.surface().UserControl_WriteProperties(bag);
        return bag;
    }
    // Uses create and not addNew. addNew sets up a brand-new instance, with its name as caption
    // and no border, whereas here the values have to come from the bag or its defaults.
    Vellumark& loaded(PropertyBag& bag, Form& into)
    {
        Vellumark& c = into.create(into.nextName());
        c.surface().UserControl_ReadProperties(bag);
        return c;
    }
    Vellumark& loaded(PropertyBag& bag) { return loaded(bag, form); }
    Vellumark& loadedWith(std::u16string_view key, Variant value)
    {
        HostPropertyBag bag;
        bag.set(key, std::move(value));
        return loaded(bag);
    }
};

// The font equals the container's, so no font key is written. The two stored keys differ from
// their saved defaults: the caption is the instance's name against empty text, and the border is
// vmNoBorder against vmThinRaised.
TEST_F(PersistenceTest, NewUnchangedInstanceSavesOnlyItsBorderStyleAndCaption)
{
    form.setFont(serifFont());  // whatever the container's font, a new instance takes it
    Vellumark& c = form.addNew();
    const HostPropertyBag bag = saved(c);
    ASSERT_EQ(keysOf(bag), (std::vector<std::u16string>{u"Caption", u"BorderStyle"}));
    EXPECT_EQ(bag.find(u"Caption")->kind(), VarKind::String);
    EXPECT_EQ(bag.find(u"Caption")->toString(), u"Vellumark1");
    EXPECT_EQ(bag.find(u"BorderStyle")->kind(), VarKind::Integer);
    EXPECT_EQ(bag.find(u"BorderStyle")->toInteger(), vmNoBorder);
}

// The default border on loading, vmThinRaised, is not the vmNoBorder that a new instance gets;
// that is why a new instance has to store its border.
TEST_F(PersistenceTest, BagWithoutKeysLoadsTheDefaultsAndTheAmbientFont)
{
    form.setFont(serifFont());
    HostPropertyBag empty;
    Vellumark& c = loaded(empty);
    EXPECT_EQ(c.BorderStyle(), vmThinRaised);
    EXPECT_EQ(c.BackStyle(), vmOpaque);
    EXPECT_EQ(c.BackColor(), kButtonFace);
    EXPECT_EQ(c.ForeColor(), kButtonText);
    EXPECT_EQ(c.ShadowColor(), kButtonShadow);
    EXPECT_EQ(c.Caption(), u"");
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(c.LabelAngle(), 0.0f);
    EXPECT_EQ(c.Hyperlink(), vmLinkNone);
    EXPECT_FALSE(c.AutoSize());
    EXPECT_TRUE(c.Font()->sameAttributes(*form.font()));
    EXPECT_NE(c.Font(), form.font()) << "the control keeps its own font object";
}

TEST_F(PersistenceTest, KeysAreWrittenInTheirOrderAndReadWithEnabledFirst)
{
    Vellumark& c = form.addNew();
    RecordingBag writing;
    c.surface().UserControl_WriteProperties(writing);
    EXPECT_EQ(writing.writes, kWriteOrder);

    // Moves Enabled from the third place to the first, so reading starts with Enabled, BackColor,
    // ForeColor, FontName. The rest keeps its order.
    std::vector<std::u16string> readOrder = kWriteOrder;
    readOrder.erase(readOrder.begin() + 2);
    readOrder.insert(readOrder.begin(), u"Enabled");
    RecordingBag reading;
    loaded(reading);
    EXPECT_EQ(reading.reads, readOrder);
}

// Gives each saved property but MouseIcon a value unlike its default; one left equal would not be
// stored and the list would come up short. Caption needs no setter, as the instance's name already
// differs from empty text.
TEST_F(PersistenceTest, ChangedValuesAreWrittenWithTheirTypes)
{
    Vellumark& c = form.addNew();
    // Red is the lowest byte: rgb(1, 2, 3) is saved as 1 + 2 * 256 + 3 * 65536 = 197121.
    c.setBackColor(rgb(1, 2, 3));
    c.setForeColor(rgb(4, 5, 6));
    c.setEnabled(false);
    c.Font()->setName(u"DejaVu Sans Mono");
    c.Font()->setSize(Currency{145000});
    c.Font()->setItalic(true);
    c.Font()->setStrikethrough(true);
    c.Font()->setUnderline(true);
    // The weight carries bold with it: setBold is not called, yet FontBold is expected as True
    // next to FontWeight 700.
    c.Font()->setWeight(StdFont::kWeightBold);
    c.Font()->setCharset(StdFont::kCharsetOem);
    c.setBackStyle(vmTransparentText);
    c.setLabelAngle(37.5f);
    c.setMousePointer(pointer::kLastStandard);
    c.setAlignHoriz(vmCenter);
    c.setAutoSize(true);
    c.setAlignVert(vmMiddle);
    c.setShadowColor(rgb(7, 8, 9));
    c.setShadowX(2);
    c.setShadowY(-3);
    c.setMouseOverEffect(vmInvertColors);
    c.setHyperlink(vmEMAIL);
    c.setHyperUrl(u"someone@example.org");
    c.setHyperCc(u"cc@example.org");
    c.setHyperBcc(u"bcc@example.org");
    c.setHyperSubject(u"Subject");
    c.setHyperBody(u"Body");
    c.setBorderStyle(vmBump);

    const HostPropertyBag bag = saved(c);
    struct Expected {
        const char16_t* key;
        VarKind kind;
        std::u16string text;
    };
    // The kind belongs to the key: BackStyle and the alignments are saved as Long, while
    // MousePointer, BorderStyle, FontCharset and FontWeight are 16-bit Integers. The rows stand in
    // writing order because they are matched by index.
    const Expected expected[] = {
        {u"BackColor", VarKind::Long, u"197121"},
        {u"ForeColor", VarKind::Long, u"394500"},
        {u"Enabled", VarKind::Boolean, u"False"},
        {u"FontName", VarKind::String, u"DejaVu Sans Mono"},
        {u"FontSize", VarKind::Currency, u"14.5"},
        {u"FontBold", VarKind::Boolean, u"True"},
        {u"FontCharset", VarKind::Integer, u"255"},
        {u"FontItalic", VarKind::Boolean, u"True"},
        {u"FontStrikethrough", VarKind::Boolean, u"True"},
        {u"FontUnderline", VarKind::Boolean, u"True"},
        {u"FontWeight", VarKind::Integer, u"700"},
        {u"BackStyle", VarKind::Long, u"2"},
        {u"Caption", VarKind::String, u"Vellumark1"},
        {u"LabelAngle", VarKind::Single, u"37.5"},
        {u"MousePointer", VarKind::Integer, u"15"},
        {u"AlignHoriz", VarKind::Long, u"2"},
        {u"AutoSize", VarKind::Boolean, u"True"},
        {u"AlignVert", VarKind::Long, u"2"},
        {u"ShadowColor", VarKind::Long, u"591879"},
        {u"ShadowX", VarKind::Long, u"2"},
        {u"ShadowY", VarKind::Long, u"-3"},
        {u"MouseOverEffect", VarKind::Long, u"5"},
        {u"Hyperlink", VarKind::Long, u"4"},
        {u"HyperUrl", VarKind::String, u"someone@example.org"},
        {u"HyperCc", VarKind::String, u"cc@example.org"},
        {u"HyperBcc", VarKind::String, u"bcc@example.org"},
        {u"HyperSubject", VarKind::String, u"Subject"},
        {u"HyperBody", VarKind::String, u"Body"},
        {u"BorderStyle", VarKind::Integer, u"7"},
    };
    // Has to stop the test when the sizes differ, as the loop below uses one index for both lists.
    ASSERT_EQ(bag.size(), std::size(expected)) << "every key but MouseIcon differs from its default";
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(toUtf8(expected[i].key));
        EXPECT_EQ(bag.entries()[i].first, expected[i].key);
        EXPECT_EQ(bag.entries()[i].second.kind(), expected[i].kind);
        EXPECT_EQ(bag.entries()[i].second.toString(), expected[i].text);
    }

    // And everything comes back into a fresh instance.
    HostPropertyBag copy = bag;
    // The saved bag is const and reading takes a non-const one, so a copy is passed. The fresh
    // instance is then saved again, and the two bags are compared entry by entry.
    Vellumark& back = loaded(copy);
    EXPECT_EQ(saved(back).entries().size(), bag.size());
    for (std::size_t i = 0; i < bag.size(); ++i) {
        SCOPED_TRACE(toUtf8(bag.entries()[i].first));
        EXPECT_TRUE(saved(back).entries()[i].second.valueEquals(bag.entries()[i].second));
    }
}

// Saving leaves no trace: no render, notification or event, even when it is done twice. The
// records are cleared after the angle is set, so that setter's own notification does not count.
TEST_F(PersistenceTest, WritingChangesNothingAndDrawsNothing)
{
    Vellumark& c = form.addNew();
    c.setLabelAngle(10);
    form.clearPropertyChanges();
    form.clearEvents();
    const int passes = VellumarkAccess::renderPassCount(c);
    saved(c);
    saved(c);
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), passes);
    EXPECT_TRUE(form.propertyChanges().empty());
    EXPECT_TRUE(form.events().empty());
    EXPECT_EQ(c.LabelAngle(), 10.0f);
}

// If the type counted, a Single 0 would differ from an Integer 0, and LabelAngle would be stored;
// the same goes for AutoSize. Caption is left as the one key whose value differs from its default.
TEST_F(PersistenceTest, DefaultsCompareByValueNotByType)
{
    Vellumark& c = form.addNew();
    c.setLabelAngle(0.0f);  // a float 0 against the 16-bit default 0
    c.setAutoSize(false);   // a boolean False against the 16-bit default 0
    c.setBackStyle(vmOpaque);
    c.setBorderStyle(vmThinRaised);  // now equal to the saved default
    const HostPropertyBag bag = saved(c);
    EXPECT_EQ(keysOf(bag), std::vector<std::u16string>{u"Caption"});
}

TEST_F(PersistenceTest, EnabledIsStoredOnlyWhenFalseAndLoadsDisabled)
{
    Vellumark& on = form.addNew();
    // The default is True, so an enabled control stores nothing under this key.
    EXPECT_FALSE(saved(on).contains(u"Enabled"));

    Vellumark& off = form.addNew();
    off.setEnabled(false);
    HostPropertyBag bag = saved(off);
    ASSERT_TRUE(bag.contains(u"Enabled"));
    EXPECT_EQ(bag.find(u"Enabled")->kind(), VarKind::Boolean);
    EXPECT_FALSE(bag.find(u"Enabled")->toBool());
    EXPECT_FALSE(loaded(bag).Enabled());
}

TEST_F(PersistenceTest, AngleRoundTripsAsAFloat)
{
    Vellumark& c = form.addNew();
    c.setLabelAngle(37.5f);
    HostPropertyBag bag = saved(c);
    ASSERT_EQ(bag.find(u"LabelAngle")->kind(), VarKind::Single);
    EXPECT_EQ(loaded(bag).LabelAngle(), 37.5f);
}

// A key whose value does not convert leaves what creation gave, not the saved default, and the
// keys after it still load.
struct BadValueCase {
    // Becomes the end of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    const char16_t* key;
    Variant value;
    // A plain function pointer, which the lambdas convert to because they capture nothing. Reading
    // as text lets one struct cover numbers, flags and strings.
    std::u16string (*read)(Vellumark&);
    std::u16string expected;
};

std::u16string text(const Variant& v) { return v.toString(); }

class BadValueTest : public PersistenceTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValueTest, LeavesTheCreationValueAndLoadingGoesOn)
{
    const BadValueCase& p = GetParam();
    HostPropertyBag bag;
    bag.set(p.key, p.value);
    // HyperBody is read after the bad key in each case but BorderStyle, which is the last key;
    // finding it loaded shows that the failure did not end the reading.
    bag.set(u"HyperBody", Variant(u"after"));
    Vellumark& c = loaded(bag);
    EXPECT_EQ(p.read(c), p.expected);
    EXPECT_EQ(c.HyperBody(), u"after");
}

// The expected values are those of creation. ForeColor shows the difference: after the text red
// fails it is 0, whereas a missing key would load the button text colour. 70000 exceeds the 16-bit
// maximum of 32767, and 1e12 the 32-bit one. 50 fits in 16 bits but is no pointer shape, so the
// pointer stays 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, BadValueTest,
    ::testing::Values(
        BadValueCase{"AngleText", u"LabelAngle", Variant(u"steep"),
                     [](Vellumark& c) { return text(Variant(c.LabelAngle())); }, u"0"},
        BadValueCase{"BackStyleText", u"BackStyle", Variant(u"opaque"),
                     [](Vellumark& c) { return text(Variant(c.BackStyle())); }, u"0"},
        BadValueCase{"BorderStyleOutOf16Bits", u"BorderStyle", Variant(int32_t{70000}),
                     [](Vellumark& c) { return text(Variant(c.BorderStyle())); }, u"0"},
        BadValueCase{"ShadowXTooLarge", u"ShadowX", Variant(1e12),
                     [](Vellumark& c) { return text(Variant(c.ShadowX())); }, u"0"},
        BadValueCase{"ForeColorText", u"ForeColor", Variant(u"red"),
                     [](Vellumark& c) { return text(Variant(static_cast<int32_t>(c.ForeColor()))); }, u"0"},
        BadValueCase{"EnabledText", u"Enabled", Variant(u"maybe"),
                     [](Vellumark& c) { return text(Variant::boolean(c.Enabled())); }, u"True"},
        BadValueCase{"CaptionPicture", u"Caption", Variant(std::shared_ptr<Dispatch>()),
                     [](Vellumark& c) { return c.Caption(); }, u""},
        BadValueCase{"PointerNotAShape", u"MousePointer", Variant(int16_t{50}),
                     [](Vellumark& c) { return text(Variant(c.MousePointer())); }, u"0"},
        BadValueCase{"FontSizeText", u"FontSize", Variant(u"large"),
                     [](Vellumark& c) { return text(Variant(c.Font()->size())); }, u"8.25"},
        BadValueCase{"IconNotAPicture", u"MouseIcon", Variant(u"arrow.cur"),
                     [](Vellumark& c) { return std::u16string(c.MouseIcon() ? u"icon" : u"none"); }, u"none"}),
    [](const ::testing::TestParamInfo<BadValueCase>& p) { return std::string(p.param.name); });

// Unlike MousePointer, these properties are not checked against their enumerations when loading.
// Alignment reports the same 9 as AlignHoriz, though only the latter has a key.
TEST_F(PersistenceTest, ValuesOutsideTheEnumerationsLoadAsTheyAre)
{
    HostPropertyBag bag;
    bag.set(u"AlignHoriz", Variant(int32_t{9}));
    bag.set(u"BackStyle", Variant(int32_t{-4}));
    bag.set(u"Hyperlink", Variant(int32_t{77}));
    Vellumark& c = loaded(bag);
    EXPECT_EQ(c.AlignHoriz(), 9);
    EXPECT_EQ(c.Alignment(), 9);
    EXPECT_EQ(c.BackStyle(), -4);
    EXPECT_EQ(c.Hyperlink(), 77);
}

// A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while rounding up would turn
// 650.5 into 651 instead of 650. Text is converted as well, so "1.5" becomes 2 and &HFF becomes
// 255.
TEST_F(PersistenceTest, StoredNumbersConvertWithHalvesToEven)
{
    struct Case {
        const char16_t* key;
        Variant value;
        int32_t (*read)(Vellumark&);
        int32_t expected;
    };
    const Case cases[] = {
        {u"ShadowX", Variant(2.5), [](Vellumark& c) { return c.ShadowX(); }, 2},
        {u"ShadowY", Variant(3.5), [](Vellumark& c) { return c.ShadowY(); }, 4},
        {u"AlignVert", Variant(u"1.5"), [](Vellumark& c) { return c.AlignVert(); }, 2},
        {u"BorderStyle", Variant(6.5), [](Vellumark& c) { return c.BorderStyle(); }, 6},
        {u"BackColor", Variant(u"&HFF"), [](Vellumark& c) { return static_cast<int32_t>(c.BackColor()); }, 255},
        {u"FontWeight", Variant(650.5), [](Vellumark& c) { return int32_t{c.Font()->weight()}; }, 650},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.key));
        EXPECT_EQ(k.read(loadedWith(k.key, k.value)), k.expected);
    }
}

TEST_F(PersistenceTest, LoadingRaisesNoChangeAndNotifiesOnlyTheMouseIcon)
{
    HostPropertyBag bag;
    bag.set(u"Caption", Variant(u"Loaded text"));
    bag.set(u"LabelAngle", Variant(15.0f));
    bag.set(u"BackColor", Variant(static_cast<int32_t>(rgb(10, 20, 30))));
    form.clearEvents();
    form.clearPropertyChanges();
    Vellumark& c = loaded(bag);
    EXPECT_EQ(c.Caption(), u"Loaded text");
    // Other events may occur while loading; Change alone is ruled out.
    for (const EventRecord& e : form.events())
        EXPECT_NE(e.event, u"Change");
    // The icon goes through its public writer, stored or not.
    EXPECT_EQ(form.propertyChanges(), std::vector<std::u16string>{u"MouseIcon"});
}

TEST_F(PersistenceTest, AStoredMouseIconIsSetThroughItsWriterAndNotified)
{
    Vellumark& source = form.addNew();
    const auto icon = form.snapshot();  // any picture will do
    source.setMouseIcon(icon);
    HostPropertyBag bag = saved(source);
    ASSERT_TRUE(bag.contains(u"MouseIcon"));
    // Setting the icon on the source goes through the same notifying writer; without this line the
    // list below would hold that entry as well.
    form.clearPropertyChanges();
    Vellumark& c = loaded(bag);
    EXPECT_EQ(c.MouseIcon(), icon);
    EXPECT_EQ(form.propertyChanges(), std::vector<std::u16string>{u"MouseIcon"});
}

// Since no font key is stored, the control takes the font of whatever form it is loaded into:
// serif where it was saved, mono after the move.
TEST_F(PersistenceTest, FontLikeTheContainersIsNotStoredAndFollowsTheNextContainer)
{
    form.setFont(serifFont());
    Vellumark& c = form.addNew();
    HostPropertyBag bag = saved(c);
    for (const auto& [key, value] : bag.entries())
        EXPECT_NE(toUtf8(key).rfind("Font", 0), 0u) << toUtf8(key);

    Form other(Form::Mode::Design);
    auto mono = StdFont::create();
    mono->setName(u"DejaVu Sans Mono");
    mono->setSize(Currency{100000});
    mono->setUnderline(true);
    other.setFont(mono);
    Vellumark& moved = loaded(bag, other);
    EXPECT_TRUE(moved.Font()->sameAttributes(*mono));
}

// Underline alone differs from the container's font, so it is the one font key stored; name, size,
// bold and italic match and are left out.
TEST_F(PersistenceTest, FontAttributesAreComparedWithTheAmbientFontOneByOne)
{
    form.setFont(serifFont());
    Vellumark& c = form.addNew();
    c.Font()->setUnderline(true);
    const HostPropertyBag bag = saved(c);
    EXPECT_EQ(keysOf(bag), (std::vector<std::u16string>{u"FontUnderline", u"Caption", u"BorderStyle"}));
}

TEST_F(PersistenceTest, WithoutAnAmbientFontTheFontKeysAreSkipped)
{
    Vellumark& c = form.addNew();
    c.Font()->setBold(true);
    c.setCaption(u"Bold");
    // Switched off after the control was created and its font made bold, so there is a difference
    // to store but no ambient font to compare it with.
    FormAccess::setAmbientFontAvailable(form, false);
    const HostPropertyBag bag = saved(c);
    EXPECT_EQ(keysOf(bag), (std::vector<std::u16string>{u"Caption", u"BorderStyle"}));

    HostPropertyBag withFont;
    withFont.set(u"FontName", Variant(u"DejaVu Serif"));
    withFont.set(u"Caption", Variant(u"still loads"));
    Vellumark& back = loaded(withFont);
    EXPECT_EQ(back.Caption(), u"still loads");
    // The default is part of the read, so even a stored font key is skipped.
    EXPECT_EQ(back.Font()->name(), kDefaultFontName);
    EXPECT_EQ(back.Font()->size(), Currency{kDefaultFontSizeScaled});
}

TEST_F(PersistenceTest, AFailingKeyIsSkippedAndTheOthersAreKept)
{
    Vellumark& c = form.addNew();
    c.setLabelAngle(12);
    RecordingBag bag;
    bag.failingKey = u"Caption";
    c.surface().UserControl_WriteProperties(bag);
    EXPECT_EQ(bag.writes, kWriteOrder);
    // LabelAngle and BorderStyle come after Caption in the writing order, so their presence shows
    // that saving went on past the failure.
    EXPECT_EQ(keysOf(bag.inner), (std::vector<std::u16string>{u"LabelAngle", u"BorderStyle"}));

    RecordingBag reading;
    reading.inner = bag.inner;
    // The key exists but reading it raises, which sets this apart from a missing key.
    reading.inner.set(u"Caption", Variant(u"unreadable"));
    reading.failingKey = u"Caption";
    Vellumark& back = loaded(reading);
    EXPECT_EQ(back.Caption(), u"");
    EXPECT_EQ(back.LabelAngle(), 12.0f);
    EXPECT_EQ(back.BorderStyle(), vmNoBorder);
}

TEST_F(PersistenceTest, LoadingEndsWithARenderOfTheLoadedState)
{
    HostPropertyBag bag;
    bag.set(u"Caption", Variant(u"Shown"));
    // Created and loaded in separate steps, unlike in loaded(), so that the count is taken after
    // creation and before reading.
    Vellumark& c = form.create(u"Loaded");
    const int before = VellumarkAccess::renderPassCount(c);
    c.surface().UserControl_ReadProperties(bag);
    EXPECT_GT(VellumarkAccess::renderPassCount(c), before);
    // No delayed draw may remain pending once loading has rendered the control.
    EXPECT_FALSE(c.delayDrawArmed());
}

}  // namespace
}  // namespace vm
