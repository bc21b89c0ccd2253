// Hyperlinks: the address the control's hyperlink properties make, handed to the desktop.
#include "control/vellumark.h"
#include "interaction/modfunctions.h"

namespace vm {

std::optional<std::u16string> Vellumark::HyperlinkAddress() const
{
    switch (mHyperlink) {
    case vmHTTP:
    case vmHTTPS:
    case vmFILE:
    case vmCustom:
        // Passed as typed: a bare host name gets no scheme.
        return mHyperUrl;
    case vmEMAIL: {
        std::u16string address;
        if (!mHyperUrl.empty()) {
            address = u"Mailto:" + UrlEncode(mHyperUrl);
            std::u16string_view separator = u"?";
            const struct {
                const std::u16string& value;
                std::u16string_view key;
            } fields[] = {
                {mHyperCc, u"cc="},
                {mHyperBcc, u"bcc="},
                {mHyperSubject, u"Subject="},
                {mHyperBody, u"Body="},
            };
            for (const auto& field : fields) {
                if (field.value.empty())
                    continue;
                address.append(separator).append(field.key).append(UrlEncode(field.value));
                separator = u"&";
            }
        }
        // Also when empty: the handler is asked, and its refusal ignored like any other.
        return address;
    }
    default: return std::nullopt;
    }
}

void Vellumark::OpenHyperlink()
{
    if (const auto address = HyperlinkAddress())
        ShellOpen(*address);
}

// ---- the keyboard and screen readers -----------------------------------------------------

void Vellumark::UpdateKeyboardAction() { setKeyboardAction(mHyperlink != vmLinkNone && ambientUserMode()); }

// Enter or Space, or a screen reader's press: one more trigger of a click's last step. Nothing
// of the pointer's side (mouse events, the tooltip, the capture, the hover effect) is touched.
void Vellumark::UserControl_KeyAction()
{
    if (!keyboardAction())
        return;
    CompleteClick();
}

AccessibleText Vellumark::UserControl_AccessibleText()
{
    AccessibleText about;
    about.link = mHyperlink != vmLinkNone;
    about.name = mCaption;
    attempt([&] {
        const std::shared_ptr<Dispatch> ext = GetExtender();
        const Variant tip = ext ? ext->getProperty(u"ToolTipText") : Variant();
        if (IsAccessible(tip))
            about.description = tip.toString();
    });
    return about;
}

}  // namespace vm
