#pragma once

#include "platform/keychain/SecretStore.h"

#include <QHash>
#include <QPair>
#include <mutex>

namespace platform::keychain {

// An in-memory store; `locked` and `noService` make it answer as a locked or missing service.
class FakeSecretStore final : public SecretStore {
public:
    bool locked = false;
    bool noService = false;
    bool failSaves = false;
    int saves = 0;

    SecretRead read(const QString& service, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (locked || noService) return {SecretRead::Status::unavailable, {}, noService, QStringLiteral("unavailable")};
        const auto it = items_.constFind({service, key});
        if (it == items_.constEnd()) return {SecretRead::Status::notFound, {}, false, {}};
        return {SecretRead::Status::found, *it, false, {}};
    }
    SecretWrite save(const QString& service, const QString& key, const QString& value) override {
        std::lock_guard lock(mutex_);
        ++saves;
        if (locked || noService || failSaves) return {false, noService, QStringLiteral("refused")};
        items_.insert({service, key}, value);
        return {true, false, {}};
    }
    void remove(const QString& service, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (!locked && !noService) items_.remove({service, key});
    }
    bool contains(const QString& service, const QString& key) const {
        std::lock_guard lock(mutex_);
        return items_.contains({service, key});
    }

private:
    mutable std::mutex mutex_;
    QHash<QPair<QString, QString>, QString> items_;
};

}  // namespace platform::keychain
