#include "Corvella/quickcapture/AttachmentAnalysis.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/quickcapture/CaptureTitles.h"
#include "Corvella/server/DictationLanguages.h"
#include "platform/preview/PdfPages.h"
#include "platform/vision/TextRecognizer.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QStringDecoder>
#include <cmath>
#include <map>
#include <memory>

namespace corvella {

namespace {

bool attachmentConforms(const QMimeType& type, const QString& name) {
    return type.isValid() && (type.name() == name || type.inherits(name));
}

}  // namespace

AttachmentAnalysis::AttachmentAnalysis(platform::vision::TextRecognizer& recognizer,
                                       platform::vision::ImageClassifier& classifier)
    : recognizer_(recognizer), classifier_(classifier) {}

AttachmentAnalysis& AttachmentAnalysis::standard() {
    static AttachmentAnalysis analysis(platform::vision::TextRecognizer::standard(),
                                       platform::vision::ImageClassifier::standard());
    return analysis;
}

std::optional<QString> AttachmentAnalysis::pdfText(const QString& file) {
    const std::optional<QString> text = platform::preview::pdfText(file);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return leadingGraphemes(*text, textLimit);
}

std::optional<QImage> AttachmentAnalysis::pdfFirstPage(const QString& file, int pixels) {
    return platform::preview::pdfFirstPage(file, pixels);
}

std::optional<QString> AttachmentAnalysis::extractAttachmentText(const QString& file) {
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(file);
    if (attachmentConforms(type, QStringLiteral("application/pdf"))) return pdfText(file);
    if (attachmentConforms(type, QStringLiteral("text/plain"))) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) return std::nullopt;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(input.readAll());
        if (utf8.hasError()) return std::nullopt;
        return leadingGraphemes(text, textLimit);
    }
    if (isImageType(type)) return recogniseImageText(file);
    return std::nullopt;
}

std::optional<QString> AttachmentAnalysis::recogniseImageText(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Pictures hold text in the languages the user speaks.
    const std::optional<QStringList> lines = recognizer_.recognizeLines(image, DictationLanguages::loadCodes());
    if (!lines) return std::nullopt;
    return leadingGraphemes(lines->join(u'\n'), textLimit);
}

std::optional<QImage> AttachmentAnalysis::imageThumbnail(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > 512)
        reader.setScaledSize(size.scaled(512, 512, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (std::max(image.width(), image.height()) > 512)
        image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QStringList AttachmentAnalysis::imagePalette(const QImage& image, int count) {
    if (image.isNull() || count < 1) return {};
    QImage sample(32, 32, QImage::Format_RGBA8888_Premultiplied);
    if (sample.isNull()) return {};
    sample.fill(Qt::transparent);
    {
        QPainter painter(&sample);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 32, 32), image);
    }
    struct Bucket {
        qint64 pixels = 0, red = 0, green = 0, blue = 0;
    };
    std::map<int, Bucket> buckets;
    for (int y = 0; y < 32; ++y) {
        const uchar* row = sample.constScanLine(y);
        for (int x = 0; x < 32; ++x) {
            const uchar* p = row + x * 4;
            if (p[3] <= 128) continue;
            Bucket& b = buckets[(p[0] / 16) * 256 + (p[1] / 16) * 16 + p[2] / 16];
            ++b.pixels;
            b.red += p[0];
            b.green += p[1];
            b.blue += p[2];
        }
    }
    std::vector<Bucket> ordered;
    for (const auto& [key, bucket] : buckets) ordered.push_back(bucket);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Bucket& a, const Bucket& b) { return a.pixels > b.pixels; });
    QList<QColor> chosen;
    for (const Bucket& b : ordered) {
        const QColor colour(int(b.red / b.pixels), int(b.green / b.pixels), int(b.blue / b.pixels));
        const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const QColor& c) {
            return std::hypot(c.red() - colour.red(), c.green() - colour.green(), c.blue() - colour.blue()) <= 48;
        });
        if (near) continue;
        chosen << colour;
        if (chosen.size() == count) break;
    }
    QStringList out;
    for (const QColor& c : chosen) out << c.name(QColor::HexRgb).toUpper();
    return out;
}

QStringList AttachmentAnalysis::imageKeywords(const QImage& image, int count) {
    if (count <= 0) return {};
    const auto classes = classifier_.classify(image);
    if (!classes) return {};
    QStringList out;
    for (const platform::vision::Classification& c : *classes) {
        if (!(c.confidence > 0.3f)) continue;
        out << QString(c.identifier).replace(u'_', u' ');
        if (out.size() == count) break;
    }
    return out;
}

}  // namespace corvella
