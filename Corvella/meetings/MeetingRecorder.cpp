#include "Corvella/meetings/MeetingRecorder.h"

#include "Corvella/capture/MeetingAudioWriter.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/WindowedTranscriber.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecovery.h"
#include "Corvella/notes/CallRecord.h"
#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/session/SleepInhibitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>

#include <cmath>

#include <qcoro/qcorofuture.h>

Q_LOGGING_CATEGORY(lcRecorder, "com.corvella.MeetingRecorder")

namespace corvella::meetings {

using namespace std::chrono_literals;
using tessaline::SettingsKey;

namespace {

MeetingRecorder* sharedRecorder = nullptr;

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString describe(const std::exception_ptr& error) {
    return localizedDescription(error);
}

const tessaline::AudioSpectrumComputation::Config spectrumConfig{32,     80,    6000,   0.005f, 0.999f,
                                                                 0.018f, 0.54f, 0.012f, 1.2f};

}  // namespace

// The objects of one recording; the capture thread reaches them through weak references only.
struct MeetingRecorder::Pipeline {
    std::shared_ptr<MeetingAudioWriter> writer;
    std::shared_ptr<SampleQueue> queue;
    std::shared_ptr<WindowedTranscriber> transcriber;
    LocaleLanguage language;
    tessaline::CancellationToken pumpToken = tessaline::CancellationToken::make();
    tessaline::CancellationToken tickerToken;
    std::optional<QCoro::Task<>> pump;
};

QString MeetingRecorder::systemAudioConsentKey() {
    return u"notetaker_system_audio_consent"_qs;
}

MeetingRecorder::MeetingRecorder(Dependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      audioBands_(std::make_shared<ThreadSafeAudioBands>(32)),
      spectrum_(std::make_shared<tessaline::AudioSpectrumComputation>(16000.0, spectrumConfig)) {
    // A note deleted for good while its audio or transcript is still on the way must not come back
    // from its working file at the next launch.
    if (NotesLibrary* library = deps_.env.library) {
        auto check = [this, library] {
            QSet<QUuid> ids = discardedAfterStop_;
            for (const QUuid& id : puttingAway_ + awaitingTranscript_)
                if (!library->lookupNoteIncludingTrash(id)) ids.insert(id);
            assign(discardedAfterStop_, ids);
        };
        connect(library, &NotesLibrary::notesChanged, this, check);
        connect(library, &NotesLibrary::trashedChanged, this, check);
    }
}

MeetingRecorder::~MeetingRecorder() {
    if (capture_) capture_->stop();
    if (pipeline_) {
        pipeline_->pumpToken.cancel();
        pipeline_->tickerToken.cancel();
    }
    if (sharedRecorder == this) sharedRecorder = nullptr;
}

MeetingRecorder* MeetingRecorder::shared() {
    return sharedRecorder;
}

void MeetingRecorder::setShared(MeetingRecorder* recorder) {
    sharedRecorder = recorder;
}

void MeetingRecorder::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    if (onPhaseChange) onPhaseChange(phase);
    emit phaseChanged(phase);
    emit changed();
}

void MeetingRecorder::setFollowUpTarget(std::optional<QUuid> target) {
    assign(followUpTarget_, target);
}

void MeetingRecorder::resetMeters() {
    assign(isListening_, false);
    assign(level_, 0.0f);
    audioBands_->clear();
}

void MeetingRecorder::resetPipeline() {
    capture_.reset();
    pipeline_.reset();
    lastSampleAt_.reset();
    assign(restarts_, 0);
    assign(elapsed_, 0.0);
    assign(isNearingLimit_, false);
    assign(isPausedForCall_, false);
    lastSpaceCheck_.reset();
    resetMeters();
}

std::shared_ptr<void> MeetingRecorder::inhibit(const QString& reason) {
    return deps_.inhibitor ? deps_.inhibitor->hold(reason) : nullptr;
}

std::optional<QString> MeetingRecorder::message() const {
    if (lastError_) return lastError_;
    const bool active = phase_ == Phase::recording || phase_ == Phase::paused;
    if (active && isNearingLimit_)
        return tr("This recording stops in less than 2 minutes, at the length you set in Recording settings.");
    if (active || phase_ == Phase::starting) return notice_;
    return std::nullopt;
}

void MeetingRecorder::dismissMessage() {
    assign(lastError_, std::optional<QString>());
    assign(notice_, std::optional<QString>());
}

void MeetingRecorder::startByHand() {
    auto starting = start(StartOptions{});
    Q_UNUSED(starting);
}

// ---- starting ----

QCoro::Task<> MeetingRecorder::start(StartOptions options) {
    if (phase_ != Phase::idle) co_return;
    QPointer<MeetingRecorder> self(this);
    assign(wantsSystemAudio_,
           tessaline::SettingsKeys::readBool(true, SettingsKey::notetakerCapturesSystemAudio, prefs()));
    assign(wantsMicrophone_,
           tessaline::SettingsKeys::readBool(true, SettingsKey::notetakerCapturesMicrophone, prefs()));
    if (!wantsSystemAudio_ && !wantsMicrophone_) {
        assign(lastError_, std::optional(tr("Corvella has been told not to record anything. Turn on the microphone or "
                                            "your computer's own audio in Recording settings.")));
        co_return;
    }
    if (const auto free = StorageFloor::freeBytes(NoteStore::recordingsInProgressFolder());
        free && *free < StorageFloor::neededToStart) {
        assign(lastError_,
               std::optional(StorageFloor::Failure::notEnoughSpace(*free, StorageFloor::neededToStart).message()));
        co_return;
    }
    setPhase(Phase::starting);
    startedAt_ = clock().continuous();
    abandonStart_ = false;
    assign(lastError_, std::optional<QString>());
    assign(notice_, std::optional<QString>());
    assign(liveTranscript_, QString());
    assign(elapsed_, 0.0);
    assign(restarts_, 0);
    assign(isNearingLimit_, false);
    assign(participantCount_, std::max(1, options.participantCount));
    assign(attendeeDomains_, options.attendeeDomains);
    assign(ownDomain_, options.ownDomain);
    assign(memoryKeys_, options.memoryKeys);
    assign(isCall_, (callInProgress && callInProgress()) || options.onCall || options.participantCount > 1);
    resetMeters();

    // Other people's voices are recorded only with the user's consent, asked once in settings.
    if (wantsSystemAudio_ && !prefs().boolValue(systemAudioConsentKey(), false)) {
        if (!wantsMicrophone_) {
            setPhase(Phase::idle);
            assign(lastError_, std::optional(MeetingCaptureFailure::systemAudioNotPermitted().message()));
            co_return;
        }
        assign(wantsSystemAudio_, false);
        assign(notice_, std::optional(tr("Recording your microphone only. To include your computer's audio, allow it "
                                         "in Recording settings.")));
    }

    NotesLibrary& library = *deps_.env.library;
    Note note = library.createRecordingNote(isCall_ ? NoteKind::meeting : NoteKind::memo, options.title, QString());
    assign(noteID_, std::optional(note.id));
    if (isCall_) {
        CallRecord record{.eventTitle = options.title,
                          .attendeeCount = participantCount_,
                          .attendeeDomains = attendeeDomains_,
                          .ownDomain = ownDomain_};
        if (callApp) record.app = callApp();
        note.callRecord = toJson(record);
        library.saveNote(note, false);
    }
    if (options.spaceName) {
        for (const Space& space : library.spaces()) {
            if (space.name.compare(*options.spaceName, Qt::CaseInsensitive) != 0) continue;
            note.spaceID = library.existingSpaceID(space.id);
            library.saveNote(note, true);
            break;
        }
    }
    const LocaleLanguage language(dictationLanguageCodes(prefs()).first());

    auto pipeline = std::make_shared<Pipeline>();
    pipeline->language = language;
    try {
        QDir().mkpath(NoteStore::recordingsInProgressFolder());
        const QString working = NoteStore::newWorkingRecordingURL(note.id);
        pipeline->writer = std::make_shared<MeetingAudioWriter>(working);
        pipeline_ = pipeline;
        pipeline->writer->setFailureHandler([self](QString) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (!self) return;
                    auto stopping = self->storageRanOut();
                    Q_UNUSED(stopping);
                },
                Qt::QueuedConnection);
        });
        pipeline->queue = std::make_shared<SampleQueue>();
        MeetingCheckpoint first;
        first.languageCode = language.minimalIdentifier();
        first.kind = note.kind;
        first.title = options.title;
        first.createdAt = note.createdAt;
        MeetingCheckpointer::write(first, working);
        auto checkpointer = std::make_shared<MeetingCheckpointer>(working, first);
        pipeline->transcriber = std::make_shared<WindowedTranscriber>(
            deps_.env.router, language, AsrGate::Priority::background,
            [checkpointer](const std::vector<TranscriptSegment>& segments, double through) {
                checkpointer->record(segments, through);
            },
            deps_.env.gateRef());
        beginCapture();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        tearDownWriter();
        library.deletePermanently(note.id);
        resetPipeline();
        assign(noteID_, std::optional<QUuid>());
        setPhase(Phase::idle);
        assign(lastError_, std::optional(describe(error)));
        qCCritical(lcRecorder, "notetaker could not start: %s", qUtf8Printable(describe(error)));
        try {
            std::rethrow_exception(error);
        } catch (const MeetingCaptureFailure& failure) {
            if (failure.kind() == MeetingCaptureFailureCode::startFailed)
                tessaline::ErrorReporter::shared().capture(failure, u"notetaker.start"_qs);
        } catch (const std::exception& other) {
            tessaline::ErrorReporter::shared().capture(other, u"notetaker.start"_qs);
        }
        co_return;
    }
    {
        auto router = deps_.env.router;
        auto prewarm = [](std::shared_ptr<EngineRouter> router, LocaleLanguage language) -> QCoro::Task<> {
            auto warming = router->prewarmNow(language);
            co_await std::move(warming);
        };
        auto warming = prewarm(router, language);
        Q_UNUSED(warming);
    }
    setPhase(Phase::recording);
    pipeline->pump.emplace(runPump(pipeline->pumpToken, pipeline->queue, pipeline->transcriber));
    launchTicker();
    qCInfo(lcRecorder, "notetaker started, microphone %d, system audio %d", int(wantsMicrophone_),
           int(wantsSystemAudio_));
}

