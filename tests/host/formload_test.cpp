// Loading a form makes each label draw itself once; a label that cannot be drawn with its values
// loads and is saved with them, and a form is not saved with sizes past what a file may hold.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "host/formfile.h"
#include "host/propertyedit.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "support/host_error.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// A form file with one label; `extender` and `properties` are JSON members without braces.
std::string oneLabel(const std::string& extender, const std::string& properties)
{
    return R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": {)" +
           extender + R"(}, "properties": {)" + properties + "}}]}";
}

using test_support::raisedBy;

class FormLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("formload_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name)) << text;
        return path(name);
    }

    fs::path m_dir;
};

TEST_F(FormLoadTest, EachLabelDrawsOnceWhenLoaded)
{
    const auto record = formfile::parse(
        oneLabel(R"("Name": "L", "Left": 120, "Top": 120, "Width": 2400, "Height": 600)", R"("Caption": "Once")"), "f");
    auto form = formfile::instantiate(record, Form::Mode::Design);
    form->settle();
    // The passes the font's notifications run while the properties are read find no caption yet
    // and stop before drawing: the one pass that draws is the display start-up's.
    EXPECT_EQ(VellumarkAccess::paintCount(form->control(0)), 1);
    EXPECT_FALSE(form->control(0).delayDrawArmed());
    EXPECT_DOUBLE_EQ(form->control(0).surface().width(), 2400) << "the saved size was there for that one pass";
}

// A label whose values keep it from drawing: it loads with them beside a label that draws,
// says why (naming itself and the value), is saved with them unchanged, and draws again once a
// change lets it.
struct UndrawableCase {
    const char* name;
    std::string properties;  // of label A
    int number;              // of its drawing's failure
    std::vector<std::string> named;  // words the reason holds
    std::u16string repair;      // a property, as typed, whose new value lets it draw
    std::u16string repairValue;
};

void PrintTo(const UndrawableCase& c, std::ostream* os) { *os << c.name; }

class Undrawable : public FormLoadTest, public ::testing::WithParamInterface<UndrawableCase> {};

TEST_P(Undrawable, LoadsWithItsValuesAndIsSavedWithThemUnchanged)
{
    const UndrawableCase& c = GetParam();
    const std::string file = write("undrawable.vmf", R"({"format": "vellumark-form", "version": 1, "controls": [
        {"type": "Vellumark", "extender": {"Name": "A"}, "properties": {)" + c.properties + R"(}},
        {"type": "Vellumark", "extender": {"Name": "B", "Top": 600}, "properties": {"Caption": "Bee"}}]})");
    const formfile::FormRecord given = formfile::read(file);

    std::unique_ptr<Form> form;
    ASSERT_EQ(raisedBy([&] { form = formfile::load(file, Form::Mode::Design); }).number, 0);
    form->settle();
    ASSERT_EQ(form->count(), 2u);
    Site& a = form->siteOf(*form->find(u"A"));
    Site& b = form->siteOf(*form->find(u"B"));
    const auto failure = a.drawFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), c.number);
    const std::string reason = failure->what();
    EXPECT_NE(reason.find("The label A cannot be drawn"), std::string::npos) << reason;
    for (const std::string& word : c.named)
        EXPECT_NE(reason.find(word), std::string::npos) << reason;
    EXPECT_FALSE(b.drawFailure().has_value());
    ASSERT_EQ(form->undrawable(), std::vector<Site*>{&a});
    EXPECT_EQ(raisedBy([&] { form->checkDrawn(); }).number, c.number);

    // Saved unchanged, and loaded again as it was.
    const std::string saved = path("saved.vmf");
    ASSERT_EQ(raisedBy([&] { formfile::save(*form, saved); }).message, "");
    const formfile::FormRecord back = formfile::read(saved);
    ASSERT_EQ(back.controls.size(), 2u);
    const auto& before = given.controls.at(0).properties.entries();
    for (const auto& [key, value] : before) {
        const Variant* kept = back.controls.at(0).properties.find(key);
        ASSERT_NE(kept, nullptr) << toUtf8(key);
        EXPECT_EQ(kept->toString(), value.toString()) << toUtf8(key);
    }
    auto again = formfile::load(saved, Form::Mode::Design);
    const auto reloaded = again->siteOf(*again->find(u"A")).drawFailure();
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_STREQ(reloaded->what(), failure->what());

    // A change that lets it draw clears the reason; the label draws.
    ASSERT_EQ(raisedBy([&] { propertyedit::setFromText(a, c.repair, c.repairValue); }).message, "");
    form->settle();
    EXPECT_FALSE(a.drawFailure().has_value());
    EXPECT_TRUE(form->undrawable().empty());
    EXPECT_EQ(raisedBy([&] { form->checkDrawn(); }).number, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Undrawable,
    ::testing::Values(
        UndrawableCase{"ShadowXPast32Bits", R"("Caption": "Hi", "ShadowX": 2147483647)", err::kOverflow,
                       {"ShadowX", "2147483647", "Overflow"}, u"ShadowX", u"0"},
        UndrawableCase{"ShadowYPast32Bits", R"("Caption": "Hi", "ShadowY": -2147483648)", err::kOverflow,
                       {"ShadowY", "-2147483648", "Overflow"}, u"ShadowY", u"0"},
        // Its picture would pass the surface limits.
        UndrawableCase{"PictureTooLarge", R"("Caption": "Hi", "ShadowX": 10000, "ShadowY": 10000, "AutoSize": true)",
                       err::kOutOfMemory, {}, u"AutoSize", u"False"}));

