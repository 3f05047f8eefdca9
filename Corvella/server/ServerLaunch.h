#pragma once

#include "Corvella/server/AccountService.h"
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
    EnhancementClient client;
    std::unique_ptr<EnhancementPolicy> policy;
    // The client's token comes from here, so a sign-in or sign-out reaches every request.
    std::unique_ptr<AccountService> account;
};

// The server's base address from the deployment configuration ("CorvellaServerURL"); only an
// https address counts.
std::optional<QUrl> configuredServerURL();

// Installs the service environment (pins from configuration), reads the signing key and builds
// the one client on a pinned session (120 s request timeout), the one policy and the account. The
// device identifier and the stored account token come from the keyring, read on a thread of their
// own so that a slow or locked keyring never holds up the launch; the first request waits for them.
// Without a configured server the client stays unconfigured, nobody is signed in and the keyring
// is not read. Call once on the main thread.
ServerStack startServerServices(tessaline::Preferences& prefs);

// The dictation keys' readers for presets, translation letters, rewrite mode and block list.
void installDictationNeighbours(DictationNeighbours& neighbours, tessaline::Preferences& prefs,
                                const EnhancementPolicy* policy);

}  // namespace corvella
