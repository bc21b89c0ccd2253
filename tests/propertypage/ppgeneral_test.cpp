// The property page over a real label on a form, in test mode: load, change tracking, apply and
// its failure rules, and the editors driven through real Qt input on the page's own widgets.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/dispatch.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "host/propertybag.h"
#include "platform/childcontrol.h"
#include "platform/error.h"
#include "platform/filedialog_p.h"
#include "platform/messagebox_p.h"
#include "platform/picture.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/services.h"
#include "platform/stdfont.h"
#include "platform/text.h"
#include "propertypage/editors.h"
#include "propertypage/ppgeneral.h"

namespace vm {

// Drives a ppGeneral page over a label on a design-mode form and checks what the page shows, what
// it reports as changed and what reaches the label. The Page fixture hands the label to the page
// through TestSite; open() builds the page, shows it in a window and loads it, so whatever a test
// wants loaded must be set on the label first. Tests then edit the widgets reached through
// ppGeneralAccess, call ApplyChanges and read the label back by property name. PartialSite sits
// between the label and its form to refuse one property or to watch writes.
struct ppGeneralAccess {
    using P = ppGeneral;
    static bool loaded(P& p) { return p.mLoaded; }
    static MultiLineBox& caption(P& p) { return *p.txtCaption; }
    static QLineEdit& angle(P& p) { return *p.txtLabelAngle; }
    static QLineEdit& name(P& p) { return *p.txtName; }
    static QLineEdit& shadowX(P& p) { return *p.txtShadowX; }
    static QLineEdit& shadowY(P& p) { return *p.txtShadowY; }
    static QLineEdit& index(P& p) { return *p.txtIndex; }
    static QLineEdit& prefix(P& p) { return *p.txtHyperlinkType; }
    static QLineEdit& url(P& p) { return *p.txtHypeUrl; }
    static QLineEdit& cc(P& p) { return *p.txtHyperCc; }
    static MultiLineBox& body(P& p) { return *p.ctlRTFEdit1; }
    static QLabel& indexLabel(P& p) { return *p.lblIndex; }
    static QComboBox& pointer(P& p) { return *p.cmbMousePointer; }
    static QComboBox& backStyle(P& p) { return *p.cmbBackStyle; }
    static QComboBox& hyperlink(P& p) { return *p.cmbHyperlink; }
    static QComboBox& fontName(P& p) { return *p.cmbFontName; }
    static QComboBox& fontSize(P& p) { return *p.cmbFontSize; }
    static QComboBox& dragMode(P& p) { return *p.cmbDragMode; }
    static QLabel& dragModeLabel(P& p) { return *p.lblDragMode; }
    static QLineEdit& tag(P& p) { return *p.txtTag; }
    static QLabel& tagLabel(P& p) { return *p.lblTag; }
    static MultiLineBox& toolTip(P& p) { return *p.txtToolTip; }
    static QLabel& toolTipLabel(P& p) { return *p.lblToolTip; }
    static QCheckBox& causesValidation(P& p) { return *p.chkCausesValidation; }
    static QGroupBox& dragIconFrame(P& p) { return *p.fraDragIcon; }
    static QCheckBox& autoSize(P& p) { return *p.chkAutoSize; }
    static QCheckBox& enabled(P& p) { return *p.chkEnabled; }
    // The index runs 0 to 3 for up, left, right and down: 0 and 3 step the Y box, 1 and 2 the X
    // box.
    static QWidget& nudge(P& p, int i) { return *p.cmdShadowNudge[i]; }
    static QWidget& mouseIconChange(P& p) { return *p.cmdMouseIconChange; }
    static QWidget& mouseIconDelete(P& p) { return *p.cmdMouseIconDelete; }
    // Hands out the page's own pointer, so a test sees the picture of the moment; null means no
    // icon is chosen.
    static const std::shared_ptr<Picture>& mouseIcon(P& p) { return p.imgMouseIcon.picture; }
    static ctlRotator& dial(P& p) { return p.ctlRotator1; }
    static ColorPick& fore(P& p) { return p.cpForeColor; }
    static ColorPick& shadow(P& p) { return p.cpShadowColor; }
    static ColorPick& back(P& p) { return p.cpBackColor; }
    static PictureBox& preview(P& p) { return p.picFontPreview; }
    static std::u16string previewText(P& p) { return p.mPreviewText; }
    // Asks the page's extender entry for Index what value it makes of the box's present text,
    // without running an apply. The name is compared exactly, and a default Variant comes back if
    // the page has no such entry.
    static Variant indexValue(P& p)
    {
        for (const auto& f : p.m_extender)
            if (f.name == u"Index")
                return f.value();
        return {};
    }
};

namespace {

using A = ppGeneralAccess;

// The host side of the page: item 0 is the label; Changed is counted.
class TestSite final : public PropertyPageSite {
public:
    std::size_t SelectedCount() override { return controls.size(); }
    // An index past the end gives null, so an empty selection can be asked for item 0 without
    // reading outside the vector.
    Vellumark* SelectedControl(std::size_t i) override { return i < controls.size() ? controls[i] : nullptr; }
    // Counts each call that raises the flag, not each move from false to true: two edits without
    // an apply between them count as two. Clearing the flag leaves the count alone.
    void setChanged(bool on) override
    {
        changed = on;
        if (on)
            ++raised;
    }
    // Plain pointers that this class does not own; the tests point them at labels the form has
    // made.
    std::vector<Vellumark*> controls;
    bool changed{false};
    int raised{0};
};

// Goes by name through dispatch, so the result is a Variant and the caller picks the conversion,
// such as toLong or toString.
Variant get(Vellumark& v, std::u16string_view name) { return dispatch::getProperty(v, name); }
void set(Vellumark& v, std::u16string_view name, const Variant& value) { dispatch::setProperty(v, name, value); }

// A page over the label of a design-time form, on a shown window; loaded unless told not to.
class Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scripted dialog answers and recorded messages are kept outside the fixture, so they are
        // cleared here; otherwise one test's leftovers would show up in the next.
        label = &form.addNew(u"Label1");
        site.controls = {label};
        platform::scriptFileDialog({});
        platform::clearMessagesShown();
    }
    // Takes the page's surface out of the window before the page is destroyed, while the window
    // still stands. The page is null here when a test never opened it or has already reset it.
    void TearDown() override
    {
        if (page)
            releaseChildControl(page->surface());
        page.reset();
    }
    void open(bool load = true)
    {
        // The page takes the site by reference, which is why site is a member of the fixture and
        // outlives it.
        page = std::make_unique<ppGeneral>(site);
        window = std::make_unique<QWidget>();
        // The surface goes into the window at its top left corner before the window is shown, so
        // page and window appear together.
        placeChildControl(page->surface(), platform::handleOf(window.get()), 0, 0);
        // Larger than the page, which is 7470 / 15 = 498 by 5055 / 15 = 337 pixels, so the window
        // cuts off no field.
        window->resize(520, 360);
        window->show();
        // Qt gives a widget the keyboard focus only while its window is the active one, and the
        // Tab order test depends on that focus.
        window->activateWindow();
        QApplication::processEvents();
        // This is the step that loads the label's values. Properties set on the label after it do
        // not show in the page, because a page loads once.
        if (load)
            page->SelectionChanged();
    }
    static QWidget* w(WindowHandle h) { return platform::widgetOf(h); }
    static WindowHandle handle(QWidget& widget) { return platform::handleOf(&widget); }
    // Sends a press and a release straight to the widget and returns when both are handled. The
    // target need not hold the focus, but Qt drops key input to a disabled widget, so a test must
    // enable a field before typing in it.
    static void key(WindowHandle target, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(w(target), &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(w(target), &release);
    }
    static void type(WindowHandle target, const QString& text)
    {
        // The key code is 0 because the text of the event is what gets inserted; each character is
        // its own press and release, so edit handlers run once per character.
        for (QChar c : text)
            key(target, 0, Qt::NoModifier, QString(c));
    }
    // Clicks the middle of the widget with a left press and release; a button of 17 by 17 pixels
    // is hit at 8, 8.
    static void click(WindowHandle target)
    {
        QWidget* t = w(target);
        const QPointF at(t->width() / 2, t->height() / 2);
        QMouseEvent down(QEvent::MouseButtonPress, at, t->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &down);
        // The button that went up is named, but the set of buttons still held is empty, as Qt
        // reports a real release.
        QMouseEvent up(QEvent::MouseButtonRelease, at, t->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t, &up);
        // Runs whatever the click has posted, so the caller can check the result at once.
        QApplication::processEvents();
    }
    // Picks the item of a drop-down list that has the text, as the user would.
    static void pick(QComboBox& list, const QString& text) { list.setCurrentIndex(list.findText(text)); }
    // Selects all and deletes with keys instead of setting an empty text, so the box sees it as
    // user input.
    static void clear(WindowHandle target)
    {
        key(target, Qt::Key_A, Qt::ControlModifier);
        key(target, Qt::Key_Backspace);
    }

    // The order of these members matters: they are destroyed from the last to the first, so page
    // and window are gone before the site and the form that holds the label.
    Form form{Form::Mode::Design};
    Vellumark* label{nullptr};
    TestSite site;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ppGeneral> page;
};

// ---- layout --------------------------------------------------------------------------------

// The sizes the page's layout gives in twips, at the screen's 15 twips per pixel (96 dpi).
constexpr int kTwipsPerPixel = 15;
// Integer division. The twip sizes used below are multiples of 15, so nothing is lost: 1695 gives
// 113, 255 gives 17 and 540 gives 36.
constexpr int px(int twips) { return twips / kTwipsPerPixel; }

// Where a field of the page stands: its tab (-1 for the page itself), its object name (and its
// index in a control array), and its place in the pixels of its tab, as the page's pictures
// show it. The sizes the layout states in twips are written as such.
struct FieldPlace {
    int tab;
    // Points at a string literal and is matched against the widget's Qt object name.
    const char* name;
    // -1 stands for a field outside a control array; fieldOn then takes the first widget of that
    // name.
    int index;
    QRect place;
};

// Tab numbers follow the order of the page's tabs, 0 for General to 3 for Extender. The order of
// the entries within a tab counts too: placesOnTab and the larger-font test both walk the table
// from the top and pair their results by position. Touching fields are written so that the numbers
// meet: the prefix box starts at 126 and is 735 / 15 = 49 wide, so it ends where the address box
// starts, at 175.
const FieldPlace kFieldPlaces[] = {
    // General: the combos with their labels left of them, the two check boxes beside the first
    // two, the angle group at the right over rows 1 to 6, the mouse icon beside rows 5 and 6,
    // and the caption's box below, the full width of the tab.
    {0, "lblBackStyle", -1, {8, 8, 100, 21}},
    {0, "cmbBackStyle", -1, {112, 8, 126, 21}},
    {0, "chkAutoSize", -1, {242, 8, 65, 21}},
    {0, "lblAlignHoriz", -1, {8, 32, 100, 21}},
    {0, "cmbAlignHoriz", -1, {112, 32, 126, 21}},
    {0, "chkEnabled", -1, {242, 32, 65, 21}},
    {0, "lblAlignVert", -1, {8, 56, 100, 21}},
    {0, "cmbAlignVert", -1, {112, 56, 126, 21}},
    {0, "lblBorderStyle", -1, {8, 80, 100, 21}},
    {0, "cmbBorderStyle", -1, {112, 80, 126, 21}},
    {0, "lblMouseOverEffect", -1, {8, 104, 100, 21}},
    {0, "cmbMouseOverEffect", -1, {112, 104, 126, 21}},
    {0, "lblMousePointer", -1, {8, 128, 100, 21}},
    {0, "cmbMousePointer", -1, {112, 128, 126, 21}},
    {0, "fraLabelAngle", -1, {314, 4, 125, 162}},
    {0, "txtLabelAngle", -1, {320, 22, px(1695), 21}},
    {0, "ctlRotator1", -1, {320, 47, px(1695), px(1695)}},
    {0, "fraMouseIcon", -1, {242, 104, 71, 69}},
    {0, "imgMouseIcon", -1, {248, 122, px(540), px(540)}},
    {0, "cmdMouseIconChange", -1, {290, 122, px(255), px(255)}},
    {0, "cmdMouseIconDelete", -1, {290, 141, px(255), px(255)}},
    {0, "lblCaption", -1, {8, 152, 100, 16}},
    {0, "txtCaption", -1, {8, 170, 431, px(1530)}},
    // Font: each label above its field; the options group with the two other pickers right of
    // it; the preview with the shadow group and its nudge cross (up, left, right, down).
    {1, "lblFontName", -1, {8, 8, 150, 16}},
    {1, "cmbFontName", -1, {8, 26, 150, 21}},
    {1, "lblFontSize", -1, {166, 8, 60, 16}},
    {1, "cmbFontSize", -1, {166, 26, 60, 21}},
    {1, "lblForeColor", -1, {234, 8, 161, 16}},
    {1, "cpForeColor", -1, {234, 26, px(2415), px(255)}},
    {1, "fraOptions", -1, {8, 51, 218, 80}},
    {1, "chkBoldFont", -1, {14, 69, 100, 21}},
    {1, "chkUnderlineFont", -1, {120, 69, 100, 21}},
    {1, "chkItalicFont", -1, {14, 93, 100, 21}},
    {1, "chkStrikethroughFont", -1, {120, 93, 100, 21}},
    {1, "lblBackColor", -1, {234, 51, 161, 16}},
    {1, "cpBackColor", -1, {234, 69, px(2415), px(255)}},
    {1, "lblShadowColor", -1, {234, 90, 161, 16}},
    {1, "cpShadowColor", -1, {234, 108, px(2415), px(255)}},
    {1, "lblFontPreview", -1, {8, 135, 257, 16}},
    {1, "picFontPreview", -1, {8, 153, px(3855), px(1335)}},
    {1, "fraShadow", -1, {273, 135, 166, 107}},
    {1, "lblShadowX", -1, {279, 153, 56, 16}},
    {1, "txtShadowX", -1, {279, 186, 40, 21}},
    {1, "lblShadowY", -1, {377, 153, 56, 16}},
    {1, "txtShadowY", -1, {393, 186, 40, 21}},
    {1, "cmdShadowNudge", 0, {348, 169, px(255), px(255)}},
    {1, "cmdShadowNudge", 1, {331, 186, px(255), px(255)}},
    {1, "cmdShadowNudge", 2, {365, 186, px(255), px(255)}},
    {1, "cmdShadowNudge", 3, {348, 203, px(255), px(255)}},
    // Hyperlink: each label above its field; the prefix box directly left of the address.
    {2, "lblHyperlink", -1, {8, 8, 110, 16}},
    {2, "cmbHyperlink", -1, {8, 26, 110, 21}},
    {2, "txtHyperlinkType", -1, {126, 26, px(735), 21}},
    {2, "lblHypeUrl", -1, {175, 8, 264, 16}},
    {2, "txtHypeUrl", -1, {175, 26, 264, 21}},
    {2, "lblHyperCc", -1, {8, 51, 211, 16}},
    {2, "txtHyperCc", -1, {8, 69, 211, 21}},
    {2, "lblHyperBcc", -1, {227, 51, 211, 16}},
    {2, "txtHyperBcc", -1, {227, 69, 211, 21}},
    {2, "lblHyperSubject", -1, {8, 94, 431, 16}},
    {2, "txtHyperSubject", -1, {8, 112, 431, 21}},
    {2, "fraHyperBody", -1, {8, 137, 431, 150}},
    {2, "ctlRTFEdit1", -1, {11, 155, 425, 129}},
    // Extender: labels left of their fields, the check boxes at the right; the drag icon laid
    // out as the mouse icon, the tool tip's box right of it.
    {3, "lblName", -1, {8, 8, 100, 21}},
    {3, "txtName", -1, {112, 8, 200, 21}},
    {3, "chkVisible", -1, {320, 8, 130, 21}},
    {3, "lblTag", -1, {8, 32, 100, 21}},
    {3, "txtTag", -1, {112, 32, 200, 21}},
    {3, "chkCausesValidation", -1, {320, 32, 130, 21}},
    {3, "lblHeight", -1, {8, 56, 100, 21}},
    {3, "txtHeight", -1, {112, 56, 60, 21}},
    {3, "lblWidth", -1, {176, 56, 60, 21}},
    {3, "txtWidth", -1, {240, 56, 60, 21}},
    {3, "chkTabStop", -1, {320, 56, 130, 21}},
    {3, "lblLeft", -1, {8, 80, 100, 21}},
    {3, "txtLeft", -1, {112, 80, 60, 21}},
    {3, "lblTop", -1, {176, 80, 60, 21}},
    {3, "txtTop", -1, {240, 80, 60, 21}},
    {3, "lblTabIndex", -1, {304, 80, 60, 21}},
    {3, "txtTabIndex", -1, {368, 80, 60, 21}},
    {3, "lblDragMode", -1, {8, 104, 100, 21}},
    {3, "cmbDragMode", -1, {112, 104, 124, 21}},
    {3, "lblIndex", -1, {304, 104, 60, 21}},
    {3, "txtIndex", -1, {368, 104, 60, 21}},
    {3, "fraDragIcon", -1, {8, 128, 71, 69}},
    {3, "imgDragIcon", -1, {14, 146, px(540), px(540)}},
    {3, "cmdDragIconChange", -1, {56, 146, px(255), px(255)}},
    {3, "cmdDragIconDelete", -1, {56, 165, px(255), px(255)}},
    {3, "lblToolTip", -1, {87, 128, 196, 16}},
    {3, "txtToolTip", -1, {87, 146, px(2940), px(1290)}},
    {3, "lblHelpContextID", -1, {8, 236, 100, 21}},
    {3, "txtHelpContextID", -1, {112, 236, 60, 21}},
    {3, "lblWhatsThisHelpID", -1, {8, 260, 100, 21}},
    {3, "txtWhatsThisHelpID", -1, {112, 260, 60, 21}},
};

// The field of that name (and index) on the widget, wherever it lies below it.
QWidget* fieldOn(QWidget& root, const char* name, int index)
{
    // The search goes through all levels below root, so fields inside a group box are found as
    // well. A widget without an index property reads as index 0, so an index is meant for members
    // of a control array. The result is null when nothing matches; placesOnTab relies on each
    // table entry being found.
    for (QWidget* w : root.findChildren<QWidget*>(QString::fromLatin1(name)))
        if (index < 0 || w->property("index").toInt() == index)
            return w;
    return nullptr;
}

// Within a pixel of its place, on each edge.
bool nearPlace(const QRect& actual, const QRect& expected)
{
    // Left, top, width and height are each compared on their own: a left edge of 113 passes for
    // 112, while 114 fails. If position and width are both off by one, the right edge may differ
    // by two.
    constexpr int kSlack = 1;
    return std::abs(actual.left() - expected.left()) <= kSlack && std::abs(actual.top() - expected.top()) <= kSlack &&
           std::abs(actual.width() - expected.width()) <= kSlack &&
           std::abs(actual.height() - expected.height()) <= kSlack;
}

// At the default font and scale 1, the page and its tab control have their sizes and every
// field of each tab stands at its place, shown on its tab.
TEST_F(Page, EveryFieldStandsAtItsPlaceOnItsTab)
{
    // A link type with a prefix, so that the prefix box shows.
    set(*label, u"Hyperlink", Variant(int16_t{1}));
    open();
    QWidget* root = platform::surfaceWidget(page->surface());
    // 498 by 337 pixels, the page's own size, although the window around it is 520 by 360.
    EXPECT_EQ(root->size(), QSize(px(7470), px(5055)));
    auto* tabs = root->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->size(), QSize(px(6765), px(4815)));
    // Must hold before the loop, which uses the tab number to index the four titles.
    ASSERT_EQ(tabs->count(), 4);
    const QString titles[] = {QStringLiteral("General"), QStringLiteral("Font"), QStringLiteral("Hyperlink"),
                              QStringLiteral("Extender")};
    for (int tab = 0; tab < tabs->count(); ++tab) {
        EXPECT_EQ(tabs->tabText(tab), titles[tab]);
        // A tab's sheet is visible only while it is the current one, so the isVisible check
        // further down needs this switch.
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        QWidget* sheet = tabs->widget(tab);
        int found = 0;
        for (const FieldPlace& f : kFieldPlaces) {
            if (f.tab != tab)
                continue;
            // Names the failing field in the output; a member of an array appears with its index,
            // as in cmdShadowNudge(2).
            SCOPED_TRACE(std::string(f.name) + (f.index < 0 ? "" : "(" + std::to_string(f.index) + ")"));
            QWidget* field = fieldOn(*sheet, f.name, f.index);
            ASSERT_NE(field, nullptr) << "on tab " << tab;
            ++found;
            // The table's places are relative to the tab's sheet, while geometry() is relative to
            // the direct parent, which may be a group box. Mapping the origin to the sheet makes
            // the two comparable.
            const QRect actual(field->mapTo(sheet, QPoint(0, 0)), field->size());
            EXPECT_TRUE(nearPlace(actual, f.place))
                << "at " << actual.x() << "," << actual.y() << " " << actual.width() << "x" << actual.height();
            // Two different questions: isVisibleTo fails if the field or a parent below the sheet
            // is hidden, while isVisible also needs the sheet and the window to be shown.
            EXPECT_TRUE(field->isVisibleTo(sheet)) << "shown on its tab";
            EXPECT_TRUE(field->isVisible()) << "shown while its tab is";
        }
        // Without this, a tab with no entries in the table would pass with nothing checked.
        EXPECT_GT(found, 0);
    }
}

