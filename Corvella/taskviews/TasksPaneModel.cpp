#include "Corvella/taskviews/TasksPaneModel.h"

#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TaskTicks.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskRows.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/window/LibraryRecorder.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvella {

TasksPaneModel::TasksPaneModel(QObject* parent)
    : QObject(parent), services_(&TaskViewsServices::current()), triage_([this] { return &library(); }) {
    connect(&triage_, &TaskTriage::changed, this, &TasksPaneModel::changed);
    connect(&triage_, &TaskTriage::added, this, [this] {
        feedbackKind_ = QStringLiteral("success");
        ++feedbackCount_;
    });
    connections_.append(connect(&library(), &TasksLibrary::tasksChanged, this, &TasksPaneModel::changed));
    // A recording started, stopped or refused anywhere turns the bar over at once.
    recorder_ = new LibraryRecorder(services_->meetingRecorder ? services_->meetingRecorder() : nullptr, this);
    wasRecording_ = isRecording();
    connect(recorder_, &LibraryRecorder::changed, this, [this] {
        if (isRecording() == wasRecording_) return;
        wasRecording_ = !wasRecording_;
        emit changed();
    });
}

TasksPaneModel::~TasksPaneModel() {
    for (const auto& c : connections_) disconnect(c);
}

TasksLibrary& TasksPaneModel::library() const {
    return services_->tasks();
}

QObject* TasksPaneModel::ticks() const {
    return &TaskTicks::of(library());
}

void TasksPaneModel::setBucket(const QString& bucket) {
    const auto b = TaskBuckets::fromRaw(bucket);
    if (!b || *b == bucket_) return;
    bucket_ = *b;
    projectFilter_.reset();  // another list starts on all projects; the search stays
    emit changed();
}

QString TasksPaneModel::openLine() const {
    const int n = int(library().tasks().size()) - library().countInBucket(TaskBucket::done);
    if (n == 0) return tr("Nothing owed. Say what needs doing and it lands here.");
    if (n == 1) return tr("1 thing open");
    return tr("%1 things open").arg(n);
}

bool TasksPaneModel::showsSearch() const {
    return library().tasks().size() >= 7;
}

void TasksPaneModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit changed();
}

QStringList TasksPaneModel::projects() const {
    return library().projects();
}

void TasksPaneModel::setProjectFilter(const QString& project) {
    const std::optional<QString> value = project.isEmpty() ? std::nullopt : std::optional(project);
    if (value == projectFilter_) return;
    projectFilter_ = value;
    emit changed();
}

QVariantList TasksPaneModel::rows() const {
    QVariantList out;
    for (const TaskItem& t : library().tasksInBucket(bucket_, query_, projectFilter_))
        out.append(TaskRows::row(t, TaskRows::detailLine(t, t.date && library().isToday(*t.date)), false));
    return out;
}

QVariantMap TasksPaneModel::emptyState() const {
    if (!query_.trimmed().isEmpty())
        return {{QStringLiteral("title"), tr("Nothing here matches that.")},
                {QStringLiteral("symbol"), QStringLiteral("magnifyingglass")},
                {QStringLiteral("message"), QString()}};
    return {{QStringLiteral("title"), TaskBuckets::emptyMessage(bucket_)},
            {QStringLiteral("symbol"), TaskBuckets::systemImage(bucket_)},
            {QStringLiteral("message"), tr("Press the record button at the foot of this window and talk. Corvella "
                                           "reads it back and offers you the jobs in it.")}};
}

void TasksPaneModel::appear() {
    library().reload();
    emit changed();
}

void TasksPaneModel::toggleDone(const QString& id) {
    TaskActions::toggleDone(library(), id);
}

void TasksPaneModel::fileTask(const QString& id, const QString& bucket) {
    if (!TaskActions::file(library(), id, bucket)) return;
    feedbackKind_ = QStringLiteral("selection");
    ++feedbackCount_;
}

void TasksPaneModel::deleteTask(const QString& id) {
    if (!TaskActions::remove(library(), id, services_->undo)) return;
    feedbackKind_ = QStringLiteral("impact");
    ++feedbackCount_;
}

void TasksPaneModel::setTyped(const QString& text) {
    if (text == typed_) return;
    typed_ = text;
    emit changed();
}

void TasksPaneModel::submitTyped() {
    TaskActions::addTyped(library(), typed_);
    typed_.clear();
    emit changed();
}

bool TasksPaneModel::isRecording() const {
    if (recorder_ && recorder_->hasRecorder()) return recorder_->isActive();
    return services_->isRecording && services_->isRecording();
}

void TasksPaneModel::record() {
    if (isRecording()) {
        stopAndRead();
        return;
    }
    captureFailure_.reset();
    emit changed();
    if (services_->startRecording) services_->startRecording();
    emit changed();
}

void TasksPaneModel::putFailureAway() {
    captureFailure_.reset();
    emit changed();
}

QCoro::Task<> TasksPaneModel::stopAndRead() {
    QPointer<TasksPaneModel> self(this);
    if (!services_->stopRecording) co_return;
    auto stopping = services_->stopRecording();
    const std::optional<Note> note = co_await std::move(stopping);
    if (!self || !note) co_return;
    TaskIntelligence* intelligence = services_->intelligence;
    if (!intelligence) co_return;
    isReading_ = true;
    emit changed();
    auto reading = intelligence->readNote(*note, lifeAreasByRecentUse(library().tasks()), {});
    const auto read = co_await std::move(reading);
    if (!self) co_return;
    isReading_ = false;
    if (read)
        triage_.present(read->proposals, note->id);
    else
        captureFailure_ = read.error().message();
    emit changed();
}

}  // namespace corvella

#include "moc_TasksPaneModel.cpp"
