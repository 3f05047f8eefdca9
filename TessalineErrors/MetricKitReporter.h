#pragma once

#include "TessalineErrors/DiagnosticPayload.h"
#include "TessalineErrors/ErrorReporter.h"

#include <QList>
#include <stdexcept>

namespace tessaline {

// Turns each crash and hang of a diagnostic payload into one error report with its stack and its
// call-stack tree attached, and files at most ten per delivery.
class MetricKitReporter {
public:
    class DiagnosticError : public std::runtime_error {
    public:
        DiagnosticError(QString kind, QString summary)
            : std::runtime_error((kind + QStringLiteral(": ") + summary).toStdString()),
              kind_(std::move(kind)),
              summary_(std::move(summary)) {}
        const QString& kind() const { return kind_; }
        const QString& summary() const { return summary_; }

    private:
        QString kind_;
        QString summary_;
    };
    struct Report {
        QString surface;
        DiagnosticError error;
        ErrorReporter::Data data;
        StackCapture stack;
        ErrorReporter::Attachment tree;
    };
    static constexpr int kReportsPerDelivery = 10;

    explicit MetricKitReporter(ErrorReporter& reporter, std::optional<QString> executableName = std::nullopt);
    static MetricKitReporter& shared();

    // Whether deliveries are taken at all: only with a report destination.
    bool isStarted() const { return reporter_.isEnabled(); }
    void didReceive(const QList<DiagnosticPayload>& payloads);

    QList<Report> reports(const DiagnosticPayload& payload) const;
    Report crashReport(const DiagnosticPayload::Crash& crash, const ErrorReporter::Data& common) const;
    Report hangReport(const DiagnosticPayload::Hang& hang, const ErrorReporter::Data& common) const;

    // One fraction digit, no grouping, a full stop: 3.44 gives "3.4".
    static QString secondsText(double seconds);
    // 2026-03-01T08:00:00Z
    static QString windowText(const QDateTime& time);

private:
    ErrorReporter& reporter_;
    std::optional<QString> executableName_;
};

}  // namespace tessaline