void MeetingRecorder::launchTicker() {
    if (!pipeline_) return;
    pipeline_->tickerToken.cancel();
    pipeline_->tickerToken = tessaline::CancellationToken::make();
    auto ticking = runTicker(pipeline_->tickerToken);
    Q_UNUSED(ticking);
}

// ---- capture and the sample path ----

void MeetingRecorder::beginCapture() {
    if (!pipeline_ || !pipeline_->queue || !pipeline_->writer)
        throw MeetingCaptureFailure::startFailed(u"no file to record into"_qs);
    std::unique_ptr<MeetingAudioCapture> capture = deps_.makeCapture({wantsMicrophone_, wantsSystemAudio_});
    spectrum_->reset();
    audioBands_->clear();
    std::weak_ptr<SampleQueue> queue = pipeline_->queue;
    std::weak_ptr<MeetingAudioWriter> writer = pipeline_->writer;
    QPointer<MeetingRecorder> self(this);
    auto spectrum = spectrum_;
    auto bands = audioBands_;
    auto posted = levelPosted_;
    auto pending = pendingLevel_;
    capture->onInputLost = [self](MeetingAudioCapture::Input input) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, input] {
                if (self) self->inputLost(input);
            },
            Qt::QueuedConnection);
    };
    capture->start([=](const float* samples, std::size_t count) {
        if (auto q = queue.lock()) q->append(samples, count);
        if (auto w = writer.lock()) w->append(samples, count);
        if (spectrum->process(samples, std::ptrdiff_t(count))) {
            const std::vector<float> current = spectrum->currentBands();
            bands->setBands(current.data(), current.size());
        }
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
        float rms = count > 0 ? float(std::sqrt(sum / double(count))) : 0.0f;
        if (!std::isfinite(rms)) rms = 0;
        pending->store(std::min(rms, 1.0f));
        // One wake-up of the main thread at a time: deliveries in between only update the level.
        if (posted->exchange(true)) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, posted, pending] {
                posted->store(false);
                if (!self || self->phase_ != Phase::recording) return;
                self->lastSampleAt_ = self->clock().continuous();
                self->assign(self->restarts_, 0);
                self->assign(self->isListening_, true);
                const float level = pending->load();
                self->assign(self->level_, self->level_ + (level - self->level_) * 0.35f);
            },
            Qt::QueuedConnection);
    });
    capture_ = std::move(capture);
    lastSampleAt_ = clock().continuous();
}

