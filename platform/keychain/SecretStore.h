#pragma once

#include <QString>

namespace platform::keychain {

struct SecretRead {
    enum class Status {
        found,
        notFound,     // the store answered: no such item
        unavailable,  // the store could not answer (locked, refused, not running)
    };
    Status status = Status::unavailable;
    QString value;
    bool noService = false;  // unavailable because no secret service runs at all
    QString detail;          // the store's own words, for log lines; never the value
    bool unanswered = false;  // unavailable because the store did not answer in time
};

struct SecretWrite {
    bool stored = false;
    bool noService = false;
    QString detail;
};

// Small secrets (a salt, an account token) kept by the desktop's secret store, per service and
// key. There is never a clear-text fallback here; callers decide what to do without a store.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual SecretRead read(const QString& service, const QString& key) = 0;
    virtual SecretWrite save(const QString& service, const QString& key, const QString& value) = 0;
    virtual void remove(const QString& service, const QString& key) = 0;
};

}  // namespace platform::keychain
