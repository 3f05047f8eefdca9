#pragma once

#include "Corvella/engines/TranscriptionEngine.h"

#include "platform/speech/SpeechRecognition.h"

namespace corvella {

// Simplified and traditional Chinese and Korean through the system's on-device speech recogniser.
class SpeechAnalyzerEngine final : public PreviewingEngine {
public:
    explicit SpeechAnalyzerEngine(std::shared_ptr<platform::speech::SpeechRecognition> recognition =
                                      platform::speech::SpeechRecognition::standard());

    const LocaleLanguages& supportedLanguages() const override { return supportedLanguages_; }
    bool requiresModelDownload() const override { return false; }
    QCoro::Task<> prepare(LocaleLanguage language) override;
    QCoro::Task<> prewarm(LocaleLanguage language) override;
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override;
    QCoro::Task<QString> preview(std::vector<float> samples, LocaleLanguage language) override;
    // Whether this computer has a recogniser that hears the language on the device.
    bool hearsOnThisComputer(const LocaleLanguage& language) const;

private:
    std::unique_ptr<platform::speech::SpeechRecognizer> recognizer(const LocaleLanguage& language) const;

    std::shared_ptr<platform::speech::SpeechRecognition> recognition_;
    LocaleLanguages supportedLanguages_;
};

}  // namespace corvella
