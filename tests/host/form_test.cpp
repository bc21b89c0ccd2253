// The form as the controls' container: naming, ambient properties, the extender and the
// parent object, and the host's answers to the controls.
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/host_error.h"

#include <memory>

#include "control/vellumark.h"
#include "host/form.h"
#include "host/form_p.h"
#include "interaction/tooltip.h"
#include "platform/error.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {
namespace {

// Checks a form in its role as container: each test places labels on a form, reaches them through
// their site, their extender or the form's parent object, and compares what the different routes
// report. The fixture creates the form on first use and destroys it after the test, so a test that
// needs another mode or a fresh window has to destroy the old form first. Refusals are checked by
// error number, mostly together with a look at the state that must have stayed as it was.
constexpr int kObjectNotAnArray = 343;

using vm::test_support::errorOf;

// Holds at most one form. TearDown drops it, lets pending events run and then demands that no
// top-level window is left, so a leak shows up in the test that caused it and not in a later one.
class FormTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The form goes before the events are processed, so that whatever its destruction posts is
        // handled before the windows are counted.
        m_form.reset();
        platform::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
    }
    // The mode counts only when the form is created. While a form exists, the call returns that
    // one whatever mode is asked for; call destroyForm first to change it.
    Form& form(Form::Mode mode = Form::Mode::Run)
    {
        if (!m_form)
            m_form = std::make_unique<Form>(mode);
        return *m_form;
    }
    void destroyForm() { m_form.reset(); }

private:
    std::unique_ptr<Form> m_form;
};

TEST_F(FormTest, NewInstancesAreNamedAfterTheTypeWithTheFirstFreeNumber)
{
    Form& f = form();
    Vellumark& first = f.addNew();
    Vellumark& second = f.addNew();
    EXPECT_EQ(f.siteOf(first).name(), u"Vellumark1");
    EXPECT_EQ(f.siteOf(second).name(), u"Vellumark2");
    EXPECT_EQ(f.nextName(), u"Vellumark3");

    // Only Vellumark2 is left after this, so the search for a free number starts over at 1 and
    // does not go on from the highest one given.
    f.remove(first);
    EXPECT_EQ(f.count(), 1u);
    EXPECT_EQ(f.nextName(), u"Vellumark1") << "a freed name is given again";
    EXPECT_EQ(f.find(u"vellumark2"), &second) << "names match whatever their case";

    Vellumark& titled = f.addNew(u"Title");
    EXPECT_EQ(titled.Caption(), u"Title");
    // "TITLE" and "Title" are one name to the form. The count stays at two, Vellumark2 and Title,
    // so the refusal must come before the label is placed.
    EXPECT_EQ(errorOf([&] { f.addNew(u"TITLE"); }), err::kInvalidPropertyValue);
    EXPECT_EQ(f.count(), 2u) << "a refused name places nothing";
}

TEST_F(FormTest, AmbientPropertiesComeFromTheForm)
{
    for (const Form::Mode mode : {Form::Mode::Design, Form::Mode::Run}) {
        Form& f = form(mode);
        Vellumark& c = f.addNew(u"Label");
        Site& site = f.siteOf(c);
        EXPECT_EQ(site.ambientUserMode(), mode == Form::Mode::Run);
        EXPECT_EQ(site.ambientDisplayName(), u"Label");
        EXPECT_EQ(site.ambientFont(), f.font());
        EXPECT_EQ(site.containerWindow(), f.window());

        // With the ambient font withdrawn the site has to raise an error; handing out a null font
        // would not pass.
        FormAccess::setAmbientFontAvailable(f, false);
        EXPECT_NE(errorOf([&] { site.ambientFont(); }), 0);
        // Without this the second turn of the loop would get the design form back and test the
        // same mode twice.
        destroyForm();
    }
}

TEST_F(FormTest, FormNeedsAFont)
{
    Form& f = form();
    const auto font = f.font();
    // The null font is refused before the old one is let go: the form still returns the same font
    // object afterwards.
    EXPECT_EQ(errorOf([&] { f.setFont(nullptr); }), err::kObjectNotSet);
    EXPECT_EQ(f.font(), font);
}

