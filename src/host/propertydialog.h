// The host's property dialog: a modal window around one property page, titled after the control,
// with OK, Cancel and Apply. It is the page's site: it hands the page its selection, keeps the
// page's Changed flag (Apply is enabled while it is set) and tells the page when to apply.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "propertypage/propertypage.h"

class QDialog;
class QMessageBox;
class QPushButton;
class QWidget;

namespace vm {

struct RefusedValue;

class PropertyDialog final : public PropertyPageSite {
public:
    // Makes the page with this dialog as its site; the dialog owns it and places its surface.
    using PageFactory = std::function<std::unique_ptr<PropertyPage>(PropertyPageSite& site)>;
    // `selection` must not be empty: item 0 is the control the page edits, and `controlName`
    // is its name, for the title. SelectionChanged is sent here, once, so that the page is
    // loaded before the dialog is first shown.
    PropertyDialog(const PageFactory& makePage, std::vector<Vellumark*> selection, std::u16string controlName,
                   QWidget* parent = nullptr);
    ~PropertyDialog();
    PropertyDialog(const PropertyDialog&) = delete;
    PropertyDialog& operator=(const PropertyDialog&) = delete;

    // Runs after each ApplyChanges (from Apply or OK), once Changed has been cleared: the
    // place where a host saves what the page wrote. Whatever it raises ends the dialog as
    // Cancel does and comes out of exec().
    void setOnApplied(std::function<void()> handler) { m_onApplied = std::move(handler); }

    // Shows the dialog modally until OK, Cancel, Escape or closing the window; true for OK.
    // A failure of the page's apply or of the applied handler closes the dialog and is raised
    // here, after the window has closed.
    bool exec();
    // The window, for a host that shows it without a loop of its own (and for tests).
    QDialog& window();
    // A failure stored by a button when the dialog was not run by exec(); taken and cleared.
    std::exception_ptr takeFailure();

    // After an apply in which the host refused values the page wrote (a name that is taken, an
    // Index out of range: each keeps its value), one message lists them with the reasons, over
    // the dialog; OK closes the dialog once that message is closed. Null while none is shown.
    QMessageBox* refusalMessage();

    PropertyPage& page() { return *m_page; }
    bool applyEnabled() const;
    QPushButton& okButton();
    QPushButton& cancelButton();
    QPushButton& applyButton();

    // PropertyPageSite
    std::size_t SelectedCount() override { return m_selection.size(); }
    Vellumark* SelectedControl(std::size_t index) override;
    void setChanged(bool changed) override;

private:
    struct Impl;
    void apply();
    void fail(std::exception_ptr failure);
    void showRefused(const std::vector<RefusedValue>& refused);

    std::vector<Vellumark*> m_selection;
    bool m_changed{false};
    std::function<void()> m_onApplied;
    std::exception_ptr m_failure;
    std::unique_ptr<Impl> const d;
    // After d: the page's surface is the page's widget, so the page goes first, while the
    // window whose child that widget is still stands.
    std::unique_ptr<PropertyPage> m_page;
};

}  // namespace vm
