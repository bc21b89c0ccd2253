// The host's property bag and the form file: its shape, the values it keeps, loading a form
// from it, refusing files that are not valid, and saving that never leaves a broken file.
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "control/dispatch.h"
#include "control/enums.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/propertybag.h"
#include "host/propertyedit.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/picture.h"
#include "platform/qt/picture_qt.h"
#include "platform/savefile_p.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"

#include "support/files.h"
#include "support/host_error.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

using test_support::readAll;
using test_support::writeAll;

// The message of the HostError the call raises ("" when it raises none).
template <class F>
std::string messageOf(F&& f, int* number = nullptr)
{
    const test_support::Raised r = test_support::raisedBy(std::forward<F>(f));
    // The number is written on every call, also when nothing was raised, so a test that reuses one
    // variable for several calls does not read an earlier result.
    if (number)
        *number = r.number;
    return r.message;
}

// Makes a picture of 3 x 2 pixels in one colour. The tests compare its bytes before and after a
// trip through the file, so it only has to be small and valid.
std::shared_ptr<Picture> smallPicture(QRgb color)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(color);
    return pictureFromImage(image, PictureType::Bitmap);
}

// Lets fifty intervals of the delayed draw pass, so that a render armed while loading has run
// before the form is looked at or saved again. The form is not touched; the parameter only tells
// the reader whose timers are waited for.
void settle(Form& form)
{
    for (int i = 0; i < 50; ++i)
        platform::advanceTime(Vellumark::kDelayDrawIntervalMs);
    (void)form;
}

// Owns a new folder for one test and removes it with everything in it. Pass it by reference: a
// copy would name the same folder, and whichever of the two is destroyed first would remove it for
// both.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the name it chose over the six X characters in place, so the pattern has
        // to be a string of its own that can be changed.
        std::string pattern = (fs::temp_directory_path() / "vm-formfile-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // AReadOnlyFolderKeepsTheOldFile takes the write permission away, and entries cannot be
        // removed from a folder that cannot be written. The owner's rights therefore come back
        // before the removal. Both calls take an error code, because an exception must not leave a
        // destructor.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    // Lists the folder in sorted order, since directory_iterator promises none. Tests compare the
    // result with a fixed list, which also catches a temporary file that a save left behind.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_path))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path m_path;
};

// ---- the property bag -----------------------------------------------------------------

TEST(HostPropertyBagTest, StoresOnlyValuesThatDifferFromTheirDefaultsByValue)
{
    HostPropertyBag bag;
    // The value is a Single and the default a 16-bit integer, yet both are 0, so nothing is
    // stored. The next line does the same with False against 0.
    bag.WriteProperty(u"LabelAngle", Variant(0.0f), Variant(int16_t{0}));
    bag.WriteProperty(u"AutoSize", Variant::boolean(false), Variant(int16_t{0}));
    bag.WriteProperty(u"Caption", Variant(u""), Variant(u""));
    EXPECT_TRUE(bag.empty());

    bag.WriteProperty(u"LabelAngle", Variant(37.5f), Variant(int16_t{0}));
    bag.WriteProperty(u"Caption", Variant(u"Text"), Variant(u""));
    ASSERT_EQ(bag.size(), 2u);
    EXPECT_EQ(bag.entries()[0].first, u"LabelAngle");
    // The bag keeps the variant as it was given: 37.5 stays a Single although its default is an
    // integer.
    EXPECT_EQ(bag.entries()[0].second.kind(), VarKind::Single);

    // Writing the default again removes the key; the others keep their order.
    bag.WriteProperty(u"LabelAngle", Variant(int32_t{0}), Variant(int16_t{0}));
    ASSERT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag.entries()[0].first, u"Caption");
}

TEST(HostPropertyBagTest, ReadsTheStoredValueOrTheDefaultWithKeysInAnyCase)
{
    HostPropertyBag bag;
    bag.set(u"Caption", Variant(u"Stored"));
    EXPECT_EQ(bag.ReadProperty(u"caption", Variant(u"default")).toString(), u"Stored");
    EXPECT_EQ(bag.ReadProperty(u"HyperUrl", Variant(u"default")).toString(), u"default");
    // A key in another case replaces the value but keeps the place and the spelling of the first
    // one, so the bag still has one entry, and it is called Caption.
    bag.set(u"CAPTION", Variant(u"Again"));
    EXPECT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag.entries()[0].first, u"Caption");
}

// ---- the file's shape -------------------------------------------------------------------

class FormFileTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FormFileTest, NewControlIsSavedInTheDocumentedShape)
{
    Form form(Form::Mode::Design);
    form.setCaption(u"Shape");
    form.resize(400, 300);
    // The empty name asks for the first free one, and the two numbers are Left and Top in twips.
    // Both show up in the extender object checked below.
    form.addNew({}, 120, 240);
    const fs::path file = dir / "shape.vmf";
    formfile::save(form, file.string());

    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(readAll(file)));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject root = doc.object();
    // The first two members identify the file. The cases for broken files further down show that a
    // reader refuses a file without either of them or with a newer version.
    EXPECT_EQ(root.value("format").toString(), "vellumark-form");
    EXPECT_EQ(root.value("version").toInt(), 1);
    const QJsonObject f = root.value("form").toObject();
    EXPECT_EQ(f.value("Caption").toString(), "Shape");
    EXPECT_EQ(f.value("Width").toInt(), 400);
    EXPECT_EQ(f.value("Height").toInt(), 300);
    EXPECT_EQ(f.value("Font").toObject().value("Name").toString(), QString::fromStdU16String(kDefaultFontName));

    const QJsonArray controls = root.value("controls").toArray();
    ASSERT_EQ(controls.size(), 1);
    const QJsonObject c = controls[0].toObject();
    EXPECT_EQ(c.value("type").toString(), "Vellumark");
    // Whole objects are compared, so a key too many fails as surely as one that is missing. At 15
    // twips to the pixel, the size of a new label is 1815 / 15 = 121 by 495 / 15 = 33 pixels.
    EXPECT_EQ(c.value("extender").toObject(),
              (QJsonObject{{"Name", "Vellumark1"}, {"Left", 120}, {"Top", 240}, {"Width", 1815}, {"Height", 495}}));
    // Only two properties of a new label are written. Should another one start to appear here,
    // every saved form would grow by it.
    EXPECT_EQ(c.value("properties").toObject(), (QJsonObject{{"BorderStyle", 0}, {"Caption", "Vellumark1"}}));
}

TEST_F(FormFileTest, NumbersKeepTheirKindInTheText)
{
    Form form(Form::Mode::Design);
    Vellumark& c = form.addNew();
    c.setLabelAngle(37.5f);
    // A Currency counts ten-thousandths, so 140000 is a size of 14, and the text must show it as
    // 14.0.
    c.Font()->setSize(Currency{140000});
    c.setShadowX(3);
    c.setAutoSize(true);
    c.setCaption(u"Two\r\nlines \"quoted\" \\ tab\t");
    // The text is made in memory; this test writes no file.
    const std::string text = formfile::toJson(formfile::capture(form));
    // The comma belongs to the search: without it "37.5" would also match 37.51, and the "3" of
    // ShadowX would match 3.0.
    EXPECT_NE(text.find("\"LabelAngle\": 37.5,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"FontSize\": 14.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ShadowX\": 3,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"AutoSize\": true,"), std::string::npos) << text;
    // The caption must stay on one line of the file: line breaks, quotes, the backslash and the
    // tab each come out as a two-character escape.
    EXPECT_NE(text.find("\"Caption\": \"Two\\r\\nlines \\\"quoted\\\" \\\\ tab\\t\""), std::string::npos) << text;
}

