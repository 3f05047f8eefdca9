#include "Corvella/meetings/TranscriptionQueue.h"

#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/WindowedTranscriber.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/meetings/AudioFileTypes.h"
#include "Corvella/meetings/AudioJoin.h"
#include "Corvella/meetings/MeetingRecovery.h"
#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcQueue, "com.corvella.TranscriptionQueue")

namespace corvella::meetings {

namespace {
template <typename S>
bool is(const TranscriptionJob::Status& status) {
    return std::holds_alternative<S>(status);
}
constexpr int concurrentMeasures = 2;
}  // namespace

TranscriptionQueue::TranscriptionQueue(MeetingEnvironment env, QueueStore store, QObject* parent)
    : QObject(parent), env_(std::move(env)), store_(std::move(store)), persistTimer_(new QTimer(this)) {
    persistTimer_->setSingleShot(true);
    persistTimer_->setInterval(500);
    connect(persistTimer_, &QTimer::timeout, this, &TranscriptionQueue::persist);
    quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::settle,
                                             QStringLiteral("the transcription queue's file"),
                                             [this] { return persistBeforeQuit(); });
    jobs_ = store_.load(defaultLanguage());
    // Results held for a combined note when the application quit are held again; their note is
    // written at the end of the next run.
    for (const TranscriptionJob& job : std::as_const(jobs_))
        if (const auto* finished = std::get_if<TranscriptionJob::Finished>(&job.status))
            held_.append(
                {job.id, job.path, convert(finished->transcript), finished->transcript.locale.minimalIdentifier()});
    const bool anyQueued =
        std::any_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return is<TranscriptionJob::Queued>(j.status); });
    if (anyQueued || !held_.isEmpty()) {
        auto running = run();
        Q_UNUSED(running);
    }
}

TranscriptionQueue::~TranscriptionQueue() {
    if (persistTimer_->isActive()) persist();
}

QString TranscriptionQueue::defaultLanguage() const {
    return dictationLanguageCodes(env_.prefs()).first();
}

TranscriptionJob* TranscriptionQueue::find(const QUuid& id) {
    for (TranscriptionJob& job : jobs_)
        if (job.id == id) return &job;
    return nullptr;
}

void TranscriptionQueue::persist() {
    persistTimer_->stop();
    QList<TranscriptionJob> kept = jobs_;
    for (const auto& [note, job] : std::as_const(unwritten_)) kept.append(job);
    store_.save(kept);
}

// The runner's writes at each job's start and end are gathered: with thousands of files queued, a
// write of the whole list per step would hold the main thread for most of the run.
void TranscriptionQueue::persistSoon() {
    if (!persistTimer_->isActive()) persistTimer_->start();
}

void TranscriptionQueue::persistOnceWritten(const QUuid& noteID, const QList<TranscriptionJob>& jobs) {
    for (const TranscriptionJob& job : jobs) unwritten_.append({noteID, job});
    QPointer<TranscriptionQueue> self(this);
    env_.library->afterNoteWrite(noteID, [self, noteID] {
        if (!self) return;
        self->unwritten_.removeIf([&](const auto& u) { return u.first == noteID; });
        self->persist();
    });
}

// After the notes' writes queued so far (the library's retry of failed ones among them): the file never
// says a job is done before its note is on disk.
QCoro::Task<> TranscriptionQueue::persistBeforeQuit() {
    QPointer<TranscriptionQueue> self(this);
    auto draining = env_.library->drain();
    co_await std::move(draining);
    if (!self) co_return;
    unwritten_.removeIf([this](const auto& u) { return !env_.library->lastWriteFailed(u.first); });
    persist();
}

void TranscriptionQueue::setStatus(const QUuid& id, TranscriptionJob::Status status) {
    TranscriptionJob* job = find(id);
    if (!job || job->status == status) return;
    job->status = std::move(status);
    emit jobChanged(id);
}

void TranscriptionQueue::removeJob(const QUuid& id) {
    if (jobs_.removeIf([&](const TranscriptionJob& j) { return j.id == id; }) > 0) emit jobsChanged();
}

void TranscriptionQueue::setCombining(bool on) {
    combining_ = on;
}

void TranscriptionQueue::enqueue(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& url : files)
        if (url.isLocalFile()) paths << url.toLocalFile();
    enqueuePaths(paths);
}

