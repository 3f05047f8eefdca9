#pragma once

#include "Corvella/server/PromptPreset.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <mutex>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The switches that govern rewriting: on or off, the applications never rewritten, and which
// preset applies to one dictation. One per process; safe from any thread.
class EnhancementPolicy {
public:
    EnhancementPolicy(tessaline::Preferences& prefs, bool isEnabled, QSet<QString> blocklist);
    // With "enhancement_enabled" and the stored block list.
    static std::unique_ptr<EnhancementPolicy> fromSettings(tessaline::Preferences& prefs);

    bool isEnabled() const;
    void setEnabled(bool enabled);
    QSet<QString> blocklist() const;
    void block(const QString& bundleIdentifier);
    void unblock(const QString& bundleIdentifier);

    PromptPreset resolvePreset(const std::optional<QUuid>& requested,
                               const std::optional<QString>& bundleIdentifier) const;

    static const QSet<QString>& defaultBlocklist();
    static QSet<QString> loadBlocklist(tessaline::Preferences& prefs);
    static void saveBlocklist(tessaline::Preferences& prefs, const QSet<QString>& blocklist);

private:
    tessaline::Preferences& prefs_;
    mutable std::mutex mutex_;
    bool isEnabled_;
    QSet<QString> blocklist_;
};

}  // namespace corvella
