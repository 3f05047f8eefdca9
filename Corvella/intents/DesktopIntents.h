#pragma once

#include "Corvella/intents/AppIntents.h"
#include "Corvella/intents/IntentCommandLine.h"
#include "Corvella/intents/IntentRequests.h"

#include <QDBusConnection>
#include <functional>
#include <memory>

namespace corvella {

class IntentsBusService;
class GnomeNoteSearchProvider;
class KRunnerNoteRunner;

// The actions and the note search offered to the desktop: on the session bus under the application's
// name, and to later launches that ask for an action on the command line.
class DesktopIntents {
public:
    static QString busName() { return QStringLiteral("com.corvella.app"); }
    static QString intentsPath() { return QStringLiteral("/com/corvella/app"); }
    static QString searchProviderPath() { return QStringLiteral("/com/corvella/app/SearchProvider"); }
    static QString runnerPath() { return QStringLiteral("/com/corvella/app/Runner"); }

    explicit DesktopIntents(IntentHost& host);
    ~DesktopIntents();

    // Puts the objects on `bus` and takes the name; false (and logged) without a bus or when the name is taken.
    bool publish(QDBusConnection bus);
    // Runs an action another launch asked for; `answer` is called once, on the main thread. The same action
    // asked for again under the same `requestId` is answered with the first one's outcome, not done again;
    // another action under it is refused.
    void answerLaunch(AppIntent intent, const std::optional<QString>& requestId,
                      std::function<void(const IntentAnswer&)> answer);

private:
    IntentHost& host_;
    HandledRequests handled_;
    std::unique_ptr<IntentsBusService> intents_;
    std::unique_ptr<GnomeNoteSearchProvider> searchProvider_;
    std::unique_ptr<KRunnerNoteRunner> runner_;
    std::optional<QDBusConnection> bus_;
};

}  // namespace corvella