void TranscriptionQueue::enqueuePaths(const QStringList& paths, std::optional<QUuid> followUpNoteID) {
    QStringList kept;
    for (const QString& path : paths)
        if (AudioFileTypes::isSupported(path)) kept << path;
    if (kept.isEmpty()) return;
    const QString language = defaultLanguage();
    for (const QString& path : kept) {
        TranscriptionJob job;
        job.path = path;
        job.languageCode = language;
        job.followUpNoteID = followUpNoteID;
        jobs_.append(job);
        toMeasure_.append({job.id, path});
    }
    emit jobsChanged();
    persist();
    measureNext();
    auto running = run();
    Q_UNUSED(running);
}

void TranscriptionQueue::measureNext() {
    while (measuring_ < concurrentMeasures && !toMeasure_.isEmpty()) {
        const auto [id, path] = toMeasure_.takeFirst();
        // A job removed before its turn is not read at all.
        if (!find(id)) continue;
        ++measuring_;
        auto measuring = measureDuration(id, path);
        Q_UNUSED(measuring);
    }
}

QCoro::Task<> TranscriptionQueue::measureDuration(QUuid id, QString path) {
    QPointer<TranscriptionQueue> self(this);
    std::optional<double> seconds;
    try {
        auto reading = AudioFileDecoder::duration(*env_.media, path);
        const double value = co_await std::move(reading);
        if (std::isfinite(value)) seconds = value;
    } catch (...) {
    }
    if (!self) co_return;
    --measuring_;
    if (TranscriptionJob* job = find(id); job && job->duration != seconds) {
        job->duration = seconds;
        emit jobChanged(id);
    }
    persistSoon();
    measureNext();
}

void TranscriptionQueue::stop(const QUuid& id) {
    if (active_ && active_->first == id) active_->second.cancel();
    setStatus(id, TranscriptionJob::Cancelled{});
    persist();
}

void TranscriptionQueue::remove(const QUuid& id) {
    if (active_ && active_->first == id) {
        active_->second.cancel();
        activeRemoved_ = true;
    }
    removeJob(id);
    persist();
}

void TranscriptionQueue::retry(const QUuid& id) {
    setStatus(id, TranscriptionJob::Queued{});
    persist();
    auto running = run();
    Q_UNUSED(running);
}

QCoro::Task<> TranscriptionQueue::run() {
    if (isRunning_) co_return;
    isRunning_ = true;
    QPointer<TranscriptionQueue> self(this);
    bool anyFinished = false, anyFailed = false;
    while (true) {
        while (true) {
            auto next = std::find_if(jobs_.begin(), jobs_.end(),
                                     [](const TranscriptionJob& j) { return is<TranscriptionJob::Queued>(j.status); });
            if (next == jobs_.end()) break;
            const QUuid id = next->id;
            const tessaline::CancellationToken token = tessaline::CancellationToken::make();
            active_ = std::pair{id, token};
            activeRemoved_ = false;
            auto running = runJob(id, token);
            co_await std::move(running);
            if (!self) co_return;
            active_.reset();
            // A held or filed job has left the list or is finished; either way it counts. One the user
            // removed while it ran did neither.
            const TranscriptionJob* job = find(id);
            if ((!job && !activeRemoved_) || (job && is<TranscriptionJob::Finished>(job->status))) anyFinished = true;
            if (job && is<TranscriptionJob::Failed>(job->status)) anyFailed = true;
        }
        auto combining = finishCombining();
        co_await std::move(combining);
        if (!self) co_return;
        // A job queued while the combined note was written is picked up by this run.
        if (std::none_of(jobs_.begin(), jobs_.end(),
                         [](const auto& j) { return is<TranscriptionJob::Queued>(j.status); }))
            break;
    }
    if (persistTimer_->isActive()) persist();
    if ((anyFailed || anyFinished) && onRunEnded) onRunEnded(anyFailed);
    isRunning_ = false;
}

bool TranscriptionQueue::stopIfCancelled(const QUuid& id, const tessaline::CancellationToken& token) {
    if (!token.isCancelled()) return false;
    if (TranscriptionJob* job = find(id); job && is<TranscriptionJob::Transcribing>(job->status)) {
        job->waveform = pendingWaveform_;
        setStatus(id, TranscriptionJob::Cancelled{});
        persistSoon();
    }
    return true;
}

