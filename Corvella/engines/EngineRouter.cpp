#include "Corvella/engines/EngineRouter.h"

#include "Corvella/engines/EnginesLog.h"
#include "Corvella/engines/WarmUpHold.h"

#include "platform/language/LanguageRecognizer.h"

namespace corvella {

EngineRouter::EngineRouter(std::vector<EnginePtr> engines, std::shared_ptr<const LanguageRecognizer> recognizer)
    : engines_(std::move(engines)),
      recognizer_(recognizer ? std::move(recognizer) : std::make_shared<Cld2LanguageRecognizer>()) {}

std::optional<EngineRouter::Match<TranscriptionEngine>> EngineRouter::match(const LocaleLanguage& language) const {
    for (const auto& engine : engines_)
        if (engine->supports(language)) return Match<TranscriptionEngine>{engine, language};
    const QString minimal = language.minimalIdentifier();
    for (const auto& engine : engines_)
        for (const auto& candidate : engine->supportedLanguages())
            if (candidate.minimalIdentifier() == minimal) return Match<TranscriptionEngine>{engine, candidate};
    return std::nullopt;
}

EngineRouter::Match<TranscriptionEngine> EngineRouter::route(const LocaleLanguage& language) const {
    auto found = match(language);
    if (!found) throw TranscriptionEngineError::unsupportedLanguage(language);
    return std::move(*found);
}

QCoro::Task<> EngineRouter::prepare(LocaleLanguage language) {
    const auto found = route(language);
    const QString minimal = found.language.minimalIdentifier();
    if (prepared_->contains(minimal)) co_return;
    const auto prepared = prepared_;
    auto preparing = found.engine->prepare(found.language);
    co_await std::move(preparing);
    prepared->insert(minimal);
}

QCoro::Task<> EngineRouter::prewarm(LocaleLanguage language) {
    const auto found = match(language);
    if (!found) co_return;
    const auto prepared = prepared_;
    auto held = WarmUpHold::shared().wait();
    co_await std::move(held);
    try {
        auto warming = found->engine->prewarm(found->language);
        co_await std::move(warming);
    } catch (...) {
    }
    prepared->insert(found->language.minimalIdentifier());
}

QCoro::Task<> EngineRouter::prewarmNow(LocaleLanguage language) {
    if (WarmUpHold& hold = WarmUpHold::shared(); hold.isHeld()) {
        qCInfo(lcEngineRouter) << "a recording was asked for: held model warm-ups let go";
        hold.release();
    }
    auto warming = prewarm(std::move(language));
    co_await std::move(warming);
}

QCoro::Task<Transcript> EngineRouter::transcribe(tessaline::SharedSamples samples, LocaleLanguage language) {
    const auto found = route(language);
    auto preparing = prepare(language);
    co_await std::move(preparing);
    auto transcribing = found.engine->transcribe(std::move(samples), found.language);
    co_return co_await std::move(transcribing);
}

std::optional<EngineRouter::Match<PreviewingEngine>> EngineRouter::previewingEngine(
    const LocaleLanguage& language) const {
    return role<PreviewingEngine>(language);
}

std::optional<EngineRouter::Match<StretchingEngine>> EngineRouter::stretchingEngine(
    const LocaleLanguage& language) const {
    return role<StretchingEngine>(language);
}

LocaleLanguages EngineRouter::supportedLanguages() const {
    LocaleLanguages all;
    for (const auto& engine : engines_)
        for (const auto& language : engine->supportedLanguages())
            if (!all.contains(language)) all.append(language);
    return all;
}

LocaleLanguage EngineRouter::detectLanguage(const QString& text, const LocaleLanguage& language) const {
    const auto found = match(language);
    if (!found) return language;
    const auto& languages = found->engine->supportedLanguages();
    if (languages.size() <= 1) return language;
    QStringList candidates;
    for (const auto& candidate : languages)
        if (const auto code = candidate.languageCode()) candidates.append(*code);
    const auto dominant = recognizer_->dominantLanguage(text, candidates);
    if (!dominant || dominant->probability < 0.6) return found->language;
    for (const auto& candidate : languages)
        if (candidate.languageCode() == dominant->language) return candidate;
    return found->language;
}

}  // namespace corvella
