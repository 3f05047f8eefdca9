#include "Corvella/gateway/GatewayLaunch.h"

#include "Corvella/gateway/CatalogueSettings.h"
#include "Corvella/gateway/NoteFileCache.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keychain/SecretServiceStore.h"
#include "servertrust/PinnedSession.h"

#include <QSysInfo>

namespace corvella::gateway {

namespace {

// Plain http to the loopback is for debug builds only; release builds talk to the relay over https.
#ifdef NDEBUG
constexpr bool kAllowLoopbackHttp = false;
#else
constexpr bool kAllowLoopbackHttp = true;
#endif

constexpr double kRelayRequestTimeoutSeconds = 30;

}  // namespace

std::unique_ptr<RemoteGateway> makeApplicationGateway(GatewayHooks hooks, QObject* parent) {
    static platform::keychain::SecretServiceStore secrets;
    const QString relay = tessaline::BundleInfo::configuration(QStringLiteral("CorvellaRelayURL")).value_or(QString());
    auto session = std::make_shared<tessaline::PinnedSession>(kRelayRequestTimeoutSeconds);

    RemoteGateway::Environment env;
    env.makeClient = [relay, session] { return RemoteGatewayClient(relay, session, kAllowLoopbackHttp); };
    env.root = std::move(hooks.root);
    env.sessionToken = std::move(hooks.sessionToken);
    env.sessionRefused = std::move(hooks.sessionRefused);
    env.hostName = [] { return QSysInfo::machineHostName(); };
    env.reloadLibraries = std::move(hooks.reloadLibraries);
    auto settings = std::make_shared<CatalogueSettings>(
        tessaline::Preferences::standard(), SettingsCatalogue::shipped(), std::move(hooks.postSettingsChanged));
    auto notes = std::make_shared<std::shared_ptr<NoteFileCache>>();
    env.prepareOperations = [settings, notes, transcriber = hooks.transcriber](RemoteOperations& operations) {
        operations.settings = settings.get();
        operations.transcriber = transcriber.get();
        // One cache for the library in use; a moved library starts a new one.
        const QString folder = operations.library.root + QStringLiteral("/Notes");
        if (!*notes || (*notes)->notesFolder() != folder) *notes = std::make_shared<NoteFileCache>(folder);
        operations.library.noteCache = *notes;
    };
    env.accountPage = tessaline::BundleInfo::configuration(QStringLiteral("CorvellaAccountURL")).value_or(relay);
    return std::make_unique<RemoteGateway>(
        RemoteGatewayStore(QStringLiteral("com.corvella.remote-gateway"), secrets, tessaline::Preferences::standard()),
        std::move(env), tessaline::Clock::system(), parent);
}

}  // namespace corvella::gateway