// The child controls on the page: their sizes are their own, in twips, whatever the font.
bool isChildControl(const char* name)
{
    // Comparing through string_view compares the characters; two plain char pointers would be
    // compared by address.
    for (const char* control : {"ctlRotator1", "cpForeColor", "cpBackColor", "cpShadowColor"})
        if (std::string_view(name) == control)
            return true;
    return false;
}

// Where each field of a tab stands, in the pixels of the widget it lies on.
std::vector<QRect> placesOnTab(QTabWidget& tabs, int tab)
{
    // The tab is made current and the events run first, so its sheet is laid out before its fields
    // are measured.
    tabs.setCurrentIndex(tab);
    QApplication::processEvents();
    std::vector<QRect> places;
    // Keeps the order of the table, so element i here is the i-th field of that tab in any other
    // walk of the table. The rectangles are relative to each field's parent, not to the sheet.
    for (const FieldPlace& f : kFieldPlaces)
        if (f.tab == tab)
            places.push_back(fieldOn(*tabs.widget(tab), f.name, f.index)->geometry());
    return places;
}

// With a page font half as big again, the page asks for more room, every field grows (a child
// control keeps its size and moves with the rest), and no two fields side by side overlap more
// than they did.
TEST_F(Page, ALargerPageFontGrowsEveryFieldAndKeepsThemApart)
{
    open();
    QWidget* root = platform::surfaceWidget(page->surface());
    auto* tabs = root->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // The wanted size is compared rather than the actual one, since the actual size changes only
    // when the test resizes the page.
    const QSize pageBefore = root->sizeHint();
    EXPECT_EQ(pageBefore, QSize(px(7470), px(5055)));
    const QSize tabsBefore = tabs->size();
    std::vector<std::vector<QRect>> before;
    // All tabs are measured before the font changes; a tab visited later would already have grown.
    for (int tab = 0; tab < tabs->count(); ++tab)
        before.push_back(placesOnTab(*tabs, tab));

    constexpr double kLarger = 1.5;
    QFont larger = root->font();
    // Uses the fractional point size, so a font of 8.25 points becomes 12.375 and is not rounded
    // on the way.
    larger.setPointSizeF(larger.pointSizeF() * kLarger);
    root->setFont(larger);
    // The page is given the size it now asks for, so that the tab control gets room to grow.
    root->resize(root->sizeHint());
    QApplication::processEvents();

    EXPECT_GT(root->sizeHint().width(), pageBefore.width());
    EXPECT_GT(root->sizeHint().height(), pageBefore.height());
    EXPECT_GT(tabs->width(), tabsBefore.width());
    EXPECT_GT(tabs->height(), tabsBefore.height());
    // The actual growth of the tab control, which need not be exactly 1.5, sets how much an
    // existing overlap may grow.
    const double growth = static_cast<double>(tabs->width()) / tabsBefore.width();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        const std::vector<QRect> after = placesOnTab(*tabs, tab);
        // Built with the same filter and order as placesOnTab, so fields[i], before[tab][i] and
        // after[i] are the same field.
        std::vector<const FieldPlace*> fields;
        for (const FieldPlace& f : kFieldPlaces)
            if (f.tab == tab)
                fields.push_back(&f);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(std::string(fields[i]->name) + " " + std::to_string(fields[i]->index));
            const QRect& was = before[tab][i];
            const QRect& now = after[i];
            // A position may stay where it was, but it may not move left or up.
            EXPECT_GE(now.left(), was.left());
            EXPECT_GE(now.top(), was.top());
            if (isChildControl(fields[i]->name)) {
                // A child control has its size in twips, so a larger font moves it without
                // resizing it.
                EXPECT_EQ(now.size(), was.size());
            } else {
                EXPECT_GT(now.width(), was.width());
                EXPECT_GT(now.height(), was.height());
            }
            QWidget* field = fieldOn(*tabs->widget(tab), fields[i]->name, fields[i]->index);
            // Looks at the fields before i only, so each pair is checked once and no field is
            // compared with itself.
            for (std::size_t j = 0; j < i; ++j) {
                // Rectangles of fields with different parents use different origins, so an
                // intersection of them would mean nothing.
                if (fieldOn(*tabs->widget(tab), fields[j]->name, fields[j]->index)->parentWidget() !=
                    field->parentWidget())
                    continue;
                // Two fields that were apart stay apart; where they overlapped, they overlap no
                // deeper than the page grew, give or take the pixel that rounding moves an edge.
                const QRect wasBoth = was.intersected(before[tab][j]);
                const QRect nowBoth = now.intersected(after[j]);
                // Fields that merely touch count as apart: columns 8 to 67 and 68 to 127 share no
                // pixel, so their intersection is empty.
                if (wasBoth.isEmpty()) {
                    EXPECT_TRUE(nowBoth.isEmpty()) << "with " << fields[j]->name;
                    continue;
                }
                constexpr int kRounding = 1;
                // By the table, the mouse icon group covers rows 104 to 172 and the caption box
                // starts at 170, an overlap of 3 rows. With a growth of 1.5, up to 3 * 1.5 + 1 =
                // 5.5 rows would pass.
                EXPECT_LE(nowBoth.width(), wasBoth.width() * growth + kRounding) << "with " << fields[j]->name;
                EXPECT_LE(nowBoth.height(), wasBoth.height() * growth + kRounding)
                    << "with " << fields[j]->name;
            }
        }
    }
}

