// The control's properties by name: reading, writing, the writers' side effects, and the
// conversion of typed-in text to property values.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {
namespace {

// The error a call raises (0 for none) and its message.
struct Failure {
    int number{0};
    std::string message;
};
// Runs the call and turns a HostError into a value the tests can compare; a call that returns
// normally gives number 0. Other exception types pass through, so they fail the test instead of
// being taken for a host error. The message is copied into the result because the exception object
// is gone once the handler ends.
template <class F>
Failure failureOf(F&& f)
{
    try {
        f();
    } catch (const HostError& e) {
        return {e.number(), e.what()};
    }
    return {};
}

// Gives each test a running form with one new control. The records of notifications and events are
// emptied after creation, so what a test finds there comes from its own calls.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form = std::make_unique<Form>(Form::Mode::Run);
        m_control = &m_form->addNew();
        m_form->clearPropertyChanges();
        m_form->clearEvents();
    }
    void TearDown() override
    {
        // The order counts: the form goes first, then pending events run, and the top-level
        // widgets are looked at last, so that what the form left queued is dealt with before the
        // check.
        m_form.reset();
        platform::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
    }
    Form& form() { return *m_form; }
    Vellumark& control() { return *m_control; }

private:
    std::unique_ptr<Form> m_form;
    // Borrowed through the reference that addNew returned. Nothing here deletes it, and it must
    // not be used once TearDown has reset the form.
    Vellumark* m_control{nullptr};
};

TEST_F(DispatchTest, NamesMatchWhateverTheirCase)
{
    dispatch::setProperty(control(), u"caption", Variant(u"Hello"));
    EXPECT_EQ(control().Caption(), u"Hello");
    EXPECT_EQ(dispatch::getProperty(control(), u"CAPTION").toString(), u"Hello");

    dispatch::setProperty(control(), u"LABELANGLE", Variant(37.5));
    EXPECT_EQ(dispatch::getProperty(control(), u"labelAngle").toSingle(), 37.5f);
    EXPECT_EQ(form().propertyChanges().back(), u"LabelAngle") << "the writer notifies with the property's own name";
}

TEST_F(DispatchTest, ReadsGiveTheStoredValues)
{
    control().setShadowX(-3);
    control().setHyperUrl(u"example.org");
    control().setAutoSize(true);
    EXPECT_EQ(dispatch::getProperty(control(), u"ShadowX").toLong(), -3);
    EXPECT_EQ(dispatch::getProperty(control(), u"HyperUrl").toString(), u"example.org");
    EXPECT_EQ(dispatch::getProperty(control(), u"AutoSize").toLong(), -1) << "True is -1";
    // The colour has its top bit set, so as a signed 32-bit number it reads as -2147483630; the
    // cast on the expected side makes the same change.
    EXPECT_EQ(dispatch::getProperty(control(), u"ForeColor").toLong(), static_cast<int32_t>(0x80000012u));
    // Compares the pointers: reading Font hands out the control's own font object, not a copy.
    EXPECT_EQ(dispatch::getProperty(control(), u"Font").toFont(), control().Font());
    EXPECT_EQ(dispatch::getProperty(control(), u"MouseIcon").toPicture(), nullptr);
}

// Besides plain unknown words the list holds the empty name, an unknown attribute after a valid
// prefix, and the names of two methods, which are not properties. The last two checks turn this
// round: Caption is a property and cannot be invoked.
TEST_F(DispatchTest, UnknownNamesFailWithNotSupported)
{
    for (const std::u16string_view name : {u"Colour", u"", u"Font.Colour", u"AboutBox", u"Refresh"}) {
        SCOPED_TRACE(toUtf8(name));
        EXPECT_EQ(failureOf([&] { dispatch::getProperty(control(), name); }).number, err::kNotSupported);
        EXPECT_EQ(failureOf([&] { dispatch::setProperty(control(), name, Variant(int32_t{1})); }).number,
                  err::kNotSupported);
    }
    EXPECT_EQ(failureOf([&] { dispatch::invokeMethod(control(), u"Caption"); }).number, err::kNotSupported);
    EXPECT_EQ(failureOf([&] { dispatch::invokeMethod(control(), u"Blink"); }).number, err::kNotSupported);
}

// Dotted names reach into the control's font object. The checks go back and forth between dispatch
// and Font() to show that both see the same state.
TEST_F(DispatchTest, FontAttributesActOnTheOneFontObject)
{
    const int passes = VellumarkAccess::renderPassCount(control());
    // Currency counts ten-thousandths, so the whole number 14 becomes 14 * 10000 = 140000.
    dispatch::setProperty(control(), u"Font.Size", Variant(int32_t{14}));
    EXPECT_EQ(control().Font()->size(), Currency{140000});
    EXPECT_GT(VellumarkAccess::renderPassCount(control()), passes) << "the font's change notification redraws";
    EXPECT_EQ(dispatch::getProperty(control(), u"font.size").toCurrency(), Currency{140000});

    // The text is converted to a Boolean. Bold and weight are linked, so setting bold makes the
    // weight read as kWeightBold.
    dispatch::setProperty(control(), u"FONT.BOLD", Variant(u"True"));
    EXPECT_TRUE(control().Font()->bold());
    EXPECT_EQ(dispatch::getProperty(control(), u"Font.Weight").toLong(), StdFont::kWeightBold);
    dispatch::setProperty(control(), u"Font.Name", Variant(u"DejaVu Serif"));
    EXPECT_EQ(dispatch::getProperty(control(), u"Font.Name").toString(), u"DejaVu Serif");
}

