// Loading a form makes each label draw itself once, and a form is neither loaded nor saved with
// a label the control could not draw or with sizes past what a file may hold.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <unistd.h>
#include <string>

#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "host/formfile.h"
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

TEST_F(FormLoadTest, ALabelThatCannotDrawFailsTheLoadNamingTheFileAndTheLabel)
{
    const std::string file = write(
        "huge.vmf", oneLabel(R"("Name": "Huge")", R"("Caption": "Hi", "ShadowX": 10000, "ShadowY": 10000, "AutoSize": true)"));
    const test_support::Raised e = raisedBy([&] { formfile::load(file, Form::Mode::Design); });
    EXPECT_EQ(e.number, err::kOutOfMemory);
    EXPECT_NE(e.message.find(file), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("Huge"), std::string::npos) << e.message;
}

TEST_F(FormLoadTest, AFormIsNotSavedWithALabelThatCouldNotDraw)
{
    Form form(Form::Mode::Design);
    Vellumark& label = form.addNew(u"Broken");
    EXPECT_EQ(raisedBy([&] { label.setLabelAngle(std::numeric_limits<float>::quiet_NaN()); }).number, err::kFloatingPoint);
    const std::string file = path("broken.vmf");
    const test_support::Raised e = raisedBy([&] { formfile::save(form, file); });
    EXPECT_EQ(e.number, err::kFloatingPoint);
    EXPECT_NE(e.message.find("Broken"), std::string::npos) << e.message;
    EXPECT_FALSE(fs::exists(file));

    label.setLabelAngle(10);
    formfile::save(form, file);
    EXPECT_TRUE(fs::exists(file)) << "a label that draws again is saved";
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
