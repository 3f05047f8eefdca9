#include "Corvella/shell/AppLaunchServices.h"

#include "Corvella/brief/BriefPanel.h"
#include "Corvella/brief/BriefServices.h"
#include "Corvella/brief/CallMemory.h"
#include "Corvella/calls/CallPromptController.h"
#include "Corvella/calls/CallPromptPanel.h"
#include "Corvella/capture/AudioDucker.h"
#include "Corvella/capture/DictationSpool.h"
#include "Corvella/capture/MicrophoneRankingModel.h"
#include "Corvella/capture/RankedInputDevice.h"
#include "Corvella/diagnostics/CrashDiagnostics.h"
#include "Corvella/diagnostics/InsightsStore.h"
#include "Corvella/diagnostics/InsightsViewModel.h"
#include "Corvella/diagnostics/MainThreadWatchdog.h"
#include "Corvella/dictation/CorrectionLearning.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/SpeechModelStatus.h"
#include "Corvella/gateway/GatewayLaunch.h"
#include "Corvella/gateway/LibraryTranscriber.h"
#include "Corvella/ideas/IdeaFinder.h"
#include "Corvella/ideas/IdeasViewModel.h"
#include "Corvella/ideas/IdeasViewsQml.h"
#include "Corvella/intelligence/AssistantPaneHost.h"
#include "Corvella/intelligence/LaunchCleanups.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/NoteQuickLook.h"
#include "Corvella/intelligence/NoteTitler.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/library/SharedLibraryServices.h"
#include "Corvella/meetings/AudioJoin.h"
#include "Corvella/meetings/FollowUpAudioRepair.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/TranscriptRetryCard.h"
#include "Corvella/meetings/TranscriptionQueue.h"
#include "Corvella/notes/BuiltInWords.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/NoteWords.h"
#include "Corvella/onboarding/OnboardingPresenter.h"
#include "Corvella/postprocess/DictionaryEntriesInForce.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "Corvella/quickcapture/AttachmentAnalysis.h"
#include "Corvella/quickcapture/BrowserCapture.h"
#include "Corvella/quickcapture/CaptureController.h"
#include "Corvella/quickcapture/CapturePanelWindow.h"
#include "Corvella/quickcapture/LinkEnricher.h"
#include "Corvella/quickcapture/LinkServices.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/MediaNotePlayback.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/reader/NoteReaderModel.h"
#include "Corvella/reader/ReaderQml.h"
#include "Corvella/search/SharedPassageIndex.h"
#include "Corvella/searchpanel/NoteSearchPanelController.h"
#include "Corvella/server/ProfileStore.h"
#include "Corvella/server/ServerConsent.h"
#include "Corvella/server/ServerLaunch.h"
#include "Corvella/settings/CalendarPaneModel.h"
#include "Corvella/settings/InstalledApp.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/shell/AppState.h"
#include "Corvella/tasks/NoteTaskReader.h"
#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskViewsQml.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/updates/UpdateServices.h"
#include "Corvella/window/LibraryTaskCounts.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineSound/SoundPlayer.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/audio/AudioSystem.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "platform/calendar/SharedCalendarStore.h"
#include "platform/desktop/OpenExternally.h"
#include "platform/hardware/Hardware.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/media/MediaSystem.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/session/SessionMonitor.h"
#include "platform/session/SleepInhibitor.h"

#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <map>

Q_DECLARE_LOGGING_CATEGORY(lcAppLaunchServices)
CORVELLA_LOG(lcAppLaunchServices, "AppDelegate")

namespace corvella {

namespace {
// Leftover dictation audio becomes memo notes of the shared library.
class LibraryAdoption final : public DictationAdoptionLibrary {
public:
    explicit LibraryAdoption(NotesLibrary& library) : library_(library) {}
    DictationAdoptionLibrary::Note createRecordingNote() override {
        corvella::Note note = library_.createRecordingNote(NoteKind::memo, QString(), QString());
        made_[note.id] = note;
        return {note.id, note.createdAt};
    }
    QString newWorkingRecordingURL(const QUuid& id) override { return NoteStore::newWorkingRecordingURL(id); }
    void saveNote(const DictationAdoptionLibrary::Note& adopted) override {
        auto it = made_.find(adopted.id);
        if (it == made_.end()) return;
        it->second.createdAt = adopted.createdAt;
        library_.saveNote(it->second, false);
    }
    void deletePermanently(const QUuid& id) override { library_.deletePermanently(id); }

private:
    NotesLibrary& library_;
    std::map<QUuid, corvella::Note> made_;
};
}  // namespace

// The server client and policy of the process, and the rewriting the dictation road uses.
struct AppLaunchServices::Server {
    ServerStack stack;
    std::unique_ptr<EnhancementService> rewriting;
};

namespace {
// The idea finder is made later in the launch than the services that call it.
void readNoteForIdeas(const QUuid& noteID) {
    if (IdeaFinder* finder = IdeaFinder::shared()) finder->readNote(noteID);
}

// The "About you" profile kept in the library's "Profile" folder.
QCoro::Task<Profile> libraryProfile() {
    const ProfileStore store{NotesLibrary::rootFolder(NotesLibrary::shared().location()) + QStringLiteral("/Profile")};
    co_return store.load();
}
}  // namespace

// Note intelligence and the background titler, made with the meeting services.
struct AppLaunchServices::Intelligence {
    std::unique_ptr<NoteIntelligence> notes;
    std::unique_ptr<NoteTitler> titler;
    std::unique_ptr<IdeaFinder> ideaFinder;
};

struct AppLaunchServices::Meetings {
    MediaAudioJoin join{platform::media::MediaSystem::live()};
    meetings::MeetingCheckpointReader checkpoints;
    std::unique_ptr<platform::SleepInhibitor> inhibitor = platform::SleepInhibitor::logind();
    std::unique_ptr<meetings::MeetingRecorder> recorder;
    std::unique_ptr<meetings::TranscriptionQueue> queue;
    std::unique_ptr<AppBrief> brief;
};

// The search panel behind the menu bar's search-notes shortcut, made on first use.
struct AppLaunchServices::Search final : NoteSearchController {
    std::function<void(const QUuid&)> open;
    NoteSearchPanelController panel{{.reload = [] { NotesLibrary::shared().followChosenLocation(); },
                                     .notes = [] { return NotesLibrary::shared().notes(); },
                                     .spaces = [] { return NotesLibrary::shared().spaces(); }},
                                    [this](const QUuid& id) {
                                        if (open) open(id);
                                    }};
    // Opened while the notes are still being read, the panel fills in when they land.
    Search() { NotesLibrary::shared().afterLoading(&panel, [this] { panel.notesArrived(); }); }
    void show() override { panel.show(); }
    void setOpenAction(std::function<void(const QUuid&)> action) override { open = std::move(action); }
};

NoteSearchController* AppLaunchServices::noteSearch() {
    if (!search_) search_ = std::make_unique<Search>();
    return search_.get();
}

AppLaunchServices::AppLaunchServices() : meetings_(std::make_unique<Meetings>()) {
    // The launch waits for none of the notes: at 10,000 of them the read took over a second.
    NotesLibrary::readSharedInBackground();
    provideSharedLibraryServices(LibraryServices{.audioJoin = &meetings_->join,
                                                 .checkpointer = &meetings_->checkpoints,
                                                 .linkTarget = &LinkServices::keys(),
                                                 .attachmentReader = &AttachmentAnalysis::standard(),
                                                 .linkEnrichment = &LinkServices::enricher()});
}

// Chromium-family browsers on Linux keep their folders under the config home, not the data folder.
void AppLaunchServices::installBrowserManifests(const QString& executablePath, const QString&) {
    BrowserCapture::installManifests(executablePath, LinkServices::browserConfigHome());
}

void AppLaunchServices::enrichPendingLinks() {
    NotesLibrary& library = NotesLibrary::shared();
    library.afterLoading(&library, [&library] { LinkServices::enricher().enrichPending(library); });
}

// Opened in the background: with a calendar server on the bus, connecting to it does not hold up the launch.
platform::SharedCalendarStore& AppLaunchServices::desktopCalendar() {
    if (!calendar_) {
        calendar_ = platform::makeSharedDesktopCalendarStore(platform::IcsCalendarStore::defaultFolder());
        calendarQuit_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::release,
                                                     QStringLiteral("the desktop calendar"), [this]() -> QCoro::Task<> {
                                                         if (calendar_) calendar_->close();
                                                         co_return;
                                                     });
    }
    return *calendar_;
}

