#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::vision {

// Text seen in a picture, one entry per recognised line, top to bottom.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The lines (possibly none), or none when recognition could not run. `languages` are the language
    // codes ("de", "sr-Latn") the text is expected in; English is read as well.
    virtual std::optional<QStringList> recognizeLines(const QImage& image, const QStringList& languages) = 0;

    // Tesseract with the language data installed for the languages asked; may be used from any thread.
    static TextRecognizer& standard();
};

// Tesseract's names for `languages` joined with "+", English first, keeping only those in
// `installed` (Tesseract's data names, "eng", "deu"); "eng" when nothing else is installed.
QString tesseractLanguages(const QStringList& languages, const QStringList& installed);

// What a picture shows, as the classifier's identifiers with their confidence (0 to 1).
struct Classification {
    QString identifier;
    float confidence = 0;
};

class ImageClassifier {
public:
    virtual ~ImageClassifier() = default;
    // None when classification could not run.
    virtual std::optional<QList<Classification>> classify(const QImage& image) = 0;

    // There is no on-device image classifier here: it never runs.
    static ImageClassifier& standard();
};

class FakeTextRecognizer final : public TextRecognizer {
public:
    std::optional<QStringList> lines;
    QStringList askedLanguages;
    std::optional<QStringList> recognizeLines(const QImage&, const QStringList& languages) override {
        askedLanguages = languages;
        return lines;
    }
};

class FakeImageClassifier final : public ImageClassifier {
public:
    std::optional<QList<Classification>> result;
    std::optional<QList<Classification>> classify(const QImage&) override { return result; }
};

}  // namespace platform::vision
