// Test main: a real QApplication on the offscreen platform, and the platform's test services.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/services.h"

namespace {
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform has no pointer to grab; Qt's widgets still track the grab.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support grabbing")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv)
{
    g_previousHandler = qInstallMessageHandler(quietHandler);
    // The pinned fonts and the offscreen platform, whoever starts the program.
    qputenv("FONTCONFIG_FILE", VM_TEST_FONTCONFIG);
    if (qEnvironmentVariableIsEmpty("VM_TEST_DATA"))
        qputenv("VM_TEST_DATA", VM_TEST_DATA_DIR);
    if (qEnvironmentVariableIsEmpty("VM_SOURCE_DIR"))
        qputenv("VM_SOURCE_DIR", VM_TEST_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("VM_BINARY_DIR"))
        qputenv("VM_BINARY_DIR", VM_TEST_BINARY_DIR);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The user's data folder (the designer's untitled recovery files) is the run's own.
    QTemporaryDir dataHome;
    if (!dataHome.isValid()) {
        std::fprintf(stderr, "test main: cannot make a data folder: %s\n", qPrintable(dataHome.errorString()));
        return 1;
    }
    qputenv("XDG_DATA_HOME", (dataHome.path() + "/data").toLocal8Bit());
    // And so are the user's settings (the designer's recent forms).
    qputenv("XDG_CONFIG_HOME", (dataHome.path() + "/config").toLocal8Bit());
    QApplication app(argc, argv);
    vm::platform::useTestServices();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
