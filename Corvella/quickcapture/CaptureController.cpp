#include "Corvella/quickcapture/CaptureController.h"

#include "Corvella/library/NotesLibrary.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QKeyEvent>

namespace corvella::quickcapture {

using RecorderPhase = CaptureVoiceRecorder::Phase;

CaptureController::CaptureController(CaptureControllerServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : tessaline::Clock::system()) {
    if (!services_.screens) services_.screens = &platform::screencapture::ScreenCaptureSystem::live();
    if (!services_.preferences) services_.preferences = &tessaline::Preferences::standard();
    if (!services_.library) services_.library = []() -> NotesLibrary& { return NotesLibrary::shared(); };
    model_ =
        std::make_unique<CapturePanelModel>(*services_.screens, clock_, services_.recorder, services_.temporaryFolder);
}

CaptureController::~CaptureController() = default;

NotesLibrary& CaptureController::library() {
    return services_.library();
}

void CaptureController::show(bool keepDraft) {
    // Shown again in the moment after a save: that save's close is not for this capture.
    savedClose_.cancel();
    NotesLibrary& notes = library();
    // What was typed and not saved waits for the panel to open again, however it closed: only a saved
    // draft makes way for a new one.
    if (!keepDraft && draftSaved_) {
        model_->discardTemporaries();
        model_->setDraft(CaptureDraft{});
        draftSaved_ = false;
    }
    model_->setSpaces(notes.spaces());
    model_->setIsSaved(false);
    model_->setFocusRequest(model_->focusRequest() + 1);
    if (!panel_ && services_.makePanel) panel_ = services_.makePanel(*this);
    if (panel_ && !panel_->isVisible()) panel_->present();
}

void CaptureController::showCapture() {
    if (!model_->isRecording()) model_->setTarget(std::nullopt);
    show(model_->isRecording());
}

void CaptureController::showAppending(const Note& note) {
    if (model_->isRecording()) return showCapture();
    const bool same = model_->target() && model_->target()->id == note.id;
    model_->setTarget(note);
    show(same);
}

void CaptureController::toggleFromShortcut() {
    if (isPanelVisible()) return closePanel();
    showCapture();
}

void CaptureController::closePanel() {
    if (panel_) panel_->close();
}

bool CaptureController::handleKey(QKeyEvent* event) {
    // Keypad Enter carries the keypad flag; it is the same chord.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    switch (event->key()) {
        case Qt::Key_O:
            addFiles();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            save();
            return true;
        default:
            return false;
    }
}

void CaptureController::addFiles() {
    if (!services_.chooseFiles) return;
    const std::optional<QStringList> chosen = services_.chooseFiles();
    // The chooser has no parent window: once it goes, the desktop hands the keyboard to whichever
    // window it likes. The panel takes it back, with its field focused, chosen or cancelled.
    if (panel_ && panel_->isVisible()) {
        panel_->present();
        model_->setFocusRequest(model_->focusRequest() + 1);
    }
    if (!chosen) return;
    model_->editDraft([&](CaptureDraft& draft) { draft.files << *chosen; });
}

void CaptureController::takeScreenshot() {
    closePanel();
    if (screenshot_) screenshot_.release()->deleteLater();
    screenshot_ = std::make_unique<ScreenshotCapture>(*services_.screens, clock_, services_.temporaryFolder);
    QPointer<CaptureController> self(this);
    screenshot_->completion = [self](std::optional<QString> file) {
        if (self) self->screenshotFinished(std::move(file));
    };
    screenshot_->present();
}

void CaptureController::screenshotFinished(std::optional<QString> file) {
    // Its completion is still on the stack.
    if (screenshot_) screenshot_.release()->deleteLater();
    if (file) model_->addTemporary(*file, false);
    show(true);
}

void CaptureController::toggleScreenRecording() {
    ScreenRecordingCapture& recording = model_->screenRecording();
    if (recording.phase() != ScreenRecordingCapture::Phase::idle) return recording.stop();
    closePanel();
    QPointer<CaptureController> self(this);
    recording.start(
        [self] {
            if (self) self->show(true);
        },
        [self](std::optional<QString> file) {
            if (!self) return;
            if (file) self->model_->addTemporary(*file, true);
            self->show(true);
        });
}

void CaptureController::toggleVoiceMemo() {
    CaptureVoiceRecorder* recorder = services_.recorder;
    if (!recorder) return;
    if (recorder->phase() != RecorderPhase::idle) {
        // A recording begun elsewhere is only stopped: the draft is not filed into its note.
        auto finishing = model_->draft().hasRecording ? finishVoiceMemo() : stopForeignRecording();
        Q_UNUSED(finishing);
        return;
    }
    model_->editDraft([](CaptureDraft& draft) { draft.hasRecording = true; });
    if (model_->target()) recorder->setFollowUpTarget(model_->target()->id);
    auto starting = startVoiceMemo();
    Q_UNUSED(starting);
}

