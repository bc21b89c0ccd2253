// Golden pictures: a test's picture compared exactly with FOLDER/NAME.png. To write the pictures
// anew after an intended change, run the test with VM_UPDATE_GOLDEN=1 (then look at them). A
// mismatch writes the actual picture to golden-actual/ in the build folder and says where the
// first pixel differs.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vm::test_support {

inline std::string describePixelOf(const QImage& img, int x, int y)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d, %d) = #%08X", x, y, img.pixel(x, y));
    return buf;
}

// `sourceFile` is the test's __FILE__: the pictures lie in golden/ beside it.
inline void expectGoldenPicture(const char* sourceFile, const std::string& name, const QImage& actual)
{
    const QString folder = QFileInfo(QString::fromUtf8(sourceFile)).absolutePath() + "/golden/";
    const QString path = folder + QString::fromStdString(name) + ".png";
    const QImage image = actual.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariable("VM_UPDATE_GOLDEN") == "1") {
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(path, "PNG")) << "cannot write " << path.toStdString();
        std::printf("updated %s\n", path.toStdString().c_str());
        return;
    }
    QImage expected(path);
    ASSERT_FALSE(expected.isNull()) << "no golden picture " << path.toStdString()
                                    << " (run with VM_UPDATE_GOLDEN=1 to write it)";
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    if (expected == image)
        return;
    const char* binary = std::getenv("VM_BINARY_DIR");
    const QString actualPath =
        QString::fromUtf8(binary ? binary : ".") + "/golden-actual/" + QString::fromStdString(name) + ".png";
    QDir().mkpath(QFileInfo(actualPath).path());
    image.save(actualPath, "PNG");
    std::string how;
    if (expected.size() != image.size()) {
        how = "size " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + ", golden " +
              std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    } else {
        long differ = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (expected.pixel(x, y) != image.pixel(x, y) && differ++ == 0)
                    how = "first " + describePixelOf(image, x, y) + ", golden " + describePixelOf(expected, x, y);
        how = std::to_string(differ) + " pixels differ, " + how;
    }
    ADD_FAILURE() << "picture differs from " << path.toStdString() << ": " << how << "; actual written to "
                  << actualPath.toStdString();
}

// The running test's name, as golden pictures are named.
inline std::string currentTestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

}  // namespace vm::test_support
