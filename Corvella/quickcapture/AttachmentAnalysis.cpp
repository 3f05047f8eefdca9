#include "Corvella/quickcapture/AttachmentAnalysis.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/quickcapture/CaptureTitles.h"
#include "platform/vision/TextRecognizer.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QStringDecoder>
#include <cmath>
#include <map>
#include <memory>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

namespace corvella {

namespace {

bool attachmentConforms(const QMimeType& type, const QString& name) {
    return type.isValid() && (type.name() == name || type.inherits(name));
}

std::unique_ptr<poppler::document> openAttachmentPdf(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.toStdString()));
    if (!document || document->is_locked()) return nullptr;
    return document;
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
    const std::unique_ptr<poppler::document> document = openAttachmentPdf(file);
    if (!document) return std::nullopt;
    QStringList pages;
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page) continue;
        const poppler::byte_array bytes = page->text().to_utf8();
        pages << QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    const QString text = pages.join(u'\n');
    if (text.trimmed().isEmpty()) return std::nullopt;
    return leadingGraphemes(text, textLimit);
}

std::optional<QImage> AttachmentAnalysis::pdfFirstPage(const QString& file, int pixels) {
    if (pixels <= 0 || !poppler::page_renderer::can_render()) return std::nullopt;
    const std::unique_ptr<poppler::document> document = openAttachmentPdf(file);
    if (!document || document->pages() < 1) return std::nullopt;
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return std::nullopt;
    const poppler::rectf box = page->page_rect();
    const double longer = std::max(box.width(), box.height());
    if (!(longer > 0)) return std::nullopt;
    // Page sizes are in points (1/72 inch): the resolution that makes the longer side `pixels` long.
    const double dpi = 72.0 * pixels / longer;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image rendered = renderer.render_page(page.get(), dpi, dpi);
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) return std::nullopt;
    // The renderer's buffer dies with `rendered`: copy it out.
    return QImage(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                  rendered.bytes_per_row(), QImage::Format_ARGB32)
        .copy();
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
    const std::optional<QStringList> lines = recognizer_.recognizeLines(image);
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
