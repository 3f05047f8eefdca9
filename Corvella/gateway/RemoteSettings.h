#pragma once

#include "Corvella/gateway/JSONValue.h"

#include <QString>
#include <optional>

namespace corvella::gateway {

// The settings and word-list side of the remote operations.
class RemoteSettings {
public:
    virtual ~RemoteSettings() = default;
    virtual JSONValue listSettings() const = 0;
    virtual JSONValue describe(const QString& key) const = 0;
    // True when the catalogue marks `key` as needing the user's consent scope.
    virtual bool needsConsent(const QString& key) const = 0;
    virtual JSONValue set(const QString& key, const JSONValue& value) const = 0;
    virtual JSONValue listDictionary(const QString& dictionary) const = 0;
    virtual JSONValue addDictionaryEntry(const QString& dictionary, const std::optional<JSONValue>& triggers,
                                         const QString& replacement) const = 0;
    virtual JSONValue updateDictionaryEntry(const QString& dictionary, const QString& entryID,
                                            const std::optional<JSONValue>& triggers,
                                            const std::optional<QString>& replacement) const = 0;
    virtual JSONValue removeDictionaryEntry(const QString& dictionary, const QString& entryID) const = 0;
};

}  // namespace corvella::gateway