// The tasks side: the coach over the server client.
struct AppLaunchServices::Tasks {
    std::unique_ptr<TaskIntelligence> intelligence;
    ~Tasks() {
        // The library and the views' services outlive these services; they must not reach a calendar, coach or
        // recorder that is gone.
        TasksLibrary::shared().setCalendarStore(nullptr);
        TaskViewsServices::current() = TaskViewsServices{};
    }
};

// Space over a note of the library window previews it in our preview window.
struct AppLaunchServices::Preview final : NoteQuickLook::Panel {
    QPointer<LibraryWindow> window;
    bool isVisible() const override { return window && window->isPreviewVisible(); }
    void show(const QStringList& files) override {
        if (window) window->showPreview(files);
    }
    void close() override {
        if (window) window->closePreview();
    }
};

AppLaunchServices::~AppLaunchServices() {
    if (preview_) NoteQuickLook::shared().setPanel(nullptr);
    // Readers may outlive these services; their work then answers with the failure notice.
    NoteReaderServices& reader = NoteReaderServices::standard();
    reader.summarise = {};
    reader.repurpose = {};
    IdeaWritingServices::standard() = IdeaWritingServices{};
    reader.findTasks = {};
    reader.noServer = {};
    AssistantPaneHost::serverMissing() = {};
    AssistantPaneHost::intelligence() = nullptr;
    reader.addToNote = {};
}

namespace {
// Fire and forget: the enricher keeps its own in-flight set and saves through the library.
void enrichLinkOfNote(const QUuid& id) {
    auto enriching = LinkServices::enricher().enrich(id, NotesLibrary::shared());
    Q_UNUSED(enriching);
}

QCoro::Task<std::expected<NoteSummary, QString>> readerSummary(NoteIntelligence* notes, Note note,
                                                               QList<Space> spaces) {
    if (!notes) co_return std::unexpected(NoteIntelligence::Failure{}.message());
    auto asking = notes->summarize(std::move(note), std::move(spaces));
    NoteIntelligence::Result<NoteSummary> summary = co_await std::move(asking);
    if (!summary) co_return std::unexpected(summary.error().message());
    co_return std::move(*summary);
}

// A piece of writing, or the failure's message.
QCoro::Task<std::expected<QString, QString>> pieceOrMessage(QCoro::Task<NoteIntelligence::Result<QString>> writing) {
    NoteIntelligence::Result<QString> piece = co_await std::move(writing);
    if (!piece) co_return std::unexpected(piece.error().message());
    co_return std::move(*piece);
}

QCoro::Task<std::expected<QString, QString>> readerPiece(NoteIntelligence* notes, Note note, RepurposeTarget target) {
    if (!notes) co_return std::unexpected(NoteIntelligence::Failure{}.message());
    co_return co_await pieceOrMessage(notes->repurpose(std::move(note), target));
}

QCoro::Task<std::expected<QString, QString>> ideaPiece(NoteIntelligence* notes, Idea idea, RepurposeTarget target) {
    if (!notes) co_return std::unexpected(NoteIntelligence::Failure{}.message());
    co_return co_await pieceOrMessage(notes->writeFromIdea(std::move(idea), target));
}

// The reader asks with no life areas and no Spaces: it files nothing itself.
QCoro::Task<std::expected<QList<ProposedTask>, QString>> readerTasks(TaskIntelligence* tasks, Note note) {
    if (!tasks) co_return std::unexpected(TaskIntelligence::Failure{}.message());
    auto reading = tasks->readNote(std::move(note), {}, {});
    TaskIntelligence::Result<TaskIntelligence::Reading> read = co_await std::move(reading);
    if (!read) co_return std::unexpected(read.error().message());
    co_return std::move(read->proposals);
}

// Files the note's tasks in the app's libraries; without the server client there is nobody to read the note.
QCoro::Task<> fileTasksOfNote(TaskIntelligence* intelligence, Note note) {
    if (!intelligence) co_return;
    auto filing =
        NoteTaskReader::fileTasks(std::move(note), *intelligence, {&TasksLibrary::shared(), &NotesLibrary::shared()});
    co_await std::move(filing);
}

// A follow-up recording into a note; a start that did not take leaves no target behind.
QCoro::Task<> continueRecordingInto(QPointer<meetings::MeetingRecorder> recorder, QUuid noteID) {
    if (!recorder || recorder->phase() != MeetingRecorder::Phase::idle) co_return;
    recorder->setFollowUpTarget(noteID);
    auto starting = recorder->start(meetings::MeetingRecorder::StartOptions{});
    co_await std::move(starting);
    if (recorder && recorder->phase() == MeetingRecorder::Phase::idle) recorder->setFollowUpTarget(std::nullopt);
}

QCoro::Task<std::optional<Note>> stopMeetingIntoNote(QPointer<meetings::MeetingRecorder> recorder) {
    if (!recorder) co_return std::nullopt;
    auto stopping = recorder->stop();
    co_return co_await std::move(stopping);
}
}  // namespace

