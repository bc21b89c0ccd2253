// What the page's editors do between load and apply: Enter in the multi-line boxes, the live
// font preview, the shadow nudges, the angle box and its dial, the icon groups and the
// hyperlink type.
#include "propertypage/editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "control/vellumark.h"
#include "interaction/modfunctions.h"
#include "platform/limits.h"
#include "platform/error.h"
#include "platform/messagebox.h"
#include "platform/numeric.h"
#include "platform/picture.h"
#include "platform/qt/text_qt.h"
#include "platform/screen.h"
#include "platform/stdfont.h"
#include "platform/variant.h"
#include "propertypage/ppgeneral.h"

namespace vm {

namespace editors {

// Replaces the selection with a line break and puts the caret behind it: "abcd" with caret 1 and 2
// selected gives "a", the break and "d", with caret 3. Negative positions count as 0 and large
// ones as the end. p is limited first, so that text.size() - p cannot wrap around.
LineBreak insertLineBreak(std::u16string_view text, int32_t caret, int32_t selected)
{
    const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(std::max(caret, 0)), text.size());
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(selected, 0)), text.size() - p);
    LineBreak out;
    out.text.reserve(text.size() - n + 2);
    out.text.append(text.substr(0, p));
    out.text.append(u"\r\n");
    out.text.append(text.substr(p + n));
    out.caret = static_cast<int32_t>(p + 2);
    return out;
}

std::optional<double> numberFromText(std::u16string_view text)
{
    std::optional<double> value;
    attempt([&] { value = parseNumber(text); });
    return value;
}

// A float such as 0.1 widens to 0.10000000149 as a double; the flag tells formatReal that the
// value has only single precision.
std::u16string singleText(float value) { return formatReal(value, true); }
std::u16string doubleText(double value) { return formatReal(value, false); }

}  // namespace editors

bool ppGeneral::MultiLineKeyDown(MultiLineBox& box, int16_t keyCode)
{
    if (keyCode != key::kReturn)
        return false;
    const editors::LineBreak broken = editors::insertLineBreak(box.text(), box.selStart(), box.selLength());
    box.setText(broken.text);
    box.setSelStart(broken.caret);
    box.setSelLength(0);
    // The box's own Enter would add a second break, and the dialog's default button would
    // take the key too.
    return true;
}

void ppGeneral::FontEdited()
{
    // DrawFontPreview may return without drawing, for instance while a number is half typed; the
    // edit is marked as a change all the same.
    DrawFontPreview();
    MarkChanged();
}

void ppGeneral::DrawFontPreview()
{
    if (!mLoaded || !m_previewFont)
        return;
    mPreviewText = platform::fromQString(cmbFontName->currentText());
    // The working font takes whatever reads; a number that does not read keeps the last
    // picture rather than drawing something the apply would not give.
    const std::optional<double> size = editors::numberFromText(platform::fromQString(cmbFontSize->currentText()));
    const std::optional<double> shadowX = editors::numberFromText(ppgeneral::textOf(*txtShadowX));
    const std::optional<double> shadowY = editors::numberFromText(ppgeneral::textOf(*txtShadowY));
    attempt([&] {
        m_previewFont->setName(mPreviewText);
        if (size)
            m_previewFont->setSize(Currency::fromDouble(static_cast<float>(*size)));
        m_previewFont->setBold(ppgeneral::isTicked(*chkBoldFont));
        m_previewFont->setItalic(ppgeneral::isTicked(*chkItalicFont));
        m_previewFont->setStrikethrough(ppgeneral::isTicked(*chkStrikethroughFont));
        m_previewFont->setUnderline(ppgeneral::isTicked(*chkUnderlineFont));
    });
    if (!size || !shadowX || !shadowY)
        return;
    attempt([&] {
        picFontPreview.setFont(m_previewFont);
        picFontPreview.setBackColor(cpBackColor.color());
        picFontPreview.setForeColor(cpShadowColor.color());
        picFontPreview.cls();
        const TextExtent extent = picFontPreview.textFont().extent(mPreviewText);
        const double x = roundToLong(picFontPreview.width() / Screen::twipsPerPixelX() / 2 - extent.cx / 2.0);
        const double y = roundToLong(picFontPreview.height() / Screen::twipsPerPixelY() / 2 - extent.cy / 2.0);
        picFontPreview.setCurrentX(x + *shadowX);
        picFontPreview.setCurrentY(y + *shadowY);
        picFontPreview.print(mPreviewText);
        picFontPreview.setForeColor(cpForeColor.color());
        picFontPreview.setCurrentX(x);
        picFontPreview.setCurrentY(y);
        picFontPreview.print(mPreviewText);
        ppgeneral::showImage(*picFontPreviewView, picFontPreview.image().get());
    });
}

