#include "servertrust/SecureStorage.h"

#include "TessalineUtils/Logging.h"
#include "platform/keychain/SecretServiceStore.h"
#include "servertrust/ServiceEnvironment.h"

CORVELLA_LOG(lcSecure, "SecureStorage")

namespace tessaline {

using platform::keychain::SecretRead;

SecureStorage::SecureStorage(platform::keychain::SecretStore& store) : store_(store) {}

SecureStorage& SecureStorage::live() {
    static platform::keychain::SecretServiceStore store;
    static SecureStorage storage(store);
    return storage;
}

SecretRead SecureStorage::readDetailed(const QString& key) {
    const SecretRead result = store_.read(ServiceEnvironment::current().keychainService, key);
    switch (result.status) {
        case SecretRead::Status::found:
            qCDebug(lcSecure, "Read '%s': found in local keychain (not sync)", qUtf8Printable(key));
            break;
        case SecretRead::Status::notFound:
            qCDebug(lcSecure, "Read '%s': not found (status %d)", qUtf8Printable(key), -25300);
            break;
        case SecretRead::Status::unavailable:
            qCDebug(lcSecure, "Read '%s': keychain unavailable (%s)", qUtf8Printable(key),
                    qUtf8Printable(result.detail));
            break;
    }
    return result;
}

std::optional<QString> SecureStorage::read(const QString& key) {
    const SecretRead result = readDetailed(key);
    if (result.status != SecretRead::Status::found) return std::nullopt;
    return result.value;
}

platform::keychain::SecretWrite SecureStorage::save(const QString& key, const QString& value) {
    const auto result = store_.save(ServiceEnvironment::current().keychainService, key, value);
    if (!result.stored) qCDebug(lcSecure, "Save failed: %s", qUtf8Printable(result.detail));
    return result;
}

void SecureStorage::remove(const QString& key) {
    store_.remove(ServiceEnvironment::current().keychainService, key);
}

}  // namespace tessaline
