#pragma once

#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/SharedRun.h"
#include "Corvella/engines/TranscriptionEngine.h"

#include "TessalineUtils/Clock.h"

#include <functional>
#include <memory>

namespace corvella {

class TranscriptionService;

// The on-device recogniser's eighteen European languages: a thin adapter over the transcription
// service's recogniser and model state.
class ParakeetEngine final : public PreviewingEngine, public StretchingEngine {
public:
    static constexpr tessaline::Duration modelWaitLimit = std::chrono::seconds(120);
    static constexpr tessaline::Duration modelWaitStep = std::chrono::milliseconds(100);

    // `service`: none means TranscriptionService::shared(), looked up at each use.
    explicit ParakeetEngine(TranscriptionService* service = nullptr, AsrGate* gate = nullptr,
                            tessaline::Clock& clock = tessaline::Clock::system());

    static const LocaleLanguages& languages();

    const LocaleLanguages& supportedLanguages() const override { return languages(); }
    bool requiresModelDownload() const override { return true; }
    QCoro::Task<> prepare(LocaleLanguage language) override;
    QCoro::Task<> prewarm(LocaleLanguage language) override;
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override;
    QCoro::Task<QString> preview(std::vector<float> samples, LocaleLanguage language) override;
    QCoro::Task<QString> transcribeStretch(std::vector<float> samples, LocaleLanguage language) override;

private:
    TranscriptionService& service() const;
    AsrGate& gate() const;
    void check(const LocaleLanguage& language) const;
    // Decodes with the gate held and releases it whatever the outcome; failures pass on unwrapped.
    QCoro::Task<QString> decodeHoldingGate(AsrGate& door, std::vector<float> samples, bool stretch);
    // Waits until the model is ready or unusable (at most `modelWaitLimit`).
    QCoro::Task<> waitForModel();

    TranscriptionService* service_;
    AsrGate* gate_;
    tessaline::Clock& clock_;
    // Callers that come while a wait runs join it: one wait, one log line, however many asked.
    SharedRun modelWait_;
    // Set when a wait for the model ended in the current turn of the event loop: a transcription
    // that follows at once was asked for before the model was ready.
    std::shared_ptr<bool> waitedJustNow_ = std::make_shared<bool>(false);
};

}  // namespace corvella
