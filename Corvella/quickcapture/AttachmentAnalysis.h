#pragma once

#include "Corvella/library/LibraryServices.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::vision {
class TextRecognizer;
class ImageClassifier;
}  // namespace platform::vision

namespace corvella {

// What the notes library reads out of attachments: the text of PDFs, text files and pictures, a
// thumbnail, and a palette and keywords of a picture. Stateless; may run on any thread.
class AttachmentAnalysis final : public AttachmentReader {
public:
    static constexpr qsizetype textLimit = 100'000;

    AttachmentAnalysis(platform::vision::TextRecognizer& recognizer, platform::vision::ImageClassifier& classifier);

    std::optional<QString> extractAttachmentText(const QString& file) override;
    std::optional<QString> recogniseImageText(const QString& file);
    std::optional<QImage> imageThumbnail(const QString& file) override;
    // Most common colours of a 32 x 32 sample, "#RRGGBB", no two within 48 of each other.
    QStringList imagePalette(const QImage& image, int count) override;
    QStringList imageKeywords(const QImage& image, int count) override;

    static std::optional<QString> pdfText(const QString& file);
    // The first page drawn with its longer side `pixels` long; none for a locked or unreadable file.
    static std::optional<QImage> pdfFirstPage(const QString& file, int pixels);

    // The standard readers (Tesseract, no classifier).
    static AttachmentAnalysis& standard();

private:
    platform::vision::TextRecognizer& recognizer_;
    platform::vision::ImageClassifier& classifier_;
};

}  // namespace corvella
