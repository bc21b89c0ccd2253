// A window of Vellumark labels in layouts: two made in code with QColor colours, one from a .ui
// form, and a button that turns the second label; the label's labelAngleChanged signal puts the
// new angle in its caption, and the layout follows the turned caption's size hint.
//
//   vellumark-qt-app                  shows the window
//   vellumark-qt-app --grab OUT.png   draws the window into OUT.png and exits (no display needed
//                                     with QT_QPA_PLATFORM=offscreen)
#include <vellumark/label.h>

#include "ui_notepanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// The captions' colours, which the packaging test looks for in the grabbed picture (the labels
// draw text without anti-aliasing, so these are the exact pixel values).
constexpr QRgb kTitleColour = 0xb00000;
constexpr QRgb kTurningColour = 0x0000b0;
constexpr double kAngleStep = 15.0;
constexpr double kFullTurn = 360.0;
constexpr int kTitlePointSize = 18;
constexpr int kShadowOffset = 2;  // pixels
// How often --grab looks at the window, and how often at most.
constexpr int kGrabIntervalMs = 50;
constexpr int kMaxGrabs = 100;
// Room for the turning caption at any angle.
constexpr QSize kWindowSize{360, 260};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Vellumark labels in a Qt window"_qs);
    parser.addHelpOption();
    const QCommandLineOption grabOption(u"grab"_qs, u"Draw the window into FILE (PNG) and exit."_qs,
                                        u"FILE"_qs);
    parser.addOption(grabOption);
    parser.process(app);

    QWidget window;
    window.setWindowTitle(u"Vellumark example"_qs);
    auto* layout = new QVBoxLayout(&window);

    auto* title = new vm::Label(u"Hello from Vellumark"_qs, &window);
    QFont titleFont = title->font();
    titleFont.setPointSize(kTitlePointSize);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setForeColor(QColor(kTitleColour));
    title->setShadowX(kShadowOffset);
    title->setShadowY(kShadowOffset);
    layout->addWidget(title);

    auto* turning = new vm::Label(u"Turned %1°"_qs.arg(kAngleStep), &window);
    turning->setLabelAngle(kAngleStep);
    turning->setForeColor(QColor(kTurningColour));
    turning->setAlignHoriz(vm::Label::Center);
    turning->setAlignVert(vm::Label::Middle);
    layout->addWidget(turning, 1);

    auto* turn = new QPushButton(u"Turn"_qs, &window);
    QObject::connect(turn, &QPushButton::clicked, turning,
                     [turning] { turning->setLabelAngle(std::fmod(turning->labelAngle() + kAngleStep, kFullTurn)); });
    // Change signals come only when the value changed.
    QObject::connect(turning, &vm::Label::labelAngleChanged, turning,
                     [turning](double angle) { turning->setCaption(u"Turned %1°"_qs.arg(angle)); });
    layout->addWidget(turn);

    // The .ui form's label comes from uic like any other widget; uic needs only the header.
    auto* panel = new QWidget(&window);
    Ui::NotePanel notePanel;
    notePanel.setupUi(panel);
    layout->addWidget(panel);

    window.resize(kWindowSize);
    window.show();
    // The labels redraw for the size the layout gave them a little after the window shows, in
    // events of their own: the window is saved once two pictures in a row agree.
    QTimer settle;
    QImage previous;
    int tries = 0;
    if (parser.isSet(grabOption)) {
        const QString path = parser.value(grabOption);
        QObject::connect(&settle, &QTimer::timeout, &window, [&] {
            const QImage picture = window.grab().toImage();
            if (picture != previous && ++tries < kMaxGrabs) {
                previous = picture;
                return;
            }
            settle.stop();
            if (!picture.save(path, "PNG")) {
                std::fprintf(stderr, "vellumark-qt-app: cannot write %s\n", qPrintable(path));
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::quit();
        });
        settle.start(kGrabIntervalMs);
    }
    return app.exec();
}
