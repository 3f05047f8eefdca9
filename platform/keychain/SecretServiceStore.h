#pragma once

#include "platform/keychain/SecretStore.h"

namespace platform::keychain {

// The freedesktop Secret Service (gnome-keyring, KWallet's bridge, …) through qtkeychain, with
// its insecure fallback switched off; a text secret is read from the Secret Service with libsecret, whole
// and once. Calls block until the service answers.
class SecretServiceStore final : public SecretStore {
public:
    SecretRead read(const QString& service, const QString& key) override;
    SecretWrite save(const QString& service, const QString& key, const QString& value) override;
    void remove(const QString& service, const QString& key) override;
};

}  // namespace platform::keychain