TEST_F(DispatchTest, MethodsByName)
{
    const int shown = platform::aboutDialogsShown();
    dispatch::invokeMethod(control(), u"aboutbox");
    EXPECT_EQ(platform::aboutDialogsShown(), shown + 1);

    // Refresh succeeds as a method, yet the render count stays the same: it does not render the
    // caption again.
    const int passes = VellumarkAccess::renderPassCount(control());
    dispatch::invokeMethod(control(), u"Refresh");
    EXPECT_EQ(VellumarkAccess::renderPassCount(control()), passes);
}

// Every writer: the name it notifies the host with (none for Alignment) and whether it
// renders the caption again.
TEST_F(DispatchTest, EveryWriterNotifiesWithItsOwnNameAndRedrawsAsItShould)
{
    struct Case {
        std::u16string_view property;
        Variant value;
        std::optional<std::u16string_view> notified;
        bool redraws;
    };
    // The rows run in order on one control, so each starts from the state the earlier ones left.
    // AlignHoriz follows Alignment with 2 after 1, and Enabled turns false last, so the other
    // writers are tried on an enabled control. MouseIcon is given the null picture it already
    // holds and still has to notify.
    const Case cases[] = {
        {u"BackColor", Variant(int32_t{0x00FF00}), u"BackColor", true},
        {u"ForeColor", Variant(int32_t{0x0000FF}), u"ForeColor", true},
        {u"Font", Variant(StdFont::create()), u"Font", true},
        {u"BackStyle", Variant(int32_t{0}), u"BackStyle", true},
        {u"BorderStyle", Variant(int32_t{3}), u"BorderStyle", false},
        {u"Caption", Variant(u"Text"), u"Caption", true},
        {u"LabelAngle", Variant(45.0f), u"LabelAngle", true},
        {u"MousePointer", Variant(int32_t{2}), u"MousePointer", false},
        {u"MouseIcon", Variant(std::shared_ptr<Picture>()), u"MouseIcon", false},
        {u"Alignment", Variant(int32_t{1}), std::nullopt, true},
        {u"AlignHoriz", Variant(int32_t{2}), u"AlignHoriz", true},
        {u"AutoSize", Variant::boolean(true), u"AutoSize", true},
        {u"AlignVert", Variant(int32_t{2}), u"AlignVert", true},
        {u"ShadowColor", Variant(int32_t{0x808080}), u"ShadowColor", true},
        {u"ShadowX", Variant(int32_t{2}), u"ShadowX", true},
        {u"ShadowY", Variant(int32_t{2}), u"ShadowY", true},
        {u"MouseOverEffect", Variant(int32_t{1}), u"MouseOverEffect", true},
        {u"Hyperlink", Variant(int32_t{4}), u"Hyperlink", false},
        {u"HyperUrl", Variant(u"someone@example.org"), u"HyperUrl", false},
        {u"HyperCc", Variant(u"cc@example.org"), u"HyperCc", false},
        {u"HyperBcc", Variant(u"bcc@example.org"), u"HyperBcc", false},
        {u"HyperSubject", Variant(u"Hello"), u"HyperSubject", false},
        {u"HyperBody", Variant(u"Body"), u"HyperBody", false},
        {u"Enabled", Variant::boolean(false), u"Enabled", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.property));
        form().clearPropertyChanges();
        const int passes = VellumarkAccess::renderPassCount(control());
        dispatch::setProperty(control(), k.property, k.value);
        if (k.notified) {
            // Fatal on failure, because back() on an empty list is undefined.
            ASSERT_FALSE(form().propertyChanges().empty());
            EXPECT_EQ(form().propertyChanges().back(), *k.notified);
            EXPECT_EQ(form().propertyChanges().size(), 1u);
        } else {
            EXPECT_TRUE(form().propertyChanges().empty());
        }
        // A writer may render more than once; what is compared is whether the count changed at
        // all.
        EXPECT_EQ(VellumarkAccess::renderPassCount(control()) != passes, k.redraws);
        if (k.property != u"Font") {
            EXPECT_TRUE(dispatch::getProperty(control(), k.property).valueEquals(k.value));
        }
    }
}

// Each kind of failure has its own error: text that is no number or no font is a type mismatch,
// 1e12 is beyond the 32-bit maximum of 2147483647 and overflows, and an empty Variant where an
// object belongs counts as object not set. The closing check shows that the failed writes left
// ShadowX alone.
TEST_F(DispatchTest, WrongValueKindsFailWithTheConversionError)
{
    EXPECT_EQ(failureOf([&] { dispatch::setProperty(control(), u"ShadowX", Variant(u"far")); }).number,
              err::kTypeMismatch);
    EXPECT_EQ(failureOf([&] { dispatch::setProperty(control(), u"ShadowX", Variant(1e12)); }).number, err::kOverflow);
    EXPECT_EQ(failureOf([&] { dispatch::setProperty(control(), u"Font", Variant(u"Arial")); }).number,
              err::kTypeMismatch);
    EXPECT_EQ(failureOf([&] { dispatch::setProperty(control(), u"Font", Variant()); }).number, err::kObjectNotSet);
    EXPECT_EQ(control().ShadowX(), 0);
}

