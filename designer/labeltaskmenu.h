// "Edit Properties..." on a label in Designer: the label's property dialog, whose changes reach
// the form through Designer's form-window cursor, so that undo and the property editor see them.
#pragma once

#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionFactory>

#include <QObject>
#include <QPointer>

class QAction;

namespace vm {
class Label;
}

namespace vm::designer {

class LabelTaskMenu final : public QObject, public QDesignerTaskMenuExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)

public:
    LabelTaskMenu(Label* label, QObject* parent);

    QAction* preferredEditAction() const override { return m_editAction; }
    QList<QAction*> taskActions() const override { return {m_editAction}; }

private:
    void editProperties();

    QPointer<Label> m_label;
    QAction* m_editAction{nullptr};
};

class LabelTaskMenuFactory final : public QExtensionFactory {
    Q_OBJECT

public:
    explicit LabelTaskMenuFactory(QExtensionManager* parent = nullptr) : QExtensionFactory(parent) {}

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;
};

}  // namespace vm::designer