TEST_F(FormLoadTest, AFormIsSavedWithALabelThatCannotDrawUnlessAValueCannotBeWritten)
{
    Form form(Form::Mode::Design);
    Vellumark& label = form.addNew(u"Broken");
    label.setCaption(u"Hi");
    // A shadow offset the file can keep: saved with it.
    EXPECT_EQ(raisedBy([&] { label.setShadowX(std::numeric_limits<int32_t>::max()); }).number, err::kOverflow);
    const std::string file = path("broken.vmf");
    ASSERT_EQ(raisedBy([&] { formfile::save(form, file); }).message, "");
    EXPECT_EQ(formfile::read(file).controls.at(0).properties.find(u"ShadowX")->toLong(),
              std::numeric_limits<int32_t>::max());
    label.setShadowX(0);

    // An angle no file can hold (JSON has no NaN): refused, the file as it was.
    const std::string before = formfile::readBytes(file);
    EXPECT_EQ(raisedBy([&] { label.setLabelAngle(std::numeric_limits<float>::quiet_NaN()); }).number, err::kFloatingPoint);
    const test_support::Raised e = raisedBy([&] { formfile::save(form, file); });
    EXPECT_EQ(e.number, err::kInvalidPropertyValue);
    EXPECT_NE(e.message.find("LabelAngle"), std::string::npos) << e.message;
    EXPECT_EQ(formfile::readBytes(file), before);

    label.setLabelAngle(10);
    formfile::save(form, file);
    EXPECT_NE(formfile::readBytes(file), before) << "a label that draws again is saved";
}

// The caption's line bound: line i is placed (i - 1) x the block's height from the first, a
// 32-bit product, so unturned n lines of h pixels draw while (n - 1) x n x h < 2^31. The bound
// follows the line height the font gives; a form with one line more than it allows still loads.
TEST_F(FormLoadTest, TheCaptionsLineBoundIsTheLinePositionProduct)
{
    constexpr int64_t kProductBound = int64_t{1} << 31;
    for (const char* fontSize : {"8.25", "24"}) {
        auto lines = [&](int64_t n) {
            std::string caption;
            for (int64_t i = 0; i < n; ++i)
                caption += "a\\r\\n";  // escaped, as JSON writes a line break in text
            return formfile::parse(oneLabel(R"("Name": "L")", "\"Caption\": \"" + caption + "\", \"FontSize\": " + fontSize), "f");
        };
        // The line height, from a caption of two lines.
        auto two = formfile::instantiate(lines(2), Form::Mode::Design);
        const int64_t h = two->control(0).captionBlockHeight() / 2;
        ASSERT_GT(h, 0);
        int64_t n = 2;
        while ((n - 1) * n * h < kProductBound)
            ++n;
        auto fits = formfile::instantiate(lines(n - 1), Form::Mode::Design);
        EXPECT_FALSE(fits->site(0).drawFailure().has_value()) << fontSize << ": " << n - 1 << " lines of " << h;
        std::unique_ptr<Form> past;
        ASSERT_EQ(raisedBy([&] { past = formfile::instantiate(lines(n), Form::Mode::Design); }).number, 0);
        const auto failure = past->site(0).drawFailure();
        ASSERT_TRUE(failure.has_value()) << fontSize << ": " << n << " lines of " << h;
        EXPECT_EQ(failure->number(), err::kOverflow);
        const std::string reason = failure->what();
        for (const std::string& word : {std::string("Caption"), std::to_string(n) + " lines", std::to_string(h) + " pixels",
                                        std::string("(i - 1) x (x3 - x0)"), std::string("2^31"), std::string("Overflow")})
            EXPECT_NE(reason.find(word), std::string::npos) << reason;
    }
}

