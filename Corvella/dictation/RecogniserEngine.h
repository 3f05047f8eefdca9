#pragma once

#include "Corvella/engines/TranscriptionEngine.h"

#include <memory>

namespace tessaline {
class AsrEngine;
}

namespace corvella {

class AsrGate;

// The on-device recogniser as an engine of the dictation's router, serving the languages of the
// installed release; it loads the models on first use and decodes settled stretches while it holds
// the recogniser gate. Stands in for the application's engine list until that list exists.
class RecogniserEngine final : public StretchingEngine {
public:
    RecogniserEngine(std::shared_ptr<tessaline::AsrEngine> recogniser, AsrGate& gate,
                     LocaleLanguages languages = defaultLanguages());
    static const LocaleLanguages& defaultLanguages();

    const LocaleLanguages& supportedLanguages() const override { return languages_; }
    bool requiresModelDownload() const override { return true; }
    QCoro::Task<> prepare(LocaleLanguage language) override;
    QCoro::Task<> prewarm(LocaleLanguage language) override;
    QCoro::Task<Transcript> transcribe(std::vector<float> samples, LocaleLanguage language) override;
    QCoro::Task<QString> transcribeStretch(std::vector<float> samples, LocaleLanguage language) override;

private:
    void check(const LocaleLanguage& language) const;

    std::shared_ptr<tessaline::AsrEngine> recogniser_;
    AsrGate& gate_;
    LocaleLanguages languages_;
};

}  // namespace corvella
