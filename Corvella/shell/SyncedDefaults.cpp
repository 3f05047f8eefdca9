#include "Corvella/shell/SyncedDefaults.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"

#include <QLoggingCategory>

CORVELLA_LOG(lcSynced, "SyncedDefaults")

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

const std::array<SettingsKey, 26> SyncedDefaults::syncedKeys = {
    SettingsKey::voiceCustomDictionary,
    SettingsKey::voiceUseCustomDictionary,
    SettingsKey::voiceLearnedDictionary,
    SettingsKey::voiceLearnCorrections,
    SettingsKey::voiceLearnedRevoked,
    SettingsKey::setupIntent,
    SettingsKey::voiceNormalizePunctuation,
    SettingsKey::voiceNormalizeSpokenNumbers,
    SettingsKey::voiceRemoveFillerWords,
    SettingsKey::voiceRemoveRepeatedPhrases,
    SettingsKey::voiceApplyIntentCorrections,
    SettingsKey::voiceNormalizationLanguages,
    SettingsKey::autoCleanupLevel,
    SettingsKey::dictationLanguage,
    SettingsKey::dictationLanguages,
    SettingsKey::dictationLanguageShortcuts,
    SettingsKey::enhancementEnabled,
    SettingsKey::enhancementPresets,
    SettingsKey::defaultPresetID,
    SettingsKey::rewriteMode,
    SettingsKey::voiceTranslationMappings,
    SettingsKey::coachEnabled,
    SettingsKey::coachDecidesToday,
    SettingsKey::tasksAskBeforeAdding,
    SettingsKey::meetingBriefEnabled,
    SettingsKey::meetingCoachEnabled,
};

SyncedDefaults::SyncedDefaults(tessaline::Preferences& defaults, platform::CloudKeyValueStore& cloud,
                               tessaline::Clock& clock, QObject* parent)
    : QObject(parent), defaults_(defaults), cloud_(cloud), clock_(clock) {}

SyncedDefaults& SyncedDefaults::shared() {
    static platform::CloudKeyValueStore* store = platform::makeDefaultCloudKeyValueStore().release();
    static SyncedDefaults* instance = new SyncedDefaults(tessaline::Preferences::standard(), *store);
    return *instance;
}

bool SyncedDefaults::isEnabled() const {
    // Without a configured store the switch has nothing to share with.
    return cloud_.isConfigured() && defaults_.boolValue(SettingsKeys::rawValue(SettingsKey::iCloudSyncEnabled));
}

void SyncedDefaults::start() {
    if (started_) return;
    started_ = true;
    connect(&cloud_, &platform::CloudKeyValueStore::changedExternally, this,
            [this](const QStringList& keys, bool keysKnown) {
                applyRemote(keysKnown ? std::optional<QStringList>(keys) : std::nullopt);
            });
    connect(&defaults_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        // Our own bookkeeping is not a setting.
        if (key == knownCloudKeysKey()) return;
        defaultsDidChange();
    });
    // A synced folder chosen (or changed) while running: take in what it holds and share ours.
    connect(&cloud_, &platform::CloudKeyValueStore::configurationChanged, this, [this] {
        lastKnownEnablement_ = isEnabled();
        reconcile();
    });
    lastKnownEnablement_ = isEnabled();
    reconcile();
}

qint64 SyncedDefaults::encodedSize(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QByteArray:
            return value.toByteArray().size();
        case QMetaType::QString:
            return value.toString().toUtf8().size();
        default:
            return platform::CloudValueCoding::encodedBytes(value).size();
    }
}

bool SyncedDefaults::valuesEqual(const std::optional<QVariant>& a, const std::optional<QVariant>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (*a == *b) return true;
    // The preferences file keeps flags and numbers as text; "true" and true are the same setting.
    auto scalar = [](const QVariant& v) {
        switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::QString:
                return true;
            default:
                return false;
        }
    };
    if (a->typeId() != b->typeId() && scalar(*a) && scalar(*b))
        return a->toString().toLower() == b->toString().toLower();
    return false;
}

QSet<QString> SyncedDefaults::knownCloudKeys() const {
    const QStringList list = defaults_.stringList(knownCloudKeysKey());
    return QSet<QString>(list.begin(), list.end());
}

void SyncedDefaults::setKnownCloudKeys(const QSet<QString>& keys) {
    if (keys == knownCloudKeys()) return;
    QStringList list(keys.begin(), keys.end());
    list.sort();
    if (list.isEmpty())
        defaults_.remove(knownCloudKeysKey());
    else
        defaults_.setValue(knownCloudKeysKey(), list);
}

