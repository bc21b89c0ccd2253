// ppGeneral: the label's property page. Four tabs (General, Font, Hyperlink, Extender) that
// load the selected label and its extender once, track the user's edits, and write every
// field back on apply. The editors' behaviour between load and apply is in editors.cpp.
#pragma once

#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filedialog.h"
#include "platform/picturebox.h"
#include "platform/usercontrol.h"
#include "platform/variant.h"
#include "propertypage/colorpick/colorpick.h"
#include "propertypage/multilinebox.h"
#include "propertypage/propertypage.h"
#include "propertypage/rotator/ctlrotator.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vm {

class Picture;
class PlacedLayout;
class StdFont;
class Vellumark;

namespace ppgeneral {
// The page's client area and its tab control, in twips.
inline constexpr double kPageWidth = 7470;
inline constexpr double kPageHeight = 5055;
inline constexpr double kTabWidth = 6765;
inline constexpr double kTabHeight = 4815;
inline constexpr int kTabGeneral = 0;
inline constexpr int kTabFont = 1;
inline constexpr int kTabHyperlink = 2;
inline constexpr int kTabExtender = 3;
inline constexpr int kTabCount = 4;
// The item of cmbMousePointer that stands for the custom pointer.
inline constexpr int32_t kCustomPointerItem = 16;
inline constexpr int32_t kEmailHyperlink = 4;
inline constexpr int kNudgeCount = 4;
inline constexpr char16_t kPictureError[] = u"Error loading picture";
inline constexpr char16_t kIconFilter[] = u"Icons (*.ico *.cur);;All Files (*)";

// A check box counts as ticked only when it is checked: greyed counts as off.
bool isTicked(const QCheckBox& box);
// The text of a one-line box, and a new one for it.
std::u16string textOf(const QLineEdit& box);
void setTextOf(QLineEdit& box, std::u16string_view text);
// Adds an item at the end of a list; it selects nothing and keeps a typed text.
void addListItem(QComboBox& combo, std::u16string_view text);
// Shows the picture at the view's top left corner; no picture clears it.
void showImage(QLabel& view, const Picture* picture);
}  // namespace ppgeneral

class ppGeneral final : public PropertyPage {
public:
    explicit ppGeneral(PropertyPageSite& site);
    ~ppGeneral() override;
    ppGeneral(const ppGeneral&) = delete;
    ppGeneral& operator=(const ppGeneral&) = delete;

    UserControl& surface() override { return m_surface; }
    std::u16string_view caption() const override { return u"Properties"; }
    void SelectionChanged() override;
    void ApplyChanges() override;

private:
    friend struct ppGeneralAccess;

    // An icon group's image and the picture it shows.
    struct IconImage {
        QLabel* view{nullptr};
        std::shared_ptr<Picture> picture;
    };

    // One extender property and the field that shows it.
    struct ExtenderField {
        std::u16string_view name;
        std::function<void(const Variant&)> load;
        std::function<Variant()> value;
        std::function<void()> disable;
        bool object{false};
    };

    // Each tab's fields go on the layout of its page.
    void BuildGeneral(PlacedLayout& on);
    void BuildFont(PlacedLayout& on);
    void BuildHyperlink(PlacedLayout& on);
    void BuildExtender(PlacedLayout& on);
    void BuildExtenderFields();
    // A multi-line box of the page: it marks the page changed and takes Enter as a line break.
    MultiLineBox* BuildMultiLine(PlacedLayout& on, const char* name, std::u16string_view accessibleName,
                                 MultiLineBox::ScrollBars scrollBars, QRect place);
    // An icon group ("MouseIcon", "DragIcon") with its top left corner at the point: the image
    // with its change and delete buttons.
    QGroupBox* BuildIconGroup(PlacedLayout& on, QPoint corner, std::u16string_view title, IconImage& image,
                              QToolButton*& change, QToolButton*& remove, std::u16string_view changeName,
                              std::u16string_view deleteName);
    static void showPicture(IconImage& image, std::shared_ptr<Picture> picture);

    void MarkChanged();
    void FillLists();
    void LoadGeneral();
    void LoadFont();
    void LoadHyperlink();
    void LoadExtender();
    void ApplyGeneral();
    void ApplyFont();
    void ApplyHyperlink();
    void ApplyExtender();

