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

    // (identifier, secret) when both are stored.
    std::optional<std::pair<QString, QString>> gatewayID() const;
    // The identifier of the pairing, none when there is none: the preferences only, never the keyring.
    std::optional<QString> pairedID() const;
    std::optional<QString> gatewayName() const;
    // False when the secret could not be stored; nothing else is written then.
    bool save(const QString& id, const QString& name, const QString& secret) const;
    void forget() const;

    // The keyring's calls below wait for it, an unlock prompt included: never on the interface thread.
    // They touch nothing but the keyring, so any thread may make them.
    std::optional<QString> readSecret(const QString& id) const;
    // The keyring's whole answer, telling "not there" from "could not say".
    platform::keychain::SecretRead secretRead(const QString& id) const;
    bool writeSecret(const QString& id, const QString& secret) const;

    tessaline::Preferences& preferences() const { return *preferences_; }

private:
    platform::keychain::SecretStore* secrets_;
    tessaline::Preferences* preferences_;
};

}  // namespace corvella::gateway
