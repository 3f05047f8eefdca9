#include "Corvella/quickcapture/AttachmentAnalysis.h"
#include "Corvella/server/DictationLanguages.h"
#include "platform/vision/TextRecognizer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace corvella {
namespace {

class AttachmentFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::vision::FakeTextRecognizer recognizer;
    platform::vision::FakeImageClassifier classifier;
    AttachmentAnalysis analysis{recognizer, classifier};

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.path() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QString pdf(const QString& name, const QString& words) {
        const QString path = dir.path() + u'/' + name;
        QPdfWriter writer(path);
        QPainter painter(&writer);
        if (words.isEmpty())
            painter.fillRect(QRect(100, 100, 2000, 2000), Qt::black);
        else
            painter.drawText(QRect(100, 100, 8000, 2000), words);
        return path;
    }
    static QImage filled(QSize size, QColor colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }
};

TEST_F(AttachmentFiles, TextOfDocumentsAndTextFiles) {
    const auto layered = analysis.extractAttachmentText(pdf(QStringLiteral("a.pdf"), QStringLiteral("Quarterly plan")));
    ASSERT_TRUE(layered);
    EXPECT_TRUE(layered->contains(QStringLiteral("Quarterly plan")));
    // A page with no text layer is not read by recognition.
    recognizer.lines = QStringList{QStringLiteral("never asked")};
    EXPECT_FALSE(analysis.extractAttachmentText(pdf(QStringLiteral("scan.pdf"), QString())));

    const QString longText(150'000, u'x');
    EXPECT_EQ(analysis.extractAttachmentText(write(QStringLiteral("long.txt"), longText.toUtf8()))->size(), 100'000);
    EXPECT_FALSE(analysis.extractAttachmentText(write(QStringLiteral("latin.txt"), QByteArray("caf\xe9 cr\xe8me"))));
    EXPECT_FALSE(analysis.extractAttachmentText(write(QStringLiteral("a.zip"), QByteArray("PK\x03\x04 zip"))));
    EXPECT_FALSE(analysis.extractAttachmentText(dir.path() + QStringLiteral("/missing.txt")));
}

TEST_F(AttachmentFiles, PicturesAreRecognisedAndThumbnailed) {
    const QString photo = dir.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(filled({2000, 1000}, Qt::blue).save(photo));
    recognizer.lines = QStringList{QStringLiteral("first line"), QStringLiteral("second line")};
    EXPECT_EQ(analysis.extractAttachmentText(photo), QStringLiteral("first line\nsecond line"));
    recognizer.lines = QStringList{};
    EXPECT_EQ(analysis.extractAttachmentText(photo), QString());  // recognised, nothing found
    recognizer.lines.reset();
    EXPECT_FALSE(analysis.extractAttachmentText(photo));

    DictationLanguages::save({QStringLiteral("de"), QStringLiteral("sr-Latn")});
    analysis.extractAttachmentText(photo);
    EXPECT_EQ(recognizer.askedLanguages, QStringList({QStringLiteral("de"), QStringLiteral("sr-Latn")}))
        << "pictures are read in the languages the user dictates in";

    EXPECT_EQ(analysis.imageThumbnail(photo)->size(), QSize(512, 256));
    EXPECT_FALSE(analysis.imageThumbnail(write(QStringLiteral("fake.png"), "not a picture")));
}

// Tesseract reads English and every dictation language whose data is installed, each once.
TEST(TextRecognition, TesseractLanguagesFollowTheDictationLanguages) {
    const QStringList installed = {"eng", "deu", "fra", "srp", "srp_latn", "jpn"};
    struct Case {
        QStringList languages;
        QString expected;
    };
    const QList<Case> cases = {
        {{}, "eng"},
        {{"en"}, "eng"},
        {{"de", "fr", "de-AT"}, "eng+deu+fra"},
        {{"sr"}, "eng+srp"},
        {{"sr-Latn-RS"}, "eng+srp_latn"},
        {{"ja", "pl"}, "eng+jpn"},  // no Polish data here
        {{"xx", ""}, "eng"},
    };
    for (const auto& [languages, expected] : cases)
        EXPECT_EQ(platform::vision::tesseractLanguages(languages, installed), expected) << languages.join(',').toStdString();
}

// Pictures of the sample's own size, so no pixel is blended at a boundary.
TEST_F(AttachmentFiles, PaletteCases) {
    auto banded = [](std::initializer_list<std::pair<int, QColor>> bands) {
        QImage image(32, 32, QImage::Format_ARGB32);
        QPainter painter(&image);
        int x = 0;
        for (const auto& [width, colour] : bands) {
            painter.fillRect(QRect(x, 0, width, 32), colour);
            x += width;
        }
        return image;
    };
    const struct {
        const char* what;
        QImage image;
        int count;
        QStringList colours;
    } cases[] = {
        {"solid red", filled({32, 32}, Qt::red), 5, {QStringLiteral("#FF0000")}},
        {"transparent", filled({32, 32}, Qt::transparent), 5, {}},
        {"three quarters black",
         banded({{24, Qt::black}, {8, Qt::white}}),
         5,
         {QStringLiteral("#000000"), QStringLiteral("#FFFFFF")}},
        {"near colours merge",
         banded({{24, QColor(0x10, 0x10, 0x10)}, {8, QColor(0x28, 0x28, 0x28)}}),
         5,
         {QStringLiteral("#101010")}},
        {"three of five",
         banded({{16, Qt::red}, {10, Qt::green}, {6, Qt::blue}}),
         5,
         {QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF")}},
        {"two of three",
         banded({{16, Qt::red}, {10, Qt::green}, {6, Qt::blue}}),
         2,
         {QStringLiteral("#FF0000"), QStringLiteral("#00FF00")}},
    };
    for (const auto& c : cases) EXPECT_EQ(analysis.imagePalette(c.image, c.count), c.colours) << c.what;
}

TEST_F(AttachmentFiles, KeywordsAboveTheConfidence) {
    classifier.result = QList<platform::vision::Classification>{
        {QStringLiteral("hot_air_balloon"), 0.9f}, {QStringLiteral("sky"), 0.3f}, {QStringLiteral("cloud"), 0.31f}};
    const QImage image = filled({10, 10}, Qt::white);
    EXPECT_EQ(analysis.imageKeywords(image, 5),
              (QStringList{QStringLiteral("hot air balloon"), QStringLiteral("cloud")}));
    EXPECT_EQ(analysis.imageKeywords(image, 1), QStringList{QStringLiteral("hot air balloon")});
    EXPECT_TRUE(analysis.imageKeywords(image, 0).isEmpty());
    classifier.result.reset();
    EXPECT_TRUE(analysis.imageKeywords(image, 5).isEmpty());
    // No classifier on this system: keywords read as empty.
    EXPECT_TRUE(AttachmentAnalysis::standard().imageKeywords(image, 5).isEmpty());
}

// The real recogniser on words drawn at test time.
TEST(AttachmentRecognition, TesseractReadsRenderedWords) {
    QTemporaryDir dir;
    QImage page(1200, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font = painter.font();
        font.setPixelSize(64);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(40, 40, 1120, 100), QStringLiteral("Quarterly plan"));
        painter.drawText(QRect(40, 160, 1120, 100), QStringLiteral("Invoice March"));
    }
    const QString path = dir.path() + QStringLiteral("/words.png");
    ASSERT_TRUE(page.save(path));
    const auto text = AttachmentAnalysis::standard().extractAttachmentText(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("Quarterly plan\nInvoice March"));

    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::darkGreen);
    ASSERT_TRUE(blank.save(dir.path() + QStringLiteral("/blank.png")));
    EXPECT_EQ(AttachmentAnalysis::standard().extractAttachmentText(dir.path() + QStringLiteral("/blank.png")),
              QString());
}

}  // namespace
}  // namespace corvella
