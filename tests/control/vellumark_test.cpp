// The control's lifecycle, its writers and the events it raises, through a real form.
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/host_error.h"

#include <algorithm>
#include <memory>

#include "control/vellumark.h"
#include "control/vellumark_p.h"
#include "host/form.h"
#include "host/form_p.h"
#include "interaction/tooltip.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/gdi.h"
#include "platform/pointer_p.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/qt/usercontrol_qt.h"

namespace vm {
namespace {

using vm::test_support::errorOf;

// Counts over all the controls of the form since its events were last cleared, so a test with
// several labels gets their sum.
std::ptrdiff_t eventCount(const Form& form, std::u16string_view event)
{
    return std::count_if(form.events().begin(), form.events().end(),
                         [&](const EventRecord& r) { return r.event == event; });
}

// Every test gets its forms from here; at the end they are destroyed and no window may remain.
class VellumarkTest : public ::testing::Test {
protected:
    // The forms are held by pointer, so a returned reference stays valid when a later call makes
    // the vector grow. They live until TearDown, even when the test has finished with them.
    Form& makeForm(Form::Mode mode = Form::Mode::Run)
    {
        m_forms.push_back(std::make_unique<Form>(mode));
        return *m_forms.back();
    }
    void TearDown() override
    {
        // The order matters: the forms go first, then pending events run, and only then are the
        // windows counted, so that work left over from the destruction is done by that time.
        m_forms.clear();
        platform::processEvents();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
    }

private:
    std::vector<std::unique_ptr<Form>> m_forms;
};

// ---- lifecycle -------------------------------------------------------------------------

TEST_F(VellumarkTest, NewInstanceTakesItsDisplayNameAndTheDefaults)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();

    EXPECT_EQ(c.Caption(), u"Vellumark1");
    EXPECT_DOUBLE_EQ(c.surface().width(), Vellumark::kStandardWidthTwips);
    EXPECT_DOUBLE_EQ(c.surface().height(), Vellumark::kStandardHeightTwips);
    // The sizes are checked against the constants and again as numbers, so a changed constant
    // fails here as well. At 15 twips to the pixel (96 dpi) they are 121 by 33 pixels.
    EXPECT_DOUBLE_EQ(c.surface().width(), 1815);
    EXPECT_DOUBLE_EQ(c.surface().height(), 495);
    // A new label starts without a border, but one loaded from a property bag that lacks the key
    // gets style 2, as the property table test expects. The two defaults are separate and must not
    // be merged.
    EXPECT_EQ(c.BorderStyle(), 0);
    EXPECT_EQ(c.BackStyle(), 1);
    EXPECT_EQ(c.LabelAngle(), 0.0f);
    EXPECT_EQ(c.ForeColor(), 0x80000012u);
    EXPECT_EQ(c.ShadowColor(), 0x80000010u);
    EXPECT_EQ(c.AlignHoriz(), 0);
    EXPECT_EQ(c.AlignVert(), 0);
    EXPECT_FALSE(c.AutoSize());
    EXPECT_EQ(c.ShadowX(), 0);
    EXPECT_EQ(c.ShadowY(), 0);
    EXPECT_EQ(c.MouseOverEffect(), 0);
    EXPECT_EQ(c.Hyperlink(), 0);
    EXPECT_TRUE(c.HyperUrl().empty() && c.HyperCc().empty() && c.HyperBcc().empty() && c.HyperSubject().empty() &&
                c.HyperBody().empty());
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(c.MousePointer(), 0);
    EXPECT_EQ(c.MouseIcon(), nullptr);
    EXPECT_EQ(c.BackColor(), 0x8000000Fu) << "the surface's colour, which is also the saved default";

    // The caption went through its writer: Change raised, the host told.
    EXPECT_EQ(eventCount(form, u"Change"), 1);
    EXPECT_NE(std::find(form.propertyChanges().begin(), form.propertyChanges().end(), u"Caption"),
              form.propertyChanges().end());
    EXPECT_GE(VellumarkAccess::renderPassCount(c), 1);