void MeetingRecorder::inputLost(MeetingAudioCapture::Input input) {
    if (phase_ != Phase::recording && phase_ != Phase::paused) return;
    // Alone, the lost input leaves the capture silent: the ticker's reopen takes that case.
    if (!wantsMicrophone_ || !wantsSystemAudio_) return;
    if (input == MeetingAudioCapture::Input::systemAudio) {
        assign(wantsSystemAudio_, false);
        qCCritical(lcRecorder, "the computer's own audio went away; carrying on with the microphone");
        assign(notice_, std::optional(tr("Your computer's audio went away, so Corvella goes on recording your "
                                         "microphone only.")));
    } else {
        assign(wantsMicrophone_, false);
        qCCritical(lcRecorder, "the microphone went away; carrying on with the computer's own audio");
        assign(notice_, std::optional(tr("Your microphone went away, so Corvella goes on recording your computer's "
                                         "audio only.")));
    }
}

void MeetingRecorder::tearDownWriter() {
    if (!pipeline_ || !pipeline_->writer) return;
    auto writer = pipeline_->writer;
    writer->runSync([&writer] { writer->close(); });
    writer->releaseOwnership();
    MeetingRecovery::removeWorkingFile(writer->workingURL());
}

// ---- the pump and the ticker ----

QCoro::Task<> MeetingRecorder::runPump(tessaline::CancellationToken token, std::shared_ptr<SampleQueue> queue,
                                       std::shared_ptr<WindowedTranscriber> transcriber) {
    QPointer<MeetingRecorder> self(this);
    while (true) {
        try {
            auto sleeping = clock().sleep(500ms, token);
            co_await std::move(sleeping);
        } catch (const tessaline::CancellationError&) {
        }
        if (!self || !queue || !transcriber) break;
        SampleQueue::Drained drained = queue->drain();
        if (!drained.samples.empty()) {
            if (drained.droppedSinceTake > 0)
                qCCritical(lcRecorder, "the recogniser fell behind and %llds were dropped",
                           (long long)(drained.droppedSinceTake / 16000));
            try {
                auto appending = transcriber->append(std::move(drained.samples), drained.droppedSinceTake);
                co_await std::move(appending);
                if (self &&
                    tessaline::SettingsKeys::readBool(true, SettingsKey::notetakerLiveTranscript, self->prefs()))
                    self->assign(self->liveTranscript_, transcriber->settledText());
            } catch (...) {
                qCCritical(lcRecorder, "a window did not decode: %s",
                           qUtf8Printable(describe(std::current_exception())));
            }
        }
        if (token.isCancelled()) break;
    }
}

