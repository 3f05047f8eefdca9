#include "Corvella/gateway/GatewayLaunch.h"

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
    env.hostName = [] { return QSysInfo::machineHostName(); };
    env.reloadLibraries = std::move(hooks.reloadLibraries);
    env.accountPage = tessaline::BundleInfo::configuration(QStringLiteral("CorvellaAccountURL")).value_or(relay);
    return std::make_unique<RemoteGateway>(
        RemoteGatewayStore(QStringLiteral("com.corvella.remote-gateway"), secrets, tessaline::Preferences::standard()),
        std::move(env), tessaline::Clock::system(), parent);
}

}  // namespace corvella::gateway
