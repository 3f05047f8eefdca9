#pragma once

// What the shell calls in subsystems that are built elsewhere. Each seam is the narrow surface
// the shell needs; until its owner lands, the shell runs with none (a null pointer), and every
// caller treats that as "not there yet".

#include "Corvella/dictation/GlobalShortcuts.h"
#include "Corvella/notes/NoteFacet.h"
#include "Corvella/tasks/TaskKinds.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace corvella {

// Pages of the settings window; `today` and `tasks` live in the library window.
enum class SettingsSurface {
    dictation,
    keyboard,
    languages,
    vocabulary,
    history,
    rewriting,
    style,
    recording,
    calendar,
    notes,
    archive,
    capture,
    aboutYou,
    general,
    insights,
    about,
    today,
    tasks
};

// Where the library window points.
struct LibraryRoute {
    enum class Kind { facet, space, tasks, surface, all, fleeting, ideas };
    Kind kind = Kind::all;
    TaskBucket bucket = TaskBucket::next;
    SettingsSurface surface = SettingsSurface::general;
    NoteFacet facet = NoteFacet::meeting;
    QUuid space;

    static LibraryRoute all() { return {}; }
    static LibraryRoute ideas() { return {Kind::ideas}; }
    static LibraryRoute fleeting() { return {Kind::fleeting}; }
    static LibraryRoute tasks(TaskBucket b) { return {Kind::tasks, b}; }
    static LibraryRoute onSurface(SettingsSurface s) { return {Kind::surface, TaskBucket::next, s}; }
    static LibraryRoute ofFacet(NoteFacet f) { return {Kind::facet, TaskBucket::next, SettingsSurface::general, f}; }
    static LibraryRoute ofSpace(const QUuid& id) {
        return {Kind::space, TaskBucket::next, SettingsSurface::general, NoteFacet::meeting, id};
    }
    // The case and its own payload; the payload fields of other cases do not count.
    bool operator==(const LibraryRoute& other) const {
        if (kind != other.kind) return false;
        switch (kind) {
        case Kind::facet: return facet == other.facet;
        case Kind::space: return space == other.space;
        case Kind::tasks: return bucket == other.bucket;
        case Kind::surface: return surface == other.surface;
        default: return true;
        }
    }
};

class SettingsWindowController {
public:
    virtual ~SettingsWindowController() = default;
    virtual void show(std::optional<SettingsSurface> surface) = 0;
};

class LibraryWindowController {
public:
    virtual ~LibraryWindowController() = default;
    virtual void show(std::optional<LibraryRoute> route, std::optional<QUuid> note) = 0;
    // Opens the window as `show` does, built in slices of the event loop, which answers meanwhile (the
    // launch's window, while the dictation key and the tray must answer).
    virtual void showOnceBuilt() { show(std::nullopt, std::nullopt); }
    // Readies what the first `show` would otherwise make and load then; calls `ready` once, when done.
    virtual void prepare(std::function<void()> ready) { ready(); }
    // Calls `done` once the window being opened in slices (`showOnceBuilt`) has drawn, and drawn again
    // over the notes once they are read; at once when no window is being opened.
    virtual void whenOpened(std::function<void()> done) { done(); }
    // The window's write action: the capture panel for a new note, as the menu's "Capture…" opens it.
    std::function<void()> openCapture;
};

// The dictation road as the shell drives it (the dictation controller).
class DictationControlling {
public:
    virtual ~DictationControlling() = default;
    virtual void applyDictationSettings() = 0;
    virtual void handleSleep() = 0;
    virtual void handleAccessibilityRevoked() = 0;
    virtual void undoLearnedCorrection() = 0;
    virtual bool hasMonitor() const = 0;
    virtual void setMonitorRunning(bool running) = 0;
    // Whether another application holds the dictation key too: "", "some" (with some modifiers) or "all".
    virtual QString dictationKeySharing() const { return {}; }
    virtual bool isRecorderRecording() const = 0;
    virtual void stopEngineSession() = 0;
    // The Start-dictation intent: 0 began, 1 finishing, 3 no input access, 4 busy transcribing.
    virtual int toggleFromIntent() { return 3; }
};

