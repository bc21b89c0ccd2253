// OpenHyperlink on a control of a running form: the addresses handed to the desktop opener,
// which the test services record instead of starting a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/enums.h"
#include "control/vellumark.h"
#include "host/form.h"
#include "platform/opener.h"
#include "platform/text.h"

namespace vm {
namespace {

// The cases below fill this by position, so the field order (type, url, cc, bcc, subject, body) is
// part of every table; a field inserted in the middle would silently shift the strings after it.
struct Link {
    int32_t type{vmLinkNone};
    std::u16string url;
    std::u16string cc;
    std::u16string bcc;
    std::u16string subject;
    std::u16string body;
};

class HyperlinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no address is handed over
        // unless the recorder is on.
        ASSERT_TRUE(platform::recordingOpenedAddresses()) << "tests must never start the desktop's handler";
        platform::clearOpenedAddresses();
    }
    void TearDown() override { platform::clearOpenedAddresses(); }

    // Each call adds another label to the same form, which keeps owning it. The labels of earlier
    // cases stay alive, and the counter in their default names goes on.
    Vellumark& labelWith(const Link& link)
    {
        Vellumark& label = m_form.addNew();
        label.setHyperlink(link.type);
        label.setHyperUrl(link.url);
        label.setHyperCc(link.cc);
        label.setHyperBcc(link.bcc);
        label.setHyperSubject(link.subject);
        label.setHyperBody(link.body);
        return label;
    }

    // Reads the record as it stands now, in UTF-8 so that it compares with the narrow literals and
    // prints legibly on failure. Reading does not clear it.
    static std::vector<std::string> opened()
    {
        std::vector<std::string> out;
        for (const auto& a : platform::openedAddresses())
            out.push_back(toUtf8(a));
        return out;
    }

    Form m_form{Form::Mode::Run};
};

