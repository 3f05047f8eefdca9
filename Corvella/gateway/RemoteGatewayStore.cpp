#include "Corvella/gateway/RemoteGatewayStore.h"

#include "TessalineUtils/Preferences.h"
#include "platform/keychain/SecretStore.h"

namespace corvella::gateway {

std::optional<QString> RemoteGatewayStore::pairedID() const {
    auto id = preferences_->string(idKey);
    if (!id || id->isEmpty()) return std::nullopt;
    return id;
}

std::optional<QString> RemoteGatewayStore::gatewayName() const {
    return preferences_->string(nameKey);
}

void RemoteGatewayStore::rememberPairing(const QString& id, const QString& name) const {
    preferences_->setValue(idKey, id);
    preferences_->setValue(nameKey, name);
}

std::optional<QString> RemoteGatewayStore::forgetPairing() const {
    const auto id = pairedID();
    preferences_->remove(idKey);
    preferences_->remove(nameKey);
    preferences_->setValue(enabledKey, false);
    return id;
}

platform::keychain::SecretRead RemoteGatewayStore::secretRead(const QString& id) const {
    return secrets_->read(service, id);
}

bool RemoteGatewayStore::writeSecret(const QString& id, const QString& secret) const {
    removeSecret(id);
    return secrets_->save(service, id, secret).stored;
}

void RemoteGatewayStore::removeSecret(const QString& id) const {
    secrets_->remove(service, id);
}

}  // namespace corvella::gateway