void SyncedDefaults::reconcile() {
    if (!cloud_.isConfigured()) {
        qCDebug(lcSynced) << "No synced folder is configured; settings stay on this device";
        return;
    }
    if (!isEnabled()) {
        qCDebug(lcSynced) << "Sharing is off; settings stay on this device";
        return;
    }
    // Our own changes waiting for another writer's lock: what the others wrote is taken in all the same.
    if (cloud_.synchronize() || cloud_.waitsForAnotherWriter())
        applyRemote(std::nullopt);
    else
        qCDebug(lcSynced) << "Cloud key-value store unavailable; settings stay local";
    pushAll();
}

int SyncedDefaults::applyRemote(const std::optional<QStringList>& changedKeys) {
    if (!isEnabled()) return 0;
    const QStringList externalList = defaults_.stringList(externalWritesKey());
    const QSet<QString> external(externalList.begin(), externalList.end());
    QStringList candidates;
    for (SettingsKey key : syncedKeys) {
        const QString raw = SettingsKeys::rawValue(key);
        if (changedKeys && !changedKeys->contains(raw)) continue;
        if (external.contains(raw)) continue;
        candidates << raw;
    }
    if (candidates.isEmpty()) return 0;

    isApplyingRemote_ = true;
    QSet<QString> known = knownCloudKeys();
    int count = 0;
    for (const QString& key : candidates) {
        const auto cloudValue = cloud_.value(key);
        const auto localValue = defaults_.object(key);
        if (cloudValue) known.insert(key);
        if (valuesEqual(cloudValue, localValue)) continue;
        if (cloudValue) {
            defaults_.setValue(key, *cloudValue);
            ++count;
        } else if (known.contains(key)) {
            // Another machine removed it from the store.
            known.remove(key);
            if (defaults_.storedObject(key)) {
                defaults_.remove(key);
                ++count;
            }
        }
        // Never seen in the store: this machine's value is pushed, not deleted.
    }
    setKnownCloudKeys(known);
    isApplyingRemote_ = false;
    if (count >= 1) qCInfo(lcSynced, "Applied %d setting(s) from the cloud store", count);
    return count;
}

void SyncedDefaults::defaultsDidChange() {
    const bool enabled = isEnabled();
    if (enabled && !lastKnownEnablement_) {
        qCInfo(lcSynced) << "Sharing switched on; reconciling with the other devices";
        // Recorded first: the pull's own writes come back here and must not reconcile again.
        lastKnownEnablement_ = true;
        reconcile();
        return;
    }
    schedulePush();
    lastKnownEnablement_ = enabled;
}

void SyncedDefaults::schedulePush() {
    if (isApplyingRemote_) return;
    if (pushTask_) pushTask_->cancel();
    QPointer<SyncedDefaults> self(this);
    pushTask_ = clock_.schedule(kPushDelay, this, [self] {
        if (self) self->pushAll();
    });
}

void SyncedDefaults::pushAll() {
    if (!isEnabled()) return;
    QSet<QString> known = knownCloudKeys();
    int count = 0;
    for (SettingsKey settingsKey : syncedKeys) {
        const QString key = SettingsKeys::rawValue(settingsKey);
        const auto localValue = defaults_.object(key);
        const auto cloudValue = cloud_.value(key);
        if (valuesEqual(localValue, cloudValue)) continue;
        if (localValue) {
            if (encodedSize(*localValue) > kCeilingBytes) {
                qCCritical(lcSynced, "Refusing to sync %s: over the per-key ceiling", qUtf8Printable(key));
                continue;
            }
            cloud_.setValue(key, *localValue);
            known.insert(key);
        } else {
            cloud_.remove(key);
            known.remove(key);
        }
        ++count;
    }
    setKnownCloudKeys(known);
    if (count > 0) {
        cloud_.synchronize();
        qCInfo(lcSynced, "Pushed %d setting(s) to the cloud store", count);
    }
    if (defaults_.storedObject(externalWritesKey())) defaults_.remove(externalWritesKey());
}

void SyncedDefaults::setData(const QByteArray& data, const QString& key) {
    if (!isEnabled()) return;
    if (data.size() > kCeilingBytes) {
        qCCritical(lcSynced, "Refusing to sync %s: over the per-key ceiling", qUtf8Printable(key));
        return;
    }
    cloud_.setValue(key, data);
}

QStringList SyncedDefaults::keys(const QString& prefix) const {
    if (!isEnabled()) return {};
    QStringList result;
    const QVariantMap all = cloud_.dictionary();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().startsWith(prefix)) result << it.key();
    return result;
}

std::optional<QByteArray> SyncedDefaults::data(const QString& key) const {
    if (!isEnabled()) return std::nullopt;
    auto value = cloud_.value(key);
    if (!value || value->typeId() != QMetaType::QByteArray) return std::nullopt;
    return value->toByteArray();
}

}  // namespace corvella

#include "moc_SyncedDefaults.cpp"