void TranscriptionQueue::reportProgress(const QUuid& id, const std::vector<float>& chunk, double fraction) {
    pendingWaveform_.add(chunk, fraction);
    const int percent = int(fraction * 100);
    if (percent == lastReportedPercent_) return;
    lastReportedPercent_ = percent;
    TranscriptionJob* job = find(id);
    if (!job || !is<TranscriptionJob::Transcribing>(job->status)) return;
    job->waveform = pendingWaveform_;
    job->status = TranscriptionJob::Transcribing{fraction};
    emit jobChanged(id);
}

QCoro::Task<> TranscriptionQueue::runJob(QUuid id, tessaline::CancellationToken token) {
    QPointer<TranscriptionQueue> self(this);
    pendingWaveform_ = WaveformDigest::empty();
    if (stopIfCancelled(id, token)) co_return;
    TranscriptionJob* job = find(id);
    if (!job) co_return;
    const QString path = job->path;
    const LocaleLanguage language(job->languageCode);
    job->status = TranscriptionJob::Transcribing{0};
    job->waveform = pendingWaveform_;
    lastReportedPercent_ = -1;
    emit jobChanged(id);
    persistSoon();
    auto transcriber = std::make_shared<WindowedTranscriber>(env_.router, language, AsrGate::Priority::background,
                                                             WindowedTranscriber::OnSettle{}, env_.gateRef());
    std::exception_ptr failure;
    Transcript transcript;
    try {
        AudioFileDecoder::ChunkHandler handler = [self, transcriber, id, token](std::vector<float> samples,
                                                                                double fraction) -> QCoro::Task<bool> {
            std::vector<float> copy = samples;
            auto appending = transcriber->append(std::move(samples));
            co_await std::move(appending);
            if (self) self->reportProgress(id, copy, fraction);
            // A queue that went away (the application quit) stops reading the file.
            co_return self && !token.isCancelled();
        };
        auto decoding = AudioFileDecoder::decode(*env_.media, path, handler);
        co_await std::move(decoding);
        if (!self || stopIfCancelled(id, token)) co_return;
        pendingWaveform_.finish();
        if (TranscriptionJob* j = find(id)) j->waveform = pendingWaveform_;
        if (transcriber->pending().size() >= std::size_t(WindowedTranscriber::minimumFinalSamples)) {
            auto last = transcriber->transcribePending(true);
            co_await std::move(last);
        }
        transcript.segments = transcriber->segments();
        transcript.locale = env_.router->detectLanguage(transcriber->settledText(), language);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || stopIfCancelled(id, token)) co_return;
    if (failure) {
        const QString reason = localizedDescription(failure);
        qCCritical(lcQueue, "transcription failed: %s", qUtf8Printable(reason));
        try {
            std::rethrow_exception(failure);
        } catch (const AudioFileDecoder::DecodeError& error) {
            // Reported without the user's file name.
            tessaline::ErrorReporter::shared().capture(std::runtime_error(error.reportText().toStdString()),
                                                       u"files.transcribe"_qs);
        } catch (const std::exception& error) {
            tessaline::ErrorReporter::shared().capture(error, u"files.transcribe"_qs);
        } catch (...) {
        }
        if (TranscriptionJob* j = find(id)) j->waveform = pendingWaveform_;
        setStatus(id, TranscriptionJob::Failed{reason});
        persistSoon();
        co_return;
    }
    job = find(id);
    if (!job) co_return;
    if (const std::optional<QUuid> followUp = job->followUpNoteID) {
        setStatus(id, TranscriptionJob::Finished{transcript});
        auto appending = appendFollowUp(*followUp, *job, transcript);
        co_await std::move(appending);
    } else if (!convert(transcript).isEmpty()) {  // blank segments of silence are no speech
        setStatus(id, TranscriptionJob::Finished{transcript});
        if (!makeNote(*find(id), transcript)) persistSoon();
    } else {
        setStatus(id,
                  TranscriptionJob::Failed{QCoreApplication::translate("TranscriptionQueue", "No speech found in %1.")
                                               .arg(QFileInfo(path).fileName())});
        persistSoon();
    }
}

QList<NoteSegment> TranscriptionQueue::convert(const Transcript& transcript) const {
    Note scratch;
    MeetingRecovery::fillTranscript(scratch, transcript, env_.prefs());
    return scratch.transcript;
}