TEST_F(FormTest, ExtenderCarriesTheContainerSideProperties)
{
    Form& f = form();
    Vellumark& c = f.addNew();
    const std::shared_ptr<Dispatch> ext = c.GetExtender();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext, f.siteOf(c).extender());

    struct Case {
        std::u16string_view name;
        Variant value;
    };
    // The values come in the kinds a caller would use: 16-bit and 32-bit integers, doubles in
    // twips, booleans and text. The comparison is by value, so a property may hand back another
    // kind as long as the value is equal.
    const Case cases[] = {
        {u"Tag", Variant(u"kept")},
        {u"ToolTipText", Variant(u"Hello there")},
        {u"TabIndex", Variant(int16_t{4})},
        {u"TabStop", Variant::boolean(true)},
        {u"CausesValidation", Variant::boolean(false)},
        {u"DragMode", Variant(int16_t{1})},
        {u"HelpContextID", Variant(int32_t{1234})},
        {u"WhatsThisHelpID", Variant(int32_t{99})},
        {u"Left", Variant(300.0)},
        {u"Top", Variant(450.0)},
        {u"Width", Variant(3000.0)},
        {u"Height", Variant(600.0)},
        {u"Visible", Variant::boolean(false)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.name));
        ext->setProperty(k.name, k.value);
        EXPECT_TRUE(ext->getProperty(k.name).valueEquals(k.value));
    }
    // They are the site's and the surface's state.
    const Site& site = f.siteOf(c);
    // Reading the site and the surface directly shows that the extender stores no copy of its own:
    // a tool tip lands in the site, and Left 300 and Width 3000 land in the surface.
    EXPECT_EQ(site.toolTipText, u"Hello there");
    EXPECT_EQ(site.helpContextID, 1234);
    EXPECT_DOUBLE_EQ(c.surface().left(), 300);
    EXPECT_DOUBLE_EQ(c.surface().width(), 3000);
    EXPECT_FALSE(c.surface().visible());

    EXPECT_EQ(ext->getProperty(u"tooltiptext").toString(), u"Hello there") << "names match whatever their case";
    // An unknown name is an error for reading and for writing alike; a write does not add a
    // property.
    EXPECT_EQ(errorOf([&] { ext->getProperty(u"Colour"); }), err::kNotSupported);
    EXPECT_EQ(errorOf([&] { ext->setProperty(u"Colour", Variant(int32_t{1})); }), err::kNotSupported);
}

TEST_F(FormTest, ExtenderNameMustBeFreeAndNotEmpty)
{
    Form& f = form();
    Vellumark& c = f.addNew();
    // The second label takes the name Vellumark2, which the refused rename below collides with.
    f.addNew();
    const std::shared_ptr<Dispatch> ext = c.GetExtender();

    ext->setProperty(u"Name", Variant(u"lblTitle"));
    EXPECT_EQ(f.siteOf(c).name(), u"lblTitle");
    EXPECT_EQ(ext->getProperty(u"Name").toString(), u"lblTitle");
    // A label has to be left out of the search for a taken name when it is the one being renamed;
    // otherwise changing only the case of its name would be refused.
    ext->setProperty(u"Name", Variant(u"LBLTITLE"));  // its own name, differently cased
    EXPECT_EQ(f.siteOf(c).name(), u"LBLTITLE");

    EXPECT_EQ(errorOf([&] { ext->setProperty(u"Name", Variant(u"")); }), err::kInvalidPropertyValue);
    EXPECT_EQ(errorOf([&] { ext->setProperty(u"Name", Variant(u"vellumark2")); }), err::kInvalidPropertyValue);
    EXPECT_EQ(f.siteOf(c).name(), u"LBLTITLE");
}

TEST_F(FormTest, IndexExistsOnlyForMembersOfAControlArray)
{
    Form& f = form();
    Vellumark& c = f.addNew();
    const std::shared_ptr<Dispatch> ext = c.GetExtender();
    // A label outside an array has no index at all, so both reading and writing raise the error
    // and the write does not turn the label into an array member.
    EXPECT_EQ(errorOf([&] { ext->getProperty(u"Index"); }), kObjectNotAnArray);
    EXPECT_EQ(errorOf([&] { ext->setProperty(u"Index", Variant(int16_t{1})); }), kObjectNotAnArray);
    EXPECT_FALSE(f.siteOf(c).index.has_value());

    // Set on the site directly, because the extender refuses to give a first index. Once a value
    // is there, the extender reads and replaces it: 2, then 5.
    f.siteOf(c).index = int16_t{2};
    EXPECT_EQ(ext->getProperty(u"index").toInteger(), 2);
    ext->setProperty(u"Index", Variant(int16_t{5}));
    EXPECT_EQ(f.siteOf(c).index, int16_t{5});
}