// A real that happens to be whole is still written as a real, so that a reader of the text
// takes it for one; read back, it is the control's single again.
TEST_F(FormFileTest, AWholeSingleIsWrittenWithAFractionAndLoadsAsASingle)
{
    struct Case {
        float angle;
        const char* text;
    };
    // Whole angles of one to three digits and one below zero. Each would lose its point if it were
    // printed in the shortest form, 30 for 30.0.
    const Case cases[] = {{30.0f, "30.0"}, {-90.0f, "-90.0"}, {360.0f, "360.0"}, {1.0f, "1.0"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Form form(Form::Mode::Design);
        form.addNew().setLabelAngle(k.angle);
        const fs::path file = dir / "whole.vmf";
        formfile::save(form, file.string());
        const std::string text = readAll(file);
        EXPECT_NE(text.find("\"LabelAngle\": " + std::string(k.text) + ","), std::string::npos) << text;

        const auto loaded = formfile::load(file.string(), Form::Mode::Design);
        // The reader turns a whole number such as 30.0 into a Long, as
        // JsonValuesBecomeTheVariantsTheControlConverts shows. Finding a Single here means that
        // the label converted it while loading.
        const Variant angle = dispatch::getProperty(loaded->control(0), u"LabelAngle");
        EXPECT_EQ(angle.kind(), VarKind::Single);
        // An exact comparison is fine, since these whole angles have exact values as floats.
        EXPECT_EQ(angle.toSingle(), k.angle);
        // Saved again, the text is the same.
        EXPECT_EQ(formfile::toJson(formfile::capture(*loaded)), text);
    }
}

TEST_F(FormFileTest, TextThatIsNotValidUtf16SurvivesTheFile)
{
    Form form(Form::Mode::Design);
    Vellumark& c = form.addNew();
    // A high surrogate without its partner, a control character, an accented letter and a complete
    // surrogate pair. The reader refuses a surrogate encoded as UTF-8 bytes (the case
    // EncodedSurrogate), so the lone one can only come through as an escape.
    const std::u16string odd{u'a', char16_t(0xD800), u'b', char16_t(0x0001), u'\u00e9', char16_t(0xD83D), char16_t(0xDE00)};
    c.setCaption(odd);
    const auto record = formfile::parse(formfile::toJson(formfile::capture(form)), "odd.vmf");
    EXPECT_EQ(record.controls.at(0).properties.find(u"Caption")->toString(), odd);
}

// ---- saving and loading -------------------------------------------------------------------

TEST_F(FormFileTest, SavingALoadedFormAgainKeepsEveryValue)
{
    const fs::path first = dir / "first.vmf";
    const fs::path second = dir / "second.vmf";
    const auto icon = smallPicture(qRgb(200, 10, 10));
    {
        // The form lives in this block only, so what is loaded afterwards can come from nothing
        // but the file.
        Form form(Form::Mode::Design);
        form.setCaption(u"Everything");
        form.resize(500, 380);
        form.setBackColor(rgb(10, 20, 30));
        auto font = StdFont::create();
        font->setName(u"DejaVu Serif");
        font->setSize(Currency{115000});
        font->setItalic(true);
        // Set before a label is added, so that the label starts from this font. The italic checked
        // at the end comes from here, the bold from the label itself.
        form.setFont(font);
        form.setMousePointer(pointer::kLastStandard);
        form.setIcon(icon);

        Vellumark& a = form.addNew(u"Alpha", 150, 300);
        a.setLabelAngle(-22.5f);
        a.setBackStyle(vmTransparentText);
        a.setBorderStyle(vmEtched);
        a.setShadowX(2);
        a.setShadowY(-1);
        a.setMouseIcon(icon);
        a.setMousePointer(pointer::kCustom);
        a.setHyperlink(vmEMAIL);
        a.setHyperUrl(u"someone@example.org");
        a.setHyperSubject(u"Hi");
        a.Font()->setBold(true);
        a.setEnabled(false);
        Site& s = form.siteOf(a);
        s.toolTipText = u"A tip";
        s.tag = u"tagged";
        s.tabIndex = 3;
        s.helpContextID = 77;
        a.surface().setVisible(false);

        Vellumark& b = form.addNew(u"Item", 30, 45);
        b.setCaption(u"Member 0");
        // Giving the label an index makes it the first member of an array. Only then can the next
        // line create a second control under the name Item.
        form.siteOf(b).index = 0;
        Vellumark& b1 = form.create(u"Item", 1);
        // This member is put together step by step: position and size first, then its properties
        // read from an empty bag, which leaves each of them at its default.
        b1.surface().move(30, 600);
        b1.surface().setWidth(900);
        b1.surface().setHeight(300);
        HostPropertyBag none;
        b1.surface().UserControl_ReadProperties(none);
        formfile::save(form, first.string());
    }
    auto loaded = formfile::load(first.string(), Form::Mode::Design);
    // Deferred draws have to be over before the second save, so that a value they might change
    // would show up as a difference between the files.
    settle(*loaded);
    formfile::save(*loaded, second.string());
    // Comparing the files as text covers every value at once, including their order and the way
    // numbers are written.
    EXPECT_EQ(readAll(first), readAll(second));

    // And the loaded objects carry the values.
    EXPECT_EQ(loaded->caption(), u"Everything");
    EXPECT_EQ(loaded->width(), 500);
    EXPECT_EQ(loaded->backColor(), rgb(10, 20, 30));
    EXPECT_EQ(loaded->font()->name(), u"DejaVu Serif");
    EXPECT_EQ(loaded->mousePointer(), pointer::kLastStandard);
    ASSERT_TRUE(loaded->icon());
    EXPECT_EQ(loaded->icon()->bytes(), icon->bytes());
    Vellumark* a = loaded->find(u"Alpha");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->LabelAngle(), -22.5f);
    EXPECT_FALSE(a->Enabled());
    EXPECT_TRUE(a->Font()->bold());
    EXPECT_TRUE(a->Font()->italic()) << "the rest of the font is the ambient font";
    ASSERT_TRUE(a->MouseIcon());
    EXPECT_EQ(a->MouseIcon()->bytes(), icon->bytes());
    EXPECT_EQ(a->MousePointer(), pointer::kCustom);
    EXPECT_FALSE(a->surface().visible());
    EXPECT_EQ(a->surface().left(), 150);
    EXPECT_EQ(a->surface().top(), 300);
    EXPECT_EQ(loaded->siteOf(*a).toolTipText, u"A tip");
    EXPECT_EQ(loaded->siteOf(*a).tabIndex, 3);
    ASSERT_EQ(loaded->count(), 3u);
    // The sites keep the order of the file, so the two members of the array follow Alpha at places
    // 1 and 2.
    EXPECT_EQ(loaded->site(1).index, std::optional<int16_t>(0));
    EXPECT_EQ(loaded->site(2).name(), u"Item");
    EXPECT_EQ(loaded->site(2).index, std::optional<int16_t>(1));
}

TEST_F(FormFileTest, ExtenderKeepsItsFiveKeysAlwaysAndOthersWhenChanged)
{
    Form form(Form::Mode::Design);
    Vellumark& c = form.addNew();
    form.siteOf(c).toolTipText = u"tip";
    form.siteOf(c).causesValidation = false;
    const auto record = formfile::capture(form);
    std::vector<std::u16string> keys;
    for (const auto& [k, v] : record.controls.at(0).extender.entries())
        keys.push_back(k);
    // The keys are compared in order: the five fixed ones first, then only the two that were
    // changed. An unchanged one, such as the tag, is left out.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Name", u"Left", u"Top", u"Width", u"Height", u"ToolTipText",
                                                 u"CausesValidation"}));
}

TEST_F(FormFileTest, LoadedControlIsRenderedAtItsSavedSizeTheFirstTime)
{
    // The size is set before the properties are read, so the render that ends loading already
    // has it: the deferred render that the size change armed draws the same picture.
    const std::string text = R"({"format": "vellumark-form", "version": 1,
        "controls": [{"type": "Vellumark",
                      "extender": {"Name": "Wide", "Left": 0, "Top": 0, "Width": 3000, "Height": 900},
                      "properties": {"Caption": "Centred", "AlignHoriz": 2, "AlignVert": 2, "BorderStyle": 1}}]})";
    auto form = formfile::instantiate(formfile::parse(text, "wide.vmf"), Form::Mode::Design);
    Vellumark& c = form->control(0);
    EXPECT_EQ(c.surface().width(), 3000);
    // Taken before any time passes, so this is the picture that loading itself drew.
    const QImage first = pictureImage(*c.surface().snapshot());
    settle(*form);
    const QImage settled = pictureImage(*c.surface().snapshot());
    // 3000 twips of 15 to the pixel are 200 pixels, and 900 are 60. Another size here would mean
    // that the label was drawn before its saved size was set.
    EXPECT_EQ(first.size(), QSize(200, 60));
    EXPECT_TRUE(first == settled);
}