// Tab walks each tab's fields in the order of its rows, left to right in a row; fields that
// are disabled are passed over.
TEST_F(Page, TabVisitsTheFieldsOfEachTabInTheirOrder)
{
    constexpr int16_t kEmail = 4;  // the e-mail link type, whose fields take the focus
    set(*label, u"Hyperlink", Variant(kEmail));
    open();
    QWidget* root = platform::surfaceWidget(page->surface());
    auto* tabs = root->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    struct Case {
        int tab;
        // Object names in the expected order. The four nudge buttons share one name, so they stand
        // here as a single entry.
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0,
         {"cmbBackStyle", "chkAutoSize", "txtLabelAngle", "ctlRotator1", "cmbAlignHoriz", "chkEnabled", "cmbAlignVert",
          "cmbBorderStyle", "cmbMouseOverEffect", "cmdMouseIconChange", "cmdMouseIconDelete", "cmbMousePointer",
          "txtCaption"}},
        {1,
         {"cmbFontName", "cmbFontSize", "cpForeColor", "chkBoldFont", "chkUnderlineFont", "chkItalicFont",
          "chkStrikethroughFont", "cpBackColor", "cpShadowColor", "txtShadowX", "txtShadowY", "cmdShadowNudge"}},
        {2, {"cmbHyperlink", "txtHyperlinkType", "txtHypeUrl", "txtHyperCc", "txtHyperBcc", "txtHyperSubject", "ctlRTFEdit1"}},
        {3,
         {"txtName", "chkVisible", "txtTag", "chkCausesValidation", "txtHeight", "txtWidth", "chkTabStop", "txtLeft",
          "txtTop", "txtTabIndex", "cmbDragMode", "txtIndex", "cmdDragIconChange", "cmdDragIconDelete", "txtToolTip",
          "txtHelpContextID", "txtWhatsThisHelpID"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE("tab " + std::to_string(tc.tab));
        tabs->setCurrentIndex(tc.tab);
        QApplication::processEvents();
        QWidget* sheet = tabs->widget(tc.tab);
        std::vector<std::string> expected;
        // Drops the disabled fields from the expectation instead of listing them by hand. On this
        // label Index cannot be read, so txtIndex is disabled and falls out. For the nudge array
        // the first member found decides.
        for (const std::string& name : tc.order)
            if (QWidget* field = fieldOn(*sheet, name.c_str(), -1); field->isEnabled())
                expected.push_back(name);
        // The field of the list that holds the focus: a child control's focus lies inside it.
        const auto focused = [&]() -> std::string {
            // Climbs from the focused widget towards the sheet until a listed name turns up. The
            // result is empty when the focus is outside the sheet or on something that is not
            // listed.
            for (QWidget* w = QApplication::focusWidget(); w && w != sheet; w = w->parentWidget())
                for (const std::string& name : tc.order)
                    if (w->objectName() == QString::fromStdString(name))
                        return name;
            return {};
        };
        // Starts on the first expected field as if Tab had led there; the walk below then needs no
        // knowledge of what comes before it.
        fieldOn(*sheet, expected.front().c_str(), -1)->setFocus(Qt::TabFocusReason);
        std::vector<std::string> visited{focused()};
        // Once round the list, and more for the four members of the nudge array and the parts
        // of a child control.
        constexpr int kExtraSteps = 16;
        // The bound stops a walk that gets stuck: the Font tab has 12 names, so at most 12 + 16 =
        // 28 key presses.
        for (int step = 0; step < static_cast<int>(tc.order.size()) + kExtraSteps; ++step) {
            // Sent to whichever widget has the focus now, since that widget changes with each
            // step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const std::string now = focused();
            if (now.empty())
                break;  // off the tab's fields
            // Steps that stay inside the same field are folded into one, such as going from one
            // nudge button to the next or through the parts of a child control.
            if (now != visited.back())
                visited.push_back(now);
            // Stops once enough fields are seen, before the focus can leave the list or start
            // round again.
            if (visited.size() == expected.size())
                break;
        }
        // Compares the whole sequence, so a field that is skipped, out of order or not reached
        // before the walk ended fails here.
        EXPECT_EQ(visited, expected);
    }
}

// ---- load and change tracking ---------------------------------------------------------------

// Every caption on the page is shown whole in the page's font: no label, check box, group or
// tab cuts its text.
TEST_F(Page, EveryCaptionFitsItsField)
{
    open();
    QWidget* root = platform::surfaceWidget(page->surface());
    int checked = 0;
    // Covers the tabs that are not shown as well, since findChildren does not ask for visibility.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        // Labels and check boxes keep their caption in the text property, group boxes in title. A
        // widget without the property gives an empty string and falls back to the other one.
        const QString text = child->property("text").toString().isEmpty() ? child->property("title").toString()
                                                                            : child->property("text").toString();
        const bool caption = child->inherits("QLabel") || child->inherits("QCheckBox") || child->inherits("QGroupBox");
        if (!caption || text.isEmpty())
            continue;
        ++checked;
        // Measured with the child's own font metrics, so a caption in a different font is judged
        // by that font.
        const int needed = child->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(needed, child->width()) << text.toStdString() << " needs " << needed << " px";
    }
    // Keeps the test from passing because the search found few captions or none.
    EXPECT_GT(checked, 30) << "the page's captions were found";
}

