#include "Corvella/shell/AppState.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/shell/SyncedDefaults.h"
#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Error.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>

CORVELLA_LOG(lcAppState, "AppState")

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

AppState::AppState(tessaline::Preferences& prefs, SyncedDefaults* synced, tessaline::Clock& clock,
                   AppStateServices services, QObject* parent)
    : QObject(parent), prefs_(prefs), clock_(clock), services_(std::move(services)) {
    SettingsKeys::registerDefaults(prefs_);

    // Read before the mirror starts: the mirror's first push clears the list.
    const QStringList externalWrites = prefs_.stringList(SyncedDefaults::externalWritesKey());
    if (synced) synced->start();
    if (externalWrites.contains(SettingsKeys::rawValue(SettingsKey::dictationLanguages)) &&
        services_.saveDictationLanguages)
        services_.saveDictationLanguages(dictationLanguageCodes());

    if (services_.auditLearnedDictionary) services_.auditLearnedDictionary();
    if (services_.installTranscriptionEnvironment) services_.installTranscriptionEnvironment();
    if (services_.deviceIdentifier) deviceID_ = services_.deviceIdentifier();
    secret_ = tessaline::BundleInfo::configuration(QStringLiteral("CorvellaAPISecret")).value_or(QString());

    dictationLanguage_ = minimalLanguageIdentifier(
        prefs_.string(SettingsKeys::rawValue(SettingsKey::dictationLanguage)).value_or(QStringLiteral("en")));
    hasCompletedOnboarding_ = prefs_.boolValue(SettingsKeys::rawValue(SettingsKey::hasCompletedOnboarding));

    // The mirror may have changed it since start, and may change it again later (as may another process).
    if (services_.setEnhancementPolicyEnabled) {
        const QString enabledKey = SettingsKeys::rawValue(SettingsKey::enhancementEnabled);
        services_.setEnhancementPolicyEnabled(prefs_.boolValue(enabledKey));
        connect(&prefs_, &tessaline::Preferences::changed, this, [this, enabledKey](const QString& key) {
            if (key == enabledKey) services_.setEnhancementPolicyEnabled(prefs_.boolValue(enabledKey));
        });
    }

    registerSettingsChanged();
}

AppState::~AppState() = default;

