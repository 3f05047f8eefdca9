#pragma once

#include "Corvella/notes/Note.h"

#include <QList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QUndoStack;

namespace tessaline {
class Preferences;
}

namespace corvella {

class NotesLibrary;
class TasksLibrary;
namespace meetings {
class MeetingRecorder;
}
class TaskIntelligence;
class TodayCalendar;

// What the task views reach besides their own state. The app fills it at launch; tests fill it with
// fakes. Views made before a service exists treat it as not there (no coach, no recorder, no calendar); the calendar
// the tasks library writes blocks into is the library's own.
struct TaskViewsServices {
    TasksLibrary* library = nullptr;       // TasksLibrary::shared() when null
    NotesLibrary* notesLibrary = nullptr;  // NotesLibrary::shared() when null; the Space views' library
    TaskIntelligence* intelligence = nullptr;
    // The day's meetings for the Today pane; none hides its day shape.
    TodayCalendar* calendar = nullptr;
    tessaline::Preferences* preferences = nullptr;  // Preferences::standard() when null
    QUndoStack* undo = nullptr;
    // The notes the coach may draft the profile from.
    std::function<QList<Note>()> notes;
    // The shared recorder: start a recording, stop it into a note, and whether one is under way.
    std::function<void()> startRecording;
    std::function<QCoro::Task<std::optional<Note>>()> stopRecording;
    std::function<bool()> isRecording;
    // The shared recorder itself, which the capture bar follows and shows; none while it does not exist.
    std::function<meetings::MeetingRecorder*()> meetingRecorder;
    // What to say instead of offering the coach when this copy has no server to send it to; empty while
    // it has one. None: a server is taken as there.
    std::function<QString()> noServer;

    static TaskViewsServices& current();
    TasksLibrary& tasks() const;
    NotesLibrary& notesOfSpaces() const;
    tessaline::Preferences& prefs() const;
};

}  // namespace corvella