TEST_F(Page, LoadingRaisesNoChangeAndTheFirstEditDoes)
{
    open();
    EXPECT_TRUE(A::loaded(*page));
    EXPECT_EQ(site.raised, 0);
    EXPECT_EQ(A::caption(*page).text(), label->Caption());
    // Typed as a key event and not set as text, so the change comes in the way a user's edit does.
    // One character gives exactly one raise.
    type(handle(A::caption(*page)), QStringLiteral("x"));
    EXPECT_EQ(site.raised, 1);
    EXPECT_TRUE(site.changed);
}

TEST_F(Page, ASecondSelectionChangesNothingAndApplyKeepsTheFirstLabel)
{
    open();
    Vellumark& other = form.addNew(u"Label2");
    set(other, u"Caption", Variant(u"other"));
    // The site now reports a different label, so a page that loaded again would show the caption
    // "other".
    site.controls = {&other};
    page->SelectionChanged();
    EXPECT_EQ(A::caption(*page).text(), u"Label1");
    // The edit must land on the label the page loaded first, even though the site now names the
    // second one.
    A::caption(*page).setText(u"first");
    page->ApplyChanges();
    EXPECT_EQ(label->Caption(), u"first");
    EXPECT_EQ(other.Caption(), u"other");
}

TEST_F(Page, NoLabelSelectedLoadsNothingAndApplyFailsQuietly)
{
    // The selection has to be emptied before open(), because the load inside it asks the site for
    // its count.
    site.controls = {};
    open();
    // The page counts as loaded even with no label behind it, and the apply that follows must
    // still not throw.
    EXPECT_TRUE(A::loaded(*page));
    EXPECT_NO_THROW(page->ApplyChanges());
}

