#pragma once

#include "Corvella/intents/NoteEntity.h"
#include "Corvella/shell/ShellSeams.h"
#include "Corvella/tasks/TaskKinds.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Clock;
}

namespace corvella {

class NotesLibrary;
class TasksLibrary;

// What the actions reach in the running application. Everything but the libraries may be missing while
// the application is still launching.
class IntentHost {
public:
    virtual ~IntentHost() = default;
    virtual bool hasDelegate() const = 0;
    virtual DictationControlling* dictation() const = 0;
    virtual MeetingRecorder* meetingRecorder() const = 0;
    // Starts a recording begun by hand (no title, Space or call) and waits until the start is done.
    virtual QCoro::Task<> startRecording() = 0;
    // The library window's action; empty until the delegate has installed it.
    virtual std::function<void(std::optional<QUuid>)> presentLibrary() const = 0;
    // The application-wide libraries, made on first use.
    virtual NotesLibrary& notesLibrary() = 0;
    virtual TasksLibrary& tasksLibrary() = 0;
    virtual bool isSessionLocked() const = 0;
    virtual tessaline::Clock& clock() const = 0;
};

struct StartDictationIntent {
    bool operator==(const StartDictationIntent&) const = default;
};
struct StartRecordingIntent {
    bool operator==(const StartRecordingIntent&) const = default;
};
struct OpenNoteIntent {
    QUuid target;
    bool operator==(const OpenNoteIntent&) const = default;
};
struct CaptureNoteIntent {
    QString text;
    std::optional<QString> title;
    bool operator==(const CaptureNoteIntent&) const = default;
};
struct AddTaskIntent {
    QString title;
    TaskBucket bucket = TaskBucket::next;
    bool operator==(const AddTaskIntent&) const = default;
};
struct SearchNotesIntent {
    static constexpr qsizetype resultLimit = 10;
    QString query;
    bool operator==(const SearchNotesIntent&) const = default;
};

using AppIntent = std::variant<StartDictationIntent, StartRecordingIntent, OpenNoteIntent, CaptureNoteIntent,
                               AddTaskIntent, SearchNotesIntent>;

// What an action answers: the dialog shown or spoken, the title of what it kept, the notes it found.
struct IntentResult {
    QString dialog;
    std::optional<QString> value;
    QList<NoteEntity> entities;
    bool operator==(const IntentResult&) const = default;
};

// What an action holds once its work is queued to outlast it (a note or a to-do on its way to the disk): the
// answer it gives once that work is on disk, and how to tell whether it is. A caller that cannot wait for the
// action any more (a quit past its event loop, once the writes have run) answers from it.
struct QueuedOutcome {
    IntentResult result;
    std::function<bool()> onDisk;
};

namespace AppIntents {
// Runs the action on the main thread; throws `DictationIntentError`, `CaptureIntentError` or
// `IntentRefusal` when it cannot. `queued`, when given, is set once the action's work is queued.
QCoro::Task<IntentResult> perform(AppIntent intent, IntentHost& host,
                                  std::shared_ptr<std::optional<QueuedOutcome>> queued = nullptr);
// The action's title ("Start Dictation", "Capture a Note", ...).
QString title(const AppIntent& intent);
// The search answer for `total` matches, the newest titled `newestTitle`.
QString searchDialog(qsizetype total, const QString& newestTitle);
// The desktop shells' search: the newest notes holding every word of `words` (split at white space), each
// anywhere in the note and in any order, as many as the search action hands back. Throws `IntentRefusal`
// while the session is locked.
QCoro::Task<QList<NoteEntity>> searchEveryWord(QString words, IntentHost& host);
}  // namespace AppIntents

}  // namespace corvella