    // The number in the display name counts up within the form, and the caption follows it.
    EXPECT_EQ(form.addNew().Caption(), u"Vellumark2");
}

TEST_F(VellumarkTest, EmptyDisplayNameGivesTheDefaultCaption)
{
    Form& form = makeForm();
    // create, unlike addNew, leaves the initialisation to the caller, which gives the chance to
    // blank the name before the control reads it.
    Vellumark& c = form.create(u"Unnamed");
    form.siteOf(c).setName(u"");
    c.surface().UserControl_InitProperties();

    EXPECT_EQ(c.Caption(), u"Vellumark");
    // Once for the empty display name, once for the default.
    EXPECT_EQ(eventCount(form, u"Change"), 2);
}

TEST_F(VellumarkTest, CreationRegistersATooltipUserAndTheContainerWatchUntilRemoved)
{
    Form& form = makeForm();
    // The tooltip users are counted relative to this value, so the test does not depend on users
    // that exist already.
    const int users = ToolTipUserCount();
    Vellumark& c = form.create(u"Label");

    EXPECT_EQ(ToolTipUserCount(), users + 1);
    // The one font object is the surface's drawing font from the start.
    ASSERT_NE(c.Font(), nullptr);
    EXPECT_EQ(c.surface().font(), c.Font());

    c.surface().UserControl_InitProperties();
    // The watch starts with the initialisation, not with the creation, whereas the tooltip user
    // above is there as soon as the control is created. Removal has to undo both.
    EXPECT_EQ(ContainerWatchAccess::watchesOn(form.window()), 1);
    form.remove(c);
    EXPECT_EQ(ToolTipUserCount(), users);
    EXPECT_EQ(ContainerWatchAccess::watchesOn(form.window()), 0);
}

TEST_F(VellumarkTest, ContainerIsWatchedAtRunTimeOnly)
{
    struct Case {
        Form::Mode mode;
        bool hooked;
    };
    // The forms of both modes are alive together in the second round, but each count is asked of
    // its own window, so they do not mix.
    for (const Case& k : {Case{Form::Mode::Design, false}, Case{Form::Mode::Run, true}}) {
        SCOPED_TRACE(k.hooked ? "run time" : "design time");
        Form& form = makeForm(k.mode);
        Vellumark& c = form.create(u"Label");
        EXPECT_EQ(ContainerWatchAccess::watchesOn(form.window()), 0) << "nothing listens before the display starts";
        c.surface().UserControl_InitProperties();
        EXPECT_EQ(ContainerWatchAccess::watchesOn(form.window()), k.hooked ? 1 : 0);
        // Checked besides the watch, since a window without watches should carry no event filter
        // either.
        EXPECT_EQ(ContainerWatchAccess::filtersOn(form.window()), k.hooked ? 1 : 0);
    }
}

TEST_F(VellumarkTest, NewInstanceTakesTheAmbientFontAttributes)
{
    Form& form = makeForm();
    // Every attribute is given a value of its own, and the font is set before the label is added
    // because the attributes are copied during initialisation. The character set is copied here
    // too, which the Font writer does not do.
    auto ambient = StdFont::create();
    ambient->setName(u"DejaVu Serif");
    ambient->setSize(Currency{120000});
    ambient->setBold(true);
    ambient->setItalic(true);
    ambient->setUnderline(true);
    ambient->setStrikethrough(true);
    ambient->setCharset(2);
    form.setFont(ambient);

    Vellumark& c = form.addNew();
    // Compares the pointers; the next line compares the contents.
    EXPECT_NE(c.Font(), ambient) << "the control keeps its own font object";
    EXPECT_TRUE(c.Font()->sameAttributes(*ambient));
}

TEST_F(VellumarkTest, NewInstanceWithoutAmbientFontStillInitialises)
{
    Form& form = makeForm();
    FormAccess::setAmbientFontAvailable(form, false);
    Vellumark& c = form.addNew();
    EXPECT_EQ(c.Caption(), u"Vellumark1");
    // With nothing to copy, the control's font keeps the attributes of a newly made StdFont, and
    // the remaining defaults are still applied.
    EXPECT_TRUE(c.Font()->sameAttributes(StdFont()));
    EXPECT_EQ(c.BackStyle(), 1);
}

TEST_F(VellumarkTest, TerminationReleasesACaptureHeldByAnotherWindow)
{
    Form& form = makeForm();
    // Qt lets only a visible widget grab the mouse, so without this the grab below would not take
    // hold.
    form.widget()->show();
    Vellumark& first = form.addNew();
    Vellumark& second = form.addNew();
    QWidget* other = platform::surfaceWidget(second.surface());
    other->grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), other);

    // The label removed is not the one holding the capture: termination releases the mouse whoever
    // has it.
    form.remove(first);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(VellumarkTest, ResizesInARowGiveOneDeferredRender)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // Lets the render that creation may have left pending run first; otherwise it would be counted
    // together with the one for the resizes.
    platform::advanceTime(5);
    ASSERT_FALSE(c.delayDrawArmed());

    // Three width changes arm one delay, and when it runs out a single pass draws the last size:
    // the count is unchanged before the time is advanced and one higher after it.
    const int before = VellumarkAccess::renderPassCount(c);
    c.surface().setWidth(2000);
    c.surface().setWidth(2100);
    c.surface().setWidth(2200);
    EXPECT_TRUE(c.delayDrawArmed());
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), before) << "a resize does not render at once";

    platform::advanceTime(5);
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), before + 1);
    EXPECT_FALSE(c.delayDrawArmed());
}