void AppState::registerSettingsChanged() {
    if (!tessaline::BundleInfo::main().identifier()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(QString(), settingsChangedPath(), settingsChangedInterface(), settingsChangedMember(), this,
                SLOT(onSettingsChangedSignal()));
}

void AppState::onSettingsChangedSignal() {
    handleSettingsChanged();
}

QStringList AppState::dictationLanguageCodes() const {
    if (services_.loadDictationLanguageCodes) return services_.loadDictationLanguageCodes();
    return {};
}

void AppState::handleSettingsChanged() {
    prefs_.sync();
    if (prefs_.data(SettingsKeys::rawValue(SettingsKey::dictationLanguages))) {
        const QStringList codes = dictationLanguageCodes();
        if (!codes.isEmpty()) {
            if (services_.saveDictationLanguages) services_.saveDictationLanguages(codes);
            setDictationLanguage(codes.first());
        }
    }
    emit defaultsDidChange();
    // Where the key monitor listens: a letter written from outside is armed without a re-arm.
    emit LetterBindingNotices::shared().translationMappingsDidChange();
    emit LetterBindingNotices::shared().letterBindingsDidChange();
}

QString AppState::minimalLanguageIdentifier(const QString& identifier) {
    const QLocale locale(identifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return identifier;
    const QString language = QLocale::languageToCode(locale.language());
    // Keep the region or script only where the language alone would imply another one.
    const QLocale likely(language);
    QString result = language;
    const QString normalized = QString(identifier).replace(u'_', u'-');
    const bool namesScript = normalized.count(u'-') >= 1 && normalized.section(u'-', 1, 1).size() == 4;
    if (namesScript && likely.script() != locale.script()) result += u'-' + QLocale::scriptToCode(locale.script());
    const bool namesTerritory = normalized.count(u'-') >= 1 && normalized.section(u'-', -1).size() <= 3 &&
                                normalized.section(u'-', -1).size() >= 2;
    if (namesTerritory && likely.territory() != locale.territory())
        result += u'-' + QLocale::territoryToCode(locale.territory());
    return result;
}

void AppState::setSessionState(SessionState v) {
    if (v == sessionState_) return;
    sessionState_ = v;
    emit sessionStateChanged();
}

void AppState::setPermissionState(PermissionState v) {
    if (v == permissionState_) return;
    permissionState_ = v;
    emit permissionStateChanged();
}

void AppState::setDictationLanguage(const QString& language) {
    const QString minimal = minimalLanguageIdentifier(language);
    if (minimal == dictationLanguage_) return;
    dictationLanguage_ = minimal;
    prefs_.setValue(SettingsKeys::rawValue(SettingsKey::dictationLanguage), minimal);
    emit dictationLanguageChanged();
}

void AppState::setHasCompletedOnboarding(bool v) {
    // Written on every assignment, so a value mirrored in meanwhile is overwritten by the user's.
    prefs_.setValue(SettingsKeys::rawValue(SettingsKey::hasCompletedOnboarding), v);
    if (v == hasCompletedOnboarding_) return;
    hasCompletedOnboarding_ = v;
    emit hasCompletedOnboardingChanged();
}

void AppState::setEnhancementRequested(bool v) {
    if (v == enhancementRequested_) return;
    enhancementRequested_ = v;
    emit enhancementRequestedChanged();
}

void AppState::setLastFallback(const std::optional<FallbackReason>& v) {
    if (v == lastFallback_) return;
    lastFallback_ = v;
    emit lastFallbackChanged();
}

void AppState::setLastError(const std::optional<QString>& v) {
    if (v == lastError_) return;
    lastError_ = v;
    emit lastErrorChanged();
}

void AppState::setAvailableUpdate(const std::optional<ReleaseInfo>& v) {
    if (v == availableUpdate_) return;
    availableUpdate_ = v;
    emit availableUpdateChanged();
}

void AppState::setLastLearnedCorrection(const std::optional<CorrectionCandidate>& v) {
    lastLearnedAt_ = v ? std::optional<QDateTime>(clock_.now()) : std::nullopt;
    if (v == lastLearnedCorrection_) return;
    lastLearnedCorrection_ = v;
    emit lastLearnedCorrectionChanged();
}

void AppState::noteEnhancementFallback(const FallbackReason& reason) {
    qCInfo(lcAppState, "enhancement fell back: %s", qUtf8Printable(reason.description()));
    setLastFallback(reason);
}

void AppState::noteTranslationFailure(const QString& languageCode) {
    qCCritical(lcAppState, "translation to %s failed; inserted the transcript as spoken", qUtf8Printable(languageCode));
    setLastError(tr("Could not translate. Corvella inserted what you said instead."));
}

void AppState::noteTranscriptionFailure(const std::exception& error) {
    const QString description = tessaline::ErrorReporter::description(error);
    qCCritical(lcAppState, "transcription failed: %s", qUtf8Printable(description));
    tessaline::ErrorReporter::shared().capture(error, QStringLiteral("dictation.transcribe"));
    setLastError(description);
}

std::optional<QString> AppState::fallbackNotice() const {
    if (!lastFallback_ || lastFallback_->kind != FallbackReason::Kind::appBlocked) return std::nullopt;
    const QString& bundleID = lastFallback_->detail;
    const QString name = services_.installedAppDisplayName ? services_.installedAppDisplayName(bundleID) : bundleID;
    return tr("Rewriting is off in %1.").arg(name);
}

std::optional<QString> AppState::learnedNotice() const {
    if (!lastLearnedCorrection_ || !lastLearnedAt_) return std::nullopt;
    if (lastLearnedAt_->msecsTo(clock_.now()) >= 3'600'000) return std::nullopt;
    return tr("Learned %1 \u2192 %2").arg(lastLearnedCorrection_->original, lastLearnedCorrection_->corrected);
}

}  // namespace corvella

#include "moc_AppState.cpp"