TEST_F(Page, MousePointerLoadsAndApplies)
{
    struct Case {
        int16_t loaded;
        int32_t item;
        int32_t picked;
        int32_t applied;
    };
    // The list has 17 items. Items 0 to 15 stand for the pointer value of the same number and item
    // 16 stands for 99. The first row loads 99, finds item 16 selected, picks it again and gets 99
    // back; the last one loads 99, picks item 3 and gets 3.
    const Case cases[] = {{99, 16, 16, 99}, {0, 0, 15, 15}, {15, 15, 16, 99}, {99, 16, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        // A page loads once, so each case needs a new one to pick up the new value.
        page.reset();
        if (c.loaded == 99)
            label->setMouseIcon(nullptr);
        set(*label, u"MousePointer", Variant(c.loaded));
        open();
        EXPECT_EQ(A::pointer(*page).currentIndex(), c.item);
        A::pointer(*page).setCurrentIndex(c.picked);
        page->ApplyChanges();
        EXPECT_EQ(get(*label, u"MousePointer").toLong(), c.applied);
    }
}

TEST_F(Page, AListWithNoSelectionAppliesMinusOne)
{
    set(*label, u"BackStyle", Variant(int16_t{1}));
    open();
    // -1 is how Qt clears a list's selection. Apply passes it on as it stands instead of falling
    // back to a default or keeping the old value of 1.
    A::backStyle(*page).setCurrentIndex(-1);
    page->ApplyChanges();
    EXPECT_EQ(get(*label, u"BackStyle").toLong(), -1);
}

TEST_F(Page, AnAngleThatIsNoNumberSkipsTheRestOfGeneralOnly)
{
    open();
    // AutoSize is written before the angle and Enabled after it, so these two show on which side
    // of the failure a write lies.
    A::autoSize(*page).setCheckState(Qt::Checked);
    A::enabled(*page).setCheckState(Qt::Unchecked);
    // The text cannot be read as a number, so the apply of the General group stops here and leaves
    // the rest of that group unwritten.
    ppgeneral::setTextOf(A::angle(*page), u"abc");
    ppgeneral::setTextOf(A::shadowX(*page), u"7");
    ppgeneral::setTextOf(A::url(*page), u"example.org");
    A::caption(*page).setText(u"after");
    page->ApplyChanges();
    EXPECT_TRUE(get(*label, u"AutoSize").toBool());
    EXPECT_TRUE(get(*label, u"Enabled").toBool()) << "Enabled comes after LabelAngle";
    // The shadow, the address and the caption lie outside the group that failed, so all three are
    // still written.
    EXPECT_EQ(get(*label, u"ShadowX").toLong(), 7);
    EXPECT_EQ(get(*label, u"HyperUrl").toString(), u"example.org");
    EXPECT_EQ(label->Caption(), u"after");
}

TEST_F(Page, ApplyEndsWithTheCaptionOfTheBox)
{
    open();
    A::caption(*page).setText(u"one\r\ntwo");
    // Sets up trouble in two places, a shadow offset that is no number and a list with no
    // selection. The caption must be written in spite of both, with its line break intact.
    ppgeneral::setTextOf(A::shadowY(*page), u"not a number");
    A::backStyle(*page).setCurrentIndex(-1);
    page->ApplyChanges();
    EXPECT_EQ(label->Caption(), u"one\r\ntwo");
}

TEST_F(Page, AnUnreadableIndexDisablesItsFieldAndLabel)
{
    open();
    // The label was added by name alone and its Index cannot be read. That failure turns off the
    // field and its label, while Name, tested below, loads as usual.
    EXPECT_FALSE(A::index(*page).isEnabled());
    EXPECT_FALSE(A::indexLabel(*page).isEnabled());
    EXPECT_TRUE(A::name(*page).isEnabled());
    EXPECT_EQ(ppgeneral::textOf(A::name(*page)), u"Label1");
}

// A host whose extender lacks some properties: every other call goes to the form's site.
class PartialSite final : public ControlSite {
public:
    // Passes reads and writes on to the real extender, except for one property name, which it
    // refuses both ways. An empty name refuses none of the real properties, which makes the
    // wrapper a plain pass-through.
    class Extender final : public Dispatch {
    public:
        Extender(std::shared_ptr<Dispatch> inner, std::u16string missing) : m_inner(std::move(inner)), m_missing(std::move(missing)) {}
        Variant getProperty(std::u16string_view name) override
        {
            // The check comes first and leaves by an error, so a refused name does not reach the
            // real extender.
            refuse(name);
            return m_inner->getProperty(name);
        }
        void setProperty(std::u16string_view name, const Variant& v) override
        {
            refuse(name);
            m_inner->setProperty(name, v);
        }

    private:
        void refuse(std::u16string_view name)
        {
            // Ignores case, so a refused property cannot be reached by a different spelling of its
            // name.
            if (equalsIgnoreCase(name, m_missing))
                vm::raise(err::kNotSupported, "Object doesn't support this property or method: " + toUtf8(name));
        }
        // Shared ownership keeps the real extender alive for as long as this wrapper is in use.
        std::shared_ptr<Dispatch> m_inner;
        std::u16string m_missing;
    };
    // Runs on each property change the label reports, before the host hears of it.
    std::function<void(std::u16string_view)> watch;

    // Fetches the real extender once and wraps it. The inner site is held by reference only, so it
    // must outlive this object.
    PartialSite(ControlSite& inner, std::u16string missing)
        : m_inner(inner), m_extender(std::make_shared<Extender>(inner.extender(), std::move(missing)))
    {
    }
    bool ambientUserMode() override { return m_inner.ambientUserMode(); }
    std::u16string ambientDisplayName() override { return m_inner.ambientDisplayName(); }
    std::shared_ptr<StdFont> ambientFont() override { return m_inner.ambientFont(); }
    // The one place where the label gets something other than the real site's answer.
    std::shared_ptr<Dispatch> extender() override { return m_extender; }
    void propertyChanged(std::u16string_view name) override
    {
        // watch is empty unless a test sets it, and calling an empty std::function would throw. It
        // runs before the call is passed on, so it sees the label as it is at the moment of the
        // change.
        if (watch)
            watch(name);
        m_inner.propertyChanged(name);
    }
    bool canPropertyChange(std::u16string_view name) override { return m_inner.canPropertyChange(name); }
    void raiseEvent(std::u16string_view name, int32_t dispid, std::span<Variant> args) override
    {
        m_inner.raiseEvent(name, dispid, args);
    }
    WindowHandle containerWindow() override { return m_inner.containerWindow(); }

private:
    ControlSite& m_inner;
    std::shared_ptr<Dispatch> m_extender;
};

// Each extender property the host cannot give disables its field and label; a check box alone
// for the three boxes, the whole group for DragIcon. The other fields load as usual.
TEST_F(Page, AnExtenderPropertyTheHostLacksDisablesItsField)
{
    struct Case {
        const char16_t* missing;
        // A function rather than a list of pointers, because each case runs on pages that are
        // created later.
        std::function<std::vector<bool>(ppGeneral&)> enabled;  // field, label (where one stands)
    };
    const Case cases[] = {
        {u"DragMode", [](ppGeneral& p) { return std::vector<bool>{A::dragMode(p).isEnabled(), A::dragModeLabel(p).isEnabled()}; }},
        {u"Tag", [](ppGeneral& p) { return std::vector<bool>{A::tag(p).isEnabled(), A::tagLabel(p).isEnabled()}; }},
        {u"ToolTipText",
         [](ppGeneral& p) { return std::vector<bool>{A::toolTip(p).isEnabled(), A::toolTipLabel(p).isEnabled()}; }},
        {u"CausesValidation", [](ppGeneral& p) { return std::vector<bool>{A::causesValidation(p).isEnabled()}; }},
        {u"DragIcon", [](ppGeneral& p) { return std::vector<bool>{A::dragIconFrame(p).isEnabled()}; }},
    };
    // Kept so that the label can be given its real site back after each case.
    Site& realSite = form.siteOf(*label);
    // First a page with the full host: if a field were disabled for some other reason, the checks
    // for disabled fields below would prove nothing.
    open();
    for (const Case& c : cases)
        for (const bool on : c.enabled(*page))
            EXPECT_TRUE(on) << toUtf8(c.missing) << " is enabled when the host has it";
    // Same order as in TearDown: the surface leaves the window first, then the page goes.
    releaseChildControl(page->surface());
    page.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.missing));
        PartialSite partial(realSite, c.missing);
        // Must happen before open(), since the extender properties are read while the page loads.
        label->surface().setSite(&partial);
        open();
        for (const bool on : c.enabled(*page))
            EXPECT_FALSE(on);
        EXPECT_TRUE(A::name(*page).isEnabled()) << "the other fields load";
        EXPECT_EQ(ppgeneral::textOf(A::name(*page)), u"Label1");
        // The page goes before the site is switched back, so that it does not outlast the wrapped
        // extender it was loaded from.
        releaseChildControl(page->surface());
        page.reset();
        // The label was given the address of partial, which ends with this pass of the loop, so
        // the real site must be back before then.
        label->surface().setSite(&realSite);
    }
}

