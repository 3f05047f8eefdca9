#pragma once

#include "Corvella/meetings/MeetingEnvironment.h"
#include "Corvella/meetings/TranscriptionJob.h"
#include "Corvella/notes/NoteSegment.h"
#include "Corvella/shell/ShellSeams.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/QuitSequence.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella::meetings {

// Dropped or opened audio and video files, transcribed one at a time at background priority into
// meeting notes (or one combined note). The list survives restarts in "file-queue.json".
class TranscriptionQueue final : public QObject, public corvella::TranscriptionQueue {
    Q_OBJECT
public:
    TranscriptionQueue(MeetingEnvironment env, QueueStore store, QObject* parent = nullptr);
    ~TranscriptionQueue() override;

    void enqueue(const QList<QUrl>& files) override;
    void enqueuePaths(const QStringList& paths, std::optional<QUuid> followUpNoteID = std::nullopt);
    void stop(const QUuid& job);
    void remove(const QUuid& job);
    void retry(const QUuid& job);
    QCoro::Task<> run();

    const QList<TranscriptionJob>& jobs() const { return jobs_; }
    bool isRunning() const { return isRunning_; }
    bool combining() const { return combining_; }
    void setCombining(bool on);
    // Called at the end of a run: true when any job failed, else false when any finished.
    std::function<void(bool failed)> onRunEnded;

signals:
    // Jobs added to or taken from the list.
    void jobsChanged();
    // One job's status, duration or waveform changed in place.
    void jobChanged(const QUuid& id);

private:
    struct Held {
        QUuid job;
        QString path;
        QList<NoteSegment> segments;
        QString language;
    };
    QString defaultLanguage() const;
    TranscriptionJob* find(const QUuid& id);
    void persist();
    void setStatus(const QUuid& id, TranscriptionJob::Status status);
    void removeJob(const QUuid& id);
    QCoro::Task<> runJob(QUuid id, tessaline::CancellationToken token);
    bool stopIfCancelled(const QUuid& id, const tessaline::CancellationToken& token);
    void reportProgress(const QUuid& id, const std::vector<float>& chunk, double fraction);
    // The note made, none when the job is held for a combined note.
    std::optional<QUuid> makeNote(TranscriptionJob job, const Transcript& transcript);
    QCoro::Task<> appendFollowUp(QUuid noteID, TranscriptionJob job, Transcript transcript);
    QCoro::Task<> finishCombining();
    QUuid writeNote(QList<NoteSegment> segments, std::optional<double> duration, const QString& language,
                   std::optional<QString> audio, std::optional<QString> temporary);
    QList<NoteSegment> convert(const Transcript& transcript) const;
    // Lengths are read a few files at a time, so a drop of thousands holds no more than that at once.
    void measureNext();
    QCoro::Task<> measureDuration(QUuid id, QString path);
    // Several changes in a row (lengths read one after another) make one write of the file.
    void persistSoon();
    // A job that made a note leaves the file as soon as the note is on disk, and not before: a kill in
    // between must neither lose the transcript nor leave the job listed as interrupted, for a second note on
    // Retry. Until then the file keeps `jobs` (finished, so that the next launch writes their note).
    void persistOnceWritten(const QUuid& noteID, const QList<TranscriptionJob>& jobs);
    QCoro::Task<> persistBeforeQuit();

    MeetingEnvironment env_;
    QueueStore store_;
    QList<TranscriptionJob> jobs_;
    QList<Held> held_;
    // Jobs off the list whose note is not on disk yet, by that note: the file still holds them.
    QList<std::pair<QUuid, TranscriptionJob>> unwritten_;
    bool isRunning_ = false;
    bool combining_ = false;
    std::optional<std::pair<QUuid, tessaline::CancellationToken>> active_;
    // The running job was taken off the list by the user: it neither finished nor failed.
    bool activeRemoved_ = false;
    QList<std::pair<QUuid, QString>> toMeasure_;
    int measuring_ = 0;
    QTimer* persistTimer_ = nullptr;
    WaveformDigest pendingWaveform_;
    int lastReportedPercent_ = -1;
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace corvella::meetings