// What the extender takes is what a form file can hold: the page, the designer and scripts
// all write through it. A refused value leaves the property as it was.
TEST_F(FormTest, ExtenderSettersTakeOnlyWhatAFileCanHold)
{
    Form& f = form(Form::Mode::Design);
    // Two members share the name Arr and differ by index, while the third label stands outside the
    // array. The cases need all three to try a name or an index against its own holder, another
    // member and a stranger.
    Site& first = f.siteOf(f.create(u"Arr", int16_t{0}));
    Site& member = f.siteOf(f.create(u"Arr", int16_t{1}));
    Site& single = f.siteOf(f.addNew(u"Single"));
    const std::u16string longest(40, u'n');  // a name holds at most 40 characters
    // 8,192 pixels of 15 twips: a position from -122880 to 122880, a size from 0.
    constexpr double kBound = 8192.0 * 15;
    struct Case {
        const char* what;
        Site* site;
        const char16_t* property;
        Variant value;
        int error;  // 0: taken
    };
    // The cases run in order on the same three labels, and a taken value stays. The array member
    // must try the name "single" before that label is renamed to 40 letters, and the checks after
    // the loop read the last values taken. A bound is passed by one pixel: 122880 + 15 = 122895.
    const Case cases[] = {
        {"a name that starts with a digit", &single, u"Name", Variant(u"9bad"), err::kInvalidPropertyValue},
        {"an empty name", &single, u"Name", Variant(u""), err::kInvalidPropertyValue},
        {"a name with a space", &single, u"Name", Variant(u"two words"), err::kInvalidPropertyValue},
        {"a name of 41 characters", &single, u"Name", Variant(longest + u"n"), err::kInvalidPropertyValue},
        {"a letter outside A to Z", &single, u"Name", Variant(u"Libell\u00e9"), err::kInvalidPropertyValue},
        {"the name of an array, for a label outside it", &single, u"Name", Variant(u"ARR"), err::kInvalidPropertyValue},
        {"a single label's name, for an array member", &member, u"Name", Variant(u"single"), err::kInvalidPropertyValue},
        {"a name of 40 characters", &single, u"Name", Variant(longest), 0},
        {"its own array's name", &member, u"Name", Variant(u"Arr"), 0},
        {"an index that is not a number", &member, u"Index", Variant(u"abc"), err::kTypeMismatch},
        {"a negative index", &member, u"Index", Variant(u"-3"), err::kInvalidPropertyValue},
        {"the page's -1 for an empty box", &member, u"Index", Variant(int32_t{-1}), err::kInvalidPropertyValue},
        {"an index with a fraction", &member, u"Index", Variant(1.5), err::kInvalidPropertyValue},
        {"an index past 32767", &member, u"Index", Variant(int32_t{32768}), err::kInvalidPropertyValue},
        {"an index another member holds", &member, u"Index", Variant(u"0"), err::kInvalidPropertyValue},
        {"the largest index", &member, u"Index", Variant(u"32767"), 0},
        {"its own index", &first, u"Index", Variant(int16_t{0}), 0},
        {"a left edge past the bound", &single, u"Left", Variant(kBound + 15), err::kInvalidPropertyValue},
        {"a top edge before the bound", &single, u"Top", Variant(-kBound - 15), err::kInvalidPropertyValue},
        {"a negative width", &single, u"Width", Variant(-15.0), err::kInvalidPropertyValue},
        {"a height past the bound", &single, u"Height", Variant(u"122895"), err::kInvalidPropertyValue},
        {"the leftmost position", &single, u"Left", Variant(-kBound), 0},
        {"the widest label", &single, u"Width", Variant(kBound), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Dispatch> ext = c.site->control().GetExtender();
        // Read anew for each case, since an earlier case may have changed the property.
        const Variant before = ext->getProperty(c.property);
        EXPECT_EQ(errorOf([&] { ext->setProperty(c.property, c.value); }), c.error);
        if (c.error != 0) {
            EXPECT_TRUE(ext->getProperty(c.property).valueEquals(before)) << "a refused value changes nothing";
        }
    }
    EXPECT_EQ(single.name(), longest);
    EXPECT_EQ(member.index, int16_t{32767});
    EXPECT_EQ(f.find(u"ARR"), &first.control()) << "the array is found under its name in any case";
}

TEST_F(FormTest, ParentIsTheFormObject)
{
    Form& f = form();
    Vellumark& c = f.addNew();
    const std::shared_ptr<Dispatch> parent = c.GetExtender()->getProperty(u"Parent").toObject();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent, f.parentObject());
    EXPECT_EQ(parent->getProperty(u"Caption").toString(), u"Form1");
    // The handle travels as a double, which holds whole numbers exactly up to 2^53. A handle cut
    // to 32 bits on the way would not compare equal.
    EXPECT_EQ(static_cast<WindowHandle>(parent->getProperty(u"hWnd").toDouble()), f.window()) << "the whole handle";

    parent->setProperty(u"Caption", Variant(u"Main"));
    EXPECT_EQ(f.caption(), u"Main");
    parent->setProperty(u"MousePointer", Variant(int16_t{11}));
    EXPECT_EQ(f.mousePointer(), 11);
    EXPECT_EQ(parent->getProperty(u"mousepointer").toInteger(), 11);
    // The refused 50 must not replace the 11 set before, which the next line reads back.
    EXPECT_EQ(errorOf([&] { parent->setProperty(u"MousePointer", Variant(int16_t{50})); }), err::kInvalidPropertyValue);
    EXPECT_EQ(f.mousePointer(), 11);
    EXPECT_EQ(parent->getProperty(u"Font").toFont(), f.font());
    EXPECT_EQ(errorOf([&] { parent->getProperty(u"Colour"); }), err::kNotSupported);
}

