#include "Corvella/server/TranslationService.h"

#include "Corvella/server/TranslationTargets.h"
#include "platform/translation/ApertiumTranslator.h"

#include <QLocale>

namespace corvella {

using platform::translation::PairStatus;

TranslationService::TranslationService(platform::translation::Translator& translator, tessaline::Clock& clock)
    : translator_(translator), clock_(clock) {}

TranslationService& TranslationService::shared() {
    static platform::translation::ApertiumTranslator translator;
    static TranslationService service = [] {
        // Its installed pairs are listed in the background from now on, ready before the first question.
        translator.prime();
        return TranslationService(translator);
    }();
    return service;
}

QString TranslationService::localeLanguage() {
    return TranslationTargets::downloadSource();
}

QCoro::Task<std::optional<QString>> TranslationService::translate(QString text, QString targetCode,
                                                                  std::optional<QString> source) {
    // Probe the pair that will really be asked for when the source is known.
    const QString probe = source                                       ? *source
                          : targetCode.startsWith(QLatin1String("en")) ? QStringLiteral("fr")
                                                                       : QStringLiteral("en");
    if (translator_.status(probe, targetCode) == PairStatus::unsupported) co_return std::nullopt;
    auto attempts = translateAttempts(std::move(text), std::move(source), std::move(targetCode));
    co_return co_await std::move(attempts);
}

QCoro::Task<std::optional<QString>> TranslationService::translateAttempts(QString text, std::optional<QString> source,
                                                                          QString target) {
    const QString from = source.value_or(localeLanguage());
    try {
        auto first = translator_.translate(text, from, target);
        co_return co_await std::move(first);
    } catch (const std::exception&) {
    }
    try {
        auto pause = clock_.sleep(std::chrono::milliseconds(300));
        co_await std::move(pause);
    } catch (const std::exception&) {
    }
    try {
        auto second = translator_.translate(text, from, target);
        co_return co_await std::move(second);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

bool TranslationService::isInstalled(const QString& code) {
    QStringList candidates{localeLanguage()};
    if (!candidates.contains(QStringLiteral("en"))) candidates.append(QStringLiteral("en"));
    for (const QString& source : candidates)
        if (translator_.status(source, code) == PairStatus::installed) return true;
    return false;
}

QList<TranslationMapping> TranslationService::missingDownloads(const QList<TranslationMapping>& mappings) {
    QList<TranslationMapping> missing;
    for (const TranslationMapping& m : mappings)
        if (!isInstalled(m.languageCode)) missing.append(m);
    return missing;
}

QCoro::Task<bool> TranslationService::download(QString code) {
    auto preparing = translator_.prepare(TranslationTargets::downloadSource(), code);
    co_return co_await std::move(preparing);
}

}  // namespace corvella
