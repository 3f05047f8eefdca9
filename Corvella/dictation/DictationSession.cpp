#include "Corvella/dictation/DictationSession.h"

#include "TessalineTranscription/ASR/DictationStretches.h"

namespace corvella {

QCoro::Task<Transcript> DictationSession::recognize(const std::vector<float>& samples, const LocaleLanguage& language,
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
        std::vector<float> rest(samples.begin() + settled.committedSamples, samples.end());
        auto restDecode = transcribe(std::move(rest), language);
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
