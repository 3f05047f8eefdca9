#pragma once

#include "Corvella/engines/Transcript.h"
#include "Corvella/library/LibraryServices.h"
#include "Corvella/meetings/MeetingEnvironment.h"
#include "Corvella/notes/Note.h"
#include "TessalineUtils/Clock.h"

#include <QString>
#include <QUuid>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class WindowedTranscriber;

// Finishing recordings: putting a working file away into its note as "audio.m4a", finishing one a
// crash left behind, and transcribing a kept recording again.
namespace MeetingRecovery {

struct PutAway {
    enum class Kind { attached, nothingToKeep, noteGone, failed };
    Kind kind = Kind::failed;
    tessaline::Duration compress{};  // attached: folder made and audio encoded
    QString name() const;
    bool operator==(const PutAway&) const = default;
};

// Encodes the working file into the note's folder and names it in the note. Never throws. Removes
// only what it wrote when the note vanished meanwhile, and the note's folder only when it made it.
QCoro::Task<PutAway> putAway(QString workingURL, QUuid noteID, MeetingEnvironment env);
// The working file and its checkpoint; never fails.
void removeWorkingFile(const QString& workingURL);

// Seconds in a working file; none when it cannot be read.
std::optional<double> workingFileDuration(const QString& workingURL);

// Finishes a recording an earlier run left: transcribes what its checkpoint does not cover, fills
// the note and puts the audio away. None when the file is locked by a live writer or held no audio.
QCoro::Task<std::optional<Note>> recover(Note note, QString workingURL, MeetingEnvironment env);

// Transcribes a note's kept recording again; true when a new transcript was saved.
QCoro::Task<bool> retranscribe(Note note, MeetingEnvironment env);
// The language `retranscribe` listens in: the note's own, else the first dictation language.
LocaleLanguage retranscriptionLanguage(const Note& note, const tessaline::Preferences& prefs);

// The transcriber's segments with the language detected from its settled text; the final window
// (4,800 samples or more) decoded first. Lost audio is logged.
QCoro::Task<Transcript> finishTranscript(WindowedTranscriber& transcriber, EngineRouter& router,
                                         LocaleLanguage language);

// Fills the note's transcript from `transcript` (dictionary pass, blank segments dropped).
void fillTranscript(Note& note, const Transcript& transcript, tessaline::Preferences& prefs);

// A working file of this size or less holds no audio.
inline constexpr qint64 emptyWorkingFileBytes = 4096;

}  // namespace MeetingRecovery
}  // namespace corvella
