#pragma once

#include "Corvella/server/TranslationMapping.h"
#include "TessalineUtils/Clock.h"

#include <QString>
#include <optional>

namespace platform::translation {
class Translator;
}

namespace corvella {

// On-device translation of a finished dictation into a letter's language. Never throws: a
// failed translation is an absent result, and the caller types the words as spoken.
class TranslationService {
public:
    explicit TranslationService(platform::translation::Translator& translator,
                                tessaline::Clock& clock = tessaline::Clock::system());
    // The process's service over the live translator.
    static TranslationService& shared();

    // `source` is the dictation's language when the caller knows it; else the locale's.
    QCoro::Task<std::optional<QString>> translate(QString text, QString targetCode,
                                                  std::optional<QString> source = std::nullopt);
    // Two attempts with a 0.3 s pause between them.
    QCoro::Task<std::optional<QString>> translateAttempts(QString text, std::optional<QString> source, QString target);
    bool isInstalled(const QString& code);
    QList<TranslationMapping> missingDownloads(const QList<TranslationMapping>& mappings);
    // Asks for the language data from the download source to `code`.
    QCoro::Task<bool> download(QString code);

    static QString localeLanguage();
    platform::translation::Translator& translator() const { return translator_; }

private:
    platform::translation::Translator& translator_;
    tessaline::Clock& clock_;
};

}  // namespace corvella
