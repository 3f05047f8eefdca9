#pragma once

#include "TessalineErrors/StackCapture.h"
#include "TessalineUtils/BundleInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

namespace tessaline {

// Sends one error at a time, as an event envelope (protocol version 7) over HTTPS, to the
// configured error-report service. No queue, no retry, nothing on disk. With no destination
// configured ("SentryDSN") it is off and sends nothing.
class ErrorReporter {
public:
    struct Attachment {
        QString filename;
        QString contentType;
        QByteArray data;  // over 1,000,000 bytes: left out of the envelope
    };
    struct EnvelopeRequest {
        QUrl url;
        QByteArray body;
        QByteArray contentType = "application/x-sentry-envelope";
        int timeoutSeconds = 60;
    };
    using Data = QMap<QString, QString>;
    // Posts a request; the default one goes through Qt Network on the application's thread.
    using Send = std::function<void(EnvelopeRequest)>;

    ErrorReporter(Send send, std::optional<QString> dsn, std::optional<QString> environment, const BundleInfo& bundle);

    // The process-wide reporter; destination and environment come from the deployment configuration.
    static ErrorReporter& shared();

    bool isEnabled() const { return !dsn_.isEmpty(); }
    const QString& dsn() const { return dsn_; }
    const QString& release() const { return release_; }
    const QString& environment() const { return environment_; }

    // False for cancellations and network failures, which are never filed.
    static bool shouldReport(const std::exception& error);

    // Captures the caller's stack, then files the error. Never throws, never blocks on the network.
    void capture(const std::exception& error, const QString& surface, const Data& data = {});
    void capture(const std::exception& error, const QString& surface, const Data& data,
                 const std::optional<StackCapture>& stack, const std::optional<Attachment>& attachment);

    static std::optional<EnvelopeRequest> makeEnvelopeRequest(const QString& dsn, const QString& release,
                                                              const QString& environment,
                                                              const std::exception& error, const QString& surface,
                                                              const Data& data,
                                                              const std::optional<StackCapture>& stack,
                                                              const std::optional<Attachment>& attachment,
                                                              const QString& eventID, const QDateTime& time);
    static QString releaseName(const BundleInfo& bundle);
    static QString redact(const QString& text);
    static QString makeEventID();
    static QMap<QString, QString> osContext();
    // The error's own type name without namespaces, and its description.
    static QString typeName(const std::exception& error);
    static QString description(const std::exception& error);

    // Logs the outcome of a delivery the way the reporter does (used by the default sender).
    static void logDelivery(const QString& transportError, int httpStatus);

private:
    Send send_;
    QString dsn_;
    QString release_;
    QString environment_;
};

} // namespace tessaline