TEST_F(FormFileTest, ControlsReadTheFormsFontAsTheirAmbientFont)
{
    const std::string text = R"({"format": "vellumark-form", "version": 1,
        "form": {"Font": {"Name": "DejaVu Sans Mono", "Size": 13.5, "Underline": true}},
        "controls": [{"type": "Vellumark", "extender": {"Name": "L"}, "properties": {"FontItalic": true}}]})";
    auto form = formfile::instantiate(formfile::parse(text, "font.vmf"), Form::Mode::Design);
    // The name, the size and the underline come from the form, the italic from the label's own
    // property. The size 13.5 in the file is the Currency 135000.
    const StdFont& f = *form->control(0).Font();
    EXPECT_EQ(f.name(), u"DejaVu Sans Mono");
    EXPECT_EQ(f.size(), Currency{135000});
    EXPECT_TRUE(f.underline());
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(form->control(0).surface().width(), Vellumark::kStandardWidthTwips) << "no size: the standard one";
}

TEST_F(FormFileTest, JsonValuesBecomeTheVariantsTheControlConverts)
{
    const auto png = smallPicture(qRgb(0, 0, 255));
    const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(png->bytes().data()),
                                         static_cast<qsizetype>(png->bytes().size()))
                                  .toBase64();
    const std::string text = std::string(R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "properties": {
            "Long": 5, "Negative": -2147483648, "Big": 3000000000, "Real": 2.5, "Whole": 2.0,
            "True": true, "False": false, "Text": "x", "Null": null, "List": [1, 2], "Object": {"a": 1},
            "Picture": {"picture": ")") + base64.toStdString() + R"(", "format": "png"},
            "BadPicture": {"picture": "bm90IGEgcGljdHVyZQ==", "format": "png"},
            "BadBase64": {"picture": "***", "format": "png"}}}]})";
    const auto record = formfile::parse(text, "values.vmf");
    // The keys are made up. A bag takes any name, so one label's properties can hold a sample of
    // every kind of JSON value.
    const HostPropertyBag& p = record.controls.at(0).properties;
    struct Case {
        const char16_t* key;
        VarKind kind;
    };
    // A number becomes a Long when it is whole and fits 32 bits, even if it is written 2.0.
    // 3000000000 is past 2147483647 and becomes a Double. A list, an object or a picture that
    // cannot be read becomes an Object, which stands for a value no property can take.
    const Case cases[] = {
        {u"Long", VarKind::Long},     {u"Negative", VarKind::Long}, {u"Big", VarKind::Double},
        {u"Real", VarKind::Double},   {u"Whole", VarKind::Long},    {u"True", VarKind::Boolean},
        {u"False", VarKind::Boolean}, {u"Text", VarKind::String},   {u"Null", VarKind::Empty},
        {u"List", VarKind::Object},   {u"Object", VarKind::Object}, {u"Picture", VarKind::Picture},
        {u"BadPicture", VarKind::Object}, {u"BadBase64", VarKind::Object},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.key));
        // The key with a null value must be there too: it is stored as Empty and not dropped.
        ASSERT_NE(p.find(k.key), nullptr);
        EXPECT_EQ(p.find(k.key)->kind(), k.kind);
    }
    EXPECT_EQ(p.find(u"Picture")->toPicture()->bytes(), png->bytes());
    EXPECT_EQ(p.find(u"Negative")->toLong(), INT32_MIN);
    // What the control cannot take fails every conversion.
    for (const char16_t* key : {u"List", u"Object", u"BadPicture"}) {
        EXPECT_NE(messageOf([&] { p.find(key)->toString(); }), "");
        EXPECT_NE(messageOf([&] { p.find(key)->toPicture(); }), "");
    }
}

TEST_F(FormFileTest, AValueOfTheWrongTypeIsSkippedAndTheLoadGoesOn)
{
    const std::string text = R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "L", "Left": "far", "Top": 60, "Tag": ["no"]},
         "properties": {"LabelAngle": "steep", "AlignHoriz": 9, "MouseIcon": {"picture": "AAAA", "format": "png"},
                        "BackStyle": [1], "Caption": "kept", "ShadowX": 2.5, "BorderStyle": 5}}]})";
    auto form = formfile::instantiate(formfile::parse(text, "wrong.vmf"), Form::Mode::Design);
    // Each property stands for itself. "steep" is no number and leaves the angle at 0, while
    // AlignHoriz keeps a 9 and ShadowX turns 2.5 into 2. The valid caption comes after several bad
    // values in the file and must still arrive.
    Vellumark& c = form->control(0);
    EXPECT_EQ(c.LabelAngle(), 0.0f);
    EXPECT_EQ(c.AlignHoriz(), 9);
    EXPECT_EQ(c.MouseIcon(), nullptr);
    EXPECT_EQ(c.BackStyle(), vmTransparentBackground) << "what creation gave, not the saved default";
    EXPECT_EQ(c.Caption(), u"kept");
    EXPECT_EQ(c.ShadowX(), 2);
    EXPECT_EQ(c.BorderStyle(), vmThickInset);
    // The same holds on the extender's side: Left cannot be "far" and stays 0, while the Top next
    // to it is taken.
    EXPECT_EQ(c.surface().left(), 0);
    EXPECT_EQ(c.surface().top(), 60);
    EXPECT_EQ(form->siteOf(c).tag, u"");
}

TEST_F(FormFileTest, LoadingAFormRaisesNoChangeEvent)
{
    const std::string text = R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "L"}, "properties": {"Caption": "Loaded"}}]})";
    auto form = formfile::instantiate(formfile::parse(text, "events.vmf"), Form::Mode::Run);
    EXPECT_EQ(form->control(0).Caption(), u"Loaded");
    // Only Change is ruled out. Other events may be recorded while a form loads, so the test does
    // not ask for an empty list.
    for (const EventRecord& e : form->events())
        EXPECT_NE(e.event, u"Change");
}

TEST_F(FormFileTest, ExtremeSizesAndPositionsAreRefused)
{
    Form form(Form::Mode::Design);
    Site& s = form.siteOf(form.addNew());
    for (const char16_t* key : {u"Width", u"Height", u"Left", u"Top"}) {
        SCOPED_TRACE(toUtf8(key));
        int number = 0;
        // 1e9 twips are far past the bound of 122880. The message is dropped here; only the number
        // counts.
        messageOf([&] { formfile::setExtenderProperty(s, key, Variant(1e9)); }, &number);
        EXPECT_EQ(number, err::kInvalidPropertyValue);
    }
    int number = 0;
    // A size may not be negative, but a position may, as the -300 for Left at the end shows. One
    // shared range for all four properties would be wrong.
    messageOf([&] { formfile::setExtenderProperty(s, u"Width", Variant(-15.0)); }, &number);
    EXPECT_EQ(number, err::kInvalidPropertyValue);
    // A form's width is in pixels and a label's in twips, so 100000 is past this bound although it
    // would be a legal width for a label.
    messageOf([&] { formfile::setFormProperty(form, u"Width", Variant(int32_t{100000})); }, &number);
    EXPECT_EQ(number, err::kInvalidPropertyValue);
    formfile::setExtenderProperty(s, u"Left", Variant(-300.0));
    EXPECT_EQ(s.control().surface().left(), -300);
}

// Whatever a setter takes, a save writes and the reader reads back: a value the setter refuses
// leaves the saved file as readable as it was.
TEST_F(FormFileTest, AFormSavedAfterAnySetterReadsBack)
{
    const std::string text = R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "Arr", "Index": 0}},
        {"type": "Vellumark", "extender": {"Name": "Arr", "Index": 1}},
        {"type": "Vellumark", "extender": {"Name": "Single"}}]})";
    struct Case {
        const char* what;
        std::size_t control;
        const char16_t* property;
        Variant value;
    };
    const Case cases[] = {
        {"an index that is not a number", 1, u"Index", Variant(u"abc")},
        {"a negative index", 1, u"Index", Variant(u"-3")},
        {"the page's -1", 1, u"Index", Variant(int32_t{-1})},
        {"an index past 32767", 1, u"Index", Variant(u"32768")},
        {"an index another member holds", 1, u"Index", Variant(int16_t{0})},
        {"the largest index", 1, u"Index", Variant(u"32767")},
        {"a name that starts with a digit", 2, u"Name", Variant(u"9bad")},
        {"a name of 41 characters", 2, u"Name", Variant(std::u16string(41, u'a'))},
        {"a name the array holds", 2, u"Name", Variant(u"arr")},
        {"a name of 40 characters", 2, u"Name", Variant(std::u16string(40, u'a'))},
        {"a width past 8192 pixels", 2, u"Width", Variant(8193.0 * 15)},
        {"a left edge at -8192 pixels", 2, u"Left", Variant(-8192.0 * 15)},
    };
    // The property page writes through the extender; the designer's properties window and
    // `form set` type text.
    for (const bool typed : {false, true}) {
        // Every case runs twice, once with the value as it is through the extender and once as
        // text through propertyedit. Both routes must keep to the same limits.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (typed ? ", typed" : ""));
            // The file is written afresh for each case, so that what an earlier case changed does
            // not decide this one.
            const fs::path file = dir / "form.vmf";
            writeAll(file, text);
            auto form = formfile::load(file.string(), Form::Mode::Design);
            // Most of these values are refused with an error. That is not what is tested here, so
            // attempt keeps it from ending the test.
            attempt([&] {
                if (typed)
                    propertyedit::setFromText(form->site(c.control), c.property, dispatch::valueToText(c.value));
                else
                    form->control(c.control).GetExtender()->setProperty(c.property, c.value);
            });
            formfile::save(*form, file.string());
            // Reading the saved file back without an error is the whole demand. Whether the value
            // was taken or refused is left to the tests of the setters.
            int number = 0;
            EXPECT_EQ(messageOf([&] { formfile::read(file.string()); }, &number), "");
            EXPECT_EQ(number, 0);
        }
    }
}

