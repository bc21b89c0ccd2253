// A small property page for the dialog's tests: one text box for the label's Caption that
// marks Changed when it is edited after the load, and a multi-line box for the default button's
// rule.
#pragma once

#include <QLineEdit>

#include <string>
#include <string_view>

#include "control/vellumark.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/screen.h"
#include "platform/usercontrol.h"
#include "propertypage/multilinebox.h"
#include "propertypage/propertypage.h"

namespace vm::test_support {

// Edits one control's Caption through a page whose two boxes share a single surface. The first
// SelectionChanged that finds a selection fills the caption box and sets m_loaded; later calls
// only count. From then on an edit of that box marks the site changed, and ApplyChanges writes the
// text to the first selected control.
class CaptionPage final : public PropertyPage {
public:
    static constexpr int kWidth = 240;  // pixels
    static constexpr int kHeight = 120;
    static constexpr int kMargin = 8;
    static constexpr int kBoxHeight = 24;

    explicit CaptionPage(PropertyPageSite& site) : m_site(site)
    {
        m_surface.setWidth(kWidth * Screen::twipsPerPixelX());
        m_surface.setHeight(kHeight * Screen::twipsPerPixelY());
        m_caption.setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, kBoxHeight);
        QObject::connect(&m_caption, &QLineEdit::textChanged, &m_caption, [this] {
            if (m_loaded)
                m_site.setChanged(true);
        });
        // The second box starts at 2 * 8 + 24 = 40 and is 120 - 24 - 24 = 72 high, which leaves
        // one margin below it.
        m_notes.setGeometry(kMargin, 2 * kMargin + kBoxHeight, kWidth - 2 * kMargin, kHeight - 3 * kMargin - kBoxHeight);
    }

    UserControl& surface() override { return m_surface; }
    std::u16string_view caption() const override { return u"Properties"; }
    void SelectionChanged() override
    {
        ++loads;
        if (m_loaded || m_site.SelectedCount() == 0)
            return;
        // The text is set before m_loaded, so the textChanged it raises does not mark the page
        // changed.
        m_caption.setText(QString::fromStdU16String(m_site.SelectedControl(0)->Caption()));
        m_loaded = true;
    }
    void ApplyChanges() override
    {
        ++applies;
        m_site.SelectedControl(0)->setCaption(m_caption.text().toStdU16String());
    }

    std::u16string captionText() const { return m_caption.text().toStdU16String(); }
    QWidget& captionWidget() { return m_caption; }
    MultiLineBox& notes() { return m_notes; }
    QWidget& notesWidget() { return m_notes; }

    int loads{0};
    int applies{0};

private:
    PropertyPageSite& m_site;
    UserControl m_surface;
    // Declared after m_surface, because both boxes need its window when they are constructed.
    QLineEdit m_caption{platform::widgetOf(m_surface.window())};
    MultiLineBox m_notes{platform::widgetOf(m_surface.window()), MultiLineBox::ScrollBars::Vertical};
    bool m_loaded{false};
};

}  // namespace vm::test_support
