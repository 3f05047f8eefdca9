#pragma once

#include "Corvella/engines/TranscriptionEngine.h"

#include <QSet>
#include <memory>
#include <optional>
#include <vector>

namespace corvella {

class LanguageRecognizer;

// Picks the engine for a language from a fixed, ordered list, prepares it once per language and
// forwards transcriptions. Used on the main thread; calls may interleave while one awaits an engine.
class EngineRouter {
public:
    template <typename Engine>
    struct Match {
        std::shared_ptr<Engine> engine;
        LocaleLanguage language;  // the engine's own language that matched the request
    };

    explicit EngineRouter(std::vector<EnginePtr> engines,
                          std::shared_ptr<const LanguageRecognizer> recognizer = nullptr);

    // The application's engines, made once on first use and shared by every router.
    static const std::vector<EnginePtr>& appEngines();

    // Throws TranscriptionEngineError::unsupportedLanguage (with `language`) when no engine serves it.
    Match<TranscriptionEngine> route(const LocaleLanguage& language) const;
    QCoro::Task<> prepare(LocaleLanguage language);
    // Never fails; the language counts as prepared afterwards even when the engine failed. Waits while
    // warm-ups are held (WarmUpHold).
    QCoro::Task<> prewarm(LocaleLanguage language);
    // The same for a recording the user asked for: never held, it lets every held warm-up go at once, as
    // the models load now anyway.
    QCoro::Task<> prewarmNow(LocaleLanguage language);
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language);
    std::optional<Match<PreviewingEngine>> previewingEngine(const LocaleLanguage& language) const;
    std::optional<Match<StretchingEngine>> stretchingEngine(const LocaleLanguage& language) const;
    // Every language any engine serves, each once.
    LocaleLanguages supportedLanguages() const;
    // The spoken language of `text` among the languages of the engine serving `language`; never fails.
    LocaleLanguage detectLanguage(const QString& text, const LocaleLanguage& language) const;

    const std::vector<EnginePtr>& engines() const { return engines_; }
    // Minimal identifiers prepared or prewarmed through this router.
    const QSet<QString>& prepared() const { return *prepared_; }

private:
    std::optional<Match<TranscriptionEngine>> match(const LocaleLanguage& language) const;
    template <typename Engine>
    std::optional<Match<Engine>> role(const LocaleLanguage& language) const {
        const auto found = match(language);
        if (!found) return std::nullopt;
        auto engine = std::dynamic_pointer_cast<Engine>(found->engine);
        if (!engine) return std::nullopt;
        return Match<Engine>{std::move(engine), found->language};
    }

    std::vector<EnginePtr> engines_;
    // Shared with the preparations under way: one that ends after the router is gone (its engine's
    // work finishing during the quit) notes it here, never in a router that no longer exists.
    std::shared_ptr<QSet<QString>> prepared_ = std::make_shared<QSet<QString>>();
    std::shared_ptr<const LanguageRecognizer> recognizer_;
};

}  // namespace corvella