// Made here, right after the tray icon, so that its notes are read while the rest of the launch runs.
void AppLaunchServices::openNotesLibrary() {
    NotesLibrary::shared();
}

void AppLaunchServices::openTasksLibrary() {
    if (!tasks_) tasks_ = std::make_unique<Tasks>();
    TasksLibrary& library = TasksLibrary::shared();
    library.setCalendarStore(&desktopCalendar());
    TaskViewsServices& views = TaskViewsServices::current();
    views.library = &library;
    views.notes = [] { return NotesLibrary::shared().notes(); };
    // The recorder is made later in the launch; each call looks it up.
    views.isRecording = [this] {
        meetings::MeetingRecorder* recorder = meetings_->recorder.get();
        return recorder && recorder->phase() != MeetingRecorder::Phase::idle;
    };
    views.startRecording = [this] {
        if (meetings::MeetingRecorder* recorder = meetings_->recorder.get()) recorder->startByHand();
    };
    views.stopRecording = [this] {
        return stopMeetingIntoNote(QPointer<meetings::MeetingRecorder>(meetings_->recorder.get()));
    };
    views.meetingRecorder = [this] { return meetings_->recorder.get(); };
}

void AppLaunchServices::startRemoteGatewayIfEnabled() {
    gateway::GatewayHooks hooks;
    hooks.root = [] { return NotesLibrary::rootFolder(NotesLibrary::shared().location()); };
    // Taken here, on the main thread: the gateway asks it on a keyring thread, which must not build the
    // server stack. The provider itself is safe on any thread.
    hooks.sessionToken = [provider = server().stack.client.accountTokenProvider]() -> std::optional<QString> {
        return provider ? provider() : std::nullopt;
    };
    hooks.sessionRefused = [this] { server().stack.account->signOut(); };
    // What the assistant wrote shows in the open windows.
    hooks.reloadLibraries = [] {
        NotesLibrary::shared().followChosenLocation();
        TasksLibrary::shared().reload();
    };
    // The same signal another process sends after writing the preferences.
    hooks.postSettingsChanged = [] {
        QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
            AppState::settingsChangedPath(), AppState::settingsChangedInterface(), AppState::settingsChangedMember()));
    };
    gateway::LibraryTranscriber::Environment transcription;
    transcription.makeRouter = [] { return std::make_shared<EngineRouter>(EngineRouter::appEngines()); };
    transcription.media = platform::media::MediaSystem::live();
    transcription.join = std::make_shared<MediaAudioJoin>(transcription.media);
    transcription.preferences = &tessaline::Preferences::standard();
    hooks.transcriber = std::make_shared<gateway::LibraryTranscriber>(std::move(transcription));
    gateway_ = gateway::makeApplicationGateway(std::move(hooks));
    gateway_->startIfEnabled();
}

AppLaunchServices::Server& AppLaunchServices::server() {
    if (!server_) {
        tessaline::Preferences& prefs = tessaline::Preferences::standard();
        server_ = std::make_unique<Server>(Server{startServerServices(prefs), nullptr});
        server_->rewriting =
            std::make_unique<EnhancementService>(server_->stack.client, *server_->stack.policy, &libraryProfile, prefs);
    }
    return *server_;
}

AppStateServices AppLaunchServices::stateServices() {
    AppStateServices services = LaunchServices::stateServices();
    services.auditLearnedDictionary = [] {
        tessaline::Preferences& prefs = tessaline::Preferences::standard();
        LearnedDictionaryStore(prefs, &LearnedDictionaryStore::evidenceRules())
            .auditOnce(CorrectionLearning::Environment::standard(&prefs).isRealWord);
    };
    // The policy is made with the server client, on first use; made later, it reads the stored switch itself.
    services.setEnhancementPolicyEnabled = [this](bool on) {
        if (server_) server_->stack.policy->setEnabled(on);
    };
    services.installedAppDisplayName = [](const QString& identifier) { return InstalledApp::displayName(identifier); };
    return services;
}

namespace {
// The engines' language identification, as the backfill asks it.
class RouterLanguages final : public LanguageDetecting {
public:
    QString detectLanguage(const QString& text, const QString& language) override {
        return router_.detectLanguage(text, LocaleLanguage(language)).minimalIdentifier();
    }

private:
    const EngineRouter router_{EngineRouter::appEngines()};
};

int backfillNoteLanguages(NotesLibrary& library) {
    RouterLanguages detector;
    return NoteLanguageBackfill::run(
        library.notes(), [&library](const Note& note) { library.saveNote(note, false); }, detector,
        tessaline::Preferences::standard());
}
}  // namespace

int AppLaunchServices::runLanguageBackfill() {
    // Only over the loaded library: a pass over the empty list before the first load would count as done.
    NotesLibrary& library = NotesLibrary::shared();
    if (library.hasLoaded()) return backfillNoteLanguages(library);
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&library, &NotesLibrary::hasLoadedChanged, &library, [once, &library] {
        if (!library.hasLoaded()) return;
        QObject::disconnect(*once);
        if (const int relabelled = backfillNoteLanguages(library); relabelled >= 1)
            qCInfo(lcAppLaunchServices, "language backfill relabelled %d notes", relabelled);
    });
    return 0;
}

namespace {
// A clean-up over the whole library: now when the notes are read, else once they are (it then says itself
// what it moved).
int cleanUpWhenLoaded(int (*cleanUp)(NotesLibrary&), const char* moved) {
    NotesLibrary& library = NotesLibrary::shared();
    if (!library.isLoading()) return cleanUp(library);
    library.afterLoading(&library, [cleanUp, moved, &library] {
        if (const int count = cleanUp(library); count > 0)
            qCInfo(lcAppLaunchServices).noquote() << QString::fromLatin1(moved).arg(count);
    });
    return 0;
}
}  // namespace

void AppLaunchServices::restoreKeptTyping() {
    // Off the interface thread, after the read; it says itself what reached the disk.
    NotesLibrary& library = NotesLibrary::shared();
    // Before the read lands: it deletes the notes kept in the Trash past their time.
    followDeletedNotes(library);
    const auto start = [&library] {
        auto restoring = corvella::restoreKeptTyping(library);
        Q_UNUSED(restoring);
    };
    if (!library.isLoading())
        start();
    else
        library.afterLoading(&library, start);
}