// Apply empties the caption first and gives it back last: every other property is written while
// the label's caption is empty, whichever of them fail.
TEST_F(Page, TheCaptionIsTheLastApplyStep)
{
    Site& realSite = form.siteOf(*label);
    // With an empty name nothing is refused; this wrapper is here only for its watch function.
    PartialSite watching(realSite, u"");
    label->surface().setSite(&watching);
    open();
    A::caption(*page).setText(u"given back");
    // Makes the General group fail half way, so the test also covers an apply that meets an error.
    ppgeneral::setTextOf(A::angle(*page), u"not a number");
    ppgeneral::setTextOf(A::shadowX(*page), u"3");
    struct Change {
        // Owned copies: the name arrives as a view that may not last beyond the call, and the
        // caption changes again before the checks.
        std::u16string name, caption;
    };
    std::vector<Change> changes;
    // Records the caption together with the name at the moment of each change. Reading the caption
    // after the apply would show only its final value.
    watching.watch = [&](std::u16string_view name) { changes.push_back({std::u16string(name), label->Caption()}); };
    page->ApplyChanges();
    // The function holds references to locals of this test, so it is removed as soon as the apply
    // is done.
    watching.watch = nullptr;
    label->surface().setSite(&realSite);
    // At least three changes are needed: the caption emptied, one write between, and the caption
    // given back. It also guards front() and back(), which need a vector that is not empty.
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes.front().name, u"Caption");
    EXPECT_EQ(changes.front().caption, u"");
    EXPECT_EQ(changes.back().name, u"Caption");
    EXPECT_EQ(changes.back().caption, u"given back");
    bool shadowWritten = false;
    // Leaves out the first and the last entry, which are the two caption writes. Writing i + 1 <
    // size avoids subtracting from an unsigned size.
    for (std::size_t i = 1; i + 1 < changes.size(); ++i) {
        EXPECT_EQ(changes[i].caption, u"") << toUtf8(changes[i].name) << " is written while the caption is empty";
        shadowWritten = shadowWritten || changes[i].name == u"ShadowX";
    }
    EXPECT_TRUE(shadowWritten) << "the groups after a failed one still run";
}

TEST_F(Page, IndexTextAppliesMinusOneUnlessItIsANumberNotBelowZero)
{
    open();
    struct Case {
        const char16_t* text;
        Variant value;
    };
    // Text that is empty, no number or below zero becomes the number -1. Good text is passed on as
    // text: "4" gives the string "4" and not the number 4, and "0" is the lowest that passes.
    const Case cases[] = {{u"", Variant(int32_t{-1})},
                          {u"abc", Variant(int32_t{-1})},
                          {u"-3", Variant(int32_t{-1})},
                          {u"0", Variant(u"0")},
                          {u"4", Variant(u"4")}};
    for (const Case& c : cases) {
        // The Index field is disabled on this label, but setting its text from code works all the
        // same.
        ppgeneral::setTextOf(A::index(*page), c.text);
        const Variant v = A::indexValue(*page);
        // The kind is checked besides the value, because a number and a text of the same digits
        // have to be told apart here.
        EXPECT_EQ(v.kind(), c.value.kind()) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_TRUE(v.valueEquals(c.value));
    }
}

TEST_F(Page, ACheckBoxClickOnlyTicksOrClears)
{
    open();
    QCheckBox& box = A::autoSize(*page);
    // The third row is the grey state: a click turns it into a tick, and none of the three clicks
    // ends in grey.
    const struct {
        Qt::CheckState before, after;
    } cases[] = {{Qt::Unchecked, Qt::Checked}, {Qt::Checked, Qt::Unchecked}, {Qt::PartiallyChecked, Qt::Checked}};
    for (const auto& c : cases) {
        box.setCheckState(c.before);
        click(platform::handleOf(&box));
        EXPECT_EQ(box.checkState(), c.after);
    }
}

TEST_F(Page, ListsAreFilledOnceWithNothingSelectedPastTheirItems)
{
    open();
    // Sixteen pointer values, 0 to 15, and one more item for 99.
    EXPECT_EQ(A::pointer(*page).count(), 17);
    EXPECT_EQ(A::fontSize(*page).count(), 16);
    // The size of the new label's font, shown with a decimal point and not rounded to a whole
    // number.
    EXPECT_EQ(A::fontSize(*page).currentText(), QStringLiteral("8.25"));
    EXPECT_EQ(A::dragMode(*page).count(), 2);
    QComboBox& fonts = A::fontName(*page);
    // With fewer than two names the loop below would compare nothing.
    ASSERT_GT(fonts.count(), 1);
    // Compares each name with the one before it, ignoring case. Equal neighbours are allowed,
    // since the result may be 0.
    for (int i = 1; i < fonts.count(); ++i)
        EXPECT_LE(QString::compare(fonts.itemText(i - 1), fonts.itemText(i), Qt::CaseInsensitive), 0);
    EXPECT_EQ(fonts.currentText(), QString::fromStdU16String(label->Font()->name()));
}

// ---- editors ----------------------------------------------------------------------------------

TEST(LineBreak, ReplacesTheSelectionWithCrLf)
{
    struct Case {
        const char16_t* text;
        int32_t caret, selected;
        const char16_t* result;
        int32_t newCaret;
    };
    // The caret ends behind the two inserted characters. In the second row the caret at 1 with one
    // character selected replaces the b, giving a caret of 1 + 2 = 3. In the last row both numbers
    // lie past the end of "ab": the caret is pulled back to 2, nothing is removed and the new
    // caret is 4.
    const Case cases[] = {{u"abc", 3, 0, u"abc\r\n", 5},
                          {u"abc", 1, 1, u"a\r\nc", 3},
                          {u"", 0, 0, u"\r\n", 2},
                          {u"abc", 0, 3, u"\r\n", 2},
                          {u"ab", 9, 4, u"ab\r\n", 4}};
    for (const Case& c : cases) {
        const editors::LineBreak b = editors::insertLineBreak(c.text, c.caret, c.selected);
        EXPECT_EQ(b.text, c.result);
        EXPECT_EQ(b.caret, c.newCaret);
    }
}

TEST(Numbers, ReadAndWrittenWithADecimalPoint)
{
    EXPECT_EQ(editors::numberFromText(u"1.5"), 1.5);
    // Text that is no number gives no value at all, so a caller can tell it from a real 0. The
    // same holds for empty text.
    EXPECT_EQ(editors::numberFromText(u"abc"), std::nullopt);
    EXPECT_EQ(editors::numberFromText(u""), std::nullopt);
    // A whole number is written without a decimal point or trailing zeros.
    EXPECT_EQ(editors::singleText(45.0f), u"45");
    EXPECT_EQ(editors::singleText(22.5f), u"22.5");
    EXPECT_EQ(editors::doubleText(2.5), u"2.5");
}