// No control is needed: the property name decides what the text is converted to. The same &HFF is
// 255 for a colour and plain text at the start of a caption.
TEST(ValueFromText, ConvertsTextAsAPersonTypesIt)
{
    struct Case {
        std::u16string_view property;
        std::u16string_view text;
        Variant expected;
    };
    // &H8000000F sets the sign bit and wraps to -2147483633. Enumeration names need not match in
    // case, and a bare number such as 7 is taken as it is. 14.25 points become 14.25 * 10000 =
    // 142500.
    const Case cases[] = {
        {u"ForeColor", u"&HFF", Variant(int32_t{255})},
        {u"ForeColor", u"&H8000000F", Variant(static_cast<int32_t>(0x8000000Fu))},
        {u"BackColor", u"16711680", Variant(int32_t{0xFF0000})},
        {u"BackStyle", u"Transparent Text", Variant(int32_t{2})},
        {u"BackStyle", u"transparent background", Variant(int32_t{0})},
        {u"BackStyle", u"7", Variant(int32_t{7})},
        {u"BorderStyle", u"ThickRaised", Variant(int32_t{3})},
        {u"AlignHoriz", u"Fit Width", Variant(int32_t{3})},
        {u"AutoSize", u"True", Variant::boolean(true)},
        {u"AutoSize", u"false", Variant::boolean(false)},
        {u"LabelAngle", u"37.5", Variant(37.5f)},
        {u"LabelAngle", u"-90", Variant(-90.0f)},
        {u"ShadowX", u"-2", Variant(int32_t{-2})},
        {u"Caption", u"&HFF is text here", Variant(u"&HFF is text here")},
        {u"Font.Size", u"14.25", Variant(Currency{142500})},
        {u"Font.Bold", u"True", Variant::boolean(true)},
        {u"MousePointer", u"11", Variant(int32_t{11})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.property) + " = " + toUtf8(k.text));
        const Variant v = dispatch::valueFromText(k.property, k.text);
        EXPECT_EQ(v.kind(), k.expected.kind());
        EXPECT_TRUE(v.valueEquals(k.expected)) << toUtf8(v.toString());
    }
}

// Where setProperty tells a mismatch from an overflow, this conversion reports one error for both:
// "steep" and the oversized 99999999999 each give kInvalidPropertyValue. Empty text is refused too
// and does not count as 0.
TEST(ValueFromText, BadValuesFailWithInvalidPropertyValueNamingTheProperty)
{
    struct Case {
        std::u16string_view property;
        std::u16string_view text;
        std::string_view named;
    };
    const Case cases[] = {
        {u"ForeColor", u"red", "ForeColor"},       {u"forecolor", u"&HZZ", "ForeColor"},
        {u"AutoSize", u"perhaps", "AutoSize"},    {u"LabelAngle", u"steep", "LabelAngle"},
        {u"BackStyle", u"Sideways", "BackStyle"}, {u"BorderStyle", u"99999999999", "BorderStyle"},
        {u"ShadowY", u"", "ShadowY"},             {u"Font.Size", u"big", "Font.Size"},
        {u"Font", u"Arial", "Font"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.property) + " = " + toUtf8(k.text));
        const Failure f = failureOf([&] { dispatch::valueFromText(k.property, k.text); });
        EXPECT_EQ(f.number, err::kInvalidPropertyValue);
        // The search is case-sensitive: for the input forecolor the message must still say
        // ForeColor, the property's own spelling.
        EXPECT_NE(f.message.find(k.named), std::string::npos) << f.message;
    }
    EXPECT_EQ(failureOf([] { dispatch::valueFromText(u"Colour", u"1"); }).number, err::kNotSupported);
}

// A null picture and a null font both read as Nothing, while a real font is described by name,
// size in points and style.
TEST(ValueToText, WritesValuesAsAPersonReadsThem)
{
    EXPECT_EQ(dispatch::valueToText(Variant::boolean(true)), u"True");
    EXPECT_EQ(dispatch::valueToText(Variant(int32_t{-7})), u"-7");
    EXPECT_EQ(dispatch::valueToText(Variant(37.5f)), u"37.5");
    EXPECT_EQ(dispatch::valueToText(Variant(std::shared_ptr<Picture>())), u"Nothing");
    EXPECT_EQ(dispatch::valueToText(Variant(std::shared_ptr<StdFont>())), u"Nothing");
    auto font = StdFont::create();
    font->setBold(true);
    EXPECT_EQ(dispatch::valueToText(Variant(font)), u"Liberation Sans, 8.25 pt, bold");
}

}  // namespace
}  // namespace vm