QCoro::Task<> CaptureController::startVoiceMemo() {
    QPointer<CaptureController> self(this);
    QPointer<CaptureVoiceRecorder> recorder(services_.recorder);
    auto starting = recorder->start();
    co_await std::move(starting);
    if (!self || !recorder || recorder->phase() != RecorderPhase::idle) co_return;
    self->model_->editDraft([](CaptureDraft& draft) { draft.hasRecording = false; });
    if (recorder->phase() == RecorderPhase::idle) recorder->setFollowUpTarget(std::nullopt);
}

QCoro::Task<> CaptureController::stopForeignRecording() {
    QPointer<CaptureVoiceRecorder> recorder(services_.recorder);
    auto stopping = recorder->stop();
    co_await std::move(stopping);
}

QCoro::Task<> CaptureController::finishVoiceMemo() {
    QPointer<CaptureController> self(this);
    QPointer<CaptureVoiceRecorder> recorder(services_.recorder);
    model_->editDraft([](CaptureDraft& draft) { draft.hasRecording = true; });
    auto stopping = recorder->stop();
    const std::optional<Note> filed = co_await std::move(stopping);
    if (!self) co_return;
    CapturePanelModel& model = *self->model_;
    if (!filed) {
        model.editDraft([](CaptureDraft& draft) { draft.hasRecording = false; });
        co_return;
    }
    NotesLibrary& notes = self->library();
    // The recorder falling idle has cleared the mark meanwhile; the draft is still the memo's.
    CaptureDraft draft = model.draft();
    draft.hasRecording = true;
    for (const CaptureDraft::Route& route : draft.routes(self->clock_.now(), &CaptureDraft::isTranscribable)) {
        if (route.kind != CaptureDraft::Route::Case::recording) continue;
        Note current = notes.lookupNote(filed->id).value_or(*filed);
        if (!route.body.isEmpty()) {
            current.body = current.body.isEmpty() ? route.body : current.body + QStringLiteral("\n\n") + route.body;
            notes.saveNote(current, true);
            current = notes.lookupNote(current.id).value_or(current);
        }
        if (!route.files.isEmpty()) current = notes.appendCapture(route.files, current);
        if (draft.spaceID) {
            current.spaceID = notes.existingSpaceID(*draft.spaceID);
            notes.saveNote(current, true);
        }
    }
    self->showSaved();
}

void CaptureController::save() {
    if (model_->draft().isEmpty()) return;
    CaptureVoiceRecorder* recorder = services_.recorder;
    if (model_->draft().hasRecording && recorder && recorder->phase() != RecorderPhase::idle) {
        auto finishing = finishVoiceMemo();
        Q_UNUSED(finishing);
        return;
    }
    model_->editDraft([](CaptureDraft& draft) { draft.hasRecording = false; });
    const CaptureDraft draft = model_->draft();
    if (draft.isEmpty()) return;
    NotesLibrary& notes = library();

    if (model_->target()) {
        const std::optional<QUrl> link = draft.linkURL();
        const Note note = notes.appendDraft(
            NotesLibrary::DraftContent{draft.bodyText(),
                                       link ? std::optional<QString>(link->toString(QUrl::FullyEncoded)) : std::nullopt,
                                       draft.files, draft.screenRecordings},
            *model_->target());
        readTasks(note, draft.bodyText());
        return showSaved();
    }

    for (const CaptureDraft::Route& route : draft.routes(clock_.now(), &CaptureDraft::isTranscribable)) {
        switch (route.kind) {
            case CaptureDraft::Route::Case::note: {
                const Note note = notes.createCaptureNote(route.title, route.body, route.source.value_or(NoteSource{}),
                                                          draft.spaceID, route.files);
                if (services_.enrichLink) services_.enrichLink(note.id);
                readTasks(note, route.body);
                break;
            }
            case CaptureDraft::Route::Case::transcribe:
                if (services_.transcribe) services_.transcribe(route.files);
                break;
            case CaptureDraft::Route::Case::recording:
                break;
        }
    }
    showSaved();
}

void CaptureController::readTasks(const Note& note, const QString& text) {
    const tessaline::Preferences& prefs = *services_.preferences;
    if (!tessaline::SettingsKeys::readBool(true, tessaline::SettingsKey::tasksFindInNewNotes, prefs)) return;
    if (tessaline::SettingsKeys::readBool(false, tessaline::SettingsKey::tasksAskBeforeAdding, prefs)) return;
    if (text.isEmpty() || !services_.fileTasks) return;
    if (services_.noteHasTasks && services_.noteHasTasks(note.id)) return;
    services_.fileTasks(note);
}

void CaptureController::showSaved() {
    draftSaved_ = true;
    model_->discardTemporaries();
    model_->setTarget(std::nullopt);
    model_->setIsSaved(true);
    QPointer<CaptureController> self(this);
    savedClose_ = clock_.schedule(savedCloseDelay, this, [self] {
        if (self && self->panel_) self->panel_->close();
    });
}

}  // namespace corvella::quickcapture

#include "moc_CaptureController.cpp"
#include "moc_CaptureVoiceRecorder.cpp"
