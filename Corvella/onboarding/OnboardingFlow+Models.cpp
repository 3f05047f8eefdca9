#include "Corvella/onboarding/OnboardingDictation.h"
#include "Corvella/onboarding/OnboardingFlow.h"

#include <QPointer>

namespace corvella {

LocaleLanguages OnboardingFlow::modelLanguages() const {
    LocaleLanguages languages;
    for (const auto& group : DictationLanguages::groups(languageCodes_))
        if (const auto code = DictationLanguages::leadingCode(group, languageCodes_))
            languages << LocaleLanguage(*code);
    return languages;
}

void OnboardingFlow::prepareSpeechModels() {
    const LocaleLanguages languages = modelLanguages();
    for (const LocaleLanguage& language : languages) {
        const QString minimal = language.minimalIdentifier();
        if (minimal == u"ja") {
            auto install = [](std::function<QCoro::Task<>()> installJapanese) -> QCoro::Task<> {
                try {
                    auto installing = installJapanese();
                    co_await std::move(installing);
                } catch (...) {
                }
            };
            auto running = install(env_.installJapaneseModel);
            Q_UNUSED(running);
        } else if (DictationLanguages::isSharedModelCode(minimal)) {
            if (!env_.sharedModelDownloading()) env_.startSharedModelDownload();
        }
    }
    model_.track(languages);
}

QCoro::Task<> OnboardingFlow::prepareEngines(LocaleLanguages languages) {
    QPointer<OnboardingFlow> self(this);
    for (const LocaleLanguage& language : languages) {
        if (!self || !self->dictation_) co_return;
        try {
            auto preparing = self->dictation_->prepare(language);
            co_await std::move(preparing);
        } catch (...) {
        }
    }
}

void OnboardingFlow::startModels() {
    const LocaleLanguages languages = modelLanguages();
    model_.track(languages);
    auto preparing = prepareEngines(languages);
    Q_UNUSED(preparing);
}

}  // namespace corvella
