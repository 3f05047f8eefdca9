#pragma once

#include "Corvella/engines/Transcript.h"
#include "Corvella/notes/WaveformDigest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace corvella {

// One file waiting to become, or become part of, a note.
struct TranscriptionJob {
    struct Queued {
        bool operator==(const Queued&) const = default;
    };
    struct Transcribing {
        double progress = 0;
        bool operator==(const Transcribing&) const = default;
    };
    struct Finished {
        Transcript transcript;
        bool operator==(const Finished&) const = default;
    };
    struct Failed {
        QString reason;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Status = std::variant<Queued, Transcribing, Finished, Failed, Cancelled>;

    QUuid id = QUuid::createUuid();
    QString path;
    Status status = Queued{};
    std::optional<double> duration;
    WaveformDigest waveform;
    QString languageCode;
    std::optional<QUuid> followUpNoteID;

    bool operator==(const TranscriptionJob&) const = default;
};

// "file-queue.json": the queue's list as one compact JSON array, written atomically.
class QueueStore {
public:
    explicit QueueStore(QString path) : path_(std::move(path)) {}
    // "<data folder>/file-queue.json".
    static QueueStore standard();

    // Record by record: a record that does not decode is logged and skipped. A file that is not a
    // JSON array at all reads as empty.
    QList<TranscriptionJob> load(const QString& fallbackLanguage) const;
    // A file there that does not read whole (what load skipped) is copied aside first and the user told;
    // when no copy can be made nothing is written.
    void save(const QList<TranscriptionJob>& jobs) const;
    const QString& path() const { return path_; }

    static QByteArray encode(const QList<TranscriptionJob>& jobs);
    // Throws tessaline::Error for a record that does not decode.
    static TranscriptionJob decodeRecord(const QJsonValue& value, const QString& fallbackLanguage);

private:
    QString path_;
    // The size and time of the file this store last wrote: a file still so needs no check before the next write.
    mutable std::optional<std::pair<qint64, qint64>> written_;
};

// The reason a job that was running when the application quit comes back with.
QString interruptedReason();

}  // namespace corvella
