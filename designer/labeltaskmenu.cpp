#include "labeltaskmenu.h"

#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>

#include <QAction>
#include <QImage>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPixmap>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

#include "host/label/labelcontrol.h"
#include "host/propertydialog.h"
#include "platform/error.h"
#include "platform/qt/text_qt.h"
#include "propertypage/ppgeneral.h"
#include "vellumark/label.h"

namespace vm::designer {

namespace {

// The label sizes itself (autoSize) and Designer reads the geometry from the widget: it is not
// one of the values the page edits.
constexpr char kGeometry[] = "geometry";

using Snapshot = std::vector<std::pair<QByteArray, QVariant>>;

// The values of every property Designer shows for the label.
Snapshot designableProperties(const Label& label)
{
    Snapshot values;
    const QMetaObject* meta = label.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isWritable() || !p.isDesignable() || qstrcmp(p.name(), kGeometry) == 0)
            continue;
        values.emplace_back(p.name(), p.read(&label));
    }
    return values;
}

// A pixmap has no equality of its own; a fresh one is made at each read of the icon.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() == QMetaType::fromType<QPixmap>() && b.metaType() == a.metaType())
        return a.value<QPixmap>().toImage() == b.value<QPixmap>().toImage();
    return a == b;
}

}  // namespace

LabelTaskMenu::LabelTaskMenu(Label* label, QObject* parent)
    : QObject(parent), m_label(label), m_editAction(new QAction(tr("Edit Properties..."), this))
{
    connect(m_editAction, &QAction::triggered, this, &LabelTaskMenu::editProperties);
}

void LabelTaskMenu::editProperties()
{
    if (!m_label)
        return;
    QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(m_label);
    if (!form)
        return;
    // The cursor writes to the selection: the label alone.
    form->clearSelection(false);
    form->selectWidget(m_label, true);

    const auto makePage = [](PropertyPageSite& site) -> std::unique_ptr<PropertyPage> {
        return std::make_unique<ppGeneral>(site);
    };
    Snapshot before = designableProperties(*m_label);
    PropertyDialog dialog(makePage, {&labelControl(*m_label)}, platform::fromQString(m_label->objectName()),
                          form);
    // The page wrote into the label; Designer learns each change from its cursor. Its undo
    // command keeps the value it finds on the widget, so the old value goes back first.
    dialog.setOnApplied([&] {
        if (!m_label)
            return;
        const Snapshot after = designableProperties(*m_label);
        Snapshot changed;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (!sameValue(before[i].second, after[i].second))
                changed.push_back(after[i]);
        }
        if (changed.empty())
            return;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (!sameValue(before[i].second, after[i].second))
                m_label->setProperty(before[i].first.constData(), before[i].second);
        }
        form->beginCommand(tr("Edit Properties"));
        for (const auto& [name, value] : changed)
            form->cursor()->setProperty(QString::fromLatin1(name), value);
        form->endCommand();
        before = designableProperties(*m_label);
    });
    try {
        dialog.exec();
    } catch (const HostError& e) {
        QMessageBox::warning(form, tr("Edit Properties"), QString::fromUtf8(e.what()));
    }
}

QObject* LabelTaskMenuFactory::createExtension(QObject* object, const QString& iid, QObject* parent) const
{
    if (iid != Q_TYPEID(QDesignerTaskMenuExtension))
        return nullptr;
    if (auto* label = qobject_cast<Label*>(object))
        return new LabelTaskMenu(label, parent);
    return nullptr;
}

}  // namespace vm::designer