// A file may hold a form's side or a label's place past the bounds (written by hand): it loads
// with the value it cannot take left out and named, and no save writes over that value until
// it is set.
TEST_F(FormFileTest, HostValuesPastTheBoundsLoadAndAreNotSavedOverUntilSet)
{
    // 8193 is one pixel past the form's largest side, and 122895 is one pixel of 15 twips past a
    // label's largest width of 122880. Height and Top are in range and must be taken.
    const std::string text = R"({"format": "vellumark-form", "version": 1,
        "form": {"Width": 8193, "Height": 200},
        "controls": [{"type": "Vellumark", "extender": {"Name": "A", "Left": -12288000, "Top": 60, "Width": 122895,
                      "Height": 495}, "properties": {"Caption": "A"}}]})";
    const fs::path file = dir / "wide.vmf";
    writeAll(file, text);
    auto form = formfile::load(file.string(), Form::Mode::Design);
    ASSERT_EQ(form->count(), 1u);
    const std::vector<std::string> untaken = form->untakenValues();
    ASSERT_EQ(untaken.size(), 3u);
    // rfind with position 0 looks at the start of the text only, so this checks that the entry
    // begins with the property and the file's value. The reason in brackets is left open.
    EXPECT_EQ(untaken[0].rfind("Form.Width 8193 (", 0), 0u) << untaken[0];
    EXPECT_EQ(untaken[1].rfind("A.Left -12288000 (", 0), 0u) << untaken[1];
    EXPECT_EQ(untaken[2].rfind("A.Width 122895 (", 0), 0u) << untaken[2];
    // The values that could be taken are; the others keep what a new form and label have.
    EXPECT_EQ(form->height(), 200);
    EXPECT_EQ(form->control(0).surface().top(), 60);
    EXPECT_EQ(form->control(0).surface().left(), 0);
    EXPECT_EQ(form->control(0).surface().width(), Vellumark::kStandardWidthTwips);

    // A record of the form (the designer's undo keeps one) holds the file's values.
    const auto again = formfile::instantiate(formfile::capture(*form), Form::Mode::Design);
    EXPECT_EQ(again->untakenValues(), untaken);

    // An unrelated change does not save over them.
    form->control(0).setCaption(u"Changed");
    int number = 0;
    // One message names all three values, so that the user learns everything that has to be set,
    // and the file keeps its text.
    const std::string message = messageOf([&] { formfile::save(*form, file.string()); }, &number);
    EXPECT_EQ(number, err::kInvalidPropertyValue);
    for (const char* named : {"Form.Width 8193", "A.Left -12288000", "A.Width 122895"})
        EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_EQ(readAll(file), text);

    // Each set value takes the place of the file's; once all are set the form saves.
    formfile::setFormProperty(*form, u"Width", Variant(int32_t{400}));
    formfile::setExtenderProperty(form->site(0), u"Left", Variant(int32_t{150}));
    // Two of the three values are set by now. The form's width is no longer named, but the save is
    // still refused because of A.Width.
    EXPECT_EQ(messageOf([&] { formfile::save(*form, file.string()); }, &number).find("Form.Width"), std::string::npos);
    EXPECT_EQ(number, err::kInvalidPropertyValue) << "A.Width is still the file's";
    formfile::setExtenderProperty(form->site(0), u"Width", Variant(int32_t{1500}));
    formfile::save(*form, file.string());
    const auto saved = formfile::load(file.string(), Form::Mode::Design);
    EXPECT_TRUE(saved->untakenValues().empty());
    EXPECT_EQ(saved->width(), 400);
    EXPECT_EQ(saved->control(0).surface().left(), 150);
    EXPECT_EQ(saved->control(0).surface().width(), 1500);
    EXPECT_EQ(saved->control(0).Caption(), u"Changed");
}

// ---- files that are not valid -------------------------------------------------------------

struct BrokenCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite.
    const char* name;
    std::string text;
    std::string expected;  // part of the message after the file name
};

// Joins the folder fixture with a parameter, so that each broken text is a test of its own in a
// folder of its own.
class BrokenFileTest : public FormFileTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, IsRefusedWithTheFileAndThePlaceAndIsNotTouched)
{
    const fs::path file = dir / "broken.vmf";
    writeAll(file, GetParam().text);
    // Kept together with the text, because writing the same text back would go unseen in a
    // comparison of the contents alone.
    const auto before = fs::last_write_time(file);
    int number = 0;
    const std::string message = messageOf([&] { formfile::load(file.string(), Form::Mode::Design); }, &number);
    EXPECT_EQ(number, formfile::kInvalidFileFormat);
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    // The file name and the place are looked for separately, which leaves the words between them
    // free to change.
    EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
    EXPECT_EQ(readAll(file), GetParam().text);
    EXPECT_EQ(fs::last_write_time(file), before);
    // The folder must hold nothing but the file: a refused load leaves no backup or temporary
    // file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"broken.vmf"});
}

// Where a reader that ran out of text stops: the last character.
std::string endOf(const std::string& text)
{
    const auto lastBreak = text.rfind('\n');
    const std::size_t lineStart = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    return "line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + ", column " +
           std::to_string(text.size() - lineStart) + ": ";
}

// Two new labels give a text well past the 150 characters where the truncated case cuts it. That
// case calls this twice, for the text and for the expected place, so the result has to be the same
// each time.
std::string validFile()
{
    Form form(Form::Mode::Design);
    form.addNew();
    form.addNew();
    return formfile::toJson(formfile::capture(form));
}