    // The label's properties by name; with no label every access fails.
    Variant Get(std::u16string_view name);
    void Set(std::u16string_view name, const Variant& value);
    // A fresh read of an extender property; nullopt when it cannot be read or used.
    std::optional<Variant> ReadExtender(std::u16string_view name);

    // Editors (editors.cpp).
    bool MultiLineKeyDown(MultiLineBox& box, int16_t keyCode);
    void DrawFontPreview();
    void FontEdited();
    void cmdShadowNudge_Click(int index);
    void txtLabelAngle_Change();
    void ctlRotator1_Changed();
    void ChangeIcon(IconImage& image);
    void DeleteIcon(IconImage& image);
    void cmbHyperlink_Click();

    PropertyPageSite& m_site;
    // First, so that it goes last: every field's window lies on it.
    UserControl m_surface;

    Vellumark* mLabel{nullptr};
    bool mLoaded{false};
    std::u16string mPreviewText;
    // The Font tab's working font: a copy of the label's, given back on apply.
    std::shared_ptr<StdFont> m_previewFont;

    QTabWidget* SSTab1{};
    QToolButton* cmdFocus{};
    FileDialog CommonDialog1;

    // General.
    QLabel *lblBackStyle{}, *lblAlignHoriz{}, *lblAlignVert{}, *lblBorderStyle{}, *lblMouseOverEffect{},
        *lblMousePointer{}, *lblCaption{};
    QComboBox *cmbBackStyle{}, *cmbAlignHoriz{}, *cmbAlignVert{}, *cmbBorderStyle{}, *cmbMouseOverEffect{},
        *cmbMousePointer{};
    QCheckBox *chkAutoSize{}, *chkEnabled{};
    QGroupBox *fraLabelAngle{}, *fraMouseIcon{};
    QLineEdit *txtLabelAngle{};
    ctlRotator ctlRotator1;
    IconImage imgMouseIcon;
    QToolButton *cmdMouseIconChange{}, *cmdMouseIconDelete{};
    MultiLineBox* txtCaption{};

    // Font.
    QLabel *lblFontName{}, *lblFontSize{}, *lblForeColor{}, *lblBackColor{}, *lblShadowColor{}, *lblFontPreview{},
        *lblShadowX{}, *lblShadowY{};
    QComboBox *cmbFontName{}, *cmbFontSize{};
    ColorPick cpForeColor, cpBackColor, cpShadowColor;
    QGroupBox *fraOptions{}, *fraShadow{};
    QCheckBox *chkBoldFont{}, *chkUnderlineFont{}, *chkItalicFont{}, *chkStrikethroughFont{};
    PictureBox picFontPreview;
    QLabel* picFontPreviewView{};
    QLineEdit *txtShadowX{}, *txtShadowY{};
    std::array<QToolButton*, ppgeneral::kNudgeCount> cmdShadowNudge{};

    // Hyperlink.
    QLabel *lblHyperlink{}, *lblHypeUrl{}, *lblHyperCc{}, *lblHyperBcc{}, *lblHyperSubject{};
    QComboBox *cmbHyperlink{};
    QLineEdit *txtHyperlinkType{}, *txtHypeUrl{}, *txtHyperCc{}, *txtHyperBcc{}, *txtHyperSubject{};
    QGroupBox *fraHyperBody{};
    MultiLineBox* ctlRTFEdit1{};

    // Extender.
    QLabel *lblName{}, *lblTag{}, *lblHeight{}, *lblWidth{}, *lblLeft{}, *lblTop{}, *lblTabIndex{}, *lblDragMode{},
        *lblIndex{}, *lblToolTip{}, *lblHelpContextID{}, *lblWhatsThisHelpID{};
    QLineEdit *txtName{}, *txtTag{}, *txtHeight{}, *txtWidth{}, *txtLeft{}, *txtTop{}, *txtTabIndex{}, *txtIndex{},
        *txtHelpContextID{}, *txtWhatsThisHelpID{};
    QCheckBox *chkVisible{}, *chkCausesValidation{}, *chkTabStop{};
    QComboBox *cmbDragMode{};
    QGroupBox *fraDragIcon{};
    IconImage imgDragIcon;
    QToolButton *cmdDragIconChange{}, *cmdDragIconDelete{};
    MultiLineBox* txtToolTip{};

    std::vector<ExtenderField> m_extender;
};

}  // namespace vm