int AppLaunchServices::trashTaskOnlyNotes() {
    return cleanUpWhenLoaded(&trashTaskOnlyNotesAtLaunch, "cleanup moved %1 task-only notes to the Trash");
}

int AppLaunchServices::sweepArchivedNotes() {
    return cleanUpWhenLoaded(&sweepArchivedNotesAtLaunch, "archive sweep moved %1 old archived notes to the Trash");
}

void AppLaunchServices::startFollowUpAudioRepair() {
    // Nothing waits for it; a note it skips is tried again at the next launch.
    NotesLibrary& library = NotesLibrary::shared();
    library.afterLoading(&library, [&library] {
        auto repairing = FollowUpAudioRepair::run(library);
        Q_UNUSED(repairing);
    });
}

void AppLaunchServices::createMeetingServices(AppState&) {
    MeetingEnvironment env;
    env.library = &NotesLibrary::shared();
    env.media = platform::media::MediaSystem::live();
    env.router = std::make_shared<EngineRouter>(EngineRouter::appEngines());
    meetings_->recorder = std::make_unique<meetings::MeetingRecorder>(meetings::MeetingRecorder::Dependencies{
        env,
        [audio = platform::audio::AudioSystem::live()](MeetingAudioCapture::Options options) {
            return std::make_unique<MeetingAudioCapture>(audio, options);
        },
        meetings_->inhibitor.get()});
    meetings::MeetingRecorder::setShared(meetings_->recorder.get());
    meetings_->recorder->adoptLeftoverDictations = [this] { adoptLeftoverDictations(); };
    makeNoteIntelligence();
    meetings_->brief = AppBrief::make(meetings_->recorder.get(), server().stack.client, [](brief::BriefDirector& d) {
        return std::make_unique<brief::BriefPanel>(d, tessaline::Preferences::standard());
    });
    meetings_->queue = std::make_unique<meetings::TranscriptionQueue>(env, QueueStore::standard());
    // The calendar pane reads the monitor before any prompt is made.
    makeCallServices();
    // The end of a run of file transcriptions is heard: an error when any failed, else success.
    meetings_->queue->onRunEnded = [](bool failed) {
        using tessaline::sound::SoundName;
        tessaline::sound::InteractionSound::play(failed ? SoundName::error : SoundName::success, 0.5f);
    };
}

void AppLaunchServices::makeNoteIntelligence() {
    intelligence_ = std::make_unique<Intelligence>();
    intelligence_->notes = std::make_unique<NoteIntelligence>(server().stack.client, &libraryProfile);
    NoteIntelligence* notes = intelligence_->notes.get();
    meetings::MeetingRecorder* recorder = meetings_->recorder.get();
    recorder->afterStop.summarize = [notes](Note note, QList<Space> spaces) -> QCoro::Task<std::optional<NoteSummary>> {
        auto asking = notes->summarize(std::move(note), std::move(spaces));
        const NoteIntelligence::Result<NoteSummary> summary = co_await std::move(asking);
        co_return summary ? std::optional(*summary) : std::nullopt;
    };
    recorder->afterStop.hasTasks = [](const QUuid& id) { return !TasksLibrary::shared().tasksForNote(id).isEmpty(); };
    // The task reader is made with the dictation controller, later in the launch: looked up at each call.
    recorder->afterStop.fileTasks = [this](Note note) {
        return fileTasksOfNote(tasks_ ? tasks_->intelligence.get() : nullptr, std::move(note));
    };

    NotesLibrary& library = NotesLibrary::shared();
    NoteTitler::Dependencies deps;
    deps.library.notes = [&library] { return library.notes(); };
    deps.library.spaces = [&library] { return library.spaces(); };
    deps.library.lookupNote = [&library](const QUuid& id) { return library.lookupNote(id); };
    deps.library.saveWithoutStamp = [&library](const Note& note) { library.saveNote(note, false); };
    deps.intelligence = notes;
    deps.recorder.exists = [] { return meetings::MeetingRecorder::shared() != nullptr; };
    deps.recorder.isIdle = [] {
        auto* shared = meetings::MeetingRecorder::shared();
        return !shared || shared->phase() == MeetingRecorder::Phase::idle;
    };
    deps.recorder.summariesDue = [] {
        auto* shared = meetings::MeetingRecorder::shared();
        return shared ? shared->summariesDue() : QSet<QUuid>{};
    };
    deps.recorder.setSummaryDue = [](const QUuid& id, bool due) {
        if (auto* shared = meetings::MeetingRecorder::shared()) shared->setSummaryDue(id, due);
    };
    deps.automaticSummaries = [] {
        return tessaline::SettingsKeys::readBool(true, tessaline::SettingsKey::notesAutomaticSummary,
                                                 tessaline::Preferences::standard());
    };
    // Both automatic kinds of request ask under one purpose.
    const auto maySendSummaries = ServerConsent::maySend(server().stack.client, EnhancementClient::Purpose::summaries);
    deps.maySend = maySendSummaries;
    deps.replaceWords = &applyBuiltInWordReplacements;
    deps.readIdeas = &readNoteForIdeas;
    recorder->afterStop.readIdeas = &readNoteForIdeas;
    intelligence_->titler = std::make_unique<NoteTitler>(std::move(deps));
    NoteTitler* titler = intelligence_->titler.get();
    QObject::connect(&library, &NotesLibrary::notesChanged, titler, &NoteTitler::libraryChanged);
    QObject::connect(recorder, &meetings::MeetingRecorder::changed, titler, &NoteTitler::recorderChanged);
    QObject::connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, titler,
                     [titler](const QString& key) {
                         if (key == ServerConsent::storedKey()) titler->sendingChanged();
                     });
    makeIdeaFinder(maySendSummaries);
}