TEST_F(Page, EnterInAMultiLineBoxInsertsOneLineBreak)
{
    open();
    struct Case {
        int32_t caret, selected;
        const char16_t* result;
        int32_t newCaret;
    };
    // The same rule as for insertLineBreak, but now through a real key press on the widget.
    const Case cases[] = {{3, 0, u"abc\r\n", 5}, {1, 1, u"a\r\nc", 3}};
    A::hyperlink(*page).setCurrentIndex(ppgeneral::kEmailHyperlink);  // the body box takes keys
    for (MultiLineBox* box : {&A::caption(*page), &A::body(*page)}) {
        for (const Case& c : cases) {
            box->setText(u"abc");
            box->setSelStart(c.caret);
            box->setSelLength(c.selected);
            // The event carries both the Return key and its "\r" text, as a real press does. Only
            // one break may come of it, not one for the key and another for the character.
            key(handle(*box), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            EXPECT_EQ(box->text(), c.result);
            EXPECT_EQ(box->selStart(), c.newCaret);
            EXPECT_EQ(box->selLength(), 0);
        }
    }
}

TEST_F(Page, TypingInAMultiLineBoxKeepsItsLineBreaksExactly)
{
    open();
    MultiLineBox& box = A::caption(*page);
    // Mixes three kinds of line break, CR LF, a lone LF and a lone CR; none of them may be
    // rewritten by an edit elsewhere in the text.
    box.setText(u"a\r\nb\nc\rd");
    // Positions count each character of a break: a, CR, LF and b make 4.
    box.setSelStart(4);  // after the b
    type(handle(box), QStringLiteral("X"));
    EXPECT_EQ(box.text(), u"a\r\nbX\nc\rd");
    EXPECT_EQ(box.selStart(), 5);
    key(handle(box), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    type(handle(box), QStringLiteral("Y"));
    // Enter adds a CR LF pair of its own, while the lone LF and the lone CR from the start are
    // still there.
    EXPECT_EQ(box.text(), u"a\r\nbX\r\nY\nc\rd");
}

TEST_F(Page, EnterInASingleLineBoxIsNotHandled)
{
    open();
    // Without special handling a CR could end up in the name; the text must stay as it was loaded.
    key(handle(A::name(*page)), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(ppgeneral::textOf(A::name(*page)), u"Label1");
}

TEST_F(Page, NudgesStepTheShadowBoxesByOne)
{
    open();
    struct Case {
        int button;
        // A pointer to one of the access functions, so that a row can name its box before the page
        // is at hand.
        QLineEdit& (*box)(ppGeneral&);
        const char16_t* before;
        const char16_t* after;
    };
    // Up and left subtract one, down and right add one. A fraction is kept, so 1.5 becomes 2.5,
    // and text that is no number stays untouched instead of being taken as 0.
    const Case cases[] = {{0, A::shadowY, u"0", u"-1"},
                          {3, A::shadowY, u"-1", u"0"},
                          {1, A::shadowX, u"0", u"-1"},
                          {2, A::shadowX, u"1.5", u"2.5"},
                          {2, A::shadowX, u"abc", u"abc"}};
    for (const Case& c : cases) {
        ppgeneral::setTextOf(c.box(*page), c.before);
        click(handle(A::nudge(*page, c.button)));
        EXPECT_EQ(ppgeneral::textOf(c.box(*page)), c.after);
    }
    // The box may hold a fraction, but the label's ShadowX is a whole number, so the rounding
    // happens on apply.
    ppgeneral::setTextOf(A::shadowX(*page), u"1.5");
    click(handle(A::nudge(*page, 2)));
    page->ApplyChanges();
    EXPECT_EQ(get(*label, u"ShadowX").toLong(), 2);  // 2.5 to the even neighbour
}

TEST_F(Page, HyperlinkTypeSwitchesPrefixAndEmailItems)
{
    open();
    // Filled before any switching, to show that turning the e-mail fields off does not empty them.
    ppgeneral::setTextOf(A::cc(*page), u"cc@example.org");
    struct Case {
        int32_t type;
        const char16_t* prefix;
        bool email;
    };
    // Type 4 is the e-mail link with its own fields; types 0 and 5 have no prefix, so the prefix
    // box is hidden.
    const Case cases[] = {{4, u"mailto:", true}, {1, u"http://", false}, {0, u"", false}, {5, u"", false}};
    for (const Case& c : cases) {
        A::hyperlink(*page).setCurrentIndex(c.type);
        EXPECT_EQ(ppgeneral::textOf(A::prefix(*page)), c.prefix);
        // The prefix is empty when its first character is the terminating zero. isHidden asks
        // about the box itself, whereas isVisible would be false whenever another tab is in front.
        EXPECT_EQ(!A::prefix(*page).isHidden(), *c.prefix != 0);
        EXPECT_EQ(A::cc(*page).isEnabled(), c.email);
        EXPECT_EQ(A::body(*page).isEnabled(), c.email);
        EXPECT_TRUE(A::url(*page).isEnabled());
        EXPECT_EQ(ppgeneral::textOf(A::cc(*page)), u"cc@example.org");
    }
    // The last type in the list is 5, where the Cc field is disabled, yet its text is still
    // written to the label.
    page->ApplyChanges();
    EXPECT_EQ(get(*label, u"HyperCc").toString(), u"cc@example.org");
}

TEST_F(Page, IconChangeCancelAndErrorAndDelete)
{
    QTemporaryDir dir;
    // The suffix fits the dialog's icon filter but the content is plain text, so the failure comes
    // from loading and not from choosing the file.
    const std::string notPicture = dir.filePath(QStringLiteral("text.ico")).toStdString();
    {
        FILE* f = std::fopen(notPicture.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ASSERT_GT(std::fputs("not a picture", f), 0);
        ASSERT_EQ(std::fclose(f), 0);
    }
    const std::string png = dir.filePath(QStringLiteral("icon.png")).toStdString();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(png)));

    open();
    // The answers are used up in order, one for each opening of the dialog: cancelled, a file that
    // is no picture, then a good one. They must be in place before the first click.
    platform::scriptFileDialog({std::nullopt, notPicture, png});
    click(handle(A::mouseIconChange(*page)));
    // A cancelled dialog changes nothing, shows no message and leaves the page unchanged.
    EXPECT_EQ(A::mouseIcon(*page), nullptr);
    EXPECT_EQ(site.raised, 0);
    EXPECT_TRUE(platform::messagesShown().empty());
    ASSERT_EQ(platform::fileDialogOpenings().size(), 1u);
    EXPECT_EQ(platform::fileDialogOpenings()[0], u"Icons (*.ico *.cur);;All Files (*)");

    click(handle(A::mouseIconChange(*page)));
    // A failed load tells the user with one message, and it does not mark the page as changed.
    ASSERT_EQ(platform::messagesShown().size(), 1u);
    EXPECT_EQ(platform::messagesShown()[0].text, u"Error loading picture");
    EXPECT_EQ(platform::messagesShown()[0].icon, MessageIcon::Critical);
    EXPECT_EQ(site.raised, 0);

    click(handle(A::mouseIconChange(*page)));
    ASSERT_NE(A::mouseIcon(*page), nullptr);
    // One raise after three clicks: neither the cancelled nor the failed attempt counted.
    EXPECT_EQ(site.raised, 1);
    page->ApplyChanges();
    EXPECT_NE(get(*label, u"MouseIcon").toPicture(), nullptr);

    // Deleting twice gives two more raises, 1 + 2 = 3, as the button reports a change without
    // looking whether there was a picture.
    click(handle(A::mouseIconDelete(*page)));
    click(handle(A::mouseIconDelete(*page)));
    EXPECT_EQ(A::mouseIcon(*page), nullptr);
    EXPECT_EQ(site.raised, 3);  // also when it was empty already
    page->ApplyChanges();
    // The deletion has to reach the label too: after the apply the icon written earlier is gone.
    EXPECT_EQ(get(*label, u"MouseIcon").toPicture(), nullptr);
}

TEST_F(Page, DialAndAngleBoxFollowEachOther)
{
    set(*label, u"LabelAngle", Variant(22.5f));
    open();
    EXPECT_EQ(ppgeneral::textOf(A::angle(*page)), u"22.5");
    EXPECT_FLOAT_EQ(A::dial(*page).Angle(), 22.5f);
    // Moves the platform's clock on by the dial's initial interval, so that start-up is over
    // before the test acts on the dial.
    platform::advanceTime(ctlRotator::kInitIntervalMs);

    int dialChanges = 0;
    // Counts the changes the dial itself reports. An angle that comes from the box must not be
    // reported back, or the box would be rewritten while the user is still typing.
    A::dial(*page).setOnChanged([&] { ++dialChanges; });
    clear(handle(A::angle(*page)));
    // Two key presses, so the box holds "9" before it holds "90"; only the final angle is checked.
    type(handle(A::angle(*page)), QStringLiteral("90"));
    EXPECT_FLOAT_EQ(A::dial(*page).Angle(), 90.0f);
    EXPECT_EQ(dialChanges, 0);
    EXPECT_GT(site.raised, 0);
    // The text is now "90x", which is no number, so the dial keeps its last good angle.
    type(handle(A::angle(*page)), QStringLiteral("x"));  // "90x" keeps the dial
    EXPECT_FLOAT_EQ(A::dial(*page).Angle(), 90.0f);
}

TEST_F(Page, TurningTheDialWritesTheAngleBox)
{
    open();
    platform::advanceTime(ctlRotator::kInitIntervalMs);
    ctlRotator& dial = A::dial(*page);
    // A click below the centre, on the 90 degree marker.
    QWidget* face = platform::surfaceWidget(dial.surface());
    // Vertical pixels grow downwards, so adding the radius to the centre gives the lowest point of
    // the circle, which is 90 degrees here.
    const QPointF at(dial.centerX(), dial.centerY() + dial.radius());
    // Sent by hand because click() aims at the middle of a widget, and here the position decides
    // the angle.
    QMouseEvent down(QEvent::MouseButtonPress, at, face->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(face, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, face->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(face, &up);
    EXPECT_FLOAT_EQ(dial.Angle(), 90.0f);
    // The dial's angle is written to the box as a plain number, without decimals.
    EXPECT_EQ(ppgeneral::textOf(A::angle(*page)), u"90");
    EXPECT_GT(site.raised, 0);
}

// A nudge of the dial writes the angle box, marks the page changed and leaves the keyboard focus
// on the dial's sink, out of sight, not on the button that was clicked.
TEST_F(Page, ADialNudgeMovesTheFocusToTheSink)
{
    set(*label, u"LabelAngle", Variant(10.0f));
    open();
    // Without an active window Qt reports no focus widget, and the checks at the end would have
    // nothing to look at.
    QApplication::setActiveWindow(window.get());
    platform::advanceTime(ctlRotator::kInitIntervalMs);
    QWidget* face = platform::surfaceWidget(A::dial(*page).surface());
    QWidget* up = nullptr;
    // The button is found by its "+" text, since the dial offers no access to it here.
    for (QWidget* b : face->findChildren<QWidget*>())
        if (b->property("text").toString() == QLatin1String("+"))
            up = b;
    ASSERT_NE(up, nullptr);
    // Puts the focus on the angle box first, so that finding it inside the dial later proves that
    // the nudge moved it.
    A::angle(*page).setFocus();
    // Taken right before the click, so that only a raise caused by the click satisfies the check
    // below.
    const int before = site.raised;
    click(platform::handleOf(up));
    // One nudge adds one degree to the 10 that was loaded.
    EXPECT_EQ(ppgeneral::textOf(A::angle(*page)), u"11");
    EXPECT_GT(site.raised, before);
    QWidget* sink = QApplication::focusWidget();
    ASSERT_NE(sink, nullptr);
    EXPECT_NE(sink, up);
    EXPECT_TRUE(face->isAncestorOf(sink)) << "the sink is the dial's own";
    // The sink can hold the focus although it lies wholly outside the dial's area, so nothing of
    // it is seen.
    EXPECT_FALSE(sink->geometry().intersects(face->rect())) << "the sink is out of sight";
}

TEST_F(Page, PreviewDrawsTheFontNameCentredWithItsShadow)
{
    open();
    // Three different colours for text, ground and shadow let a single pixel tell which of them it
    // belongs to.
    A::fore(*page).setColor(0x000000);
    A::back(*page).setColor(0xFFFFFF);
    A::shadow(*page).setColor(0x0000FF);
    pick(A::fontName(*page), QStringLiteral("Liberation Sans"));
    A::fontSize(*page).setEditText(QStringLiteral("12"));
    EXPECT_EQ(A::previewText(*page), u"Liberation Sans");
    PictureBox& pic = A::preview(*page);

    // Columns and rows that hold text pixels of one colour.
    const auto bounds = [&](int64_t color) {
        // Starts inside out, so that the first hit sets all four edges. If the colour does not
        // occur, right stays at -1, which the callers test for.
        Rect r{pic.pixelWidth(), pic.pixelHeight(), -1, -1};
        for (int y = 0; y < pic.pixelHeight(); ++y)
            for (int x = 0; x < pic.pixelWidth(); ++x)
                if (pic.point(x, y) == color) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    r.bottom = std::max(r.bottom, y);
                }
        return r;
    };
    ppgeneral::setTextOf(A::shadowX(*page), u"0");
    ppgeneral::setTextOf(A::shadowY(*page), u"0");
    // With an offset of 0 the shadow lies exactly under the text; these bounds are the reference
    // for what follows.
    const Rect centred = bounds(0x000000);
    ASSERT_GE(centred.right, 0);
    // left + right is twice the middle of the text, so a limit of 4 lets the middle be about 2
    // pixels off. The vertical limit of 8 allows about 4, since letters do not fill the height of
    // their line evenly.
    EXPECT_LE(std::abs((centred.left + centred.right) - pic.pixelWidth()), 4);
    EXPECT_LE(std::abs((centred.top + centred.bottom) - pic.pixelHeight()), 8);

    ppgeneral::setTextOf(A::shadowX(*page), u"5");
    ppgeneral::setTextOf(A::shadowY(*page), u"3");
    const Rect text = bounds(0x000000);
    // The offset moves the shadow and not the text, so the text stays centred.
    EXPECT_EQ(text.left, centred.left);
    const Rect shadowPixels = bounds(0x0000FF);
    ASSERT_GE(shadowPixels.right, 0);
    // Right and bottom are compared because the shadow sticks out from under the text there; its
    // left and top edges may be covered by the text itself.
    EXPECT_EQ(shadowPixels.right, centred.right + 5);
    EXPECT_EQ(shadowPixels.bottom, centred.bottom + 3);

    // A size that is no number keeps the last picture.
    A::fontSize(*page).setEditText(QStringLiteral("big"));
    // The offsets have not changed, so equal bounds mean that the earlier drawing is still there.
    EXPECT_EQ(bounds(0x0000FF), shadowPixels);
}

TEST_F(Page, FontEditsReachTheLabelOnlyOnApply)
{
    open();
    // A copy of the name, not a reference, so that it keeps the old value when the font changes.
    const std::u16string before = label->Font()->name();
    pick(A::fontName(*page), QStringLiteral("DejaVu Serif"));
    // The pick changes the page alone; a page working directly on the label's font object would
    // fail here.
    EXPECT_EQ(label->Font()->name(), before);
    page->ApplyChanges();
    EXPECT_EQ(label->Font()->name(), u"DejaVu Serif");
}

// A label with every property away from its default, applied without edits, saves the same bag.
TEST_F(Page, RoundTripWithoutEditsKeepsThePropertyBag)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 255));
    ASSERT_TRUE(image.save(png));

    // The font differs from a new label's in name, size and style, so an attribute lost on the way
    // through the page shows up in the comparison.
    auto font = StdFont::create();
    font->setName(u"DejaVu Serif");
    font->setSize(Currency::fromDouble(13.5));
    font->setBold(true);
    font->setItalic(true);
    font->setUnderline(true);
    font->setStrikethrough(true);
    set(*label, u"Font", Variant(font));
    set(*label, u"Caption", Variant(u"line one\r\nline two"));
    set(*label, u"LabelAngle", Variant(12.34567f));
    set(*label, u"AutoSize", Variant::boolean(true));
    set(*label, u"Enabled", Variant::boolean(false));
    set(*label, u"BackStyle", Variant(int16_t{2}));
    set(*label, u"AlignHoriz", Variant(int16_t{3}));
    set(*label, u"AlignVert", Variant(int16_t{2}));
    set(*label, u"BorderStyle", Variant(int16_t{7}));
    set(*label, u"MouseOverEffect", Variant(int16_t{5}));
    set(*label, u"MouseIcon", Variant(Picture::loadFile(png.toStdString())));
    set(*label, u"MousePointer", Variant(int16_t{99}));
    set(*label, u"ForeColor", Variant(int32_t{0x123456}));
    set(*label, u"BackColor", Variant(int32_t{0x654321}));
    set(*label, u"ShadowColor", Variant(static_cast<int32_t>(0x80000005)));
    set(*label, u"ShadowX", Variant(int32_t{-4}));
    set(*label, u"ShadowY", Variant(int32_t{6}));
    set(*label, u"Hyperlink", Variant(int16_t{4}));
    set(*label, u"HyperUrl", Variant(u"me@example.org"));
    set(*label, u"HyperCc", Variant(u"cc@example.org"));
    set(*label, u"HyperBcc", Variant(u"bcc@example.org"));
    set(*label, u"HyperSubject", Variant(u"Subject"));
    set(*label, u"HyperBody", Variant(u"Body\r\nsecond"));
    // Settled before the first snapshot and again before the second, so both bags are taken in the
    // same state.
    form.settle();

    HostPropertyBag before;
    label->UserControl_WriteProperties(before);
    open();
    // Values go back to the label by way of the page's widgets. The angle 12.34567 passes through
    // the text of a box, for instance, and must come back as the very same number.
    page->ApplyChanges();
    form.settle();
    HostPropertyBag after;
    label->UserControl_WriteProperties(after);

    // The loop below uses one index for both bags, so they must be equally long.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto& [key, value] = before.entries()[i];
        SCOPED_TRACE(std::string(key.begin(), key.end()));
        // The keys must match position by position, so the order in which properties are saved is
        // checked as well.
        EXPECT_EQ(after.entries()[i].first, key);
        const Variant& a = after.entries()[i].second;
        // Fonts and pictures are objects, so they are compared by attributes and by bytes; a
        // different object with the same content is accepted.
        if (value.kind() == VarKind::Font)
            EXPECT_TRUE(value.toFont()->sameAttributes(*a.toFont()));
        else if (value.kind() == VarKind::Picture)
            EXPECT_EQ(value.toPicture()->bytes(), a.toPicture()->bytes());
        else
            EXPECT_TRUE(value.valueEquals(a)) << dispatch::valueToText(value).size();
    }
}

}  // namespace
}  // namespace vm