TEST_F(VellumarkTest, RenderingRepeatedlyLeaksNoFontHandle)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // The angle is set before the handles are counted, so the turned font is already part of the
    // base value.
    c.setLabelAngle(30);
    const std::size_t live = LiveFontCount();
    // The angle goes 30, 45, 30 and so on, a real change in each round, because the same angle
    // again would keep the turned font and prove nothing. The last round (i = 99) ends at 30, the
    // state in which the count was taken.
    for (int i = 0; i < 100; ++i)
        c.setLabelAngle(static_cast<float>(i % 2 == 0 ? 45 : 30));
    EXPECT_EQ(LiveFontCount(), live);
}

// ---- the one font object ---------------------------------------------------------------

TEST_F(VellumarkTest, FontIsOneObjectWhoseChangesRedraw)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // Held across the change to show that the control reacts to the object itself: the write below
    // goes through this pointer and not through any method of the control.
    const std::shared_ptr<StdFont> font = c.Font();
    EXPECT_EQ(c.Font(), font);
    EXPECT_EQ(c.Font(), c.Font());

    const int before = VellumarkAccess::renderPassCount(c);
    font->setBold(true);
    EXPECT_GT(VellumarkAccess::renderPassCount(c), before);
    EXPECT_TRUE(c.Font()->bold());
    EXPECT_EQ(c.surface().font(), font);
}

TEST_F(VellumarkTest, FontObjectMayOutliveTheControl)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    const std::shared_ptr<StdFont> font = c.Font();
    // Removal must end the control's subscription to the font; a notification sent after that
    // would go to a destroyed object.
    form.remove(c);
    font->setBold(true);  // no control left to redraw
    EXPECT_TRUE(font->bold());
}

TEST_F(VellumarkTest, FontWriterCopiesTheAttributesButNotTheCharset)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    const std::shared_ptr<StdFont> own = c.Font();
    // The given character set is made this value plus 2, so a copied one could not pass unnoticed.
    const int16_t charset = own->charset();

    auto given = StdFont::create();
    given->setName(u"DejaVu Sans");
    given->setSize(Currency{140000});
    given->setBold(true);
    given->setItalic(true);
    given->setUnderline(true);
    given->setStrikethrough(true);
    given->setCharset(static_cast<int16_t>(charset + 2));
    form.clearPropertyChanges();
    const int before = VellumarkAccess::renderPassCount(c);

    c.setFont(given);
    EXPECT_EQ(c.Font(), own) << "the font object is copied into, never replaced";
    EXPECT_EQ(own->name(), u"DejaVu Sans");
    EXPECT_EQ(own->size(), Currency{140000});
    EXPECT_TRUE(own->bold());
    EXPECT_TRUE(own->italic());
    EXPECT_TRUE(own->underline());
    EXPECT_TRUE(own->strikethrough());
    EXPECT_EQ(own->charset(), charset);
    // One render for each of the six copied attributes and one at the end.
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), before + 7);
    // The renders are per attribute but the host is told once, after the copying.
    EXPECT_EQ(form.propertyChanges(), std::vector<std::u16string>{u"Font"});

    given->setItalic(false);
    EXPECT_TRUE(own->italic()) << "the given object is not kept";
}

TEST_F(VellumarkTest, FontWriterWithNoObjectFailsAndChangesNothing)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // A clone is needed: Font() returns the live object, and comparing that with itself would pass
    // whatever the writer had changed.
    const std::shared_ptr<StdFont> before = c.Font()->clone();
    form.clearPropertyChanges();
    const int passes = VellumarkAccess::renderPassCount(c);

    // The missing object has to be noticed before the first attribute is copied, as the unchanged
    // font and pass count below require.
    EXPECT_EQ(errorOf([&] { c.setFont(nullptr); }), err::kObjectNotSet);
    EXPECT_TRUE(c.Font()->sameAttributes(*before));
    EXPECT_TRUE(form.propertyChanges().empty());
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), passes);
}

// ---- writers ---------------------------------------------------------------------------