void AppLaunchServices::makeIdeaFinder(std::function<bool()> maySend) {
    IdeasLibrary& ideas = IdeasLibrary::shared();
    if (IdeaFinder::shared()) return;
    NoteIntelligence* notes = intelligence_->notes.get();
    IdeaFinder::Dependencies deps;
    deps.lookupNote = [](const QUuid& id) { return NotesLibrary::shared().lookupNote(id); };
    deps.ideas = &ideas;
    deps.requests.find = [notes](Note note, QList<Idea> kept) -> QCoro::Task<std::optional<QList<IdeaProposal>>> {
        auto finding = notes->proposeIdeas(std::move(note), std::move(kept));
        const auto found = co_await std::move(finding);
        co_return found ? std::optional(*found) : std::nullopt;
    };
    deps.requests.name = [notes](QList<Idea> untitled) -> QCoro::Task<std::optional<QHash<QUuid, QString>>> {
        auto naming = notes->nameIdeas(std::move(untitled));
        const auto named = co_await std::move(naming);
        co_return named ? std::optional(*named) : std::nullopt;
    };
    deps.requests.group = [notes](QList<Idea> kept) -> QCoro::Task<std::optional<QList<QList<QUuid>>>> {
        auto grouping = notes->groupIdeas(std::move(kept));
        const auto groups = co_await std::move(grouping);
        co_return groups ? std::optional(*groups) : std::nullopt;
    };
    // Reading for ideas is one more automatic request about a note: the same switch holds it back.
    deps.mayRun = [maySend] {
        return maySend() && tessaline::SettingsKeys::readBool(true, tessaline::SettingsKey::notesAutomaticSummary,
                                                              tessaline::Preferences::standard());
    };
    intelligence_->ideaFinder = std::make_unique<IdeaFinder>(std::move(deps));
    IdeaFinder::setShared(intelligence_->ideaFinder.get());
}

MeetingRecorder* AppLaunchServices::meetingRecorder() {
    return meetings_->recorder.get();
}

BriefDirector* AppLaunchServices::briefDirector() {
    return meetings_->brief ? meetings_->brief->director.get() : nullptr;
}

TranscriptionQueue* AppLaunchServices::transcriptionQueue() {
    return meetings_->queue.get();
}

bool AppLaunchServices::typingAtRisk() {
    return NoteDraftKeeper::anyTypingAtRisk();
}

std::unique_ptr<LibraryWindowController> AppLaunchServices::makeLibraryWindow(AppState& state) {
    LibraryWindow::Seams seams;
    seams.routeCount = &LibraryTaskCounts::count;
    seams.reloadCounts = &LibraryTaskCounts::reload;
    seams.watchCounts = &LibraryTaskCounts::onChange;
    seams.presentSurface = [&state](SettingsSurface surface) {
        if (state.presentSurface) state.presentSurface(surface);
    };
    seams.transcriptionQueue = [this] { return meetings_->queue.get(); };
    seams.preparePanes = [this](QQmlEngine& engine) {
        registerSettingsQml(engine);
        if (settingsWindow_) SettingsEnvironment::setCurrent(&settingsWindow_->environment());
    };
    seams.transcribe = [this](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
        if (auto* queue = transcriptionQueue()) queue->enqueue(urls);
    };
    seams.copyText = [](const QString& text) {
        platform::Pasteboard& pasteboard = platform::Pasteboard::general();
        pasteboard.clearContents();
        pasteboard.setString(text);
    };
    seams.hoverNote = [](const Note& note, NotesLibrary& library, bool inside) {
        NoteQuickLook::shared().setHovered(note, &library, inside);
    };
    installReaderServices(seams.copyText);
    // Writing from an idea goes to note intelligence, made later in the launch: looked up at each request.
    IdeaWritingServices& ideaWriting = IdeaWritingServices::standard();
    ideaWriting.copyText = seams.copyText;
    ideaWriting.noServer = NoteReaderServices::standard().noServer;
    ideaWriting.write = [this](Idea idea, RepurposeTarget target) {
        return ideaPiece(intelligence_ ? intelligence_->notes.get() : nullptr, std::move(idea), target);
    };
    // The list's note actions do what the reader's do; looked up at each use, since the capture
    // controller is made later in the launch.
    seams.openCaptureOn = [](const QUuid& id) {
        if (const auto& add = NoteReaderServices::standard().addToNote) add(id);
    };
    seams.recorderIsIdle = [] {
        const auto& idle = NoteReaderServices::standard().canContinueRecording;
        return idle && idle();
    };
    seams.startFollowUp = [](const QUuid& id) {
        if (const auto& start = NoteReaderServices::standard().continueRecording) start(id);
    };
    seams.copyNote = [](const QString& text, const QStringList& files) {
        platform::PasteboardItem item;
        item.setData(platform::PasteboardTypes::string, text.toUtf8());
        if (!files.isEmpty()) {
            QByteArrayList uris;
            for (const QString& file : files) uris << QUrl::fromLocalFile(file).toEncoded();
            item.setData(QStringLiteral("text/uri-list"), uris.join("\r\n") + "\r\n");
        }
        platform::Pasteboard& pasteboard = platform::Pasteboard::general();
        pasteboard.clearContents();
        pasteboard.writeItems({item});
    };
    auto window = std::make_unique<LibraryWindow>(state.preferences(), std::move(seams));
    window->setPane(QStringLiteral("reader"), readerPaneUrl());
    window->setPane(QStringLiteral("preview"), notePreviewWindowUrl());
    // The preview's temporary export goes when the window closes, however it is closed.
    window->previewClosed = [] { NoteQuickLook::shared().panelClosed(); };
    if (!preview_) preview_ = std::make_unique<Preview>();
    preview_->window = window.get();
    NoteQuickLook::shared().setPanel(preview_.get());
    NoteQuickLook::shared().installKeyMonitor();
    registerTaskViewsTypes();
    // A task deleted in the window comes back with the window's Undo.
    TaskViewsServices::current().undo = &window->undoStack();
    window->setPane(QStringLiteral("tasks"), tasksPaneComponent);
    window->setPane(QStringLiteral("today"), todayPaneComponent);
    window->setPane(QStringLiteral("surface"), librarySurfacePane);
    registerIdeasViewsTypes();
    window->setPane(QStringLiteral("ideas"), ideasPaneComponent);
    registerAskQml();
    // Note intelligence is made later in the launch; the pane looks it up when it opens.
    AssistantPaneHost::intelligence() = [this] { return intelligence_ ? intelligence_->notes.get() : nullptr; };
    window->setPane(QStringLiteral("assistant"), assistantPaneUrl());
    return window;
}

QString AppLaunchServices::noServer() {
    return server().stack.client.isConfigured() ? QString() : EnhancementClient::notConfiguredMessage();
}

