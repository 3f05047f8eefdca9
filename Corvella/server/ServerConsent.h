#pragma once

#include "Corvella/server/EnhancementClient.h"

namespace tessaline {
class Preferences;
}

namespace corvella {

// Whether a request of a purpose may go to the server, asked of the user's stored choices:
// rewriting follows its own switch ("enhancement_enabled"); the other purposes each need an
// opt-in kept under "server_consent_purposes". Nothing is allowed until the user agreed.
class ServerConsent {
public:
    explicit ServerConsent(tessaline::Preferences& prefs) : prefs_(prefs) {}

    bool allows(EnhancementClient::Purpose purpose) const;
    void grant(EnhancementClient::Purpose purpose);
    void revoke(EnhancementClient::Purpose purpose);

    static QString storedKey();
    // A thread-safe check for the client's `consent`.
    std::function<bool(EnhancementClient::Purpose)> check() const;
    // Whether `client` may send a request of `purpose` at all: a server is configured and the user
    // agreed. Background work asks this before it makes requests that would only be refused.
    static std::function<bool()> maySend(const EnhancementClient& client, EnhancementClient::Purpose purpose);

private:
    tessaline::Preferences& prefs_;
};

}  // namespace corvella