void ppGeneral::cmdShadowNudge_Click(int index)
{
    struct Nudge {
        QLineEdit* box;
        double step;
    };
    const Nudge nudges[ppgeneral::kNudgeCount] = {{txtShadowY, -1}, {txtShadowX, -1}, {txtShadowX, 1}, {txtShadowY, 1}};
    if (index < 0 || index >= ppgeneral::kNudgeCount)
        return;
    const Nudge& nudge = nudges[index];
    // A box that holds no number has nothing to nudge.
    if (const std::optional<double> n = editors::numberFromText(ppgeneral::textOf(*nudge.box)))
        ppgeneral::setTextOf(*nudge.box, editors::doubleText(*n + nudge.step));
}

void ppGeneral::txtLabelAngle_Change()
{
    if (const std::optional<double> angle = editors::numberFromText(ppgeneral::textOf(*txtLabelAngle)))
        ctlRotator1.setAngle(static_cast<float>(*angle));
    MarkChanged();
}

void ppGeneral::ctlRotator1_Changed()
{
    ppgeneral::setTextOf(*txtLabelAngle, editors::singleText(ctlRotator1.Angle()));
    // The same text as before raises no change of the box; the user still turned the dial.
    MarkChanged();
}

void ppGeneral::ChangeIcon(IconImage& image)
{
    try {
        cmdFocus->setFocus(Qt::OtherFocusReason);
        CommonDialog1.setFilter(ppgeneral::kIconFilter);
        CommonDialog1.setFileName({});
        CommonDialog1.showOpen(m_surface.window());
        if (CommonDialog1.fileName().empty())
            return;
        // The picture takes the place of the one the box shows in its form's picture budget.
        ControlSite* host = mLabel ? mLabel->surface().site() : nullptr;
        const std::int64_t left = host ? host->picturePixelsLeft(image.picture) : limits::kMaxFormPicturePixels;
        showPicture(image, Picture::loadFile(CommonDialog1.fileName(), left));
        MarkChanged();
    } catch (const HostError&) {
        MessageBox(m_surface.window(), ppgeneral::kPictureError, MessageIcon::Critical);
    }
}

void ppGeneral::DeleteIcon(IconImage& image)
{
    showPicture(image, nullptr);
    cmdFocus->setFocus(Qt::OtherFocusReason);
    MarkChanged();
}

void ppGeneral::cmbHyperlink_Click()
{
    const int32_t type = cmbHyperlink->currentIndex();
    const std::u16string prefix = HyperlinkPrefix(type);
    ppgeneral::setTextOf(*txtHyperlinkType, prefix);
    txtHyperlinkType->setVisible(!prefix.empty());
    const bool email = type == ppgeneral::kEmailHyperlink;
    lblHyperCc->setEnabled(email);
    txtHyperCc->setEnabled(email);
    lblHyperBcc->setEnabled(email);
    txtHyperBcc->setEnabled(email);
    lblHyperSubject->setEnabled(email);
    txtHyperSubject->setEnabled(email);
    fraHyperBody->setEnabled(email);
    ctlRTFEdit1->setEnabled(email);
    MarkChanged();
}

}  // namespace vm
