/*
 * Offers the label to Qt Designer and to form loaders: the plugin object hands out one widget
 * interface, which describes the label and creates it. Whether initialize() has received a form
 * editor decides the mode createWidget() passes to new labels, and it also brings the task menu
 * into Designer.
 */
#include "labelplugin.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "labeltaskmenu.h"
#include "vellumark/label.h"

namespace vm::designer {

namespace {

constexpr char kClassName[] = "vm::Label";
constexpr char kGroup[] = "Vellumark";
constexpr char kIncludeFile[] = "vellumark/label.h";

// The widget box icon: a tilted caption with a drop shadow, what the label is known for.
constexpr int kIconSize = 32;
constexpr int kIconPointSize = 16;
constexpr qreal kIconAngleDegrees = -20;
constexpr int kIconShadowOffset = 2;
const QColor kIconShadow{Qt::gray};
const QColor kIconText{Qt::darkBlue};

QIcon labelIcon()
{
    QPixmap pixmap(kIconSize, kIconSize);
    // A new pixmap starts with undefined pixels, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font;
    font.setPointSize(kIconPointSize);
    font.setBold(true);
    painter.setFont(font);
    // With the origin at the centre, the text turns about the middle of the icon; the box
    // therefore runs from -16 to 16.
    painter.translate(kIconSize / 2.0, kIconSize / 2.0);
    painter.rotate(kIconAngleDegrees);
    const QRect box(-kIconSize / 2, -kIconSize / 2, kIconSize, kIconSize);
    painter.setPen(kIconShadow);
    // The shadow goes first so that the caption covers it; its offset of 2, 2 is tilted along with
    // the text.
    painter.drawText(box.translated(kIconShadowOffset, kIconShadowOffset), Qt::AlignCenter, QStringLiteral("Ab"));
    painter.setPen(kIconText);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("Ab"));
    // Painting has to finish before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

LabelWidgetInterface::LabelWidgetInterface(QObject* parent) : QObject(parent) {}

QString LabelWidgetInterface::name() const { return QLatin1String(kClassName); }
QString LabelWidgetInterface::group() const { return QLatin1String(kGroup); }
QString LabelWidgetInterface::toolTip() const { return tr("Vellumark label"); }
QString LabelWidgetInterface::whatsThis() const
{
    return tr("A caption of several lines at any angle, with a shadow, borders, hover effects and hyperlinks.");
}
QString LabelWidgetInterface::includeFile() const { return QLatin1String(kIncludeFile); }
QIcon LabelWidgetInterface::icon() const { return labelIcon(); }

QWidget* LabelWidgetInterface::createWidget(QWidget* parent)
{
    return new Label(m_designTime ? Label::Mode::Design : Label::Mode::Run, parent);
}

void LabelWidgetInterface::initialize(QDesignerFormEditorInterface* core)
{
    if (m_initialized)
        return;
    // Set before the null check, so a first call without a form editor also counts, and later
    // calls change nothing.
    m_initialized = true;
    if (!core)
        return;
    m_designTime = true;
    // The manager is the factory's parent and deletes it.
    if (QExtensionManager* manager = core->extensionManager())
        manager->registerExtensions(new LabelTaskMenuFactory(manager), Q_TYPEID(QDesignerTaskMenuExtension));
}

// No geometry: Designer drops the label at its size hint.
QString LabelWidgetInterface::domXml() const
{
    // The class here has to match name().
    return QStringLiteral(R"(<ui language="c++" displayname="Vellumark Label">
 <widget class="vm::Label" name="vellumarkLabel"/>
</ui>
)");
}

// The interface is a child of the plugin, which frees it; the list holds plain pointers.
LabelPlugin::LabelPlugin(QObject* parent) : QObject(parent), m_widgets{new LabelWidgetInterface(this)} {}

}  // namespace vm::designer