std::optional<QUuid> TranscriptionQueue::makeNote(TranscriptionJob job, const Transcript& transcript) {
    const QList<NoteSegment> segments = convert(transcript);
    const QString language = transcript.locale.minimalIdentifier();
    if (combining_) {
        // Held jobs stay in the list as finished until the combined note is written, so that a quit
        // before then does not lose their transcripts.
        held_.append({job.id, job.path, segments, language});
        return std::nullopt;
    }
    const QUuid note = writeNote(segments, job.duration, language, job.path, std::nullopt);
    removeJob(job.id);
    persistOnceWritten(note, {job});
    return note;
}

QCoro::Task<> TranscriptionQueue::appendFollowUp(QUuid noteID, TranscriptionJob job, Transcript transcript) {
    QPointer<TranscriptionQueue> self(this);
    NotesLibrary& library = *env_.library;
    const std::optional<Note> note = library.lookupNote(noteID);
    if (!note) {
        if (transcript.segments.empty())
            removeJob(job.id);
        else
            makeNote(job, transcript);
        persistSoon();
        co_return;
    }
    auto filing = library.fileRecording(*note, convert(transcript), job.path, job.duration);
    co_await std::move(filing);
    if (!self) co_return;
    removeJob(job.id);
    persistOnceWritten(noteID, {job});
}

QUuid TranscriptionQueue::writeNote(QList<NoteSegment> segments, std::optional<double> duration, const QString& language,
                                   std::optional<QString> audio, std::optional<QString> temporary) {
    NotesLibrary& library = *env_.library;
    Note note;
    note.kind = NoteKind::meeting;
    note.createdAt = note.updatedAt = env_.clockRef().now();
    note.transcript = std::move(segments);
    note.dropBlankSegments();
    note.duration = duration;
    note.languageCode = language;
    note.captureState = CaptureState::filed;
    if (audio && AudioFileTypes::isAudioExtension(QFileInfo(*audio).suffix()))
        note.audioFileName = library.keepRecording(*audio, note.id);
    if (note.title.trimmed().isEmpty()) note.title = Note::fallbackTitle(note.fullText(), note.kind, note.createdAt);
    library.saveNote(note, false);
    if (audio && temporary && *audio == *temporary) QFile::remove(*temporary);
    return note.id;
}

QCoro::Task<> TranscriptionQueue::finishCombining() {
    if (held_.isEmpty()) co_return;
    QPointer<TranscriptionQueue> self(this);
    const QList<Held> held = held_;
    held_.clear();
    combining_ = false;
    // The joined file is made in this process's private folder, never under a guessable name.
    const QString temporary = tessaline::Paths::privateTempFolder() + u"/corvella-joined-"_qs +
                              QUuid::createUuid().toString(QUuid::WithoutBraces) + u".m4a"_qs;
    QStringList inputs;
    for (const Held& h : held) inputs << h.path;
    QList<NoteSegment> segments;
    std::optional<double> duration;
    std::optional<QString> audio;
    try {
        MediaAudioJoin join(env_.media);
        auto joining = join.join(inputs, temporary);
        const AudioJoinResult result = co_await std::move(joining);
        for (qsizetype i = 0; i < held.size(); ++i)
            for (NoteSegment segment : held[i].segments) {
                segment.id = QUuid::createUuid();
                segment.start += result.offsets.value(i);
                segment.end += result.offsets.value(i);
                segments.append(segment);
            }
        duration = result.length;
        audio = temporary;
    } catch (...) {
        qCCritical(lcQueue, "could not join the recordings: %s",
                   qUtf8Printable(localizedDescription(std::current_exception())));
        for (const Held& h : held) segments.append(h.segments);
        if (!segments.isEmpty()) duration = segments.last().end;
        audio = held.first().path;
    }
    if (!self) co_return;
    const QUuid note = writeNote(segments, duration, held.first().language, audio, temporary);
    QList<TranscriptionJob> joined;
    for (const Held& h : held)
        if (const TranscriptionJob* job = find(h.job)) joined << *job;
    for (const Held& h : held) removeJob(h.job);
    persistOnceWritten(note, joined);
}

}  // namespace corvella::meetings

#include "moc_TranscriptionQueue.cpp"
