#pragma once

#include "TessalineUI/KeyedRows.h"

#include <QPointer>
#include <QUuid>

#include <QtQml/qqmlregistration.h>

namespace corvella {
struct TranscriptionJob;
namespace meetings {
class TranscriptionQueue;
}

// The transcription queue as the pending-transcriptions card shows it: one row per job in list
// order, and the card's actions, each one call into the queue.
class PendingTranscriptionsModel : public tessaline::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made over the application's queue")
    Q_PROPERTY(bool combining READ combining WRITE setCombining NOTIFY combiningChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)

public:
    enum Role {
        JobIdRole = Qt::UserRole + 1,
        FileNameRole,
        SymbolRole,
        DurationTextRole,
        StatusRole,
        StatusTextRole,
        ReasonRole,
        LevelsRole,
        HeardRole,
        IsRecognisedRole,
    };

    explicit PendingTranscriptionsModel(meetings::TranscriptionQueue* queue, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool combining() const;
    void setCombining(bool on);
    QString countText() const;

    Q_INVOKABLE void stop(const QString& jobId);
    Q_INVOKABLE void retry(const QString& jobId);
    Q_INVOKABLE void remove(const QString& jobId);

    // "queued", "transcribing", "finished", "failed" or "cancelled".
    static QString statusName(const TranscriptionJob& job);
    // "Waiting", "42%", "Complete", "Cancelled"; empty for a failed job (it shows its reason).
    static QString statusText(const TranscriptionJob& job);
    // "film" for a movie type, otherwise "waveform".
    static QString symbolFor(const QString& path);
    // The clock text of a known, finite, non-negative length; otherwise empty.
    static QString durationText(const std::optional<double>& seconds);

signals:
    void combiningChanged();

private:
    void sync();
    void syncCombining();
    const TranscriptionJob* job(int row) const;

    QPointer<meetings::TranscriptionQueue> queue_;
    bool combining_ = false;
};

}  // namespace corvella