TEST_F(VellumarkTest, RefusedCaptionKeepsTheOldOne)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    form.clearEvents();
    form.clearPropertyChanges();
    const int passes = VellumarkAccess::renderPassCount(c);

    // The form now answers no when the control asks whether the caption may change. The writer
    // then returns quietly: no error, nothing stored, no event and no notification.
    FormAccess::setRefuseChanges(form, true);
    c.setCaption(u"Refused");
    EXPECT_EQ(c.Caption(), u"Vellumark1");
    EXPECT_EQ(eventCount(form, u"Change"), 0);
    EXPECT_TRUE(form.propertyChanges().empty());
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), passes);
}

TEST_F(VellumarkTest, SameCaptionStillRedrawsRaisesChangeThenNotifies)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    form.clearEvents();
    form.clearPropertyChanges();
    const int passes = VellumarkAccess::renderPassCount(c);
    // Both start at values that fail the checks below, so the test cannot pass if the handler is
    // never called: -1 is not above the pass count and 99 is not 0.
    int passesAtChange = -1;
    std::size_t notificationsAtChange = 99;
    form.setEventHandler([&](const std::u16string&, std::u16string_view event, std::span<Variant>) {
        if (event == u"Change") {
            passesAtChange = VellumarkAccess::renderPassCount(c);
            notificationsAtChange = form.propertyChanges().size();
        }
    });

    c.setCaption(c.Caption());
    EXPECT_EQ(eventCount(form, u"Change"), 1);
    EXPECT_EQ(form.propertyChanges(), std::vector<std::u16string>{u"Caption"});
    EXPECT_GT(passesAtChange, passes) << "Change comes after the redraw";
    EXPECT_EQ(notificationsAtChange, 0u) << "Change comes before the host is notified";
}

TEST_F(VellumarkTest, BorderStyleRepaintsOnlyTheFrameAndAlwaysNotifies)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    form.clearPropertyChanges();
    const int passes = VellumarkAccess::renderPassCount(c);
    int paints = VellumarkAccess::paintCount(c);

    // Writing the current value separates the two effects: the repaint depends on a difference,
    // the notification does not.
    c.setBorderStyle(c.BorderStyle());
    EXPECT_EQ(VellumarkAccess::paintCount(c), paints) << "the same value repaints nothing";
    EXPECT_EQ(form.propertyChanges(), std::vector<std::u16string>{u"BorderStyle"});

    c.setBorderStyle(vmThickRaised);
    EXPECT_EQ(c.BorderStyle(), vmThickRaised);
    EXPECT_GT(VellumarkAccess::paintCount(c), paints);
    // One for the write of the same value and one for this write.
    EXPECT_EQ(form.propertyChanges().size(), 2u);
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), passes) << "no new caption image";
}

TEST_F(VellumarkTest, SixteenBitWritersRejectValuesThatDoNotFit)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // Set to values other than the defaults, so that a failed write that resets the property would
    // show.
    c.setBorderStyle(vmEtched);
    c.setMousePointer(11);
    form.clearPropertyChanges();
    const int paints = VellumarkAccess::paintCount(c);

    // A 16-bit integer holds -32768 to 32767, so -32769 is just one below the range. The check
    // comes before anything is stored, painted or notified.
    for (const int32_t v : {70000, -32769}) {
        EXPECT_EQ(errorOf([&] { c.setBorderStyle(v); }), err::kOverflow);
        EXPECT_EQ(errorOf([&] { c.setMousePointer(v); }), err::kOverflow);
    }
    EXPECT_EQ(c.BorderStyle(), vmEtched);
    EXPECT_EQ(c.MousePointer(), 11);
    EXPECT_EQ(VellumarkAccess::paintCount(c), paints);
    EXPECT_TRUE(form.propertyChanges().empty());

    // A shape that fits but that the surface does not know is the surface's failure.
    EXPECT_EQ(errorOf([&] { c.setMousePointer(50); }), err::kInvalidPropertyValue);
    // The surface's refusal also leaves the old shape in place, so the value must not be stored
    // before the surface has accepted it.
    EXPECT_EQ(c.MousePointer(), 11);
    EXPECT_TRUE(form.propertyChanges().empty());
}

TEST_F(VellumarkTest, AlignmentWritesAlignHorizWithoutNotifying)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    form.clearPropertyChanges();
    const int passes = VellumarkAccess::renderPassCount(c);

    // Alignment is a second name for the same value: both readers return it, and the caption is
    // rendered again. Only the notification differs from setting AlignHoriz.
    c.setAlignment(vmCenter);
    EXPECT_EQ(c.AlignHoriz(), vmCenter);
    EXPECT_EQ(c.Alignment(), vmCenter);
    EXPECT_GT(VellumarkAccess::renderPassCount(c), passes);
    EXPECT_TRUE(form.propertyChanges().empty());
}

