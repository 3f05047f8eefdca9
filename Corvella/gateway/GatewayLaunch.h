#pragma once

#include "Corvella/gateway/RemoteGateway.h"
#include "Corvella/gateway/RemoteTranscriber.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corvella::gateway {

// What the application hands the gateway.
struct GatewayHooks {
    std::function<QString()> root;
    std::function<std::optional<QString>()> sessionToken;
    std::function<void()> sessionRefused;
    std::function<void()> reloadLibraries;
    // Tells the running application that its preferences changed.
    std::function<void()> postSettingsChanged;
    // Carries out "transcribe"; none refuses it.
    std::shared_ptr<RemoteTranscriber> transcriber;
};

// The application's one gateway: the relay of the deployment configuration ("CorvellaRelayURL") over
// its own pinned session, the pairing in the Secret Service under "com.corvella.remote-gateway".
std::unique_ptr<RemoteGateway> makeApplicationGateway(GatewayHooks hooks, QObject* parent = nullptr);

}  // namespace corvella::gateway
