// The labels in a form compiled by uic: they come up with the form's values (every property of
// the label, labelform_values.h) and draw their captions. Run in the form's folder, where its
// icon.png is.
#include <QApplication>
#include <QImage>

#include <cstdio>

#include "labelform_values.h"
#include "ui_labelform.h"
#include "vellumark/label.h"

namespace {
constexpr int kExitOk = 0;
constexpr int kExitWrong = 1;
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    Ui::LabelForm ui;
    ui.setupUi(&window);
    window.show();
    QApplication::processEvents();

    const vm::Label& label = *ui.titleLabel;
    const std::set<std::string> uncovered = vm::formvalues::uncovered();
    for (const std::string& name : uncovered)
        std::fprintf(stderr, "the form does not give %s\n", name.c_str());
    const QStringList differences = vm::formvalues::differences(window);
    for (const QString& line : differences)
        std::fprintf(stderr, "%s\n", qPrintable(line));
    if (!uncovered.empty() || !differences.isEmpty())
        return kExitWrong;
    // The caption is drawn in its fore colour, without anti-aliasing: exactly red pixels.
    const QImage image = window.grab().toImage();
    const QRgb red = qRgb(0xFF, 0, 0);
    int redPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            redPixels += image.pixel(x, y) == red ? 1 : 0;
    if (redPixels == 0) {
        std::fprintf(stderr, "the label's caption is not drawn in the form\n");
        return kExitWrong;
    }
    std::printf("label %dx%d, %d caption pixels\n", label.width(), label.height(), redPixels);
    return kExitOk;
}
