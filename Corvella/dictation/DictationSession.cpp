#include "Corvella/dictation/DictationSession.h"

#include "TessalineTranscription/ASR/DictationStretches.h"

namespace corvella {

QCoro::Task<Transcript> DictationSession::recognize(const tessaline::SharedSamples& samples,
                                                    const LocaleLanguage& language,
                                                    tessaline::DictationStretches* stretches) {
    lastEarlyStretches = 0;
    if (!stretches) {
        auto whole = transcribe(samples, language);
        co_return co_await std::move(whole);
    }
    auto settling = stretches->settle();
    const auto settled = co_await std::move(settling);
    const auto count = std::int64_t(samples.size());
    if (settled.stretches >= 1 && settled.committedSamples < count) {
        lastEarlyStretches = int(settled.stretches);
        auto restDecode = transcribe(samples.slice(std::size_t(settled.committedSamples), samples.size()), language);
        const Transcript restTranscript = co_await std::move(restDecode);
        Transcript joined;
        joined.segments.push_back({settled.joined(restTranscript.text()), 0.0, double(count) / kEngineSampleRate});
        joined.locale = language;
        co_return joined;
    }
    auto whole = transcribe(samples, language);
    co_return co_await std::move(whole);
}

}  // namespace corvella