TEST_F(VellumarkTest, EnumerationWritersStoreValuesOutsideTheirList)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // The readers return such values unchanged, neither clamped nor refused. Code that uses them
    // must cope: PaintFrame draws nothing for style 12, since its table covers 0 to 7. Only the
    // 16-bit range limits the border style, and 12 fits it.
    c.setBackStyle(7);
    EXPECT_EQ(c.BackStyle(), 7);
    c.setAlignVert(-4);
    EXPECT_EQ(c.AlignVert(), -4);
    c.setBorderStyle(12);
    EXPECT_EQ(c.BorderStyle(), 12);
}

TEST_F(VellumarkTest, RefreshRepaintsWithoutRendering)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // The two counters tell the steps apart: a pass makes the caption image anew, a paint puts the
    // existing one on the screen.
    const int passes = VellumarkAccess::renderPassCount(c);
    const int paints = VellumarkAccess::paintCount(c);
    c.Refresh();
    EXPECT_EQ(VellumarkAccess::renderPassCount(c), passes);
    EXPECT_GT(VellumarkAccess::paintCount(c), paints);
}

TEST_F(VellumarkTest, AboutBoxShowsTheDialogOnce)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // The dialogs are counted for all tests together, so only the difference means anything.
    const int shown = platform::aboutDialogsShown();
    c.AboutBox();
    EXPECT_EQ(platform::aboutDialogsShown(), shown + 1);
    EXPECT_EQ(platform::lastAboutDialog().title, u"Vellumark");
    EXPECT_FALSE(platform::lastAboutDialog().version.empty());
}

// ---- drag-and-drop forwarding ----------------------------------------------------------

TEST_F(VellumarkTest, DragParametersChangedByTheHandlerReachTheSurface)
{
    Form& form = makeForm();
    Vellumark& c = form.addNew();
    // The arguments are changed in place through the span, and the control has to copy them back
    // into the surface's reference parameters after the handler returns. Each new value differs
    // from the one passed in, so a missing copy would show.
    form.setEventHandler([](const std::u16string&, std::u16string_view event, std::span<Variant> args) {
        if (event == u"OLEDragOver") {
            args[1] = Variant(int32_t{7});
            args[6] = Variant(int16_t{2});
        } else if (event == u"OLEStartDrag") {
            args[1] = Variant(int32_t{3});
        } else if (event == u"OLEGiveFeedback") {
            args[1] = Variant::boolean(false);
        } else if (event == u"OLEDragDrop" || event == u"OLECompleteDrag") {
            // The effect is the second argument of a drop, after the data, but the first of
            // OLECompleteDrag, which carries no data.
            args[event == u"OLEDragDrop" ? 1 : 0] = Variant(int32_t{1});
        }
    });
    // Left empty: no handler here reads the data, and the forwarding must work without it.
    std::shared_ptr<Dispatch> data;

    int32_t effect = 0;
    int16_t button = 1, shift = 0, state = 0;
    // 12.5 has a fractional part, so rounding or a change of scale on the way would be noticed.
    float x = 12.5f, y = 30;
    c.surface().UserControl_OLEDragOver(data, effect, button, shift, x, y, state);
    EXPECT_EQ(effect, 7);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(x, 12.5f) << "coordinates pass unconverted";

    int32_t allowed = 1;
    c.surface().UserControl_OLEStartDrag(data, allowed);
    EXPECT_EQ(allowed, 3);

    int32_t feedbackEffect = 0;
    bool defaultCursors = true;
    c.surface().UserControl_OLEGiveFeedback(feedbackEffect, defaultCursors);
    EXPECT_FALSE(defaultCursors);

    int32_t dropEffect = 0;
    c.surface().UserControl_OLEDragDrop(data, dropEffect, button, shift, x, y);
    EXPECT_EQ(dropEffect, 1);
    int32_t completeEffect = 0;
    c.surface().UserControl_OLECompleteDrag(completeEffect);
    EXPECT_EQ(completeEffect, 1);

    // Each raised exactly once, with the parameters in the surface's order.
    ASSERT_EQ(eventCount(form, u"OLEDragOver"), 1);
    // The count checked just before is fatal when it is not 1, so the search finds a record and
    // the iterator may be dereferenced.
    const auto over = std::find_if(form.events().begin(), form.events().end(),
                                   [](const EventRecord& r) { return r.event == u"OLEDragOver"; });
    // Also fatal, because the arguments are indexed next; x and y are at 4 and 5, after data,
    // effect, button and shift and before state.
    ASSERT_EQ(over->args.size(), 7u);
    EXPECT_EQ(over->args[4].toSingle(), 12.5f);
    EXPECT_EQ(over->args[5].toSingle(), 30.0f);
}

}  // namespace
}  // namespace vm
