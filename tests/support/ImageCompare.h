#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cstdlib>

namespace testsupport {

// How many pixels differ by more than `tolerance` in any colour channel; images of different
// sizes differ everywhere.
inline int differingPixels(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return a.width() * a.height();
    int off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++off;
        }
    return off;
}

// Compares a picture with the reference at `path`: at most one pixel in `oneIn` may differ by more
// than `tolerance`. With CORVELLA_UPDATE_VOICE_REFERENCES set it writes the reference instead (look
// at it before committing).
inline void expectMatchesReference(const QImage& image, const QString& path, int tolerance, int oneIn) {
    if (qEnvironmentVariableIsSet("CORVELLA_UPDATE_VOICE_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        return;
    }
    const QImage reference = QImage(path).convertToFormat(image.format());
    ASSERT_FALSE(reference.isNull()) << path.toStdString();
    ASSERT_EQ(reference.size(), image.size()) << path.toStdString();
    const int off = differingPixels(image, reference, tolerance);
    EXPECT_LE(off, image.width() * image.height() / oneIn) << path.toStdString() << ": " << off << " pixels differ";
}

}  // namespace testsupport