// Columns count characters and not bytes: in MissingSeparator the accented letter takes two bytes
// but one column, which puts the 5 at column 36. The place is that of the first character that
// does not fit, such as the closing brace after a trailing comma or the byte that is not UTF-8.
// Cases that are valid JSON name the member by its path.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"Truncated", validFile().substr(0, 150), endOf(validFile().substr(0, 150))},
        BrokenCase{"MissingSeparator", "{\n  \"format\": \"vellumark-form\",\n  \"version\": 1,\n  \"form\": {\"Caption\": \"\u00e9\", \"Width\" 5}\n}\n",
                   "line 4, column 36: "},
        BrokenCase{"TrailingComma", "{\"format\": \"vellumark-form\",\n\"version\": 1,\n\"controls\": [{\"type\": \"Vellumark\",}]}",
                   "line 3, column 35: "},
        BrokenCase{"NotUtf8", "{\"format\": \"vellumark-form\", \"version\": 1, \"form\": {\"Caption\": \"a\xff\"}}",
                   "line 1, column 66: "},
        BrokenCase{"Empty", "", "line 1, column 1: "},
        BrokenCase{"NotJson", "Caption = Hello", "line 1, column 1: "},
        BrokenCase{"AList", "[]", "holds no JSON object"},
        BrokenCase{"NoFormat", R"({"version": 1})", "no \"format\""},
        BrokenCase{"OtherFormat", R"({"format": "other-form", "version": 1})", "\"other-form\", not \"vellumark-form\""},
        BrokenCase{"NoVersion", R"({"format": "vellumark-form"})", "no \"version\""},
        BrokenCase{"FractionalVersion", R"({"format": "vellumark-form", "version": 1.5})", "whole number"},
        BrokenCase{"NewerVersion", R"({"format": "vellumark-form", "version": 2})", "version 2, newer"},
        BrokenCase{"UnknownType", R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Button"}]})",
                   "controls[0]: unknown control type \"Button\""},
        BrokenCase{"NoType", R"({"format": "vellumark-form", "version": 1, "controls": [{}]})", "controls[0] has no \"type\""},
        BrokenCase{"ControlsNotAList", R"({"format": "vellumark-form", "version": 1, "controls": {}})", "\"controls\" must be a list"},
        BrokenCase{"PropertiesNotAnObject",
                   R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "properties": 3}]})",
                   "controls[0].properties must be an object"},
        BrokenCase{"NameTaken", R"({"format": "vellumark-form", "version": 1, "controls": [
                       {"type": "Vellumark", "extender": {"Name": "Same"}},
                       {"type": "Vellumark", "extender": {"Name": "same"}}]})",
                   "controls[1]: the name same is already taken by controls[0]"},
        BrokenCase{"SameIndexTwice", R"({"format": "vellumark-form", "version": 1, "controls": [
                       {"type": "Vellumark", "extender": {"Name": "Item", "Index": 1}},
                       {"type": "Vellumark", "extender": {"Name": "Item", "Index": 1}}]})",
                   "already taken"},
        BrokenCase{"NameNotText", R"({"format": "vellumark-form", "version": 1, "controls": [
                       {"type": "Vellumark", "extender": {"Name": 5}}]})",
                   "controls[0].extender.Name must be a name"},
        BrokenCase{"IndexOutOfRange", R"({"format": "vellumark-form", "version": 1, "controls": [
                       {"type": "Vellumark", "extender": {"Name": "A", "Index": 40000}}]})",
                   "Index must be a whole number from 0 to 32767"},
        // One past either end of a 16-bit index.
        BrokenCase{"IndexJustPastTheLast", R"({"format": "vellumark-form", "version": 1, "controls": [
                       {"type": "Vellumark", "extender": {"Name": "A", "Index": 32768}}]})",
                   "controls[0].extender.Index must be a whole number from 0 to 32767"},
        BrokenCase{"IndexJustBeforeTheFirst", R"({"format": "vellumark-form", "version": 1, "controls": [
                       {"type": "Vellumark", "extender": {"Name": "A", "Index": -1}}]})",
                   "controls[0].extender.Index must be a whole number from 0 to 32767"}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

// A key said twice is refused, not read one way: QJsonObject would keep the last silently, and
// a bag would keep the last of two keys that differ only in case.
INSTANTIATE_TEST_SUITE_P(
    DuplicateKeys, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"TopLevel", "{\"format\": \"vellumark-form\", \"version\": 1,\n"
                               "  \"controls\": [{\"type\": \"Vellumark\"}],\n"
                               "  \"controls\": []}",
                   "line 3: duplicate key \"controls\" (the first is on line 2)"},
        BrokenCase{"SpelledWithAnEscape", "{\"format\": \"vellumark-form\", \"version\": 1,\n\"form\\u0061t\": \"x\"}",
                   "line 2: duplicate key \"format\""},
        BrokenCase{"InsideForm", "{\"format\": \"vellumark-form\", \"version\": 1, \"form\": {\"Caption\": \"a\",\n"
                                 "\"Caption\": \"b\"}}",
                   "line 2: duplicate key \"Caption\""},
        BrokenCase{"InsideABag", "{\"format\": \"vellumark-form\", \"version\": 1, \"controls\": [\n"
                                 "{\"type\": \"Vellumark\", \"properties\": {\"Caption\": \"a\", \"Caption\": \"b\"}}]}",
                   "line 2: duplicate key \"Caption\""},
        BrokenCase{"CaseOnlyInABag", "{\"format\": \"vellumark-form\", \"version\": 1, \"controls\": [\n"
                                     "{\"type\": \"Vellumark\", \"properties\": {\"Caption\": \"a\",\n\"CAPTION\": \"b\"}}]}",
                   "line 3: duplicate key \"CAPTION\": the same as \"Caption\" on line 2"},
        BrokenCase{"CaseOnlyInAnExtender", "{\"format\": \"vellumark-form\", \"version\": 1, \"controls\": [\n"
                                           "{\"type\": \"Vellumark\", \"extender\": {\"Name\": \"A\", \"name\": \"B\"}}]}",
                   "duplicate key \"name\": the same as \"Name\""},
        BrokenCase{"CaseOnlyInTheFormAndItsFont", "{\"format\": \"vellumark-form\", \"version\": 1, \"form\": {\n"
                                                  "\"Font\": {\"Size\": 8, \"size\": 9}}}",
                   "duplicate key \"size\": the same as \"Size\""},
        BrokenCase{"InsideAPicture", "{\"format\": \"vellumark-form\", \"version\": 1, \"form\": {\n"
                                     "\"Icon\": {\"picture\": \"AAAA\", \"picture\": \"AAAA\"}}}",
                   "line 2: duplicate key \"picture\""}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

std::string fileWithName(const std::string& jsonName)
{
    return R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": {"Name": )" +
           jsonName + "}}]}";
}

