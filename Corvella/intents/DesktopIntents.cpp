#include "Corvella/intents/DesktopIntents.h"

#include "Corvella/intents/IntentsBusService.h"
#include "Corvella/intents/NoteSearchProviders.h"
#include "TessalineUtils/Logging.h"
#include "platform/dbus/SessionBusCaller.h"

#include <QDBusMessage>

CORVELLA_LOG(lcDesktopIntents, "DesktopIntents")

namespace corvella {

DesktopIntents::DesktopIntents(IntentHost& host)
    : host_(host),
      handled_(host.clock()),
      intents_(std::make_unique<IntentsBusService>(host)),
      searchProvider_(std::make_unique<GnomeNoteSearchProvider>(host)),
      runner_(std::make_unique<KRunnerNoteRunner>(host)) {}

DesktopIntents::~DesktopIntents() {
    if (!bus_) return;
    for (const QString& path : {intentsPath(), searchProviderPath(), runnerPath()}) bus_->unregisterObject(path);
    // The name is given back without waiting for the bus to say so: unregisterService waits for its answer
    // (25 s), and a bus daemon that hangs held the quit past its grace. The bus frees it anyway when we go.
    bus_->send(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"))
               << busName());
}

bool DesktopIntents::publish(QDBusConnection bus) {
    if (!bus.isConnected()) {
        qCInfo(lcDesktopIntents) << "no session bus; the actions are offered on the command line only";
        return false;
    }
    platform::dbus::keepReadingLargeMessages(bus);
    const auto options = QDBusConnection::ExportAllSlots;
    if (!bus.registerObject(intentsPath(), intents_.get(), options) ||
        !bus.registerObject(searchProviderPath(), searchProvider_.get(), options) ||
        !bus.registerObject(runnerPath(), runner_.get(), options)) {
        qCWarning(lcDesktopIntents) << "could not put the actions on the session bus:" << bus.lastError().message();
        return false;
    }
    bus_ = bus;
    if (!bus.registerService(busName())) {
        qCWarning(lcDesktopIntents) << "the session bus name is taken:" << bus.lastError().message();
        return false;
    }
    qCInfo(lcDesktopIntents) << "the actions are on the session bus";
    return true;
}

void DesktopIntents::answerLaunch(AppIntent intent, const std::optional<QString>& requestId,
                                  std::function<void(const IntentAnswer&)> answer) {
    if (requestId && !handled_.claim(*requestId, IntentCommandLine::requestKey(intent), std::move(answer))) return;
    auto answering = [](IntentHost& host, AppIntent intent,
                        std::function<void(const IntentAnswer&)> answer) -> QCoro::Task<> {
        IntentAnswer outcome;
        try {
            auto performing = AppIntents::perform(std::move(intent), host);
            const IntentResult result = co_await std::move(performing);
            outcome = IntentAnswer::of(result);
        } catch (const std::exception& e) {
            outcome = IntentAnswer::of(e);
        }
        answer(outcome);
    }(host_, std::move(intent),
      requestId ? std::function<void(const IntentAnswer&)>([this, id = *requestId](const IntentAnswer& outcome) {
          handled_.finish(id, outcome);
      })
                : std::move(answer));
    Q_UNUSED(answering);
}

}  // namespace corvella
