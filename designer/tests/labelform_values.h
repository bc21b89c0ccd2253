// What labelform.ui gives its labels, property by property: the loader's test and the program
// uic builds both check a form against it. Every property of vm::Label is given by one of the
// two labels, each in the .ui form Designer writes for its type.
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaProperty>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

#include "vellumark/label.h"

namespace vm::formvalues {

struct Expected {
    const char* label;     // object name in the form
    const char* property;
    QVariant value;
};

// The form's icon.png is 16 x 16 pixels.
inline constexpr int kIconSide = 16;

inline std::vector<Expected> expected()
{
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPointSize(14);
    serif.setItalic(true);
    return {
        {"titleLabel", "font", serif},
        {"titleLabel", "caption", QStringLiteral("Hello from a form")},
        {"titleLabel", "backColor", QColor(255, 255, 224)},
        {"titleLabel", "backColorRole", QVariant::fromValue(Label::FixedColor)},
        {"titleLabel", "foreColor", QColor(255, 0, 0)},
        {"titleLabel", "foreColorRole", QVariant::fromValue(Label::FixedColor)},
        {"titleLabel", "backStyle", QVariant::fromValue(Label::Opaque)},
        {"titleLabel", "borderStyle", QVariant::fromValue(Label::Etched)},
        {"titleLabel", "labelAngle", 30.0},
        {"titleLabel", "mousePointer", QVariant::fromValue(Label::CustomPointer)},
        {"titleLabel", "mouseIcon", QSize(kIconSide, kIconSide)},
        {"titleLabel", "alignHoriz", QVariant::fromValue(Label::Center)},
        {"titleLabel", "alignment", QVariant::fromValue(Label::Center)},
        {"titleLabel", "autoSize", false},
        {"titleLabel", "alignVert", QVariant::fromValue(Label::Middle)},
        {"titleLabel", "shadowColorRole", QVariant::fromValue(Label::Highlight)},
        {"titleLabel", "shadowX", 3},
        {"titleLabel", "shadowY", -2},
        {"titleLabel", "mouseOverEffect", QVariant::fromValue(Label::ToggleUnderline)},
        {"titleLabel", "hyperlink", QVariant::fromValue(Label::Email)},
        {"titleLabel", "hyperUrl", QStringLiteral("someone@example.org")},
        {"titleLabel", "hyperCc", QStringLiteral("cc@example.org")},
        {"titleLabel", "hyperBcc", QStringLiteral("bcc@example.org")},
        {"titleLabel", "hyperSubject", QStringLiteral("A subject")},
        {"titleLabel", "hyperBody", QStringLiteral("A body")},
        {"roleLabel", "backColorRole", QVariant::fromValue(Label::Window)},
        {"roleLabel", "foreColorRole", QVariant::fromValue(Label::WindowText)},
        {"roleLabel", "shadowColor", QColor(0, 0, 128)},
        {"roleLabel", "shadowColorRole", QVariant::fromValue(Label::FixedColor)},
        {"roleLabel", "autoSize", true},
    };
}

// The value as a text to compare and print: a font by family, size and italic, a pixmap by size.
inline QString describe(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QFont>()) {
        const QFont f = v.value<QFont>();
        return QStringLiteral("%1 %2pt%3").arg(f.family()).arg(f.pointSizeF()).arg(f.italic() ? u" italic" : u"");
    }
    if (v.metaType() == QMetaType::fromType<QPixmap>()) {
        const QSize s = v.value<QPixmap>().size();
        return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
    if (v.metaType() == QMetaType::fromType<QSize>())
        return QStringLiteral("%1x%2").arg(v.toSize().width()).arg(v.toSize().height());
    if (v.metaType() == QMetaType::fromType<QColor>())
        return v.value<QColor>().name(QColor::HexArgb);
    return v.toString();
}

// Each difference between the form's labels (found under `form`) and the table, one a line.
inline QStringList differences(const QWidget& form)
{
    QStringList out;
    for (const Expected& e : expected()) {
        const auto* label = form.findChild<const QWidget*>(QLatin1String(e.label));
        if (!label) {
            out << QStringLiteral("no label %1").arg(QLatin1String(e.label));
            continue;
        }
        const QString want = describe(e.value);
        const QString got = describe(label->property(e.property));
        if (got != want)
            out << QStringLiteral("%1.%2: %3, not %4").arg(QLatin1String(e.label), QLatin1String(e.property), got, want);
    }
    return out;
}

// The label's own properties the table leaves out (none, when it covers them all).
inline std::set<std::string> uncovered()
{
    std::set<std::string> left;
    const QMetaObject& meta = Label::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        left.insert(meta.property(i).name());
    for (const Expected& e : expected())
        left.erase(e.property);
    return left;
}

}  // namespace vm::formvalues