// Names are listed one a line and printed in event logs: a line break or a NUL in one would
// forge or cut the output, so a file is held to the rule the command line keeps.
INSTANTIATE_TEST_SUITE_P(
    Names, BrokenFileTest,
    ::testing::Values(BrokenCase{"LineBreak", fileWithName(R"("Label1\nClick Label2")"), R"(not "Label1\nClick Label2")"},
                      BrokenCase{"Nul", fileWithName(R"("Label\u0000")"), R"(not "Label\x00")"},
                      BrokenCase{"Space", fileWithName(R"("My label")"), R"(not "My label")"},
                      BrokenCase{"LeadingDigit", fileWithName(R"("1st")"), R"(not "1st")"},
                      BrokenCase{"NotAscii", fileWithName(R"("Libell\u00e9")"), "controls[0].extender.Name must be a name"},
                      BrokenCase{"TooLong", fileWithName("\"" + std::string(formfile::kMaxControlNameLength + 1, 'a') + "\""),
                                 "at most 40 characters"},
                      BrokenCase{"Empty", fileWithName(R"("")"), "controls[0].extender.Name must be a name"}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

// A form whose caption is the given JSON text, written as it stands between the quotes.
std::string fileWithCaption(const std::string& jsonText)
{
    // The line break before the form puts the caption on a line of its own, where its column is
    // easy to work out. The text is a std::string, so it can carry a NUL when the caller gives the
    // length, as RawNul does.
    return "{\"format\": \"vellumark-form\", \"version\": 1,\n\"form\": {\"Caption\": \"" + jsonText + "\"}}";
}

// What JSON refuses is refused, at the byte that is wrong (line 2, column 22 is the first
// character of the caption).
INSTANTIATE_TEST_SUITE_P(
    NotJson, BrokenFileTest,
    ::testing::Values(BrokenCase{"RawLineBreak", fileWithCaption("a\nb"), "line 2, column 23: the control character U+000A"},
                      BrokenCase{"RawTab", fileWithCaption("a\tb"), "line 2, column 23: the control character U+0009"},
                      BrokenCase{"RawNul", fileWithCaption(std::string("a\0b", 3)), "line 2, column 23: the control character U+0000"},
                      BrokenCase{"UnknownEscape", fileWithCaption(R"(\x41)"), R"(line 2, column 22: \x is not an escape of JSON)"},
                      BrokenCase{"ShortUnicodeEscape", fileWithCaption(R"(\u41")"), "line 2, column 26: \\u must be followed by four"},
                      BrokenCase{"OverlongUtf8", fileWithCaption("\xC0\xAF"), "line 2, column 22: the text is not UTF-8"},
                      BrokenCase{"EncodedSurrogate", fileWithCaption("\xED\xA0\x80"), "line 2, column 22: the text is not UTF-8"},
                      BrokenCase{"CutUtf8", fileWithCaption("a\xE2\x82"), "line 2, column 23: the text is not UTF-8"},
                      BrokenCase{"SingleQuotes", "{'format': 1}", "line 1, column 2: expected a key in quotes"},
                      BrokenCase{"LeadingZero", "{\"format\": 01}", "line 1, column 13: expected \",\" or \"}\""},
                      BrokenCase{"BarePoint", "{\"format\": 1.}", "line 1, column 14: a number needs a digit after \".\""},
                      BrokenCase{"Infinity", "{\"format\": 1e400}", "line 1, column 12: the number \"1e400\" is too large"},
                      BrokenCase{"TrailingText", "{\"format\": 1} {}", "line 1, column 15: more text after the end"},
                      BrokenCase{"Comment", "{\"format\": 1 /* x */}", "line 1, column 14: expected \",\" or \"}\""},
                      BrokenCase{"TooDeep", "{\"format\": " + std::string(limits::kMaxJsonNesting, '[') + std::string(limits::kMaxJsonNesting, ']') + "}",
                                 "nested more than 1024 deep"}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

// What JSON allows reads as JSON says: escapes for every control character, a surrogate pair
// written as two escapes, an editor's byte order mark, numbers in every form.
TEST_F(FormFileTest, EscapesNumbersAndAByteOrderMarkReadAsJsonSays)
{
    // The text starts with the three bytes of a UTF-8 byte order mark, and even the version is
    // written with an exponent: 1e0 has to count as version 1.
    const std::string text = "\xEF\xBB\xBF{\"format\": \"vellumark-form\", \"version\": 1e0,\r\n"
                             "\t\"form\": {\"Caption\": \"\\u0000\\b\\f\\n\\r\\t\\\"\\\\\\/\\ud83d\\ude00\xC3\xA9\", "
                             "\"Left\": -0, \"Top\": 1.5e1, \"Width\": 2E+2, \"Height\": 25e-1, \"Tag\": 1e-400}}";
    const auto record = formfile::parse(text, "fine.vmf");
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. Nine characters from the escapes, two for the surrogate pair and one for the accented
    // letter make 12.
    EXPECT_EQ(record.form.find(u"Caption")->toString(), std::u16string(u"\0\b\f\n\r\t\"\\/\U0001F600\u00e9", 12));
    EXPECT_EQ(record.form.find(u"Left")->toDouble(), 0);
    EXPECT_EQ(record.form.find(u"Top")->toDouble(), 15);
    EXPECT_EQ(record.form.find(u"Width")->toDouble(), 200);
    EXPECT_EQ(record.form.find(u"Height")->toDouble(), 2.5);
    // A number too small for a double becomes 0, whereas one that is too large is refused (the
    // case Infinity).
    EXPECT_EQ(record.form.find(u"Tag")->toDouble(), 0);
}

TEST_F(FormFileTest, TheSameKeyInDifferentObjectsAndNamesByTheRuleAreRead)
{
    const std::string longest(formfile::kMaxControlNameLength, 'z');
    // Three things that look like duplicates and are not: "Form" beside "form" at the top level,
    // "k" beside "K" in an object that is the value of a property, and the same key in two
    // different controls. The braces and quotes in the caption must not upset the search for keys.
    const std::string text = R"({"format": "vellumark-form", "version": 1,
        "form": {"Caption": "a \"}{\" \\", "Font": {"Name": "Liberation Sans"}},
        "Form": "another member: the top level matches keys exactly",
        "controls": [
          {"type": "Vellumark", "extender": {"Name": "A_1"}, "properties": {"Caption": "x", "Tag": {"k": 1, "K": 2}}},
          {"type": "Vellumark", "extender": {"Name": ")" + longest + R"("}, "properties": {"Caption": "y", "Name": "z"}}]})";
    const auto record = formfile::parse(text, "fine.vmf");
    ASSERT_EQ(record.controls.size(), 2u);
    EXPECT_EQ(record.form.find(u"Caption")->toString(), u"a \"}{\" \\");
    EXPECT_EQ(record.controls[0].extender.find(u"Name")->toString(), u"A_1");
    // The name has exactly the largest length allowed. The case TooLong takes one character more
    // and is refused.
    EXPECT_EQ(record.controls[1].extender.find(u"Name")->toString(), fromUtf8(longest));
    EXPECT_EQ(record.controls[1].properties.find(u"Caption")->toString(), u"y");

    for (const char* name : {"A_1", "zZ9"})
        EXPECT_TRUE(formfile::isControlName(fromUtf8(name))) << name;
    // A letter must come first, so an underscore or a digit there is refused although both are
    // allowed later on, as A_1 shows.
    for (const char16_t* name : {u"", u"_a", u"9a", u"a-b", u"a\u00e9", u"a\nb"})
        EXPECT_FALSE(formfile::isControlName(name)) << toUtf8(name);
}

std::string embedded(const std::vector<uint8_t>& bytes)
{
    // Wraps the bytes in the object a form file uses for a picture. The format says png whatever
    // the bytes are; the budget test passes a bitmap header this way, so the size it counts has to
    // come from the bytes.
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return R"({"picture": ")" + data.toBase64().toStdString() + R"(", "format": "png"})";
}

// A bitmap file header that claims a size; there are no pixels behind it.
std::vector<uint8_t> bmpHeaderClaiming(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {'B', 'M'};
    // Bitmap headers store numbers with the low byte first: the width 8000, 0x1F40, goes out as 40
    // 1F 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    // The file header is 14 bytes long and the info header 40. The sum of 54 serves as the file
    // size and as the start of the pixels, so the file ends exactly where its pixels would begin.
    constexpr uint32_t kHeaders = 14 + 40;
    u32(kHeaders);  // file size
    u32(0);
    u32(kHeaders);  // pixel data offset
    u32(40);
    u32(width);
    u32(height);
    // One plane of 24 bits a pixel.
    u16(1);
    u16(24);
    // The other six fields of the info header take 24 bytes and bring the total to the 54 the
    // header states. With fewer the header itself would be cut short, and the claimed size might
    // not be read.
    for (int i = 0; i < 6; ++i)
        u32(0);
    return out;
}

TEST_F(FormFileTest, PicturesPastTheFormsPixelBudgetTogetherAreRefusedWithThePlace)
{
    // Few bytes, many pixels: one colour compresses to almost nothing.
    constexpr int kSide = 2048;
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(qRgb(10, 20, 30));
    const std::string real = embedded(pictureFromImage(image, PictureType::Bitmap)->bytes());
    // Alone within the budget, and refused with the first before it is decoded.
    constexpr uint32_t kClaimed = 8000;
    // 8000 * 8000 is 64,000,000 pixels, and the real picture adds 2048 * 2048 = 4,194,304. The two
    // assertions stop the build if a new limit no longer lies between the claim alone and the sum,
    // since the test would then prove nothing.
    static_assert(std::int64_t{kClaimed} * kClaimed <= limits::kMaxFormPicturePixels);
    static_assert(std::int64_t{kClaimed} * kClaimed + std::int64_t{kSide} * kSide > limits::kMaxFormPicturePixels);
    const std::string claim = embedded(bmpHeaderClaiming(kClaimed, kClaimed));
    // The pictures sit in different places, one in the form and one in the second label, so the
    // sum has to run over the whole file. The path controls[1] in the message shows where it went
    // over.
    auto file = [](const std::string& icon, const std::string& mouseIcon) {
        return R"({"format": "vellumark-form", "version": 1, "form": {"Icon": )" + icon + R"(},
            "controls": [{"type": "Vellumark"}, {"type": "Vellumark", "properties": {"MouseIcon": )" + mouseIcon + "}}]}";
    };

    int number = 0;
    const std::string message = messageOf([&] { formfile::parse(file(real, claim), "budget.vmf"); }, &number);
    // The number tells the two reasons apart: an unreadable picture on its own is skipped without
    // an error, so this one can only come from the count of pixels.
    EXPECT_EQ(number, err::kOutOfMemory);
    EXPECT_NE(message.find("Cannot read the form file budget.vmf: controls[1].properties.MouseIcon: "), std::string::npos)
        << message;
    EXPECT_NE(message.find(std::to_string(limits::kMaxFormPicturePixels)), std::string::npos) << message;

    // Each alone is within it (the claim has no pixels and is skipped as a picture that does not decode).
    EXPECT_EQ(messageOf([&] { formfile::parse(file(real, "null"), "one.vmf"); }), "");
    EXPECT_EQ(messageOf([&] { formfile::parse(file("null", claim), "other.vmf"); }), "");
}

TEST_F(FormFileTest, AFormPastThePixelBudgetIsNotSaved)
{
    // Never drawn nor encoded: the budget is checked before the file is made.
    const auto picture = pictureFromImage(QImage(8192, 4097, QImage::Format_ARGB32), PictureType::Bitmap);
    // 8192 * 4097 is 33,562,624 pixels, and twice that is 67,125,248. Either picture alone is well
    // within the budget.
    static_assert(std::int64_t{8192} * 4097 * 2 > limits::kMaxFormPicturePixels);
    formfile::FormRecord record;
    // The same picture object is used in both places and counts twice, because the file would hold
    // it twice.
    record.form.set(u"Icon", Variant(picture));
    record.controls.emplace_back();
    record.controls[0].extender.set(u"Name", Variant(u"Label1"));
    record.controls[0].properties.set(u"MouseIcon", Variant(picture));
    const fs::path file = dir / "big.vmf";
    int number = 0;
    const std::string message = messageOf([&] { formfile::write(file.string(), record); }, &number);
    EXPECT_EQ(number, err::kOutOfMemory);
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("controls[0].properties.MouseIcon"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(file));
    // Not even a temporary file may be there, which shows that the check comes before the file is
    // made.
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(FormFileTest, OnlyARegularFileIsReadAsAForm)
{
    // Opening a FIFO that has no writer would block, and /dev/zero never ends. The kind of file
    // therefore has to be checked before anything is read, or this test would hang and not fail.
    const fs::path fifo = dir / "pipe.vmf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [path, what] : {std::pair<std::string, std::string>{fifo.string(), "FIFO"},
                                     {"/dev/zero", "character device"}, {dir.path().string(), "folder"}}) {
        int number = 0;
        const std::string message = messageOf([&] { formfile::read(path); }, &number);
        EXPECT_EQ(number, formfile::kPathFileAccessError) << path;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(what), std::string::npos) << message;
    }
}

