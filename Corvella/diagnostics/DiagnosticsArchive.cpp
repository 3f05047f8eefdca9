#include "Corvella/diagnostics/DiagnosticsArchive.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <optional>

CORVELLA_LOG(lcDiagnosticsArchive, "DiagnosticsArchive")

namespace corvella {

DiagnosticsArchive& DiagnosticsArchive::shared() {
    static DiagnosticsArchive archive(defaultFolder());
    return archive;
}

QString DiagnosticsArchive::defaultFolder() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Diagnostics");
}

QString DiagnosticsArchive::fileName(const QDateTime& end) {
    const QString stamp =
        end.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    return stamp + QLatin1Char('-') + suffix + QStringLiteral(".json");
}

void DiagnosticsArchive::didReceive(const QList<tessaline::DiagnosticPayload>& payloads) {
    if (!tessaline::Paths::makePrivateFolder(folder_)) {
        qCCritical(lcDiagnosticsArchive) << "diagnostic payload not kept: the folder cannot be made";
        return;
    }
    for (const auto& payload : payloads) {
        const QString path = folder_ + QLatin1Char('/') + fileName(payload.timeStampEnd);
        if (auto error = tessaline::writeFileAtomically(path, payload.toJson())) {
            qCCritical(lcDiagnosticsArchive).noquote() << "diagnostic payload not kept:" << *error;
            return;
        }
    }
    if (!prune()) {
        qCCritical(lcDiagnosticsArchive) << "diagnostic payload not kept: the folder cannot be listed";
        return;
    }
    qCInfo(lcDiagnosticsArchive, "kept %lld diagnostic payload(s)", static_cast<long long>(payloads.size()));
}

bool DiagnosticsArchive::prune() {
    QDir dir(folder_);
    if (!dir.exists()) return false;
    QFileInfoList entries;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        if (entry.suffix() == QLatin1String("json")) entries << entry;
    auto created = [](const QFileInfo& info) {
        const QDateTime birth = info.birthTime();
        return birth.isValid() ? birth : info.lastModified();
    };
    // Unreadable dates sort last (the distant past), so they go first. The file system stamps creation
    // with a coarse clock, so files made one after another often share a date: the modification date,
    // then the name, decide between them rather than the listing's order.
    auto newer = [](const QDateTime& x, const QDateTime& y) -> std::optional<bool> {
        if (x.isValid() != y.isValid()) return x.isValid();
        if (!x.isValid() || x == y) return std::nullopt;
        return x > y;
    };
    std::sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        if (const auto first = newer(created(a), created(b))) return *first;
        if (const auto then = newer(a.lastModified(), b.lastModified())) return *then;
        return a.fileName() > b.fileName();
    });
    for (qsizetype i = kKept; i < entries.size(); ++i) QFile::remove(entries[i].filePath());
    return true;
}

}  // namespace corvella