// The drawing surfaces of one form share 512 MiB: a label of 8,000 pixels a side holds a
// picture of 8,000 x 8,000 pixels (244 MiB at 4 bytes a pixel) and a surface that shows it of
// the same size, so after the first such label of a small file the next cannot be drawn. The form still loads; each label that could not draw
// says why, and draws once the others leave it room.
TEST_F(FormLoadTest, TheLabelsSurfacesOfAFormShareOneBudget)
{
    constexpr int kLabels = 4;
    constexpr int kSide = 8000;
    constexpr int64_t kBudgetMiB = 512;
    const std::string side = std::to_string(kSide * Screen::twipsPerPixelX());
    std::string controls;
    for (int i = 1; i <= kLabels; ++i)
        controls += std::string(i > 1 ? "," : "") + R"({"type": "Vellumark", "extender": {"Name": "L)" + std::to_string(i) +
                    R"(", "Width": )" + side + R"(, "Height": )" + side + R"(}, "properties": {"Caption": "x"}})";
    const std::string text = R"({"format": "vellumark-form", "version": 1, "controls": [)" + controls + "]}";
    std::unique_ptr<Form> form;
    ASSERT_EQ(raisedBy([&] { form = formfile::instantiate(formfile::parse(text, "big.vmf"), Form::Mode::Design); }).number, 0);
    ASSERT_EQ(form->undrawable().size(), std::size_t{kLabels - 1});
    EXPECT_FALSE(form->site(0).drawFailure().has_value());
    for (int i = 1; i < kLabels; ++i) {
        const auto failure = form->site(static_cast<std::size_t>(i)).drawFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->number(), err::kOutOfMemory);
        const std::string reason = failure->what();
        for (const std::string& word : {"the label L" + std::to_string(i + 1), std::to_string(kBudgetMiB) + " MiB together"})
            EXPECT_NE(reason.find(word), std::string::npos) << reason;
    }
    // The first label shrinks: the second draws with its next change.
    form->control(0).surface().setWidth(Screen::twipsPerPixelX());
    form->settle();
    form->control(1).setCaption(u"y");
    EXPECT_FALSE(form->site(1).drawFailure().has_value());
    EXPECT_TRUE(form->site(2).drawFailure().has_value());
}

// AutoSize gives a label's surface the size of its picture. 100 "W" at 88 points turned by 45
// degrees make a picture of about 7,900 pixels a side (about 240 MiB); see-through text with a
// shadow holds a second such picture, and the auto-sized surface a third: more than the form's
// 512 MiB, though the first two fit beside the small surface the label starts with. The pass
// counts the surface at the size AutoSize would give it, so the label is refused before any
// surface of that size is made, and it keeps its size, whether its values come from a file or
// are set one by one with AutoSize last (as `render --set` does).
TEST_F(FormLoadTest, AnAutoSizedLabelCountsItsSurfaceAtTheSizeItWouldTake)
{
    constexpr double kWidthTwips = 1500;
    constexpr double kHeightTwips = 450;
    const std::u16string caption(100, u'W');
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Form>()> make;
    };
    const std::vector<Case> cases{
        {"from a file",
         [&] {
             const std::string text =
                 R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": )"
                 R"({"Name": "A", "Width": )" + std::to_string(int(kWidthTwips)) + R"(, "Height": )" +
                 std::to_string(int(kHeightTwips)) + R"(}, "properties": {"FontSize": 88.0, "Caption": ")" +
                 toUtf8(caption) +
                 R"(", "LabelAngle": 45.0, "AlignHoriz": 3, "AlignVert": 3, "AutoSize": true, "ShadowX": 3, )"
                 R"("ShadowY": 3, "BackStyle": 2}}]})";
             auto form = formfile::instantiate(formfile::parse(text, "autosize.vmf"), Form::Mode::Run);
             form->settle();
             return form;
         }},
        {"set one by one",
         [&] {
             auto form = std::make_unique<Form>(Form::Mode::Run);
             Vellumark& label = form->addNew();
             label.surface().setWidth(kWidthTwips);
             label.surface().setHeight(kHeightTwips);
             label.setCaption(caption);
             label.Font()->setSize(Currency::fromDouble(88));
             label.setLabelAngle(45);
             label.setAlignHoriz(3);
             label.setAlignVert(3);
             label.setShadowX(3);
             label.setShadowY(3);
             label.setBackStyle(2);
             form->settle();
             EXPECT_EQ(raisedBy([&] { label.setAutoSize(true); }).number, err::kOutOfMemory);
             form->settle();
             return form;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Form> form;
        ASSERT_EQ(raisedBy([&] { form = c.make(); }).number, 0);
        const auto failure = form->site(0).drawFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->number(), err::kOutOfMemory);
        EXPECT_EQ(form->control(0).surface().width(), kWidthTwips);
        EXPECT_EQ(form->control(0).surface().height(), kHeightTwips);
    }
}