void AppLaunchServices::installReaderServices(std::function<void(const QString&)> copyText) {
    registerReaderQml();
    NotePlayer::standardOpener() = mediaNotePlayerOpener();
    NoteReaderServices& reader = NoteReaderServices::standard();
    reader.copyText = std::move(copyText);
    reader.copyFiles = [](const QStringList& files) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        mime->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    reader.openUrl = [](const QUrl& url) { return platform::openExternally(url); };
    reader.ideas = &IdeasLibrary::shared();
    reader.readIdeas = &readNoteForIdeas;
    reader.enrichLink = enrichLinkOfNote;
    reader.askSavePath = [](const QString& name, NoteExport::Format format) -> std::optional<QString> {
        const QString filter =
            format == NoteExport::Format::pdf ? QObject::tr("PDF (*.pdf)") : QObject::tr("Plain text (*.md *.txt)");
        const QString picked = QFileDialog::getSaveFileName(nullptr, QString(), QDir::homePath() + u'/' + name, filter);
        if (picked.isEmpty()) return std::nullopt;
        return picked;
    };
    reader.isRecordingInto = [](const QUuid& id) {
        meetings::MeetingRecorder* recorder = meetings::MeetingRecorder::shared();
        return recorder && recorder->phase() != corvella::MeetingRecorder::Phase::idle && recorder->noteID() == id;
    };
    reader.summaryIsDue = [](const QUuid& id) {
        meetings::MeetingRecorder* recorder = meetings::MeetingRecorder::shared();
        return recorder && recorder->summariesDue().contains(id);
    };
    reader.followRecorder = [](QObject* context, std::function<void()> onChange) {
        meetings::MeetingRecorder* recorder = meetings::MeetingRecorder::shared();
        return recorder ? QObject::connect(recorder, &meetings::MeetingRecorder::changed, context, std::move(onChange))
                        : QMetaObject::Connection();
    };
    // Note and task intelligence are made later in the launch; each request looks them up.
    reader.summarise = [this](Note note, QList<Space> spaces) {
        return readerSummary(intelligence_ ? intelligence_->notes.get() : nullptr, std::move(note), std::move(spaces));
    };
    reader.repurpose = [this](Note note, RepurposeTarget target) {
        return readerPiece(intelligence_ ? intelligence_->notes.get() : nullptr, std::move(note), target);
    };
    reader.findTasks = [this](Note note) {
        return readerTasks(tasks_ ? tasks_->intelligence.get() : nullptr, std::move(note));
    };
    reader.noServer = [this] { return noServer(); };
    AssistantPaneHost::serverMissing() = reader.noServer;
    TaskViewsServices::current().noServer = reader.noServer;
    reader.tasks = &TasksLibrary::shared();
    reader.beamPalette = [](bool dark) {
        QStringList colors;
        for (const BeamRGB& c : voiceBeamPalette(dark)) colors << QColor(qRound(c.r), qRound(c.g), qRound(c.b)).name();
        return colors;
    };
    reader.canContinueRecording = [] {
        meetings::MeetingRecorder* recorder = meetings::MeetingRecorder::shared();
        return recorder && recorder->phase() == MeetingRecorder::Phase::idle;
    };
    reader.makeTranscriptRetry = [](const Note& note, QObject* parent) -> QObject* {
        auto modelMissing = [](const LocaleLanguage& language) {
            // Not downloaded, still on its way, or its download or load failed: no model to listen with.
            using Kind = SpeechModelStatus::Phase::Kind;
            const Kind kind = SpeechModelStatus().phaseOf(language.minimalIdentifier()).kind;
            return kind == Kind::downloading || kind == Kind::failed;
        };
        return new TranscriptRetryCard(note, meetings::MeetingRecorder::shared(), modelMissing, parent);
    };
    reader.continueRecording = [](const QUuid& id) {
        auto starting =
            continueRecordingInto(QPointer<meetings::MeetingRecorder>(meetings::MeetingRecorder::shared()), id);
        Q_UNUSED(starting);
    };
}

std::unique_ptr<platform::GlobalKeyGrabber> AppLaunchServices::makeKeyGrabber() {
    return platform::GlobalKeyGrabber::createX11();
}