TEST_F(FormTest, RefusedChangesAreTheHostsAnswer)
{
    Form& f = form();
    Vellumark& c = f.addNew();
    Site& site = f.siteOf(c);
    EXPECT_TRUE(site.canPropertyChange(u"Caption"));
    FormAccess::setRefuseChanges(f, true);
    EXPECT_FALSE(site.canPropertyChange(u"Caption"));
    // A refused change is not an error for the caller: the setter returns normally and the caption
    // stays the name the label was created with.
    c.setCaption(u"Other");
    EXPECT_EQ(c.Caption(), u"Vellumark1");
    FormAccess::setRefuseChanges(f, false);
    c.setCaption(u"Other");
    EXPECT_EQ(c.Caption(), u"Other");
}

TEST_F(FormTest, EventsAreRecordedWithTheControlsNameAfterTheHandlerRan)
{
    Form& f = form();
    Vellumark& c = f.addNew(u"lblA");
    // Placing the label may already have recorded events; clearing them lets the test expect
    // exactly one.
    f.clearEvents();
    // The handler gets the arguments as a span it can write to. It replaces the effect 0 with 2,
    // and the record must hold the 2, which shows that the arguments are recorded after the
    // handler has run.
    f.setEventHandler([](const std::u16string&, std::u16string_view event, std::span<Variant> args) {
        if (event == u"OLECompleteDrag")
            args[0] = Variant(int32_t{2});
    });
    int32_t effect = 0;
    c.surface().UserControl_OLECompleteDrag(effect);
    ASSERT_EQ(f.events().size(), 1u);
    EXPECT_EQ(f.events()[0].control, u"lblA");
    EXPECT_EQ(f.events()[0].event, u"OLECompleteDrag");
    EXPECT_EQ(f.events()[0].args.at(0).toLong(), 2);
}