TEST_F(FormFileTest, AMissingFileIsNamedInTheError)
{
    int number = 0;
    const std::string message = messageOf([&] { formfile::read((dir / "absent.vmf").string()); }, &number);
    // A missing file has a number of its own, so a caller can tell it from a file that exists but
    // cannot be read as a form.
    EXPECT_EQ(number, err::kFileNotFound);
    EXPECT_NE(message.find("absent.vmf"), std::string::npos);
}

TEST_F(FormFileTest, TheFirstAndTheLastIndexOfAControlArrayAreLoaded)
{
    const fs::path file = dir / "array.vmf";
    writeAll(file, R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "Item", "Index": 0}},
        {"type": "Vellumark", "extender": {"Name": "Item", "Index": 32767}}]})");
    const auto form = formfile::load(file.string(), Form::Mode::Design);
    ASSERT_EQ(form->count(), 2u);
    // Both ends of the range from 0 to 32767, which is the largest value of a 16-bit index. The
    // cases IndexJustPastTheLast and IndexJustBeforeTheFirst cover the values next to them.
    const int16_t expected[] = {0, 32767};
    for (std::size_t i = 0; i < form->count(); ++i) {
        const Site& site = form->site(i);
        EXPECT_EQ(site.name(), u"Item");
        EXPECT_EQ(site.index, std::optional<int16_t>(expected[i])) << i;
    }
}

TEST_F(FormFileTest, ControlsWithoutANameGetTheFirstFreeOnes)
{
    // The first label has no name and the second is called Vellumark1. The names given in the file
    // are set aside before any is handed out, so the first label becomes Vellumark2 although it is
    // read earlier. The type in lower case is accepted too.
    const auto record = formfile::parse(R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark"}, {"type": "Vellumark", "extender": {"Name": "Vellumark1"}}, {"type": "vellumark"}]})",
                                        "names.vmf");
    std::vector<std::u16string> names;
    for (const auto& c : record.controls)
        names.push_back(c.extender.find(u"Name")->toString());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Vellumark2", u"Vellumark1", u"Vellumark3"}));
}

// ---- saving that cannot complete ----------------------------------------------------------

class SaveFailureTest : public FormFileTest {
protected:
    // Leaves a good file with one label on the disk and keeps its text, then prepares a larger
    // form to save over it. Twenty captions of 200 characters make at least 4000 bytes, more than
    // the 1000 the full disk below accepts.
    void SetUp() override
    {
        file = dir / "form.vmf";
        Form form(Form::Mode::Design);
        form.addNew();
        formfile::save(form, file.string());
        original = readAll(file);
        bigForm = std::make_unique<Form>(Form::Mode::Design);
        for (int i = 0; i < 20; ++i)
            bigForm->addNew().setCaption(std::u16string(200, u'x'));
    }
    // The write function is shared by the whole process. It is put back here so that a test that
    // ends early does not pass its failing writes on to the next one.
    void TearDown() override { setWriteFunctionForTesting(nullptr); }
    // The demand on every failed save: the old text is complete and the folder holds only that
    // file. It expects a single entry, so a test that adds files of its own has to check them
    // itself.
    void expectOldFileWhole()
    {
        EXPECT_EQ(readAll(file), original);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"form.vmf"}) << "a temporary file was left behind";
    }

    fs::path file;
    std::string original;
    std::unique_ptr<Form> bigForm;
};

TEST_F(SaveFailureTest, AShortWriteOnAFullDiskFailsAndLeavesTheOldFile)
{
    // Stands in for a disk that fills up. It really writes the bytes it accepts, so by the time of
    // the error some output exists that the save has to clean up.
    setWriteFunctionForTesting([](int fd, const void* data, std::size_t size) -> ssize_t {
        static std::size_t written = 0;
        constexpr std::size_t kRoom = 1000;  // the disk takes this much, then is full
        if (written >= kRoom) {
            // The count is static and outlives the call, so it is reset along with the error; a
            // later save would otherwise fail on its first write.
            written = 0;
            errno = ENOSPC;
            return -1;
        }
        // Takes half of what still fits plus one byte, so the writer has to carry on after short
        // writes: 501 of the first 1000, then 250 of the remaining 499. The result is at least 1
        // and does not exceed the room left, so the count reaches exactly 1000.
        const std::size_t n = std::min(size, kRoom - written) / 2 + 1;  // short writes on the way
        written += n;
        return ::write(fd, data, n);
    });
    int number = 0;
    const std::string message = messageOf([&] { formfile::save(*bigForm, file.string()); }, &number);
    EXPECT_EQ(number, formfile::kDiskFull);
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    // The message carries the system's own text for the error, which tells the user why the save
    // failed.
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
    expectOldFileWhole();
}

TEST_F(SaveFailureTest, AWriteThatMakesNoProgressFails)
{
    // A write that returns 0 sets no error. A loop that simply tried again would run for ever, so
    // the save must take it as a failure.
    setWriteFunctionForTesting([](int, const void*, std::size_t) -> ssize_t { return 0; });
    EXPECT_NE(messageOf([&] { formfile::save(*bigForm, file.string()); }), "");
    expectOldFileWhole();
}

TEST_F(SaveFailureTest, ShortWritesThatGoOnComplete)
{
    // Here the writes are cut short as well but do go on, so the save must finish and the file
    // must hold the complete text of the large form.
    setWriteFunctionForTesting(test_support::interruptedShortWrite);
    formfile::save(*bigForm, file.string());
    setWriteFunctionForTesting(nullptr);
    EXPECT_EQ(readAll(file), formfile::toJson(formfile::capture(*bigForm)));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"form.vmf"});
}

TEST_F(SaveFailureTest, AFolderThatDoesNotExistIsReported)
{
    int number = 0;
    // The folder is not created on the way; the message names the full path that was asked for.
    const fs::path missing = dir / "no-such-folder" / "form.vmf";
    const std::string message = messageOf([&] { formfile::save(*bigForm, missing.string()); }, &number);
    EXPECT_EQ(number, formfile::kPathNotFound);
    EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
    expectOldFileWhole();
}

TEST_F(SaveFailureTest, AReadOnlyFolderKeepsTheOldFile)
{
    // Permissions do not stop the superuser, so the save would succeed and there would be nothing
    // to test.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    // The folder can still be listed and entered, but no entry can be added or replaced. The
    // file's own permissions stay as they are.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    int number = 0;
    messageOf([&] { formfile::save(*bigForm, file.string()); }, &number);
    // Restored before the checks, so that a failing one does not leave the folder locked.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(number, err::kPermissionDenied);
    expectOldFileWhole();
}

TEST_F(SaveFailureTest, AFolderInThePlaceOfTheFileIsReported)
{
    fs::create_directory(dir / "folder.vmf");
    // The error has no fixed number here, only some message. What matters is the next line: the
    // folder has not been replaced by a file.
    EXPECT_NE(messageOf([&] { formfile::save(*bigForm, (dir / "folder.vmf").string()); }), "");
    EXPECT_TRUE(fs::is_directory(dir / "folder.vmf"));
}