std::unique_ptr<DictationControlling> AppLaunchServices::makeDictationController(AppState& state) {
    // The recogniser finds its models under "CorvellaTranscribe" in the data folder.
    if (!tessaline::TranscriptionRuntime::environment())
        tessaline::TranscriptionRuntime::use(
            {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
    tessaline::Preferences& prefs = tessaline::Preferences::standard();
    Server& stack = server();
    installDictationNeighbours(DictationNeighbours::shared(), prefs, stack.stack.policy.get());
    // Until the server client exists the coach counts as absent.
    if (tasks_ && !tasks_->intelligence) {
        tasks_->intelligence = std::make_unique<TaskIntelligence>(stack.stack.client);
        TaskViewsServices::current().intelligence = tasks_->intelligence.get();
    }
    // The tap's thread reads the decoder, so it is in place before any key monitor starts.
    CorrectionLearning::installKeyDecoder();
    DictationServices services = DictationServices::live(stack.rewriting.get());
    services.recordInsights = [](const QString& text, const QDateTime& date, double spokenSeconds) {
        InsightsStore::shared().record(text, date, spokenSeconds);
    };
    services.fileKeptDictations = [this] { fileLeftoverDictations(); };
    return std::make_unique<DictationController>(state, std::move(services));
}

void AppLaunchServices::restoreDuckedOutput() {
    auto audio = platform::audio::AudioSystem::live();
    AudioDucker ducker(
        std::make_shared<LiveAudioDeviceClient>(audio), [] { return VoiceAudioDuckMode::mute; },
        std::make_shared<LiveMediaPlaybackControl>(std::make_shared<LiveAudioDeviceClient>(audio)), [](double) {},
        std::make_shared<VoiceMediaSuppression>());
    ducker.restoreAfterCrash();
}

void AppLaunchServices::adoptLeftoverDictations() {
    LibraryAdoption adoption(NotesLibrary::shared());
    DictationSpool::adoptLeftovers(adoption);
}

void AppLaunchServices::warmPostProcessing() {
    // Every stage on, so that each builds its word lists and patterns now; read here, run there.
    tessaline::Preferences& prefs = tessaline::Preferences::standard();
    VoiceTextProcessingOptions options = VoiceTextProcessingOptions::current(prefs);
    options.normalizeSpokenNumbers = options.normalizePunctuation = options.applyIntentCorrections = true;
    options.useCustomDictionary = true;
    const auto entries = dictionaryEntriesInForce(prefs);
    PostProcessContext context;
    context.dictationLanguageCodes = {QStringLiteral("en")};
    // Nothing waits for it, the quit least of all: a quit during it leaves it running.
    tessaline::backgroundJobs().start([options, entries, context] {
        tessaline::asLongJob();
        QElapsedTimer timer;
        timer.start();
        TextPostProcessor::postProcess(
            QStringLiteral("um so the the meeting is on march third at five thirty comma twenty dollars period"),
            context, options, entries);
        qCInfo(lcAppLaunchServices, "text clean-up warmed in %lld ms", static_cast<long long>(timer.elapsed()));
    });
}

std::unique_ptr<SettingsWindowController> AppLaunchServices::makeSettingsWindow(AppState& state) {
    SettingsActions actions = SettingsActions::from(state);
    actions.makeMicrophoneModel = [] {
        return std::make_unique<MicrophoneRankingModel>(
            std::make_shared<LiveAudioDeviceClient>(platform::audio::AudioSystem::live()),
            [] { return isClamshellMode(platform::hardware::Hardware::live()); }, tessaline::Preferences::standard());
    };
    actions.loginItem = platform::LoginItem::xdg(QCoreApplication::applicationFilePath());
    actions.enhancementPolicy = [this]() -> EnhancementPolicy* {
        return server_ ? server_->stack.policy.get() : nullptr;
    };
    actions.enhancementClient = [this]() -> const EnhancementClient* {
        return server_ ? &server_->stack.client : nullptr;
    };
    InsightsViewModel::registerQml();
    actions.remoteGateway = [this] { return gateway_.get(); };
    actions.account = [this] { return server().stack.account.get(); };
    actions.noServer = [this] { return noServer(); };
    actions.insightsView = QUrl(QStringLiteral("qrc:/Corvella/Insights/qml/InsightsView.qml"));
    auto window = std::make_unique<SettingsWindow>(std::move(actions));
    settingsWindow_ = window.get();
    return window;
}

void AppLaunchServices::syncPassageIndex() {
    // Made now, with its thread: made when the notes are read, the thread would wait for the loader's
    // lock that a speech model's first load holds meanwhile, and the main thread with it.
    (void)SharedPassageIndex::shared();
    // Only the loaded library: an empty list before the first load would empty the index.
    NotesLibrary& library = NotesLibrary::shared();
    if (library.hasLoaded()) {
        SharedPassageIndex::shared().warmUp(library.notes());
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&library, &NotesLibrary::hasLoadedChanged, &library, [once, &library] {
        if (!library.hasLoaded()) return;
        QObject::disconnect(*once);
        SharedPassageIndex::shared().warmUp(library.notes());
    });
}

namespace {
// The meeting recorder as the call prompt drives it. The recorder notes its start on the same clock in the
// same turn as its phase becomes `starting`, so that moment is its start.
class RecorderForCalls final : public calls::CallRecorder {
public:
    explicit RecorderForCalls(meetings::MeetingRecorder& recorder) : recorder_(&recorder) {
        QObject::connect(&recorder, &meetings::MeetingRecorder::phaseChanged, &recorder,
                         [this](corvella::MeetingRecorder::Phase phase) {
                             if (phase == Phase::starting)
                                 startedAt_ = recorder_->environment().clockRef().continuous();
                         });
    }
    Phase phase() const override { return recorder_ ? recorder_->phase() : Phase::idle; }
    std::optional<tessaline::Duration> startedAt() const override { return startedAt_; }
    std::optional<QUuid> noteID() const override { return recorder_ ? recorder_->noteID() : std::nullopt; }
    bool noteCallStarted(const QString& app) override { return recorder_ && recorder_->noteCallStarted(app); }
    void start(StartRequest r) override {
        if (!recorder_) return;
        auto starting = recorder_->start(meetings::MeetingRecorder::StartOptions{
            r.title, r.client, r.participantCount, r.attendeeDomains, r.ownDomain, r.memoryKeys, r.onCall});
        Q_UNUSED(starting);
    }
    void stop() override {
        auto stopping = stopMeetingIntoNote(recorder_);
        Q_UNUSED(stopping);
    }

private:
    QPointer<meetings::MeetingRecorder> recorder_;
    std::optional<tessaline::Duration> startedAt_;
};

// Exactly one client among the meeting's attendee domains, else none.
std::optional<QString> clientForMeeting(const calls::MeetingEvent& meeting, const ClientDirectory& directory) {
    std::optional<QString> found;
    for (const QString& domain : meeting.attendeeDomains()) {
        const auto it = directory.domains.constFind(domain);
        if (it == directory.domains.constEnd()) continue;
        if (found && *found != *it) return std::nullopt;
        found = *it;
    }
    return found;
}
}  // namespace

// The calendar pane's view of the monitor.
class MonitorForSettings final : public CalendarMonitorSeam {
public:
    explicit MonitorForSettings(calls::CalendarMonitor& monitor) : monitor_(monitor) {
        connect(&monitor, &calls::CalendarMonitor::changed, this, &CalendarMonitorSeam::changed);
    }
    bool needsPermission() const override { return monitor_.needsPermission(); }
    QList<Meeting> meetings() const override {
        QList<Meeting> out;
        for (const calls::MeetingEvent& m : monitor_.meetings()) out << Meeting{m.title, m.start, m.end};
        return out;
    }
    void refresh() override { monitor_.refresh(); }

private:
    calls::CalendarMonitor& monitor_;
};

// Call detection and the calendar: one detector and one monitor for the process.
struct AppLaunchServices::Calls {
    calls::CalendarMonitor monitor;
    std::shared_ptr<calls::ProcApplicationResolver> applications = std::make_shared<calls::ProcApplicationResolver>();
    calls::CallDetector detector{{platform::audio::CaptureClientList::live(), applications, nullptr, 0},
                                 std::chrono::seconds(6),
                                 std::chrono::seconds(20)};
    std::unique_ptr<RecorderForCalls> recorder;
    std::unique_ptr<platform::SessionMonitor> session = platform::makeSessionMonitor();
    MonitorForSettings forSettings{monitor};
    explicit Calls(platform::CalendarStore& calendar)
        : monitor{std::make_shared<calls::StoreCalendarAccess>(calendar), tessaline::Preferences::standard()} {
        calls::CalendarMonitor::setShared(&monitor);
        CalendarMonitorSeam::setShared(&forSettings);
        TaskViewsServices::current().calendar = &monitor;
        calls::CallDetector::setShared(&detector);
        QObject::connect(session.get(), &platform::SessionMonitor::didWake, &monitor, [this] { monitor.handleWake(); });
    }
    ~Calls() {
        if (CalendarMonitorSeam::shared() == &forSettings) CalendarMonitorSeam::setShared(nullptr);
        if (TaskViewsServices::current().calendar == &monitor) TaskViewsServices::current().calendar = nullptr;
    }
};

void AppLaunchServices::makeCallServices() {
    if (!calls_) calls_ = std::make_unique<Calls>(desktopCalendar());
}

CallDetector* AppLaunchServices::callDetector() {
    return calls_ ? &calls_->detector : nullptr;
}

std::unique_ptr<CallPromptController> AppLaunchServices::makeCallPromptController() {
    makeCallServices();
    Calls* c = calls_.get();
    calls::CallPromptController::Dependencies deps;
    deps.detector = &c->detector;
    deps.monitor = &c->monitor;
    deps.prefs = &tessaline::Preferences::standard();
    // Made now, so that it sees every recording start from here on.
    auto bindRecorder = [this, c]() -> calls::CallRecorder* {
        if (!c->recorder && meetings_->recorder) c->recorder = std::make_unique<RecorderForCalls>(*meetings_->recorder);
        return c->recorder.get();
    };
    bindRecorder();
    deps.recorder = bindRecorder;
    deps.clientFor = [](const calls::MeetingEvent& meeting) {
        return clientForMeeting(meeting, TasksLibrary::shared().clients());
    };
    // The brief remembers the kind of call picked per event and per group of people.
    deps.memoryKeys = [](const QString& eventID, const QStringList& attendees) {
        return CallMemory::keys(eventID, attendees);
    };
    deps.iconFor = [c](const QString& id) {
        const auto app = c->applications->application(id);
        return app ? app->icon : QString();
    };
    deps.briefDirector = [this] { return briefDirector(); };
    deps.makePanel = [](calls::CallPromptModel& model, std::function<void()> onRecord,
                        std::function<void()> onDismiss) {
        return std::make_unique<calls::CallPromptPanel>(model, std::move(onRecord), std::move(onDismiss));
    };
    return std::make_unique<calls::CallPromptController>(std::move(deps));
}

void AppLaunchServices::presentOnboarding(AppState& state, DictationControlling* dictation, bool closable,
                                          std::function<void()> finish) {
    OnboardingPresentation presentation;
    presentation.closable = closable;
    presentation.completion = std::move(finish);
    presentation.setRewritingEnabled = [this](bool on) {
        if (server_) server_->stack.policy->setEnabled(on);
    };
    presentOnboardingWindow(state, dictation, std::move(presentation));
}

bool AppLaunchServices::isAccessibilityTrusted() {
    return platform::Accessibility::shared().isTrusted();
}

Updater* AppLaunchServices::updater() {
    if (!updatesLookedUp_) {
        updatesLookedUp_ = true;
        updates_ = ApplicationUpdates::makeIfConfigured();
    }
    return updates_ ? &updates_->updater() : nullptr;
}

void AppLaunchServices::scheduleUpdateChecks(AppState& state) {
    if (!updater()) return;
    updates_->updater().scheduleUpdateChecks([&state](const UpdateCheck& answer) {
        if (answer.kind == UpdateCheck::Kind::available)
            state.setAvailableUpdate(answer.release);
        else if (answer.kind == UpdateCheck::Kind::upToDate)
            state.setAvailableUpdate(std::nullopt);
    });
}

void AppLaunchServices::watchUpdateSwap(AppState& state) {
    if (!updater()) return;
    updates_->updater().watchUpdateSwap(
        [this, &state] { return nothingInFlight(state, meetingRecorder(), transcriptionQueue()); });
}

void AppLaunchServices::startDiagnosticsArchive() {
    DiagnosticsLaunch::shared().startArchive();
}

void AppLaunchServices::startMetricReporter() {
    DiagnosticsLaunch::shared().startReporter();
}

void AppLaunchServices::startMainThreadWatchdog() {
    DiagnosticsLaunch::shared().watchHangs(MainThreadWatchdog::shared());
    LaunchServices::startMainThreadWatchdog();
}

}  // namespace corvella

namespace corvella {

namespace {
// The shared meeting recorder as the capture panel records its voice memo with it.
class PanelVoiceRecorder final : public quickcapture::CaptureVoiceRecorder {
public:
    explicit PanelVoiceRecorder(meetings::MeetingRecorder& recorder) : recorder_(&recorder) {
        connect(&recorder, &meetings::MeetingRecorder::changed, this, &CaptureVoiceRecorder::changed);
    }
    Phase phase() const override { return recorder_ ? Phase(int(recorder_->phase())) : Phase::idle; }
    double elapsed() const override { return recorder_ ? recorder_->elapsed() : 0; }
    void setFollowUpTarget(std::optional<QUuid> target) override {
        if (recorder_) recorder_->setFollowUpTarget(target);
    }
    QCoro::Task<> start() override {
        if (!recorder_) co_return;
        auto starting = recorder_->start(meetings::MeetingRecorder::StartOptions{});
        co_await std::move(starting);
    }
    QCoro::Task<std::optional<Note>> stop() override {
        auto stopping = stopMeetingIntoNote(recorder_);
        co_return co_await std::move(stopping);
    }

private:
    QPointer<meetings::MeetingRecorder> recorder_;
};
}  // namespace

std::unique_ptr<CaptureController> AppLaunchServices::makeCaptureController(AppState&) {
    quickcapture::CaptureControllerServices services;
    std::unique_ptr<PanelVoiceRecorder> voice;
    if (meetings_->recorder) voice = std::make_unique<PanelVoiceRecorder>(*meetings_->recorder);
    services.recorder = voice.get();
    services.transcribe = [this](const QStringList& files) {
        if (meetings_->queue) meetings_->queue->enqueuePaths(files);
    };
    services.enrichLink = enrichLinkOfNote;
    services.noteHasTasks = [](const QUuid& id) { return !TasksLibrary::shared().tasksForNote(id).isEmpty(); };
    services.fileTasks = [this](const Note& note) {
        auto filing = fileTasksOfNote(tasks_ ? tasks_->intelligence.get() : nullptr, note);
        Q_UNUSED(filing);
    };
    services.chooseFiles = []() -> std::optional<QStringList> {
        QFileDialog dialog(nullptr, QCoreApplication::translate("CapturePanel", "Add Files"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // The panel stays above every window; a dialog that did not would open hidden behind it.
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        return files;
    };
    services.makePanel = [](quickcapture::CaptureController& controller) {
        return std::make_unique<quickcapture::CapturePanelWindow>(controller);
    };
    auto controller = std::make_unique<quickcapture::CaptureController>(std::move(services));
    // The adapter goes with the controller, after its model.
    if (voice) voice.release()->setParent(controller.get());
    QPointer<quickcapture::CaptureController> capture(controller.get());
    NoteReaderServices::standard().addToNote = [capture](const QUuid& id) {
        if (!capture) return;
        if (const std::optional<Note> note = NotesLibrary::shared().lookupNote(id)) capture->showAppending(*note);
    };
    return controller;
}

}  // namespace corvella