TEST_F(FormTest, TheRecordsOfEventsAndChangesStayBounded)
{
    Form& f = form();
    Vellumark& c = f.addNew(u"lblA");
    f.clearEvents();
    f.clearPropertyChanges();
    // More than three times the limit, so the records have to be cut several times, and not by a
    // multiple of the limit, so the end does not fall on a cut.
    const std::size_t raised = 3 * Form::kMaxRecords + 7;
    for (std::size_t i = 0; i < raised; ++i) {
        int32_t effect = static_cast<int32_t>(i);
        c.surface().UserControl_OLECompleteDrag(effect);
        // The value alternates between 0 and 1, so the setter sees a new value on each turn and
        // has a change to report.
        c.setShadowX(static_cast<int32_t>(i % 2));
    }
    EXPECT_LE(f.events().size(), Form::kMaxRecords);
    EXPECT_GE(f.events().size(), Form::kMaxRecords / 2) << "the recent half at least is kept";
    // The effect counts up with the loop, so the last record's argument tells which call it came
    // from.
    EXPECT_EQ(f.events().back().args.at(0).toLong(), static_cast<int32_t>(raised - 1)) << "the newest is last";
    EXPECT_LE(f.propertyChanges().size(), Form::kMaxRecords);
    EXPECT_EQ(f.propertyChanges().back(), u"ShadowX");
}

TEST_F(FormTest, LookupsFollowRenamesAndRemovals)
{
    Form& f = form();
    Vellumark& a = f.addNew();  // Vellumark1
    Vellumark& b = f.addNew();  // Vellumark2
    // Renaming through the extender has to update the lookup by name as well: the new name finds
    // the label, the old one finds nothing and is the next to be given out.
    f.siteOf(a).extender()->setProperty(u"Name", Variant(u"Title"));
    EXPECT_EQ(f.find(u"TITLE"), &a);
    EXPECT_EQ(f.find(u"Vellumark1"), nullptr) << "the old name is free";
    EXPECT_EQ(f.nextName(), u"Vellumark1");
    EXPECT_EQ(errorOf([&] { f.siteOf(b).extender()->setProperty(u"Name", Variant(u"title")); }),
              err::kInvalidPropertyValue);
    EXPECT_EQ(f.find(u"Vellumark2"), &b) << "a refused rename keeps the name";
    f.remove(a);
    EXPECT_EQ(f.find(u"Title"), nullptr);
    EXPECT_EQ(f.siteOf(b).name(), u"Vellumark2");
}

TEST_F(FormTest, DestroyingTheFormTerminatesItsControls)
{
    // The count covers the whole process, so the test compares with what it was before the form
    // and does not expect zero.
    const int users = ToolTipUserCount();
    Form& f = form();
    f.addNew();
    f.addNew();
    EXPECT_EQ(ToolTipUserCount(), users + 2);
    destroyForm();
    EXPECT_EQ(ToolTipUserCount(), users);
}

TEST_F(FormTest, TheRunWindowOpensWholeOnTheScreensFreeArea)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QSize size;
    };
    // A size that fits with room to spare, one that leaves only 8 pixels in each direction, and
    // one twice the area in both directions. Whether the middle one counts as fitting depends on
    // the frame allowance, so the checks below choose by size and not by case.
    for (const Case& c : {Case{"small", {200, 120}}, Case{"as wide as the area", free.size() - QSize(8, 8)},
                          Case{"larger than the area", free.size() * 2}}) {
        SCOPED_TRACE(c.what);
        Form& f = form();
        f.resize(c.size.width(), c.size.height());
        f.showWindow();
        platform::processEvents();
        const QWidget& w = *f.widget();
        EXPECT_TRUE(w.isVisible());
        EXPECT_GE(w.x(), free.left());
        EXPECT_GE(w.y(), free.top());
        // Room for a frame on each side that the area has room for; centred where it fits.
        const QSize outer = c.size + QSize(Form::kFrameAllowance, Form::kFrameAllowance);
        // Width and height are judged apart: a window can be centred in one direction and start at
        // the edge of the area in the other.
        if (outer.width() <= free.width()) {
            // QRect::right() is left + width - 1, so the first column past the area is right() +
            // 1.
            EXPECT_LE(w.x() + outer.width(), free.right() + 1);
            // QRect::center() is in whole pixels, so an odd width moves the middle by half a
            // pixel; the tolerance of 1 allows for that.
            EXPECT_NEAR(w.x() + outer.width() / 2.0, free.center().x(), 1.0);
        } else {
            EXPECT_EQ(w.x(), free.left());
        }
        if (outer.height() <= free.height())
            EXPECT_NEAR(w.y() + outer.height() / 2.0, free.center().y(), 1.0);
        else
            EXPECT_EQ(w.y(), free.top());
        // The next size needs a new window, because form() would return the one that is already
        // shown and placed.
        destroyForm();
    }
}

}  // namespace
}  // namespace vm
