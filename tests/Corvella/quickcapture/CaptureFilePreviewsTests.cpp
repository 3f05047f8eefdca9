#include "Corvella/quickcapture/CaptureFilePreviews.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace corvella {
namespace {

class CaptureFilePreviewFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // One A4 page filled with red: its preview is a portrait red page.
    QString redPdf(const QString& name) {
        const QString path = dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::red);
        return path;
    }
    static int darkPixels(const QImage& image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
        return dark;
    }
};

TEST_F(CaptureFilePreviewFiles, EachKindShowsAsItsOwnPreviewOrAsAnIcon) {
    const QString pdf = redPdf(QStringLiteral("plan.pdf"));
    const QString text = write(QStringLiteral("notes.txt"), "Call the river office\nabout the bridge.\n");
    const QString audio = write(QStringLiteral("memo.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    const QString other = write(QStringLiteral("archive.bin"), QByteArray("\x01\x02\x03\x04", 4));
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(picture));

    const struct {
        QString path;
        CaptureFileKind kind;
        bool preview;
    } cases[] = {
        {pdf, CaptureFileKind::pdf, true},       {text, CaptureFileKind::text, true},
        {picture, CaptureFileKind::image, true}, {audio, CaptureFileKind::audio, false},
        {other, CaptureFileKind::other, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(captureFileKind(c.path), c.kind) << c.path.toStdString();
        EXPECT_EQ(captureFilePreview(c.path, 88).has_value(), c.preview) << c.path.toStdString();
    }

    // The first page, drawn: portrait, its longer side at the asked size, red in the middle.
    const std::optional<QImage> page = captureFilePreview(pdf, 88);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->height(), 88);
    EXPECT_NEAR(page->width(), 88 / std::sqrt(2.0), 1.5);
    const QColor middle = page->pixelColor(page->width() / 2, page->height() / 2);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);

    EXPECT_EQ(captureFilePreview(picture, 88)->size(), QSize(88, 44));

    // The text's opening lines are drawn on a light page; an empty file is a blank page.
    const std::optional<QImage> lines = captureFilePreview(text, 88);
    ASSERT_TRUE(lines);
    EXPECT_LT(lines->width(), lines->height());
    EXPECT_GT(darkPixels(*lines), 10);
    const std::optional<QImage> blank = textPagePreview(write(QStringLiteral("empty.txt"), {}), 88);
    ASSERT_TRUE(blank);
    EXPECT_EQ(darkPixels(*blank), 0);
}

TEST_F(CaptureFilePreviewFiles, FilesThatDoNotReadHaveNoPreview) {
    EXPECT_FALSE(captureFilePreview(write(QStringLiteral("broken.pdf"), "%PDF-1.4 nothing else"), 88));
    EXPECT_FALSE(captureFilePreview(write(QStringLiteral("broken.png"), "not a picture"), 88));
    EXPECT_FALSE(captureFilePreview(dir.filePath(QStringLiteral("gone.txt")), 88));
    EXPECT_FALSE(captureFilePreview(redPdf(QStringLiteral("fine.pdf")), 0));
}

TEST_F(CaptureFilePreviewFiles, IconNamesGoFromTheTypeToItsFamilyToAnyFile) {
    const QString pdf = redPdf(QStringLiteral("plan.pdf"));
    EXPECT_EQ(captureFileIconNames(pdf),
              (QStringList{QStringLiteral("application-pdf"), QStringLiteral("x-office-document"),
                           QStringLiteral("application-x-generic")}));
    const QStringList audio = captureFileIconNames(write(QStringLiteral("memo.wav"), "RIFF"));
    EXPECT_TRUE(audio.contains(QStringLiteral("audio-x-generic"))) << audio.join(u',').toStdString();
    EXPECT_EQ(audio.last(), QStringLiteral("application-x-generic"));
}

}  // namespace
}  // namespace corvella
