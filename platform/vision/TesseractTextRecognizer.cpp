#include "platform/vision/TextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <QHash>
#include <memory>
#include <string>
#include <vector>

namespace platform::vision {

QString tesseractLanguages(const QStringList& languages, const QStringList& installed) {
    // The languages the application can dictate in, by their base code.
    static const QHash<QString, QString> names = {
        {"en", "eng"}, {"es", "spa"}, {"fr", "fra"}, {"de", "deu"}, {"it", "ita"}, {"pt", "por"}, {"ro", "ron"},
        {"pl", "pol"}, {"cs", "ces"}, {"sk", "slk"}, {"sl", "slv"}, {"hr", "hrv"}, {"bs", "bos"}, {"ru", "rus"},
        {"uk", "ukr"}, {"be", "bel"}, {"bg", "bul"}, {"sr", "srp"}, {"ja", "jpn"}, {"zh", "chi_sim"}, {"ko", "kor"},
        {"nl", "nld"}, {"sv", "swe"}, {"da", "dan"}, {"fi", "fin"}, {"nb", "nor"}, {"no", "nor"}, {"el", "ell"},
        {"tr", "tur"}, {"hu", "hun"}};
    QStringList chosen{QStringLiteral("eng")};
    for (const QString& code : languages) {
        const QStringList parts = code.split(u'-');
        QString name = names.value(parts.first().toLower());
        if (name.isEmpty()) continue;
        // Serbian is written in both scripts; Chinese in a traditional form where the tag says so.
        if (name == u"srp" && parts.contains(QStringLiteral("Latn"), Qt::CaseInsensitive)) name = QStringLiteral("srp_latn");
        if (name == u"chi_sim" && (parts.contains(QStringLiteral("Hant"), Qt::CaseInsensitive) ||
                                   parts.contains(QStringLiteral("TW"), Qt::CaseInsensitive)))
            name = QStringLiteral("chi_tra");
        if (installed.contains(name) && !chosen.contains(name)) chosen << name;
    }
    return chosen.join(u'+');
}

namespace {

QStringList installedTesseractData() {
    tesseract::TessBaseAPI engine;
    // Initialising English alone lists what else the data folder holds.
    if (engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return {};
    std::vector<std::string> found;
    engine.GetAvailableLanguagesAsVector(&found);
    engine.End();
    QStringList out;
    for (const std::string& name : found) out << QString::fromStdString(name);
    return out;
}

class TesseractTextRecognizer final : public TextRecognizer {
public:
    std::optional<QStringList> recognizeLines(const QImage& image, const QStringList& languages) override {
        if (image.isNull()) return std::nullopt;
        // Installed language data does not change while the application runs.
        static const QStringList installed = installedTesseractData();
        // One engine per call: the engine is not safe to share between threads, and calls are rare.
        tesseract::TessBaseAPI engine;
        const QByteArray names = tesseractLanguages(languages, installed).toUtf8();
        if (engine.Init(nullptr, names.constData(), tesseract::OEM_LSTM_ONLY) != 0) return std::nullopt;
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
