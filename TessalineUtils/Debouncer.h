#pragma once

#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace tessaline {

// Runs an action once a keyed burst of requests has been quiet for the given time. Main thread.
class Debouncer {
public:
    explicit Debouncer(Clock& clock = Clock::system());
    ~Debouncer();

    static Debouncer& shared();

    void debounce(const QString& id, Duration quiet, std::function<void()> action);
    void cancel(const QString& id);
    void cancelAll();
    bool isPending(const QString& id) const { return tasks_.contains(id); }

private:
    struct Task {
        TimerHandle handle;
        quint64 serial = 0;
    };
    void fire(const QString& id, quint64 serial, const std::function<void()>& action);

    Clock& clock_;
    QObject context_;
    std::map<QString, Task> tasks_;
    quint64 nextSerial_ = 0;
};

}  // namespace tessaline
