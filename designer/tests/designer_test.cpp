// The Designer plugin as Qt finds it (QT_PLUGIN_PATH/designer), and forms with the label through
// QUiLoader; a label made at design time by the plugin's private access.
#include <QCoreApplication>
#include <QDir>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QUiLoader>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>
#include <QAction>
#include <QBuffer>
#include <QtDesigner/QFormBuilder>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "labelform_load.h"
#include "labelform_values.h"
#include "vellumark/label.h"

namespace {

constexpr char kClassName[] = "vm::Label";
constexpr char kPluginBaseName[] = "vellumark_designer";
// Kept out of Designer's editor: the older name of alignHoriz, which edits the same value.
const std::set<std::string> kAliases{"alignment"};

// The plugin's file in the designer/ folder of one of Qt's plugin paths.
QString findPlugin()
{
    for (const QString& path : QCoreApplication::libraryPaths()) {
        const QDir dir(path + QLatin1String("/designer"));
        for (const QString& file : dir.entryList({QStringLiteral("*%1*").arg(QLatin1String(kPluginBaseName))}, QDir::Files))
            return dir.filePath(file);
    }
    return {};
}

// A form editor as Designer has one, with only the extension manager that task menus need.
class FormEditor final : public QDesignerFormEditorInterface {
public:
    FormEditor() { setExtensionManager(new QExtensionManager(this)); }
};

// A disabled label with a red caption: its red pixels (none when it is drawn grey).
int disabledRedPixels(QWidget& label)
{
    label.setProperty("caption", QStringLiteral("Disabled"));
    label.setProperty("foreColor", QColor(Qt::red));
    label.setEnabled(false);
    label.resize(label.sizeHint());
    const QImage image = label.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == qRgb(0xFF, 0, 0) ? 1 : 0;
    return count;
}

class DesignerPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH"))
            GTEST_SKIP() << "QT_PLUGIN_PATH is not set: no Designer plugin to load";
        const QString file = findPlugin();
        ASSERT_FALSE(file.isEmpty()) << "no " << kPluginBaseName << " in QT_PLUGIN_PATH/designer";
        m_loader = std::make_unique<QPluginLoader>(file);
        QObject* instance = m_loader->instance();
        ASSERT_NE(instance, nullptr) << m_loader->errorString().toStdString();
        auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(instance);
        ASSERT_NE(collection, nullptr) << "the plugin is not a custom widget collection";
        for (QDesignerCustomWidgetInterface* widget : collection->customWidgets()) {
            if (widget->name() == QLatin1String(kClassName))
                m_widget = widget;
        }
        ASSERT_NE(m_widget, nullptr) << "the collection does not list " << kClassName;
    }

    std::unique_ptr<QPluginLoader> m_loader;
    QDesignerCustomWidgetInterface* m_widget{nullptr};
};

TEST_F(DesignerPlugin, ListsTheLabelInAGroupOfItsOwnWithAnIcon)
{
    EXPECT_EQ(m_widget->group(), QLatin1String("Vellumark"));
    EXPECT_FALSE(m_widget->icon().isNull());
    EXPECT_EQ(m_widget->includeFile(), QLatin1String("vellumark/label.h"));
    EXPECT_FALSE(m_widget->isContainer());

    // Dropped at its size hint: the widget's XML gives its class and no geometry.
    QXmlStreamReader xml(m_widget->domXml());
    int widgets = 0;
    bool geometry = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("widget")) {
            ++widgets;
            EXPECT_EQ(xml.attributes().value(QLatin1String("class")), QLatin1String(kClassName));
            EXPECT_FALSE(xml.attributes().value(QLatin1String("name")).isEmpty());
        }
        geometry = geometry || xml.attributes().value(QLatin1String("name")) == QLatin1String("geometry");
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(widgets, 1);
    EXPECT_FALSE(geometry);
}

// The plugin holds a copy of the label of its own, so its widgets are checked by class name.
TEST_F(DesignerPlugin, CreatesALabelWithEveryPropertyDesignable)
{
    // As QUiLoader uses it: never initialised with a form editor.
    QWidget parent;
    QWidget* created = m_widget->createWidget(&parent);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->parentWidget(), &parent);
    const QMetaObject* meta = created->metaObject();
    ASSERT_STREQ(meta->className(), kClassName);

    std::set<std::string> own;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        own.insert(p.name());
        if (kAliases.count(p.name()))
            continue;
        EXPECT_TRUE(p.isDesignable()) << p.name();
        EXPECT_TRUE(p.isWritable()) << p.name();
        EXPECT_TRUE(p.isStored()) << p.name();
    }
    // The label's own properties are the ones the public class declares.
    std::set<std::string> declared;
    const QMetaObject& label = vm::Label::staticMetaObject;
    for (int i = label.propertyOffset(); i < label.propertyCount(); ++i)
        declared.insert(label.property(i).name());
    EXPECT_EQ(own, declared);
    // QWidget's font, enabled and toolTip stand for the control's: Designer shows them too.
    for (const char* name : {"font", "enabled", "toolTip"}) {
        const int index = meta->indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(meta->property(index).isDesignable()) << name;
    }
}

