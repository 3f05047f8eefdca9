#include "Corvella/server/EnhancementPolicy.h"

#include "Corvella/server/DictationStyle.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/workspace/DesktopEntries.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

EnhancementPolicy::EnhancementPolicy(tessaline::Preferences& prefs, bool isEnabled, QSet<QString> blocklist)
    : prefs_(prefs), isEnabled_(isEnabled), blocklist_(std::move(blocklist)) {}

std::unique_ptr<EnhancementPolicy> EnhancementPolicy::fromSettings(tessaline::Preferences& prefs) {
    return std::make_unique<EnhancementPolicy>(
        prefs, prefs.boolValue(SettingsKeys::rawValue(SettingsKey::enhancementEnabled)), loadBlocklist(prefs));
}

bool EnhancementPolicy::isEnabled() const {
    std::lock_guard lock(mutex_);
    return isEnabled_;
}

void EnhancementPolicy::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    isEnabled_ = enabled;
}

QSet<QString> EnhancementPolicy::blocklist() const {
    std::lock_guard lock(mutex_);
    return blocklist_;
}

void EnhancementPolicy::block(const QString& bundleIdentifier) {
    std::lock_guard lock(mutex_);
    blocklist_.insert(bundleIdentifier);
    saveBlocklist(prefs_, blocklist_);
}

void EnhancementPolicy::unblock(const QString& bundleIdentifier) {
    std::lock_guard lock(mutex_);
    blocklist_.remove(bundleIdentifier);
    saveBlocklist(prefs_, blocklist_);
}

const QSet<QString>& EnhancementPolicy::defaultBlocklist() {
    // Password managers by their desktop-file ids: the distribution packages' and the Flatpak builds'.
    static const QSet<QString> list{QStringLiteral("1password"),
                                    QStringLiteral("bitwarden"),
                                    QStringLiteral("com.bitwarden.desktop"),
                                    QStringLiteral("bitwarden_bitwarden"),
                                    QStringLiteral("org.keepassxc.KeePassXC"),
                                    QStringLiteral("keepassxc"),
                                    QStringLiteral("keepass2"),
                                    QStringLiteral("proton-pass"),
                                    QStringLiteral("me.proton.Pass"),
                                    QStringLiteral("enpass"),
                                    QStringLiteral("nordpass"),
                                    QStringLiteral("org.gnome.World.Secrets"),
                                    QStringLiteral("org.gnome.seahorse.Application"),
                                    QStringLiteral("org.kde.kwalletmanager5")};
    return list;
}

QSet<QString> EnhancementPolicy::loadBlocklist(tessaline::Preferences& prefs) {
    const auto stored = prefs.object(SettingsKeys::rawValue(SettingsKey::enhancementBlocklist));
    if (!stored || stored->typeId() != QMetaType::QByteArray) return defaultBlocklist();
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toByteArray());
    if (!doc.isArray()) return defaultBlocklist();
    QSet<QString> list;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) return defaultBlocklist();
        list.insert(v.toString());
    }
    return list;
}

void EnhancementPolicy::saveBlocklist(tessaline::Preferences& prefs, const QSet<QString>& blocklist) {
    QStringList members(blocklist.begin(), blocklist.end());
    members.sort();
    prefs.setValue(SettingsKeys::rawValue(SettingsKey::enhancementBlocklist),
                   QJsonDocument(QJsonArray::fromStringList(members)).toJson(QJsonDocument::Compact));
}

PromptPreset EnhancementPolicy::resolvePreset(const std::optional<QUuid>& requested,
                                              const std::optional<QString>& bundleIdentifier) const {
    const QList<PromptPreset> presets = PromptPreset::loadAll(prefs_);
    if (requested)
        for (const PromptPreset& p : presets)
            if (p.id == *requested) return p;
    if (bundleIdentifier)
        for (const PromptPreset& p : presets)
            if (p.boundBundleIdentifier &&
                platform::DesktopEntries::namesOneOf(*bundleIdentifier, QStringList{*p.boundBundleIdentifier}))
                return p;
    if (auto style = DictationStyle::load(prefs_).stylePreset(bundleIdentifier)) return *style;
    if (auto fallback = PromptPreset::defaultPreset(prefs_, presets)) return *fallback;
    return PromptPreset::builtIns(prefs_).first();
}

}  // namespace corvella
