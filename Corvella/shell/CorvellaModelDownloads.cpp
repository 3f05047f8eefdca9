#include "Corvella/shell/CorvellaModelDownloads.h"

#include "Corvella/engines/InstalledModelServices.h"

#include "TessalineErrors/ErrorReporter.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/LogSubsystem.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

namespace corvella::CorvellaModelDownloads {
namespace {
using tessaline::Preferences;
using tessaline::SettingsKey;
QString key(SettingsKey k) {
    return tessaline::SettingsKeys::rawValue(k);
}
}  // namespace

std::optional<QString> Store::installedVersion() const {
    const auto value = Preferences::standard().storedObject(key(SettingsKey::voiceModelInstalledVersion));
    if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
    return value->toString();
}

void Store::setInstalledVersion(const std::optional<QString>& version) {
    if (version)
        Preferences::standard().setValue(key(SettingsKey::voiceModelInstalledVersion), *version);
    else
        Preferences::standard().remove(key(SettingsKey::voiceModelInstalledVersion));
}

bool Store::downloadInProgress() const {
    return Preferences::standard().boolValue(key(SettingsKey::voiceModelDownloadInProgress));
}

void Store::setDownloadInProgress(bool inProgress) {
    Preferences::standard().setValue(key(SettingsKey::voiceModelDownloadInProgress), inProgress);
}

std::optional<QDateTime> Store::lastUpdateCheck() const {
    const auto value = Preferences::standard().storedObject(key(SettingsKey::voiceModelLastUpdateCheck));
    if (!value || value->typeId() != QMetaType::QDateTime) return std::nullopt;
    return value->toDateTime();
}

void Store::setLastUpdateCheck(const std::optional<QDateTime>& date) {
    if (date)
        Preferences::standard().setValue(key(SettingsKey::voiceModelLastUpdateCheck), *date);
    else
        Preferences::standard().remove(key(SettingsKey::voiceModelLastUpdateCheck));
}

void reportError(std::exception_ptr error, const QString& surface) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        tessaline::ErrorReporter::shared().capture(e, surface, {});
    } catch (...) {
    }
}

tessaline::ModelDownloadConfiguration makeConfiguration() {
    QString base = tessaline::BundleInfo::configuration(QStringLiteral("ModelStorageURL")).value_or(QString());
    while (base.endsWith(u'/')) base.chop(1);
    return {base, QStringLiteral("v4"), std::make_shared<Store>(), reportError};
}

void installTranscriptionEnvironment() {
    // The shared packages log under the application's own subsystem.
    tessaline::LogSubsystem::use(QStringLiteral("com.corvella"));
    tessaline::TranscriptionRuntime::use(
        {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), makeConfiguration()});
    installSharedModelServices();
}

}  // namespace corvella::CorvellaModelDownloads
