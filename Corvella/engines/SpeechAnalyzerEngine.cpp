#include "Corvella/engines/SpeechAnalyzerEngine.h"

#include <QFuture>
#include <QPromise>
#include <limits>
#include <mutex>

#include <qcoro/qcorofuture.h>

namespace corvella {

namespace speech = platform::speech;

SpeechAnalyzerEngine::SpeechAnalyzerEngine(std::shared_ptr<speech::SpeechRecognition> recognition)
    : recognition_(std::move(recognition)),
      supportedLanguages_{LocaleLanguage(QStringLiteral("zh-Hans")), LocaleLanguage(QStringLiteral("zh-Hant")),
                          LocaleLanguage(QStringLiteral("ko"))} {}

std::unique_ptr<speech::SpeechRecognizer> SpeechAnalyzerEngine::recognizer(const LocaleLanguage& language) const {
    const QString minimal = language.minimalIdentifier();
    auto recognizer = recognition_->recognizer(minimal);
    if (!recognizer) throw TranscriptionEngineError::unsupportedLanguage(language);
    if (!recognizer->isAvailable())
        throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Speech recognition is unavailable for ") +
                                                         minimal + QStringLiteral(" right now."));
    return recognizer;
}

bool SpeechAnalyzerEngine::hearsOnThisComputer(const LocaleLanguage& language) const {
    if (!supports(language)) return false;
    const auto found = recognition_->recognizer(language.minimalIdentifier());
    return found && found->isAvailable() && found->supportsOnDeviceRecognition();
}

QCoro::Task<> SpeechAnalyzerEngine::prepare(LocaleLanguage language) {
    if (!supports(language)) throw TranscriptionEngineError::unsupportedLanguage(language);
    auto asking = recognition_->requestAuthorization();
    const auto status = co_await std::move(asking);
    if (status != speech::AuthorizationStatus::authorized)
        throw TranscriptionEngineError::modelUnavailable(
            QStringLiteral("Speech recognition permission was not granted."));
    const auto found = recognizer(language);
    if (found->supportsOnDeviceRecognition()) co_return;
    throw TranscriptionEngineError::modelUnavailable(
        QStringLiteral("This computer cannot yet listen in ") + language.displayName() +
        QStringLiteral(" without sending audio away. ") +
        QStringLiteral("No on-device speech recogniser for this language is installed."));
}

QCoro::Task<> SpeechAnalyzerEngine::prewarm(LocaleLanguage language) {
    auto preparing = prepare(std::move(language));
    co_await std::move(preparing);
}

QCoro::Task<Transcript> SpeechAnalyzerEngine::transcribe(tessaline::SharedSamples samples, LocaleLanguage language) {
    if (!supports(language)) throw TranscriptionEngineError::unsupportedLanguage(language);
    if (samples.empty()) co_return Transcript{{{QString(), 0, 0}}, language};
    const auto found = recognizer(language);
    if (!found->supportsOnDeviceRecognition())
        throw TranscriptionEngineError::modelUnavailable(QStringLiteral("No on-device model for ") +
                                                         language.minimalIdentifier() + u'.');
    if (samples.size() > std::numeric_limits<uint32_t>::max())
        throw TranscriptionEngineError::recognitionFailed(QStringLiteral("Could not build an audio buffer."));
    const double duration = static_cast<double>(samples.size()) / kEngineSampleRate;

    // The recogniser may call back more than once and from any thread: the first error or final
    // result settles the answer, later calls find it settled.
    struct Guard {
        std::mutex lock;
        bool resumed = false;
        QPromise<speech::RecognitionResult> promise;
    };
    auto guard = std::make_shared<Guard>();
    guard->promise.start();
    QFuture<speech::RecognitionResult> answer = guard->promise.future();
    speech::RecognitionRequest request;
    request.samples = std::move(samples);
    found->recognitionTask(
        std::move(request), [guard](const std::optional<speech::RecognitionResult>& result, std::exception_ptr error) {
            if (!error && !(result && result->isFinal)) return;
            std::lock_guard lock(guard->lock);
            if (guard->resumed) return;
            guard->resumed = true;
            if (error)
                guard->promise.setException(
                    std::make_exception_ptr(TranscriptionEngineError::recognitionFailed(localizedDescription(error))));
            else
                guard->promise.addResult(*result);
            guard->promise.finish();
        });
    const speech::RecognitionResult recognition = co_await answer;

    Transcript transcript{{}, language};
    for (const auto& segment : recognition.segments)
        transcript.segments.push_back({segment.substring, segment.timestamp, segment.timestamp + segment.duration});
    if (transcript.segments.empty()) transcript.segments.push_back({recognition.formattedString, 0, duration});
    co_return transcript;
}

QCoro::Task<QString> SpeechAnalyzerEngine::preview(std::vector<float> samples, LocaleLanguage language) {
    auto transcribing = transcribe(std::move(samples), std::move(language));
    const Transcript transcript = co_await std::move(transcribing);
    co_return transcript.text();
}

}  // namespace corvella