TEST_F(SaveFailureTest, AValueJsonCannotHoldFailsTheSaveBeforeAnythingIsWritten)
{
    auto record = formfile::capture(*bigForm);
    // JSON has no way to write infinity. The value is put into the captured record directly, so
    // the test depends on the writer and not on what the label's setter would accept. The message
    // has to name the property, since the form has twenty labels.
    record.controls.at(3).properties.set(u"LabelAngle", Variant(std::numeric_limits<float>::infinity()));
    const std::string message = messageOf([&] { formfile::write(file.string(), record); });
    EXPECT_NE(message.find("LabelAngle"), std::string::npos) << message;
    expectOldFileWhole();
}

TEST_F(FormFileTest, SavingReplacesTheFileKeepingItsPermissionsAndFollowsLinks)
{
    Form form(Form::Mode::Design);
    form.addNew();
    const fs::path target = dir / "target.vmf";
    // The target starts with other text and a mode of its own, so the test can tell that the
    // contents were replaced and the mode was kept.
    writeAll(target, "old");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink(target, dir / "link.vmf");
    // Saved through the link. Putting the new file in the place of the link itself would leave the
    // target with its old text.
    formfile::save(form, (dir / "link.vmf").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link.vmf"));
    EXPECT_EQ(readAll(target), formfile::toJson(formfile::capture(form)));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask takes the permission bits and leaves out the file type, which st_mode holds as
    // well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.vmf", "target.vmf"}));
}

// ---- the form's picture budget over pictures given by path and pasted -------------------------

// A PNG whose header declares width x height pixels and holds 4 x 4: only a check of the
// header sees its size; decoding it fails.
QByteArray pngClaiming(uint32_t width, uint32_t height)
{
    // The signature takes 8 bytes, the chunk's length 4 and its type 4, so the width starts at 16
    // and the height at 20.
    constexpr int kIhdrData = 16;  // after the signature, the chunk's length and its type
    constexpr int kIhdrDataSize = 13;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // PNG stores numbers with the high byte first, the reverse of the bitmap header above.
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    put(kIhdrData, width);
    put(kIhdrData + 4, height);
    // The chunk's CRC-32 (of its type and data), as PNG has it.
    uint32_t crc = 0xFFFFFFFFu;
    // The sum covers the type and the data, bytes 12 to 28. It is worked out after the new size
    // has been written; with the old sum a reader could reject the header as damaged before it
    // looks at the size.
    for (int i = kIhdrData - 4; i < kIhdrData + kIhdrDataSize; ++i) {
        // The usual CRC-32, one bit at a time: 0u - (crc & 1u) is all ones when the lowest bit is
        // set and 0 otherwise, so the polynomial is applied only when a 1 is shifted out.
        crc ^= static_cast<uint8_t>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // Stored inverted, right after the 13 bytes of data, at byte 29.
    put(kIhdrData + kIhdrDataSize, ~crc);
    return png;
}

std::string writeBytes(const TempDir& dir, const std::string& name, const QByteArray& bytes)
{
    const std::string path = (dir / name).string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the path is returned.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

// Returns the number of the HostError the call raises, or 0 when it raises none; in that case the
// message is left as it was. Other exceptions are not caught and fail the test.
int errorOf(const std::function<void()>& f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const HostError& e) {
        if (message)
            *message = e.what();
        return e.number();
    }
    return 0;
}

// All the pictures of a form hold 64 Mi pixels together. A form holding a real picture of
// 4096 x 4096 (16 Mi) refuses, before decoding, a file that declares 8000 x 8000 (61 Mi, within
// the budget alone) for any picture property given by path, and a paste that embeds it; the value
// stays as it was. In place of the held picture itself the same file is within the budget (it
// then fails only as the picture it is not).
TEST(FormPictureBudget, APictureGivenByPathOrPastedCountsWhatTheFormHolds)
{
    constexpr int kHeldSide = 4096;
    constexpr uint32_t kClaimedSide = 8000;
    constexpr int64_t kFormPixels = int64_t{64} * 1024 * 1024;
    // 8000 * 8000 is 64,000,000 and the budget 67,108,864, so the claim fits alone. With the held
    // 16,777,216 pixels it comes to 80,777,216. The assertions check both halves of that before
    // the test relies on them.
    ASSERT_LT(int64_t{kClaimedSide} * kClaimedSide, kFormPixels);
    ASSERT_GT(int64_t{kClaimedSide} * kClaimedSide + int64_t{kHeldSide} * kHeldSide, kFormPixels);
    TempDir dir;
    QImage real(kHeldSide, kHeldSide, QImage::Format_RGB32);
    real.fill(qRgb(9, 8, 7));
    QByteArray realPng;
    QBuffer buffer(&realPng);
    buffer.open(QIODevice::WriteOnly);
    real.save(&buffer, "PNG");
    const std::string held = writeBytes(dir, "held.png", realPng);
    const std::string claim = writeBytes(dir, "claim.png", pngClaiming(kClaimedSide, kClaimedSide));

    Form form(Form::Mode::Design);
    // Both sites belong to the same form, so a picture set on one counts against what the other
    // may take.
    Site& holder = form.siteOf(form.addNew());
    Site& other = form.siteOf(form.addNew());
    propertyedit::setFromText(holder, u"MouseIcon", fromUtf8(held));
    // Makes sure that the real picture was decoded and is held; without it the refusals below
    // would have nothing to add up.
    ASSERT_EQ(holder.control().MouseIcon()->width(), kHeldSide);

    // Each case pairs the attempt with a look at the property it aimed at, which had no picture
    // before and must have none after. Together they cover a property of the label, one of its
    // site and one of the form.
    const struct {
        const char* what;
        std::function<void()> set;
        std::function<bool()> unchanged;
    } cases[] = {
        {"another label's MouseIcon", [&] { propertyedit::setFromText(other, u"MouseIcon", fromUtf8(claim)); },
         [&] { return other.control().MouseIcon() == nullptr; }},
        {"another label's DragIcon", [&] { propertyedit::setFromText(other, u"DragIcon", fromUtf8(claim)); },
         [&] { return other.dragIcon == nullptr; }},
        {"the form's Icon", [&] { propertyedit::setFromText(form, u"Icon", fromUtf8(claim)); },
         [&] { return form.icon() == nullptr; }},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(errorOf(c.set, &message), err::kOutOfMemory) << c.what;
        EXPECT_NE(message.find(claim), std::string::npos) << c.what << ": " << message;
        // The message has to give the 16777216 pixels already held, since the named file alone
        // would not explain the refusal.
        EXPECT_NE(message.find(std::to_string(int64_t{kHeldSide} * kHeldSide)), std::string::npos)
            << c.what << ": the message names what the form holds: " << message;
        EXPECT_TRUE(c.unchanged()) << c.what;
    }
    // The picture about to be replaced is not counted, so the sum is 0 + 64,000,000 and passes.
    // The file then gets as far as being decoded, which fails with a different number, and the
    // held picture stays in place.
    EXPECT_EQ(errorOf([&] { propertyedit::setFromText(holder, u"MouseIcon", fromUtf8(claim)); }), err::kInvalidPicture)
        << "in the place of the held picture";
    EXPECT_EQ(holder.control().MouseIcon()->width(), kHeldSide);

    // A paste: the clipboard's form file with the picture embedded.
    const std::string pasted = std::string(R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark",
        "extender": {"Name": "P"}, "properties": {"MouseIcon": {"picture": ")") +
                               pngClaiming(kClaimedSide, kClaimedSide).toBase64().toStdString() + R"("}}}]})";
    // A paste is parsed apart from the form, so the pixels the form holds have to be counted first
    // and handed to the parser.
    const int64_t heldPixels = formfile::picturePixels(formfile::capture(form));
    EXPECT_EQ(heldPixels, int64_t{kHeldSide} * kHeldSide);
    EXPECT_EQ(errorOf([&] { formfile::parse(pasted, "the clipboard", heldPixels); }), err::kOutOfMemory);
    // Without the third argument the count starts from nothing. The claim then fits, and the
    // picture that cannot be decoded is skipped without an error.
    EXPECT_EQ(errorOf([&] { formfile::parse(pasted, "the clipboard"); }), 0) << "alone within the budget";
}

}  // namespace
}  // namespace vm
