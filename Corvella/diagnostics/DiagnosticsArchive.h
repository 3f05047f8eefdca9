#pragma once

#include "TessalineErrors/DiagnosticPayload.h"

#include <QList>
#include <QString>

namespace corvella {

// Keeps each diagnostic payload as one JSON file in the "Diagnostics" folder, the newest 20 only.
// Nothing reads them back: they are there for whoever looks into a problem on this machine.
class DiagnosticsArchive {
public:
    static constexpr int kKept = 20;
    explicit DiagnosticsArchive(QString folder) : folder_(std::move(folder)) {}
    static DiagnosticsArchive& shared();
    static QString defaultFolder();

    const QString& folder() const { return folder_; }
    // "2026-03-02T08-00-00Z-9F1C2A7B.json" for a payload ending 2026-03-02 08:00:00 UTC.
    static QString fileName(const QDateTime& end);
    void didReceive(const QList<tessaline::DiagnosticPayload>& payloads);
    // Deletes all but the newest 20 ".json" files; unreadable dates go first. False when unlistable.
    bool prune();

private:
    QString folder_;
};

}  // namespace corvella