bool MeetingRecorder::isOutOfStorage() {
    const tessaline::Duration now = clock().continuous();
    if (lastSpaceCheck_ && now - *lastSpaceCheck_ < 60s) return false;
    lastSpaceCheck_ = now;
    const auto free = StorageFloor::freeBytes(NoteStore::recordingsInProgressFolder());
    return free && *free < StorageFloor::neededToGoOn;
}

QCoro::Task<> MeetingRecorder::runTicker(tessaline::CancellationToken token) {
    QPointer<MeetingRecorder> self(this);
    while (true) {
        try {
            auto sleeping = clock().sleep(1s, token);
            co_await std::move(sleeping);
        } catch (const tessaline::CancellationError&) {
        }
        if (!self || phase_ != Phase::recording) co_return;
        if (pipeline_ && pipeline_->writer) assign(elapsed_, double(pipeline_->writer->framesWritten()) / 16000.0);
        if (isOutOfStorage()) {
            auto stopping = storageRanOut();
            co_await std::move(stopping);
            co_return;
        }
        if (lastSampleAt_ && clock().continuous() - *lastSampleAt_ > 5s) {
            auto reopening = reopenMicrophone();
            co_await std::move(reopening);
            if (!self) co_return;
        }
        if (phase_ != Phase::recording) co_return;
        if (const std::optional<double> limit = lengthLimit ? lengthLimit(prefs()) : std::nullopt) {
            assign(isNearingLimit_, elapsed_ >= *limit - 120);
            if (elapsed_ >= *limit) {
                qCInfo(lcRecorder, "notetaker reached its limit and stopped itself");
                auto stopping = stop();
                co_await std::move(stopping);
                if (self)
                    assign(lastError_,
                           std::optional(
                               tr("This recording reached the length you set and was stopped. It has been kept.")));
                co_return;
            }
        }
        if (token.isCancelled()) co_return;
    }
}

QCoro::Task<> MeetingRecorder::storageRanOut() {
    if (phase_ != Phase::recording && phase_ != Phase::paused) co_return;
    QPointer<MeetingRecorder> self(this);
    qCCritical(lcRecorder, "storage ran out; stopping and keeping what was recorded");
    auto stopping = stop();
    co_await std::move(stopping);
    if (self)
        assign(lastError_, std::optional(tr("Your storage is full, so the recording stopped. Everything up to that "
                                            "point has been kept.")));
}

QCoro::Task<> MeetingRecorder::reopenMicrophone() {
    if (restarts_ > 2) {
        QPointer<MeetingRecorder> self(this);
        qCCritical(lcRecorder, "the microphone did not come back; keeping what was recorded");
        auto stopping = stop();
        co_await std::move(stopping);
        if (self)
            assign(lastError_, std::optional(tr("Corvella stopped hearing this meeting and ended the recording. "
                                                "Everything up to that point has been kept.")));
        co_return;
    }
    assign(restarts_, restarts_ + 1);
    resetMeters();
    if (capture_) capture_->stop();
    capture_.reset();
    try {
        beginCapture();
        qCInfo(lcRecorder, "the microphone was reopened, attempt %d", restarts_);
    } catch (...) {
        const QString text = describe(std::current_exception());
        // The input that failed is the one left out; the other is tried alone at the next attempt.
        bool systemAudioFailed = false;
        try {
            throw;
        } catch (const MeetingCaptureFailure& failure) {
            systemAudioFailed = failure.kind() == MeetingCaptureFailureCode::tapUnavailable;
        } catch (...) {
        }
        if (wantsMicrophone_ && wantsSystemAudio_ && systemAudioFailed) {
            assign(wantsSystemAudio_, false);
            qCCritical(lcRecorder, "the computer's own audio would not reopen; carrying on with the microphone: %s",
                       qUtf8Printable(text));
        } else if (wantsMicrophone_ && wantsSystemAudio_) {
            assign(wantsMicrophone_, false);
            qCCritical(lcRecorder, "the microphone would not reopen; carrying on with the computer's own audio: %s",
                       qUtf8Printable(text));
        } else {
            qCCritical(lcRecorder, "the microphone would not reopen: %s", qUtf8Printable(text));
        }
        lastSampleAt_ = clock().continuous();
    }
}

