// The label in a form compiled by uic: it comes up with the form's values and draws its caption.
#include <QApplication>
#include <QImage>

#include <cstdio>

#include "ui_labelform.h"
#include "vellumark/label.h"

namespace {
constexpr int kExitOk = 0;
constexpr int kExitWrong = 1;
constexpr float kFormAngle = 30;
constexpr quint32 kFormRed = 0x0000FF;
constexpr int kFormShadowX = 3;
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
    const bool values = label.caption() == QLatin1String("Hello from a form") && label.labelAngle() == kFormAngle &&
                        label.alignHoriz() == vm::Label::Center && label.borderStyle() == vm::Label::Etched &&
                        label.foreColor() == kFormRed && label.shadowX() == kFormShadowX &&
                        label.hyperUrl() == QLatin1String("example.org");
    if (!values) {
        std::fprintf(stderr, "the label does not have the form's values (caption \"%s\")\n",
                     qPrintable(label.caption()));
        return kExitWrong;
    }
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
