// Hyperlinks: the address the control's hyperlink properties make, handed to the desktop.
#include "control/vellumark.h"
#include "interaction/modfunctions.h"

namespace vm {

void Vellumark::OpenHyperlink()
{
    switch (mHyperlink) {
    case vmHTTP:
    case vmHTTPS:
    case vmFILE:
    case vmCustom:
        // Passed as typed: a bare host name gets no scheme.
        ShellOpen(mHyperUrl);
        break;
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
        ShellOpen(address);
        break;
    }
    default: break;
    }
}

}  // namespace vm
