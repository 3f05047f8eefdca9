#include "Corvella/meetings/PendingTranscriptionsModel.h"

#include "Corvella/meetings/AudioFileTypes.h"
#include "Corvella/meetings/TranscriptionQueue.h"
#include "TessalineErrors/LogFormats.h"

#include <QFileInfo>

#include <cmath>

namespace corvella {

namespace {
QString key(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}
}  // namespace

PendingTranscriptionsModel::PendingTranscriptionsModel(meetings::TranscriptionQueue* queue, QObject* parent)
    : KeyedListModel(parent), queue_(queue) {
    combining_ = queue_->combining();
    sync();
    connect(queue_, &meetings::TranscriptionQueue::jobsChanged, this, &PendingTranscriptionsModel::sync);
    connect(queue_, &meetings::TranscriptionQueue::jobChanged, this, [this](const QUuid& id) {
        rowChanged(key(id));
        syncCombining();
    });
}

// The rows follow the queue's list by job, so a row's hover and its leaving animation belong to its job.
const TranscriptionJob* PendingTranscriptionsModel::job(int row) const {
    if (!queue_ || row < 0 || row >= count()) return nullptr;
    const QList<TranscriptionJob>& jobs = queue_->jobs();
    const QString& id = keys()[row];
    if (row < jobs.size() && key(jobs[row].id) == id) return &jobs[row];
    for (const TranscriptionJob& job : jobs)
        if (key(job.id) == id) return &job;
    return nullptr;
}

void PendingTranscriptionsModel::sync() {
    QStringList now;
    if (queue_) {
        now.reserve(queue_->jobs().size());
        for (const TranscriptionJob& job : queue_->jobs()) now.append(key(job.id));
    }
    applyRows(now);
    syncCombining();
}

void PendingTranscriptionsModel::syncCombining() {
    if (queue_ && queue_->combining() != combining_) {
        combining_ = queue_->combining();
        emit combiningChanged();
    }
}

QVariant PendingTranscriptionsModel::data(const QModelIndex& index, int role) const {
    const TranscriptionJob* j = job(index.row());
    if (!j) return {};
    switch (role) {
        case JobIdRole:
            return j->id.toString(QUuid::WithoutBraces);
        case FileNameRole:
            return QFileInfo(j->path).fileName();
        case SymbolRole:
            return symbolFor(j->path);
        case DurationTextRole:
            return durationText(j->duration);
        case StatusRole:
            return statusName(*j);
        case StatusTextRole:
            return statusText(*j);
        case ReasonRole:
            if (const auto* failed = std::get_if<TranscriptionJob::Failed>(&j->status)) return failed->reason;
            return QString();
        case LevelsRole: {
            QList<double> levels;
            for (float level : j->waveform.displayLevels()) levels.append(level);
            return QVariant::fromValue(levels);
        }
        case HeardRole:
            return j->waveform.heard;
        case IsRecognisedRole:
            return std::holds_alternative<TranscriptionJob::Transcribing>(j->status) ||
                   std::holds_alternative<TranscriptionJob::Finished>(j->status);
        default:
            return {};
    }
}

QHash<int, QByteArray> PendingTranscriptionsModel::roleNames() const {
    return {{JobIdRole, "jobId"},   {FileNameRole, "fileName"},
            {SymbolRole, "symbol"}, {DurationTextRole, "durationText"},
            {StatusRole, "status"}, {StatusTextRole, "statusText"},
            {ReasonRole, "reason"}, {LevelsRole, "levels"},
            {HeardRole, "heard"},   {IsRecognisedRole, "isRecognised"}};
}

bool PendingTranscriptionsModel::combining() const {
    return combining_;
}

void PendingTranscriptionsModel::setCombining(bool on) {
    if (queue_) queue_->setCombining(on);
    if (combining_ == on) return;
    combining_ = on;
    emit combiningChanged();
}

QString PendingTranscriptionsModel::countText() const {
    return QString::asprintf("%lld", (long long)count()) + tr(" files");
}

void PendingTranscriptionsModel::stop(const QString& jobId) {
    if (queue_) queue_->stop(QUuid::fromString(jobId));
}

void PendingTranscriptionsModel::retry(const QString& jobId) {
    if (queue_) queue_->retry(QUuid::fromString(jobId));
}

void PendingTranscriptionsModel::remove(const QString& jobId) {
    if (queue_) queue_->remove(QUuid::fromString(jobId));
}

QString PendingTranscriptionsModel::statusName(const TranscriptionJob& job) {
    static const char* const names[] = {"queued", "transcribing", "finished", "failed", "cancelled"};
    return QString::fromLatin1(names[job.status.index()]);
}

QString PendingTranscriptionsModel::statusText(const TranscriptionJob& job) {
    return std::visit(
        [](const auto& s) -> QString {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, TranscriptionJob::Queued>)
                return tr("Waiting");
            else if constexpr (std::is_same_v<S, TranscriptionJob::Transcribing>)
                return QString::asprintf("%lld", (long long)(s.progress * 100)) + u'%';
            else if constexpr (std::is_same_v<S, TranscriptionJob::Finished>)
                return tr("Complete");
            else if constexpr (std::is_same_v<S, TranscriptionJob::Cancelled>)
                return tr("Cancelled");
            else
                return QString();
        },
        job.status);
}

QString PendingTranscriptionsModel::symbolFor(const QString& path) {
    return AudioFileTypes::isMovieExtension(QFileInfo(path).suffix()) ? u"film"_qs : u"waveform"_qs;
}

QString PendingTranscriptionsModel::durationText(const std::optional<double>& seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return QString();
    return tessaline::formatRoundedClockDuration(*seconds);
}

}  // namespace corvella

#include "moc_PendingTranscriptionsModel.cpp"