// ---- stopping ----

void MeetingRecorder::stop(std::function<void(std::optional<QUuid>)> done) {
    auto run = [](QPointer<MeetingRecorder> self, std::function<void(std::optional<QUuid>)> done) -> QCoro::Task<> {
        auto stopping = self->stop();
        std::optional<Note> note = co_await std::move(stopping);
        if (done) done(note ? std::optional(note->id) : std::nullopt);
    };
    auto running = run(QPointer<MeetingRecorder>(this), std::move(done));
    Q_UNUSED(running);
}

QCoro::Task<> MeetingRecorder::drainForStop(std::shared_ptr<Pipeline> pipeline,
                                            std::shared_ptr<QPromise<FinishResult>> promise) {
    pipeline->pumpToken.cancel();
    if (pipeline->pump) {
        QCoro::Task<> pump = std::move(*pipeline->pump);
        pipeline->pump.reset();
        co_await std::move(pump);
    }
    FinishResult result;
    if (pipeline->queue && pipeline->transcriber) {
        SampleQueue::Drained drained = pipeline->queue->drain();
        if (!drained.samples.empty()) {
            try {
                auto appending = pipeline->transcriber->append(std::move(drained.samples), drained.droppedSinceTake);
                co_await std::move(appending);
            } catch (...) {
            }
        }
        result.dropped = pipeline->queue->dropped();
        if (result.dropped > 0)
            qCCritical(lcRecorder, "the recogniser fell %llds behind and that audio is not in the transcript",
                       (long long)(result.dropped / 16000));
    }
    if (pipeline->transcriber) {
        auto finishing =
            MeetingRecovery::finishTranscript(*pipeline->transcriber, *deps_.env.router, pipeline->language);
        result.transcript = co_await std::move(finishing);
    } else {
        result.transcript.locale = LocaleLanguage(u"en"_qs);
    }
    promise->addResult(result);
    promise->finish();
}

QCoro::Task<std::optional<MeetingRecorder::FinishResult>> MeetingRecorder::waitForTranscript(
    QFuture<FinishResult> finishing) {
    // The first of the result and the deadline wins; a late result is still awaited by the put-away.
    struct Race {
        std::optional<std::coroutine_handle<>> waiter;
        bool settled = false;
        std::optional<FinishResult> value;
    };
    auto race = std::make_shared<Race>();
    auto settle = [race](std::optional<FinishResult> value) {
        if (race->settled) return;
        race->settled = true;
        race->value = std::move(value);
        if (race->waiter) {
            auto h = *race->waiter;
            race->waiter.reset();
            h.resume();
        }
    };
    tessaline::TimerHandle timer = clock().schedule(2500ms, this, [settle] { settle(std::nullopt); });
    auto watching = [](QFuture<FinishResult> f,
                       std::function<void(std::optional<FinishResult>)> settle) -> QCoro::Task<> {
        FinishResult r = co_await f;
        settle(r);
    };
    auto watcher = watching(finishing, settle);
    Q_UNUSED(watcher);
    struct Awaiter {
        std::shared_ptr<Race> race;
        bool await_ready() const noexcept { return race->settled; }
        void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
        void await_resume() const noexcept {}
    };
    Awaiter awaiter{race};
    co_await awaiter;
    timer.cancel();
    co_return race->value;
}

