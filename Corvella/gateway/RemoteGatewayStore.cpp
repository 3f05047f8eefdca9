#include "Corvella/gateway/RemoteGatewayStore.h"

#include "TessalineUtils/Preferences.h"
#include "platform/keychain/SecretStore.h"

namespace corvella::gateway {

std::optional<std::pair<QString, QString>> RemoteGatewayStore::gatewayID() const {
    const auto id = pairedID();
    if (!id) return std::nullopt;
    const auto secret = readSecret(*id);
    if (!secret) return std::nullopt;
    return std::pair{*id, *secret};
}

std::optional<QString> RemoteGatewayStore::pairedID() const {
    auto id = preferences_->string(idKey);
    if (!id || id->isEmpty()) return std::nullopt;
    return id;
}

std::optional<QString> RemoteGatewayStore::gatewayName() const {
    return preferences_->string(nameKey);
}

bool RemoteGatewayStore::save(const QString& id, const QString& name, const QString& secret) const {
    if (!writeSecret(id, secret)) return false;
    preferences_->setValue(idKey, id);
    preferences_->setValue(nameKey, name);
    return true;
}

void RemoteGatewayStore::forget() const {
    if (const auto id = preferences_->string(idKey); id && !id->isEmpty()) secrets_->remove(service, *id);
    preferences_->remove(idKey);
    preferences_->remove(nameKey);
    preferences_->setValue(enabledKey, false);
}

std::optional<QString> RemoteGatewayStore::readSecret(const QString& id) const {
    const auto read = secretRead(id);
    if (read.status != platform::keychain::SecretRead::Status::found) return std::nullopt;
    return read.value;
}

platform::keychain::SecretRead RemoteGatewayStore::secretRead(const QString& id) const {
    return secrets_->read(service, id);
}

bool RemoteGatewayStore::writeSecret(const QString& id, const QString& secret) const {
    secrets_->remove(service, id);
    return secrets_->save(service, id, secret).stored;
}

}  // namespace corvella::gateway
