#include "Corvella/dictation/RecogniserEngine.h"

#include "Corvella/engines/AsrGate.h"
#include "TessalineTranscription/ASR/AsrEngine.h"

namespace corvella {

const LocaleLanguages& RecogniserEngine::defaultLanguages() {
    static const LocaleLanguages languages = [] {
        LocaleLanguages out;
        for (const char* code : {"en", "de", "fr", "es", "it", "pt", "nl", "pl", "ru", "uk", "cs", "sk", "sl",
                                 "hr", "bg", "ro", "hu", "el", "sv", "da", "fi", "et", "lv", "lt", "mt"})
            out << LocaleLanguage(QString::fromLatin1(code));
        return out;
    }();
    return languages;
}

RecogniserEngine::RecogniserEngine(std::shared_ptr<tessaline::AsrEngine> recogniser, AsrGate& gate,
                                   LocaleLanguages languages)
    : recogniser_(std::move(recogniser)), gate_(gate), languages_(std::move(languages)) {}

void RecogniserEngine::check(const LocaleLanguage& language) const {
    if (!supports(language)) throw TranscriptionEngineError::unsupportedLanguage(language);
}

QCoro::Task<> RecogniserEngine::prepare(LocaleLanguage language) {
    check(language);
    if (recogniser_->isLoaded()) co_return;
    auto loading = recogniser_->load();
    co_await std::move(loading);
}

QCoro::Task<> RecogniserEngine::prewarm(LocaleLanguage language) {
    auto preparing = prepare(std::move(language));
    co_await std::move(preparing);
}

QCoro::Task<Transcript> RecogniserEngine::transcribe(std::vector<float> samples, LocaleLanguage language) {
    check(language);
    const double seconds = double(samples.size()) / kEngineSampleRate;
    QString text;
    try {
        auto decoding = recogniser_->transcribe(std::move(samples));
        text = co_await std::move(decoding);
    } catch (const TranscriptionEngineError&) {
        throw;
    } catch (const std::exception&) {
        throw TranscriptionEngineError::recognitionFailed(localizedDescription(std::current_exception()));
    }
    co_return Transcript{{{text, 0, seconds}}, language};
}

QCoro::Task<QString> RecogniserEngine::transcribeStretch(std::vector<float> samples, LocaleLanguage language) {
    check(language);
    auto acquiring = gate_.acquire(AsrGate::Priority::interactive);
    co_await std::move(acquiring);
    QString text;
    std::exception_ptr failure;
    try {
        auto decoding = recogniser_->transcribeStretch(std::move(samples));
        text = co_await std::move(decoding);
    } catch (...) {
        failure = std::current_exception();
    }
    gate_.release();
    if (failure) std::rethrow_exception(failure);
    co_return text;
}

}  // namespace corvella
