#pragma once

#include "platform/keychain/SecretStore.h"

#include <QString>
#include <optional>

namespace tessaline {

// Small string values under the configured keychain service, named by key. Linux has one
// (local) secret store; values never leave it for a file here.
class SecureStorage {
public:
    explicit SecureStorage(platform::keychain::SecretStore& store);
    // The desktop's Secret Service.
    static SecureStorage& live();

    // The value, or none (absent, unreadable, or no store to ask).
    std::optional<QString> read(const QString& key);
    // The full answer, for callers that must tell "absent" from "could not ask".
    platform::keychain::SecretRead readDetailed(const QString& key);
    platform::keychain::SecretWrite save(const QString& key, const QString& value);
    void remove(const QString& key);

private:
    platform::keychain::SecretStore& store_;
};

}  // namespace tessaline
