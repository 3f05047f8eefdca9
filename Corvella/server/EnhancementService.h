#pragma once

#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/EnhancementPolicy.h"
#include "Corvella/server/FallbackReason.h"
#include "Corvella/server/Profile.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Rewrites one finished dictation through the server without ever losing the spoken words:
// every call ends with the rewrite, or with the text as given and the reason it was kept.
// Runs on the thread that calls it (the main thread).
class EnhancementService {
public:
    using Outcome = EnhancementOutcome;
    using ProfileProvider = std::function<QCoro::Task<Profile>()>;

    static constexpr auto timeLimit = std::chrono::seconds(4);
    static const QString mediumCleanupSentence;

    EnhancementService(EnhancementClient client, EnhancementPolicy& policy, ProfileProvider profile,
                       tessaline::Preferences& prefs, tessaline::Clock& clock = tessaline::Clock::system());

    // Never throws.
    QCoro::Task<Outcome> enhance(QString text, std::optional<QString> bundleIdentifier, std::optional<QUuid> presetID);

    // One request for a preset and a text; throws what the client throws.
    QCoro::Task<QString> rewrite(PromptPreset preset, QString text, tessaline::CancellationToken token) const;

    // The reason for an error of the race.
    static FallbackReason reasonFor(std::exception_ptr error, bool* logged = nullptr);

private:
    EnhancementClient client_;
    EnhancementPolicy& policy_;
    ProfileProvider profile_;
    tessaline::Preferences& prefs_;
    tessaline::Clock& clock_;
};

}  // namespace corvella
