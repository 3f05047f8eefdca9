#pragma once

#include "Corvella/engines/LocaleLanguage.h"
#include "Corvella/notes/Note.h"

#include <QObject>
#include <QPointer>
#include <functional>

#include <QtQml/qqmlregistration.h>

namespace corvella {

class NotesLibrary;
namespace meetings {
class MeetingRecorder;
}

// What the transcript retry card needs: whether a note gets it, and the one action it offers.
class TranscriptRetryCard : public QObject {
    Q_OBJECT
    // The view of the same name is the QML file; this is what it is given.
    QML_NAMED_ELEMENT(TranscriptRetry)
    QML_UNCREATABLE("made by the note reader for its note")
    // The shared recorder exists; without it the card's button stays disabled.
    Q_PROPERTY(bool available READ available CONSTANT)
    // After a try that found no words because the language's speech model is not installed: says
    // so. Empty otherwise.
    Q_PROPERTY(QString missingModelText READ missingModelText NOTIFY finished)

public:
    // Whether the speech model for a language is missing; none: never said.
    using ModelMissing = std::function<bool(const LocaleLanguage&)>;
    TranscriptRetryCard(Note note, meetings::MeetingRecorder* recorder, ModelMissing modelMissing = {},
                        QObject* parent = nullptr);

    // The note has no transcript, its recording is in its folder, and it is not being recorded now.
    static bool applies(const Note& note, const NotesLibrary& library, const meetings::MeetingRecorder* recorder);

    bool available() const;
    QString missingModelText() const { return missingModelText_; }
    // Transcribes the note's kept recording again; `finished` tells whether a transcript was saved.
    Q_INVOKABLE void transcribeAgain();

signals:
    void finished(bool transcribed);

private:
    Note note_;
    QPointer<meetings::MeetingRecorder> recorder_;
    ModelMissing modelMissing_;
    QString missingModelText_;
};

}  // namespace corvella
