#include "host/propertydialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "control/vellumark.h"
#include "host/refusals.h"
#include "platform/childcontrol.h"
#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "platform/qt/usercontrol_qt.h"
#include "platform/stdfont.h"
#include "platform/text.h"

namespace vm {

struct PropertyDialog::Impl {
    ~Impl() { delete window.data(); }

    QPointer<QDialog> window;
    QDialogButtonBox* buttons{nullptr};
    QPushButton* ok{nullptr};
    QPushButton* cancel{nullptr};
    QPushButton* apply{nullptr};
    QPointer<QMessageBox> refusals;
};

namespace {

// The values the host refused since it was last asked, from each selected control's extender.
std::vector<RefusedValue> takeRefused(const std::vector<Vellumark*>& selection)
{
    std::vector<RefusedValue> all;
    for (Vellumark* control : selection) {
        attempt([&] {
            if (auto* record = dynamic_cast<RefusalRecord*>(control->GetExtender().get()))
                for (RefusedValue& r : record->takeRefused())
                    all.push_back(std::move(r));
        });
    }
    return all;
}

}  // namespace

PropertyDialog::PropertyDialog(const PageFactory& makePage, std::vector<Vellumark*> selection,
                               std::u16string controlName, QWidget* parent)
    : m_selection(std::move(selection)), d(std::make_unique<Impl>())
{
    if (m_selection.empty() || !m_selection.front())
        raise(err::kObjectRequired, "Object required: a property dialog needs the control it edits");
    d->window = new QDialog(parent);
    QDialog* w = d->window;
    w->setModal(true);
    // The dialog's buttons in the page's font, so that page and dialog read as one.
    setWindowFont(platform::handleOf(w), StdFont());
    auto* layout = new QVBoxLayout(w);
    // The page has the size it was designed with; the dialog fits around it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    d->buttons = new QDialogButtonBox(w);
    d->ok = d->buttons->addButton(QDialogButtonBox::Ok);
    d->cancel = d->buttons->addButton(QDialogButtonBox::Cancel);
    d->apply = d->buttons->addButton(QDialogButtonBox::Apply);
    d->ok->setDefault(true);
    d->apply->setEnabled(false);
    layout->addWidget(d->buttons);

    QObject::connect(d->ok, &QPushButton::clicked, w, [this] {
        if (m_changed)
            apply();
        if (m_failure)
            return;
        // The user reads what was refused before the dialog goes.
        if (d->refusals && d->refusals->isVisible())
            QObject::connect(d->refusals, &QDialog::finished, d->window, &QDialog::accept);
        else
            d->window->accept();
    });
    // Cancel, Escape and the window's close button all reject; nothing is applied then.
    QObject::connect(d->cancel, &QPushButton::clicked, w, &QDialog::reject);
    QObject::connect(d->apply, &QPushButton::clicked, w, [this] { apply(); });

    m_page = makePage(*this);
    if (!m_page)
        raise(err::kObjectRequired, "Object required: the property page could not be made");
    w->setWindowTitle(platform::toQString(controlName + u" " + std::u16string(m_page->caption())));
    QWidget* surface = platform::surfaceWidget(m_page->surface());
    surface->setParent(w);
    surface->show();
    layout->insertWidget(0, surface);

    m_page->SelectionChanged();
    // The surface has no size hint of its own; the size the page gave it, loaded, is the one.
    surface->setFixedSize(surface->size());
}

PropertyDialog::~PropertyDialog() = default;

Vellumark* PropertyDialog::SelectedControl(std::size_t index)
{
    return index < m_selection.size() ? m_selection[index] : nullptr;
}

void PropertyDialog::setChanged(bool changed)
{
    m_changed = changed;
    d->apply->setEnabled(changed);
}

void PropertyDialog::apply()
{
    // Qt's event loop must not see an exception: a failure closes the dialog and is handed to
    // whoever runs it.
    try {
        takeRefused(m_selection);  // what an earlier write refused is not this apply's
        m_page->ApplyChanges();
        setChanged(false);
        const std::vector<RefusedValue> refused = takeRefused(m_selection);
        if (m_onApplied)
            m_onApplied();
        if (!refused.empty())
            showRefused(refused);
    } catch (...) {
        fail(std::current_exception());
    }
}

void PropertyDialog::showRefused(const std::vector<RefusedValue>& refused)
{
    std::u16string text = u"These values were not applied; each property keeps the value it had:";
    for (const RefusedValue& r : refused)
        text += u"\n" + r.property + u" " + fromUtf8(r.value) + u": " + fromUtf8(r.reason);
    delete d->refusals.data();
    d->refusals = new QMessageBox(QMessageBox::Warning, d->window->windowTitle(), platform::toQString(text),
                                  QMessageBox::Ok, d->window);
    d->refusals->setAttribute(Qt::WA_DeleteOnClose);
    d->refusals->open();
}

QMessageBox* PropertyDialog::refusalMessage() { return d->refusals; }

void PropertyDialog::fail(std::exception_ptr failure)
{
    if (!m_failure)
        m_failure = std::move(failure);
    d->window->reject();
}

bool PropertyDialog::exec()
{
    const bool accepted = d->window->exec() == QDialog::Accepted;
    if (const std::exception_ptr failure = takeFailure())
        std::rethrow_exception(failure);
    return accepted;
}

QDialog& PropertyDialog::window() { return *d->window; }

std::exception_ptr PropertyDialog::takeFailure() { return std::exchange(m_failure, nullptr); }

bool PropertyDialog::applyEnabled() const { return d->apply->isEnabled(); }
QPushButton& PropertyDialog::okButton() { return *d->ok; }
QPushButton& PropertyDialog::cancelButton() { return *d->cancel; }
QPushButton& PropertyDialog::applyButton() { return *d->apply; }

}  // namespace vm
