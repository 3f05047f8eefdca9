#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <mutex>

namespace testsupport {

// Collects the process's log lines while it lives (they are not printed meanwhile). Qt calls the handler
// on whichever thread logs, several at once: the lines are kept under a lock, and read as a copy.
class LogCapture {
public:
    LogCapture() {
        const std::lock_guard hold(lock);
        instance = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            const std::lock_guard hold(lock);
            if (instance) instance->lines_ << message;
        });
    }
    ~LogCapture() {
        const std::lock_guard hold(lock);
        qInstallMessageHandler(previous_);
        instance = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const {
        const std::lock_guard hold(lock);
        return lines_;
    }
    bool contains(const QString& part) const { return count(part) > 0; }
    qsizetype count(const QString& part) const {
        const QStringList kept = lines();
        return std::count_if(kept.begin(), kept.end(), [&](const QString& line) { return line.contains(part); });
    }

private:
    static inline std::mutex lock;
    static inline LogCapture* instance = nullptr;
    QStringList lines_;
    QtMessageHandler previous_;
};

}  // namespace testsupport