// AutoSize is bounded as every other way of sizing a label is (8,192 pixels a side): 8 "W" at
// 1,000 points are about 10,000 pixels wide. The label cannot be drawn, keeps its size, and
// the form saves a file that reads.
TEST_F(FormLoadTest, AutoSizeDoesNotTakeALabelPastTheSideLimit)
{
    const std::string text =
        R"({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": )"
        R"({"Name": "A", "Width": 1500, "Height": 450}, "properties": {"FontSize": 1000.0, "Caption": "WWWWWWWW", )"
        R"("AutoSize": true}}]})";
    std::unique_ptr<Form> form;
    ASSERT_EQ(raisedBy([&] { form = formfile::instantiate(formfile::parse(text, "wide.vmf"), Form::Mode::Design); }).number, 0);
    form->settle();
    const auto failure = form->site(0).drawFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), err::kOutOfMemory);
    EXPECT_NE(std::string(failure->what()).find("8192 pixels a side"), std::string::npos) << failure->what();
    EXPECT_EQ(form->control(0).surface().width(), 1500);
    EXPECT_EQ(raisedBy([&] { formfile::parse(formfile::toJson(formfile::capture(*form)), "saved.vmf"); }).message, "");
}

TEST_F(FormLoadTest, AFormIsNotSavedWithALabelPastTheSideLimit)
{
    Form form(Form::Mode::Design);
    Vellumark& label = form.addNew(u"Wide");
    // Wider than a form may hold, yet small enough in bytes to draw: a program may size a label
    // so, a file may not keep it.
    label.surface().setWidth((limits::kMaxFormSide + 1) * double(Screen::twipsPerPixelX()));
    form.settle();
    ASSERT_FALSE(label.renderFailure().has_value());
    const std::string file = path("wide.vmf");
    const test_support::Raised e = raisedBy([&] { formfile::save(form, file); });
    EXPECT_EQ(e.number, err::kInvalidPropertyValue);
    EXPECT_NE(e.message.find("Wide"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("Width"), std::string::npos) << e.message;
    EXPECT_FALSE(fs::exists(file));
}

// What a list shows without making the labels is what a loaded label reports.
struct PlacementCase {
    const char* name;
    std::string extender;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, IsWhatTheLoadedLabelHas)
{
    const auto record = formfile::parse(oneLabel(R"("Name": "P")" + GetParam().extender, R"("Caption": "P")"), "f");
    const formfile::Placement at = formfile::placementOf(record.controls.at(0));
    auto form = formfile::instantiate(record, Form::Mode::Design);
    const UserControl& s = form->control(0).surface();
    auto px = [](double twips, double perPixel) { return std::lround(twips / perPixel); };
    const double tx = Screen::twipsPerPixelX(), ty = Screen::twipsPerPixelY();
    EXPECT_EQ(px(at.left, tx), px(s.left(), tx));
    EXPECT_EQ(px(at.top, ty), px(s.top(), ty));
    EXPECT_EQ(px(at.width, tx), px(s.width(), tx));
    EXPECT_EQ(px(at.height, ty), px(s.height(), ty));
}

INSTANTIATE_TEST_SUITE_P(
    Extenders, Placement,
    ::testing::Values(PlacementCase{"Given", R"(, "Left": 150, "Top": 300, "Width": 1200, "Height": 450)"},
                      PlacementCase{"Missing", ""},
                      PlacementCase{"Fractional", R"(, "Left": 107.5, "Top": 22.4, "Width": 1000.1, "Height": 499)"},
                      PlacementCase{"NotNumbers", R"(, "Left": "far", "Width": "wide")"},
                      PlacementCase{"PastTheLimit", R"(, "Left": 1e12, "Width": 999999999)"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace vm