// Given Designer's form editor, the plugin makes labels at design time and gives them the task
// menu; without one (QUiLoader), at run time and without.
TEST_F(DesignerPlugin, InADesignerMakesDesignTimeLabelsWithATaskMenu)
{
    FormEditor core;
    QExtensionManager* manager = core.extensionManager();
    m_widget->initialize(&core);
    ASSERT_TRUE(m_widget->isInitialized());
    QWidget parent;
    QWidget* label = m_widget->createWidget(&parent);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(disabledRedPixels(*label), 0) << "the label is not at design time";

    auto* menu = qt_extension<QDesignerTaskMenuExtension*>(manager, label);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->preferredEditAction(), nullptr);
    EXPECT_EQ(menu->preferredEditAction()->text(), QLatin1String("Edit Properties..."));
    EXPECT_EQ(menu->taskActions().size(), 1);
    // Outside a form window there is nothing to write to: the action does nothing.
    menu->preferredEditAction()->trigger();
    EXPECT_EQ(label->property("caption").toString(), QLatin1String("Disabled"));
}

TEST(DesignerLabel, IsAtRunTimeUnlessMadeForADesigner)
{
    vm::Label runTime;
    EXPECT_EQ(runTime.mode(), vm::Label::Mode::Run);
    const vm::Label designTime(vm::Label::Mode::Design);
    EXPECT_EQ(designTime.mode(), vm::Label::Mode::Design);
    // Only the label made for the designer is at design time.
    vm::Label after;
    EXPECT_EQ(after.mode(), vm::Label::Mode::Run);
}

// A disabled label is drawn grey at run time; at design time it keeps its fore colour, so the
// form shows what the label will look like once enabled.
TEST(DesignerLabel, DisabledAtDesignTimeKeepsItsForeColour)
{
    vm::Label runTime;
    vm::Label designTime(vm::Label::Mode::Design);
    EXPECT_EQ(disabledRedPixels(runTime), 0);
    EXPECT_GT(disabledRedPixels(designTime), 0);
}

// The form gives every property of the label in the element Designer writes for its type
// (<enum>, <color>, <double>, <pixmap>, <font>, <string>, <bool>, <number>).
TEST(DesignerForm, LoadsThroughQUiLoaderWithEveryPropertysValue)
{
    if (qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH"))
        GTEST_SKIP() << "QT_PLUGIN_PATH is not set: no Designer plugin to load";
    EXPECT_TRUE(vm::formvalues::uncovered().empty());
    QUiLoader loader;
    EXPECT_TRUE(loader.availableWidgets().contains(QLatin1String(kClassName)));
    QString error;
    const std::unique_ptr<QWidget> form = vm::formvalues::loadForm(QStringLiteral(VM_DESIGNER_TEST_UI), error);
    ASSERT_NE(form, nullptr) << error.toStdString();
    auto* label = form->findChild<QWidget*>(QStringLiteral("titleLabel"));
    ASSERT_NE(label, nullptr);
    ASSERT_STREQ(label->metaObject()->className(), kClassName);
    EXPECT_EQ(vm::formvalues::differences(*form).join(u'\n').toStdString(), "");
}

// The label saves nothing itself: a form that holds it keeps its values as Qt properties in a
// .ui file. Written by Qt's public form writer and read back by the loader that finds the
// plugin, the values come back as they were set. That writer leaves out the enumerations and
// the pixmaps of every widget; Designer's own writer is tested live (tests/e2e/designer_save.sh).
TEST(DesignerForm, SavedByQtsFormWriterLoadsBackWithTheLabelsValues)
{
    if (qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH"))
        GTEST_SKIP() << "QT_PLUGIN_PATH is not set: no Designer plugin to load";
    // Property, value: text, whole numbers, colours, booleans, a double.
    const std::vector<std::pair<const char*, QVariant>> values = {
        {"caption", QStringLiteral("Saved in a form")},
        {"autoSize", true},
        {"backColor", QColor(0x99, 0x66, 0x33)},
        {"foreColor", QColor(Qt::red)},
        {"shadowColor", QColor(Qt::darkGreen)},
        {"labelAngle", 12.5},
        {"shadowX", 3},
        {"shadowY", -2},
        {"hyperUrl", QStringLiteral("someone@example.org")},
        {"hyperCc", QStringLiteral("cc@example.org")},
        {"hyperBcc", QStringLiteral("bcc@example.org")},
        {"hyperSubject", QStringLiteral("A subject")},
        {"hyperBody", QStringLiteral("A body")},
    };
    QWidget form;
    form.setObjectName(QStringLiteral("SavedForm"));
    auto* label = new vm::Label(&form);
    label->setObjectName(QStringLiteral("savedLabel"));
    for (const auto& [name, value] : values)
        ASSERT_TRUE(label->setProperty(name, value)) << name;

    QBuffer ui;
    ASSERT_TRUE(ui.open(QIODevice::WriteOnly));
    QFormBuilder writer;
    writer.save(&ui, &form);
    ui.close();
    ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
    QUiLoader loader;
    const std::unique_ptr<QWidget> loaded{loader.load(&ui)};
    ASSERT_NE(loaded, nullptr) << loader.errorString().toStdString() << "\n" << ui.data().toStdString();
    auto* back = loaded->findChild<QWidget*>(QStringLiteral("savedLabel"));
    ASSERT_NE(back, nullptr) << ui.data().toStdString();
    ASSERT_STREQ(back->metaObject()->className(), kClassName);
    for (const auto& [name, value] : values) {
        const QVariant got = back->property(name);
        EXPECT_EQ(got.toString().toStdString(), value.toString().toStdString()) << name;
    }
}

}  // namespace