class CaptureController {
public:
    virtual ~CaptureController() = default;
    virtual bool isRecording() const = 0;
    virtual void clearTarget() = 0;
    virtual bool isPanelVisible() const = 0;
    virtual void closePanel() = 0;
    virtual void show(bool keep) = 0;
};

class CallPromptController {
public:
    virtual ~CallPromptController() = default;
    virtual void withdrawOffer() = 0;
    std::function<void(QUuid)> onRecordingStopped;
};

class MeetingRecorder {
public:
    enum class Phase { idle, starting, recording, paused, finishing };
    virtual ~MeetingRecorder() = default;
    virtual Phase phase() const = 0;
    virtual double elapsed() const = 0;
    virtual std::optional<QUuid> noteID() const = 0;
    virtual std::optional<QUuid> followUpTarget() const = 0;
    // A recording begun by hand: empty title, no options, not a call.
    virtual void startByHand() = 0;
    // `done` receives the finished note, if any.
    virtual void stop(std::function<void(std::optional<QUuid>)> done) = 0;
    virtual void finishLeftoverRecordings() = 0;
    // What the user should read about recording now: why a start was refused or a recording ended, that
    // it is about to reach its limit, or what it leaves out.
    virtual std::optional<QString> message() const { return std::nullopt; }
    std::function<bool()> callInProgress;
    std::function<std::optional<QString>()> callApp;
    std::function<void(Phase)> onPhaseChange;
};

class CallDetector {
public:
    virtual ~CallDetector() = default;
    virtual std::optional<QString> currentCallName() const = 0;
};

class BriefDirector {
public:
    virtual ~BriefDirector() = default;
    virtual void readNow() = 0;
    virtual void followPhaseChange(MeetingRecorder::Phase phase) = 0;
    // A call began during a recording: the brief begins when it is at rest. Its caller has just made the
    // recording a call, so the recorder's call flag is not looked at.
    virtual void followIfRecording() = 0;
};

// The release feed's record, as the service sends it.
struct ReleaseInfo {
    QString version;
    QUrl downloadURL;
    qint64 size = 0;
    QString sha256;
    QString releasedAt;
    std::optional<QString> releaseNotes;
    // Ed25519 over the release manifest (version, size, digest); none on an unsigned feed.
    std::optional<QString> signature;
    bool operator==(const ReleaseInfo&) const = default;
};

struct UpdateCheck {
    enum class Kind { available, upToDate, unknown };
    Kind kind = Kind::unknown;
    std::optional<ReleaseInfo> release;
    bool operator==(const UpdateCheck&) const = default;
};

class Updater {
public:
    virtual ~Updater() = default;
    // True when it has begun applying a staged update (the application is replaced and relaunched).
    virtual bool applyStagedUpdateIfNeeded() = 0;
    virtual void cleanUpAfterPreviousUpdates() = 0;
    virtual void check(std::function<void(UpdateCheck)> done) = 0;
    virtual void download(const ReleaseInfo& release) = 0;
    virtual void showUpdatePanel() = 0;
    virtual QString serviceHost() const = 0;
    // The version downloaded and waiting for a restart, when there is one.
    virtual std::optional<QString> stagedVersion() const { return std::nullopt; }
    virtual void relaunchNow() {}
};

class TranscriptionQueue {
public:
    virtual ~TranscriptionQueue() = default;
    virtual void enqueue(const QList<QUrl>& files) = 0;
    // True while it works through its files.
    virtual bool isRunning() const { return false; }
};

class NoteSearchController {
public:
    virtual ~NoteSearchController() = default;
    virtual void show() = 0;
    // What opening a found note does (the menu bar shows it in the library window).
    virtual void setOpenAction(std::function<void(const QUuid&)> open) { (void)open; }
};

}  // namespace corvella
