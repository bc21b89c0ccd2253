/*
 * Wraps the ppGeneral property page so that a host can also open it at a chosen tab. Page calls
 * are forwarded unchanged to the wrapped page, while showTab() works on the tab widget found on
 * its surface. Hosts receive it as a PropertyPage and can reach the tabs through PageTabs.
 */
#include "host/labelpage.h"

#include <QTabWidget>
#include <QWidget>

#include <string>

#include "host/pagetabs.h"
#include "platform/error.h"
#include "platform/qt/usercontrol_qt.h"
#include "propertypage/ppgeneral.h"

namespace vm {

namespace {

// The label's page, opened at a given tab. Its tab control is the one tab widget on its surface.
class LabelPage final : public PropertyPage, public PageTabs {
public:
    explicit LabelPage(PropertyPageSite& site) : m_page(site) {}

    UserControl& surface() override { return m_page.surface(); }
    std::u16string_view caption() const override { return m_page.caption(); }
    void SelectionChanged() override { m_page.SelectionChanged(); }
    void ApplyChanges() override { m_page.ApplyChanges(); }

    int tabCount() const override { return ppgeneral::kTabCount; }
    void showTab(int index) override
    {
        // The index is checked first because QTabWidget ignores one that is out of range, which
        // would leave the old tab showing with no error.
        if (index < 0 || index >= ppgeneral::kTabCount)
            raise(err::kInvalidPropertyValue, "Invalid property value: the page has tabs 0 to " +
                                                  std::to_string(ppgeneral::kTabCount - 1));
        auto* tabs = platform::surfaceWidget(m_page.surface())->findChild<QTabWidget*>();
        if (!tabs)
            raise(err::kObjectRequired, "Object required: the page shows no tabs");
        tabs->setCurrentIndex(index);
    }

private:
    ppGeneral m_page;
};


}  // namespace

std::unique_ptr<PropertyPage> makeLabelPage(PropertyPageSite& site) { return std::make_unique<LabelPage>(site); }

}  // namespace vm