QCoro::Task<std::optional<Note>> MeetingRecorder::stop() {
    if (phase_ == Phase::starting) {
        abandonStart_ = true;
        co_return std::nullopt;
    }
    if (phase_ != Phase::recording && phase_ != Phase::paused) co_return std::nullopt;
    QPointer<MeetingRecorder> self(this);
    setPhase(Phase::finishing);
    const tessaline::Duration t0 = clock().continuous();
    std::shared_ptr<void> activity = inhibit(u"Finishing a meeting"_qs);
    if (capture_) capture_->stop();
    std::shared_ptr<Pipeline> pipeline = pipeline_;
    if (pipeline) pipeline->tickerToken.cancel();
    double seconds = 0;
    if (pipeline && pipeline->writer) {
        auto writer = pipeline->writer;
        writer->runSync([&writer] { writer->close(); });
        seconds = double(writer->framesWritten()) / 16000.0;
    }
    const bool keepAudio = tessaline::SettingsKeys::readBool(true, SettingsKey::notetakerKeepsAudio, prefs());
    const tessaline::Duration t1 = clock().continuous();
    auto promise = std::make_shared<QPromise<FinishResult>>();
    promise->start();
    QFuture<FinishResult> finishing = promise->future();
    {
        auto draining = drainForStop(pipeline ? pipeline : std::make_shared<Pipeline>(), promise);
        Q_UNUSED(draining);
    }
    const std::optional<QUuid> recordedInto = noteID_;
    auto waiting = waitForTranscript(finishing);
    std::optional<FinishResult> inTime = co_await std::move(waiting);
    if (!self) co_return std::nullopt;
    const tessaline::Duration tailWindow = clock().continuous() - t1;
    NotesLibrary& library = *deps_.env.library;

    // Discarded while the transcript was awaited: nothing is saved; the discard already deleted it.
    if (recordedInto && discardedWhileFinishing_.remove(*recordedInto)) co_return std::nullopt;

    std::optional<Note> found = recordedInto ? library.lookupNote(*recordedInto) : std::nullopt;
    Note note = found ? *found
                      : library.createRecordingNote(isCall_ ? NoteKind::meeting : NoteKind::memo, QString(), QString());
    if (followUpTarget_ && *followUpTarget_ != note.id) {
        if (std::optional<Note> target = library.lookupNote(*followUpTarget_)) {
            auto appending = appendFollowUp(note, *target, keepAudio, seconds, finishing);
            Note updated = co_await std::move(appending);
            co_return updated;
        }
    }
    assign(followUpTarget_, std::optional<QUuid>());
    Transcript transcript;
    if (inTime) {
        transcript = inTime->transcript;
    } else if (pipeline && pipeline->transcriber) {
        transcript.segments = pipeline->transcriber->segments();
        transcript.locale = deps_.env.router->detectLanguage(pipeline->transcriber->settledText(), pipeline->language);
        qCInfo(lcRecorder, "stop didn't wait for the recogniser; the transcript follows");
    } else {
        transcript.locale = LocaleLanguage(u"en"_qs);
    }
    note.duration = seconds;
    note.audioFileName.reset();
    fillNote(note, transcript, inTime.has_value(), seconds);
    const tessaline::Duration s0 = clock().continuous();
    library.saveNote(note, true);
    const tessaline::Duration save = clock().continuous() - s0;
    const tessaline::Duration stopToTranscript = clock().continuous() - t0;
    std::shared_ptr<MeetingAudioWriter> writer = pipeline ? pipeline->writer : nullptr;
    if (!inTime) {
        QSet<QUuid> awaiting = awaitingTranscript_;
        awaiting.insert(note.id);
        assign(awaitingTranscript_, awaiting);
    }
    const std::optional<Note> readBack = library.lookupNote(note.id);
    resetPipeline();
    setPhase(Phase::idle);
    qCInfo(lcRecorder, "notetaker finished, %llds, %lld segments",
           (long long)(readBack && readBack->duration ? *readBack->duration : 0),
           (long long)(readBack ? readBack->transcript.size() : 0));
    const Note finished = readBack.value_or(note);
    if (inTime) scheduleSummaryAndTasks(finished, summaryWaitAtStop);
    QSet<QUuid> putting = puttingAway_;
    putting.insert(finished.id);
    assign(puttingAway_, putting);
    StopLatency latency;
    latency.recordedSeconds = seconds;
    latency.tailWindow = tailWindow;
    latency.save = save;
    latency.stopToTranscript = stopToTranscript;
    auto background = putAwayInBackground(finishing, !inTime, finished, seconds, writer, keepAudio, latency,
                                          inhibit(u"Putting a recording away"_qs));
    Q_UNUSED(background);
    co_return finished;
}

void MeetingRecorder::fillNote(Note& note, const Transcript& transcript, bool complete, double seconds) {
    MeetingRecovery::fillTranscript(note, transcript, prefs());
    note.languageCode = transcript.locale.minimalIdentifier();
    if (complete && note.kind == NoteKind::meeting && note.transcriptText().size() <= 39 && seconds < 60) {
        note.kind = NoteKind::memo;
        note.callRecord.reset();
        qCInfo(lcRecorder, "a call that caught almost nothing; filing it as a memo");
    }
    if (hasFallbackTitle(note)) note.title = Note::fallbackTitle(note.fullText(), note.kind, note.createdAt);
}

