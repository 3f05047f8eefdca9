#pragma once

#include "platform/cloud/CloudKeyValueStore.h"

namespace platform {

// In-memory store for tests: records writes and synchronisations and lets a test play
// another machine's change.
class FakeCloudKeyValueStore final : public CloudKeyValueStore {
    Q_OBJECT
public:
    using CloudKeyValueStore::CloudKeyValueStore;

    std::optional<QVariant> value(const QString& key) const override {
        auto it = values.constFind(key);
        if (it == values.constEnd()) return std::nullopt;
        return *it;
    }
    void setValue(const QString& key, const QVariant& value) override {
        values.insert(key, value);
        ++writes;
    }
    void remove(const QString& key) override {
        values.remove(key);
        ++writes;
    }
    QVariantMap dictionary() const override { return values; }
    bool synchronize() override {
        ++synchronizeCalls;
        return available;
    }

    // Another machine wrote (or removed, with an invalid variant) these values.
    void applyExternal(const QVariantMap& changes, bool announceKeys = true) {
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isValid())
                values.insert(it.key(), it.value());
            else
                values.remove(it.key());
        }
        emit changedExternally(changes.keys(), announceKeys);
    }

    QVariantMap values;
    bool available = true;
    int writes = 0;
    int synchronizeCalls = 0;
};

}  // namespace platform
