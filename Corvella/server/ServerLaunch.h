#pragma once

#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/EnhancementPolicy.h"
#include "Corvella/server/EnhancementService.h"

#include <QString>
#include <memory>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

struct DictationNeighbours;

// What the application builds of the server side at start-up.
struct ServerStack {
    QString deviceID;
    EnhancementClient client;
    std::unique_ptr<EnhancementPolicy> policy;
};

// The server's base address from the deployment configuration ("CorvellaServerURL"); only an
// https address counts.
std::optional<QUrl> configuredServerURL();

// Installs the service environment (pins from configuration), computes the device identifier,
// reads the signing key and the account token, and builds the one client on a pinned session
// (120 s request timeout) and the one policy. Without a configured server the client stays
// unconfigured and the keyring is not read. Call once on the main thread.
ServerStack startServerServices(tessaline::Preferences& prefs);

// The dictation keys' readers for presets, translation letters, rewrite mode and block list.
void installDictationNeighbours(DictationNeighbours& neighbours, tessaline::Preferences& prefs,
                                const EnhancementPolicy* policy);

}  // namespace corvella