QCoro::Task<> MeetingRecorder::putAwayInBackground(QFuture<FinishResult> finishing, bool wasLate, Note note,
                                                   double seconds, std::shared_ptr<MeetingAudioWriter> writer,
                                                   bool keepAudio, StopLatency latency,
                                                   std::shared_ptr<void> inhibition) {
    QPointer<MeetingRecorder> self(this);
    FinishResult result = co_await finishing;
    if (wasLate && self) self->landLateTranscript(note.id, result.transcript, seconds);
    std::optional<tessaline::Duration> compress;
    if (self) {
        auto putting = self->putAwayAudio(writer, note, keepAudio);
        compress = co_await std::move(putting);
        if (self) {
            QSet<QUuid> ids = self->puttingAway_;
            ids.remove(note.id);
            self->assign(self->puttingAway_, ids);
        }
    }
    latency.compress = compress;
    latency.droppedSamples = result.dropped;
    logStopToTranscript(latency);
    inhibition.reset();
}

void MeetingRecorder::landLateTranscript(const QUuid& id, const Transcript& transcript, double seconds) {
    QSet<QUuid> awaiting = awaitingTranscript_;
    awaiting.remove(id);
    assign(awaitingTranscript_, awaiting);
    std::optional<Note> note = deps_.env.library->lookupNote(id);
    if (!note) return;
    fillNote(*note, transcript, true, seconds);
    deps_.env.library->saveNote(*note, true);
    qCInfo(lcRecorder, "late transcript in, %lld segments", (long long)note->transcript.size());
    scheduleSummaryAndTasks(*note, summaryWaitAtStop);
    if (onTranscriptLanded) onTranscriptLanded(*note);
}

QCoro::Task<std::optional<tessaline::Duration>> MeetingRecorder::putAwayAudio(
    std::shared_ptr<MeetingAudioWriter> writer, Note note, bool keepAudio) {
    if (!writer) co_return std::nullopt;
    if (!keepAudio) {
        MeetingRecovery::removeWorkingFile(writer->workingURL());
        writer->releaseOwnership();
        co_return std::nullopt;
    }
    QPointer<MeetingRecorder> self(this);
    auto putting = MeetingRecovery::putAway(writer->workingURL(), note.id, deps_.env);
    const MeetingRecovery::PutAway outcome = co_await std::move(putting);
    std::optional<tessaline::Duration> result;
    switch (outcome.kind) {
        case MeetingRecovery::PutAway::Kind::attached:
            result = outcome.compress;
            break;
        case MeetingRecovery::PutAway::Kind::nothingToKeep:
            break;
        case MeetingRecovery::PutAway::Kind::failed:
            qCCritical(lcRecorder, "a recording was left for recovery: %s", "failed");
            break;
        case MeetingRecovery::PutAway::Kind::noteGone:
            if (self && self->discardedAfterStop_.contains(note.id)) {
                QSet<QUuid> ids = self->discardedAfterStop_;
                ids.remove(note.id);
                self->assign(self->discardedAfterStop_, ids);
                MeetingRecovery::removeWorkingFile(writer->workingURL());
            } else {
                qCCritical(lcRecorder, "a recording was left for recovery: %s", "noteGone");
            }
            break;
    }
    writer->releaseOwnership();
    co_return result;
}

QCoro::Task<Note> MeetingRecorder::appendFollowUp(Note own, Note target, bool keepAudio, double seconds,
                                                  QFuture<FinishResult> finishing) {
    QPointer<MeetingRecorder> self(this);
    FinishResult result = co_await finishing;
    NotesLibrary& library = *deps_.env.library;
    MeetingRecovery::fillTranscript(own, result.transcript, prefs());
    library.saveNote(own, true);
    std::shared_ptr<MeetingAudioWriter> writer = pipeline_ ? pipeline_->writer : nullptr;
    auto putting = putAwayAudio(writer, own, keepAudio);
    co_await std::move(putting);
    const Note ownNow = library.lookupNote(own.id).value_or(own);
    const std::optional<QString> audio = library.recordingURL(ownNow);
    auto filing = library.fileRecording(target, ownNow.transcript, audio, seconds);
    NotesLibrary::FiledRecording filed = co_await std::move(filing);
    // A target that vanished meanwhile got nothing: the follow-up stays as a note of its own.
    const bool wasFiled = library.lookupNote(target.id).has_value();
    if (filed.replacedFileName)
        library.removeReplacedRecording(*filed.replacedFileName, filed.note.id, summaryWaitAtStop);
    if (wasFiled) library.deletePermanently(ownNow.id);
    if (!self) co_return filed.note;
    assign(followUpTarget_, std::optional<QUuid>());
    assign(noteID_, std::optional(wasFiled ? filed.note.id : ownNow.id));
    resetPipeline();
    setPhase(Phase::idle);
    qCInfo(lcRecorder, "follow-up finished, %llds appended to %s", (long long)seconds,
           qUtf8Printable(idText(target.id)));
    if (wasFiled) {
        scheduleSummaryAndTasks(filed.note, summaryWaitAtStop);
        co_return filed.note;
    }
    Note kept = library.lookupNote(ownNow.id).value_or(ownNow);
    kept.duration = seconds;
    fillNote(kept, result.transcript, true, seconds);
    library.saveNote(kept, true);
    co_return kept;
}

