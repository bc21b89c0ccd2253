// Checks a .ui form with the labels of labelform.ui (one Qt Designer saved, say) against the
// form's values: loaded through QUiLoader and the plugin on QT_PLUGIN_PATH, every property of
// each label as labelform_values.h gives it. Prints each difference; exit status 0 when none.
// Usage: designer_form_check form.ui
#include <QApplication>
#include <QUiLoader>

#include <cstdio>

#include "labelform_load.h"
#include "labelform_values.h"

namespace {
constexpr int kExitOk = 0;
constexpr int kExitWrong = 1;
constexpr int kExitUsage = 2;
constexpr char kClassName[] = "vm::Label";
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s form.ui\n", argv[0]);
        return kExitUsage;
    }
    if (!QUiLoader().availableWidgets().contains(QLatin1String(kClassName))) {
        std::fprintf(stderr, "no plugin gives %s (QT_PLUGIN_PATH is '%s')\n", kClassName,
            qgetenv("QT_PLUGIN_PATH").constData());
        return kExitWrong;
    }
    QString error;
    const std::unique_ptr<QWidget> form = vm::formvalues::loadForm(QString::fromLocal8Bit(argv[1]), error);
    if (!form) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return kExitWrong;
    }
    const QStringList differences = vm::formvalues::differences(*form);
    for (const QString& line : differences)
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(line));
    if (!differences.isEmpty())
        return kExitWrong;
    std::printf("%s: every property as labelform_values.h gives it\n", argv[1]);
    return kExitOk;
}
