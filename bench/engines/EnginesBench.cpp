// The router's own cost per transcription: engines that answer at once, so what is timed is the
// routing (exact pass, minimal-identifier pass), the preparation check and the forwarding.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "Corvella/engines/EngineRouter.h"

using namespace corvella;

namespace {

class InstantEngine final : public TranscriptionEngine {
public:
    explicit InstantEngine(LocaleLanguages languages) : languages_(std::move(languages)) {}
    const LocaleLanguages& supportedLanguages() const override { return languages_; }
    bool requiresModelDownload() const override { return false; }
    QCoro::Task<> prepare(LocaleLanguage) override { co_return; }
    QCoro::Task<> prewarm(LocaleLanguage) override { co_return; }
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override {
        co_return Transcript{{{QStringLiteral("words"), 0, static_cast<double>(samples.size()) / 16000.0}}, language};
    }

private:
    LocaleLanguages languages_;
};

LocaleLanguages make(std::initializer_list<const char*> ids) {
    LocaleLanguages out;
    for (const char* id : ids) out.append(LocaleLanguage(QString::fromLatin1(id)));
    return out;
}

// The application's shape: eighteen languages, then Japanese, then Chinese and Korean.
std::vector<EnginePtr> appLikeEngines() {
    return {std::make_shared<InstantEngine>(make({"en", "es", "fr", "de", "it", "pt", "ro", "pl", "cs", "sk", "sl",
                                                  "hr", "bs", "ru", "uk", "be", "bg", "sr"})),
            std::make_shared<InstantEngine>(make({"ja"})),
            std::make_shared<InstantEngine>(make({"zh-Hans", "zh-Hant", "ko"}))};
}

// The fake engines complete without suspending, so the task is done when this returns.
template <typename Call>
Transcript runNow(Call&& call) {
    std::optional<Transcript> out;
    auto body = [&]() -> QCoro::Task<> {
        auto t = call();
        out = co_await std::move(t);
    };
    auto task = body();
    return std::move(*out);
}

void transcribeThrough(benchmark::State& state, const char* language, bool direct) {
    auto engines = appLikeEngines();
    EngineRouter router(engines);
    const LocaleLanguage asked(QString::fromLatin1(language));
    const auto match = router.route(asked);
    for (auto _ : state) {
        std::vector<float> samples(16000);
        auto transcript = direct ? runNow([&] { return match.engine->transcribe(std::move(samples), match.language); })
                                 : runNow([&] { return router.transcribe(std::move(samples), asked); });
        benchmark::DoNotOptimize(transcript);
    }
}

void BM_EngineDirect(benchmark::State& state) {
    transcribeThrough(state, "en", true);
}
void BM_RouterExactMatch(benchmark::State& state) {
    transcribeThrough(state, "en", false);
}
void BM_RouterMinimalIdentifier(benchmark::State& state) {
    transcribeThrough(state, "en-US", false);
}
void BM_RouterThirdEngine(benchmark::State& state) {
    transcribeThrough(state, "ko", false);
}

}  // namespace

BENCHMARK(BM_EngineDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouterExactMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouterMinimalIdentifier)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouterThirdEngine)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
