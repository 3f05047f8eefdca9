#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QtQml/qqmlregistration.h>

namespace corvella {
namespace meetings {
class MeetingRecorder;
}

// The meeting recorder as the record bar and the recording strip see it; idle when there is none.
class LibraryRecorder final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library window")
    Q_PROPERTY(bool hasRecorder READ hasRecorder CONSTANT)
    // 0 idle, 1 starting, 2 recording, 3 paused, 4 finishing.
    Q_PROPERTY(int phase READ phase NOTIFY changed)
    Q_PROPERTY(bool isActive READ isActive NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY changed)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY changed)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY changed)
    Q_PROPERTY(bool isPausedForCall READ isPausedForCall NOTIFY changed)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY changed)
    Q_PROPERTY(bool isListening READ isListening NOTIFY changed)
    // Why a start was refused or a recording ended, the near-limit warning, or what the recording leaves
    // out; empty when there is nothing to say.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool isNearingLimit READ isNearingLimit NOTIFY changed)

public:
    explicit LibraryRecorder(meetings::MeetingRecorder* recorder, QObject* parent = nullptr);

    bool hasRecorder() const { return !recorder_.isNull(); }
    int phase() const;
    bool isActive() const { return phase() != 0; }
    QString clockText() const;
    QString statusWord() const { return statusWordFor(phase()); }
    QString liveTranscript() const;
    bool isPausedForCall() const;
    int participantCount() const;
    bool isListening() const;
    QString message() const;
    bool isNearingLimit() const;
    bool isAwaitingTranscript(const QUuid& id) const;

    static QString statusWordFor(int phase);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void dismissMessage();

signals:
    void changed();
    void awaitingTranscriptChanged();
    // The recorder went from finishing to idle with a note.
    void finished(const QUuid& noteID);

private:
    QPointer<meetings::MeetingRecorder> recorder_;
    int awaitingCount_ = 0;
    int lastPhase_ = 0;
};

}  // namespace corvella
