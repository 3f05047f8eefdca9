#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace platform::keychain {
class SecretStore;
struct SecretRead;
}
namespace tessaline {
class Preferences;
}

namespace corvella::gateway {

// The pairing: identifier and name in the preferences, the secret only in the Secret Service.
// No cache: every read asks again.
class RemoteGatewayStore {
public:
    static inline const QString enabledKey = QStringLiteral("remote_gateway_enabled");
    static inline const QString idKey = QStringLiteral("remote_gateway_id");
    static inline const QString nameKey = QStringLiteral("remote_gateway_name");

    RemoteGatewayStore(QString service, platform::keychain::SecretStore& secrets, tessaline::Preferences& preferences)
        : service(std::move(service)), secrets_(&secrets), preferences_(&preferences) {}

    QString service;

    // The pairing as the preferences hold it; its secret is the keyring's, below. The identifier, none when
    // there is none.
    std::optional<QString> pairedID() const;
    std::optional<QString> gatewayName() const;
    // Once its secret is kept.
    void rememberPairing(const QString& id, const QString& name) const;
    // Remote access goes off; the identifier whose secret is left to remove, none when nothing was paired.
    std::optional<QString> forgetPairing() const;

    // The keyring's calls below wait for it, an unlock prompt included: never on the interface thread.
    // They touch nothing but the keyring, so any thread may make them.
    // The keyring's whole answer, telling "not there" from "could not say".
    platform::keychain::SecretRead secretRead(const QString& id) const;
    // False when the secret could not be kept.
    bool writeSecret(const QString& id, const QString& secret) const;
    void removeSecret(const QString& id) const;

    tessaline::Preferences& preferences() const { return *preferences_; }

private:
    platform::keychain::SecretStore* secrets_;
    tessaline::Preferences* preferences_;
};

}  // namespace corvella::gateway
