#include "platform/vision/TextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>

namespace platform::vision {

namespace {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    std::optional<QStringList> recognizeLines(const QImage& image) override {
        if (image.isNull()) return std::nullopt;
        // One engine per call: the engine is not safe to share between threads, and calls are rare.
        tesseract::TessBaseAPI engine;
        if (engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return std::nullopt;
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        engine.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        std::unique_ptr<char[]> text(engine.GetUTF8Text());
        engine.End();
        if (!text) return std::nullopt;
        QStringList lines;
        for (const QString& line : QString::fromUtf8(text.get()).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
        }
        return lines;
    }
};

class NoImageClassifier final : public ImageClassifier {
public:
    std::optional<QList<Classification>> classify(const QImage&) override { return std::nullopt; }
};

}  // namespace

TextRecognizer& TextRecognizer::standard() {
    static TesseractTextRecognizer recognizer;
    return recognizer;
}

ImageClassifier& ImageClassifier::standard() {
    static NoImageClassifier classifier;
    return classifier;
}

}  // namespace platform::vision