// ---- discard, pause, resume, calls, leftovers ----

void MeetingRecorder::discard() {
    if (phase_ == Phase::idle) return;
    if (phase_ == Phase::starting) {
        abandonStart_ = true;
        return;
    }
    const bool wasFinishing = phase_ == Phase::finishing;
    if (capture_) capture_->stop();
    if (pipeline_) {
        pipeline_->pumpToken.cancel();
        pipeline_->tickerToken.cancel();
    }
    tearDownWriter();
    if (noteID_) {
        if (wasFinishing) discardedWhileFinishing_.insert(*noteID_);
        if (deps_.env.library->lookupNote(*noteID_)) deps_.env.library->deletePermanently(*noteID_);
    }
    resetPipeline();
    assign(noteID_, std::optional<QUuid>());
    assign(followUpTarget_, std::optional<QUuid>());
    setPhase(Phase::idle);
    assign(liveTranscript_, QString());
}

void MeetingRecorder::pause(bool keepCapture) {
    if (phase_ != Phase::recording) return;
    if (capture_) capture_->stop();
    if (!keepCapture) capture_.reset();
    if (pipeline_) pipeline_->tickerToken.cancel();
    lastSampleAt_.reset();
    if (pipeline_ && pipeline_->writer) assign(elapsed_, double(pipeline_->writer->framesWritten()) / 16000.0);
    resetMeters();
    setPhase(Phase::paused);
    qCInfo(lcRecorder, "notetaker paused at %llds", (long long)elapsed_);
}

void MeetingRecorder::resume() {
    if (phase_ != Phase::paused) return;
    if (capture_) capture_->stop();
    capture_.reset();
    try {
        beginCapture();
    } catch (...) {
        const QString text = describe(std::current_exception());
        assign(lastError_, std::optional(text));
        qCCritical(lcRecorder, "notetaker could not resume: %s", qUtf8Printable(text));
        return;
    }
    assign(lastError_, std::optional<QString>());
    assign(restarts_, 0);
    assign(isPausedForCall_, false);
    setPhase(Phase::recording);
    launchTicker();
    qCInfo(lcRecorder, "notetaker resumed at %llds", (long long)elapsed_);
}

bool MeetingRecorder::noteCallStarted(const std::optional<QString>& app) {
    if (phase_ == Phase::idle || phase_ == Phase::finishing || isCall_) return false;
    assign(isCall_, true);
    if (noteID_) {
        if (std::optional<Note> note = deps_.env.library->lookupNote(*noteID_);
            note && note->kind != NoteKind::meeting) {
            note->kind = NoteKind::meeting;
            note->callRecord = toJson(CallRecord{.app = app});
            deps_.env.library->saveNote(*note, false);
        }
    }
    qCInfo(lcRecorder, "a call started during this recording; filing it as a meeting");
    return true;
}

void MeetingRecorder::finishLeftoverRecordings() {
    // A leftover is matched with its note in the library: not before the library has read its notes.
    if (NotesLibrary* library = deps_.env.library; library && library->isLoading()) {
        library->afterLoading(this, [this] { finishLeftoverRecordings(); });
        return;
    }
    auto finishing = finishLeftovers();
    Q_UNUSED(finishing);
}

QCoro::Task<> MeetingRecorder::finishLeftovers() {
    if (adoptLeftoverDictations) adoptLeftoverDictations();
    if (phase_ != Phase::idle) co_return;
    QPointer<MeetingRecorder> self(this);
    QPointer<NotesLibrary> library(deps_.env.library);
    const QList<NotesLibrary::LeftoverRecording> leftovers = library->leftoverRecordings();
    if (leftovers.isEmpty()) co_return;
    qCInfo(lcRecorder, "finishing %lld recording(s) the app did not", (long long)leftovers.size());
    const MeetingEnvironment env = deps_.env;
    for (const NotesLibrary::LeftoverRecording& leftover : leftovers) {
        if (!library) co_return;
        auto recovering = MeetingRecovery::recover(leftover.note, leftover.workingFile, env);
        std::optional<Note> note = co_await std::move(recovering);
        if (note && self) self->scheduleSummaryAndTasks(*note, tessaline::Duration::zero());
    }
}

}  // namespace corvella::meetings

#include "moc_MeetingRecorder.cpp"
