#pragma once

#include "platform/keychain/SecretStore.h"

#include <QHash>
#include <QPair>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::keychain {

// An in-memory store; `locked` and `noService` make it answer as a locked or missing service, `silent` as
// one that did not answer in time. Reads may be held (`holdReads`), as by a service slow to answer: each
// waits until `releaseReads`, at most `heldReadLimit`.
class FakeSecretStore final : public SecretStore {
public:
    static constexpr std::chrono::seconds heldReadLimit{10};

    bool locked = false;
    bool noService = false;
    bool silent = false;
    bool failSaves = false;
    int saves = 0;

    void holdReads() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void releaseReads() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // Held reads answered so far.
    int answeredHeldReads() const {
        std::lock_guard lock(mutex_);
        return answeredHeldReads_;
    }

    // Reads asked for so far.
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    SecretRead read(const QString& service, const QString& key) override {
        std::unique_lock lock(mutex_);
        ++reads_;
        if (held_) {
            released_.wait_for(lock, heldReadLimit, [&] { return !held_; });
            ++answeredHeldReads_;
        }
        if (silent) return {SecretRead::Status::unavailable, {}, false, QStringLiteral("did not answer"), true};
        if (locked || noService) return {SecretRead::Status::unavailable, {}, noService, QStringLiteral("unavailable")};
        const auto it = items_.constFind({service, key});
        if (it == items_.constEnd()) return {SecretRead::Status::notFound, {}, false, {}};
        return {SecretRead::Status::found, *it, false, {}};
    }
    // The threads that saved or removed, one entry a call.
    std::vector<std::thread::id> writers() const {
        std::lock_guard lock(mutex_);
        return writers_;
    }

    SecretWrite save(const QString& service, const QString& key, const QString& value) override {
        std::lock_guard lock(mutex_);
        writers_.push_back(std::this_thread::get_id());
        ++saves;
        if (locked || noService || failSaves) return {false, noService, QStringLiteral("refused")};
        items_.insert({service, key}, value);
        return {true, false, {}};
    }
    void remove(const QString& service, const QString& key) override {
        std::lock_guard lock(mutex_);
        writers_.push_back(std::this_thread::get_id());
        if (!locked && !noService) items_.remove({service, key});
    }
    bool contains(const QString& service, const QString& key) const {
        std::lock_guard lock(mutex_);
        return items_.contains({service, key});
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int reads_ = 0;
    int answeredHeldReads_ = 0;
    std::vector<std::thread::id> writers_;
    QHash<QPair<QString, QString>, QString> items_;
};

}  // namespace platform::keychain