TEST_F(HyperlinkTest, WebFileAndCustomAddressesAreOpenedExactlyAsTyped)
{
    // The empty url matters: an HTTP link without an address still gives one opened entry, the
    // empty string, where a link of type none gives no entry.
    const struct {
        int32_t type;
        std::u16string_view url;
    } cases[] = {
        {vmHTTP, u"www.example.com"},  // no scheme is added
        {vmHTTP, u"http://example.com/a b?x=1&y=2#top"},
        {vmHTTPS, u"https://example.com/Grüße"},
        {vmFILE, u"/home/user/My Report.pdf"},
        {vmFILE, u"file:///tmp/it's here"},
        {vmCustom, u"ftp://files.example.com/"},
        {vmCustom, u"not-an-option $(echo no)"},
        {vmHTTP, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        platform::clearOpenedAddresses();
        // The e-mail fields belong to EMAIL only.
        labelWith({c.type, std::u16string(c.url), u"cc", u"bcc", u"subject", u"body"}).OpenHyperlink();
        EXPECT_EQ(opened(), std::vector<std::string>{toUtf8(c.url)});
    }
}

TEST_F(HyperlinkTest, NoneAndUnknownTypesOpenNothing)
{
    // The record is not cleared between types because it must stay empty throughout.
    for (const int32_t type : {int32_t{vmLinkNone}, -1, 6, 1000}) {
        labelWith({type, u"http://example.com/", u"cc", u"bcc", u"s", u"b"}).OpenHyperlink();
        EXPECT_EQ(opened(), std::vector<std::string>{}) << "type " << type;
    }
}

TEST_F(HyperlinkTest, EmailAddressesAreComposedWithTheQuerySeparatorsInOrder)
{
    // The first field that is not empty is joined with '?', and later ones with '&'. With no cc,
    // "audit" gives "?bcc=audit" and the subject follows as "&Subject=". Inside a field a space
    // becomes %20, '&' %26, '?' %3F, '%' %25, and CR and LF %0D and %0A, while '@', '=', ',' and
    // letters such as 'ü' stay as they are. So "a@x&cc=evil@x" remains part of the recipient and
    // adds no cc field.
    const struct {
        Link link;
        const char* address;
    } cases[] = {
        {{vmEMAIL, u"sales", u"", u"audit", u"Price list & terms", u""},
         "Mailto:sales?bcc=audit&Subject=Price%20list%20%26%20terms"},
        {{vmEMAIL, u"sales@example.com", u"", u"", u"", u""}, "Mailto:sales@example.com"},
        {{vmEMAIL, u"a@x", u"", u"", u"", u"Hello there"}, "Mailto:a@x?Body=Hello%20there"},
        {{vmEMAIL, u"a@x", u"c@x", u"", u"", u"text"}, "Mailto:a@x?cc=c@x&Body=text"},
        {{vmEMAIL, u"a@x", u"c@x", u"b@x", u"S", u"B"}, "Mailto:a@x?cc=c@x&bcc=b@x&Subject=S&Body=B"},
        {{vmEMAIL, u"a@x", u"", u"", u"Hi", u""}, "Mailto:a@x?Subject=Hi"},
        {{vmEMAIL, u"a@x", u"", u"", u"", u"Line 1\r\nLine 2\n"}, "Mailto:a@x?Body=Line%201%0D%0ALine%202%0A"},
        {{vmEMAIL, u"who?@x", u"", u"", u"", u""}, "Mailto:who%3F@x"},
        {{vmEMAIL, u"a@x&cc=evil@x", u"", u"", u"100%", u""}, "Mailto:a@x%26cc=evil@x?Subject=100%25"},
        {{vmEMAIL, u"a@x", u"one@x, two@x", u"", u"", u""}, "Mailto:a@x?cc=one@x,%20two@x"},
        {{vmEMAIL, u"jürgen@x", u"", u"", u"Grüße", u""}, "Mailto:jürgen@x?Subject=Grüße"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        platform::clearOpenedAddresses();
        labelWith(c.link).OpenHyperlink();
        EXPECT_EQ(opened(), std::vector<std::string>{c.address});
    }
}

TEST_F(HyperlinkTest, AnEmailLinkWithoutARecipientOpensAnEmptyAddress)
{
    // All the other fields are filled to show that they are dropped too: without a recipient not
    // even "Mailto:" is left, yet the opener is still called once.
    labelWith({vmEMAIL, u"", u"cc@x", u"bcc@x", u"Subject", u"Body"}).OpenHyperlink();
    EXPECT_EQ(opened(), std::vector<std::string>{""});
}

TEST_F(HyperlinkTest, OpeningChangesNoneOfTheHyperlinkProperties)
{
    // The values hold a space, '?' and '&', which are escaped in the address, so escaping the
    // stored strings in place would show up below.
    Vellumark& label = labelWith({vmEMAIL, u"a b", u"c?", u"", u"s&", u""});
    // The writers called by labelWith notify the host themselves; only what OpenHyperlink adds may
    // count.
    m_form.clearPropertyChanges();
    label.OpenHyperlink();
    EXPECT_EQ(label.HyperUrl(), u"a b");
    EXPECT_EQ(label.HyperCc(), u"c?");
    EXPECT_EQ(label.HyperSubject(), u"s&");
    EXPECT_TRUE(m_form.propertyChanges().empty());
}

TEST_F(HyperlinkTest, AClickOpensTheLinkBeforeClickIsRaisedAndWithoutALinkOnlyRaisesClick)
{
    // Filled from inside the Click handler, so it holds what had been opened at that moment; were
    // Click raised first, it would stay empty.
    std::vector<std::string> openedAtClick;
    m_form.setEventHandler([&](const std::u16string&, std::u16string_view event, std::span<Variant>) {
        if (event == u"Click")
            openedAtClick = opened();
    });
    Vellumark& link = labelWith({vmEMAIL, u"a@x", u"", u"", u"Hi", u""});
    link.UserControl_Click();
    EXPECT_EQ(openedAtClick, std::vector<std::string>{"Mailto:a@x?Subject=Hi"});

    platform::clearOpenedAddresses();
    Vellumark& plain = labelWith({vmLinkNone, u"http://example.com/", u"", u"", u"", u""});
    // Creating the label has already raised Change for its caption, which would otherwise be
    // listed before Click.
    m_form.clearEvents();
    plain.UserControl_Click();
    std::vector<std::string> events;
    for (const auto& e : m_form.events())
        events.push_back(toUtf8(e.control + u" " + e.event));
    EXPECT_EQ(events, std::vector<std::string>{"Vellumark2 Click"});
    EXPECT_EQ(opened(), std::vector<std::string>{});
}

// The addresses are built as always; one the shell cannot open (the opener would take it for an
// option, or it is script) opens nothing, and Click is raised all the same.
TEST_F(HyperlinkTest, AnAddressTheShellCannotOpenOpensNothingAndClickIsStillRaised)
{
    // A leading '-' or a script or data scheme is what stops these. "not-an-option $(echo no)"
    // without the dash is opened in the first test, and "VBScript:" shows that the case of the
    // scheme does not matter.
    const Link cases[] = {
        {vmCustom, u"-not-an-option $(echo no)", {}, {}, {}, {}},
        {vmHTTP, u"--help", {}, {}, {}, {}},
        {vmFILE, u"-rf", {}, {}, {}, {}},
        {vmCustom, u"javascript:alert(1)", {}, {}, {}, {}},
        {vmHTTPS, u"data:text/html,x", {}, {}, {}, {}},
        {vmCustom, u"VBScript:x", {}, {}, {}, {}},
    };
    for (const Link& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        platform::clearOpenedAddresses();
        Vellumark& label = labelWith(c);
        // The refusal comes after the address is composed, so the property still returns the text
        // unchanged.
        EXPECT_EQ(label.HyperlinkAddress(), std::optional<std::u16string>(c.url));
        m_form.clearEvents();
        label.UserControl_Click();
        EXPECT_EQ(opened(), std::vector<std::string>{});
        // Fatal, because the next line indexes the list.
        ASSERT_EQ(m_form.events().size(), 1u);
        EXPECT_EQ(m_form.events()[0].event, u"Click");
    }
}

}  // namespace
}  // namespace vm
