#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tessaline {

// What one earlier run left behind for diagnosis, in the shape of the payloads the reporter and the
// archive take: a time window and its crash and hang diagnostics, each with its call-stack tree.
struct DiagnosticPayload {
    struct Crash {
        QByteArray callStackTree;  // JSON
        QString buildVersion;
        std::optional<qint64> exceptionType;
        std::optional<qint64> exceptionCode;
        std::optional<qint64> signal;
        std::optional<QString> terminationReason;
    };
    struct Hang {
        QByteArray callStackTree;
        QString buildVersion;
        double seconds = 0;
    };
    QDateTime timeStampBegin;
    QDateTime timeStampEnd;
    QList<Crash> crashes;
    QList<Hang> hangs;

    QByteArray toJson() const;
    static std::optional<DiagnosticPayload> fromJson(const QByteArray& json);
};

}  // namespace tessaline
