#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>

namespace testsupport {

// Collects the process's log lines while it lives (they are not printed meanwhile).
class LogCapture {
public:
    LogCapture() {
        instance = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (instance) instance->lines << message;
        });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        instance = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    bool contains(const QString& part) const { return count(part) > 0; }
    qsizetype count(const QString& part) const {
        return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(part); });
    }
    QStringList lines;
    static inline LogCapture* instance = nullptr;

private:
    QtMessageHandler previous_;
};

}  // namespace testsupport
