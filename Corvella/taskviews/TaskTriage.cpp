#include "Corvella/taskviews/TaskTriage.h"

#include "Corvella/tasks/TasksLibrary.h"

#include <QCoreApplication>
#include <algorithm>

namespace corvella {

QString triageDetailLine(const ProposedTask& p) {
    QStringList parts;
    if (p.effort) parts.append(TaskEfforts::title(*p.effort));
    if (p.lifeArea) parts.append(p.lifeArea->trimmed());
    if (p.project && !p.project->isEmpty()) parts.append(*p.project);
    if (p.waitingOn && !p.waitingOn->isEmpty())
        parts.append(QCoreApplication::translate("TriageSheet", "waiting on %1").arg(*p.waitingOn));
    return parts.join(QStringLiteral(" · "));
}

TaskTriage::TaskTriage(std::function<TasksLibrary*()> library, QObject* parent)
    : QObject(parent), library_(std::move(library)) {}

void TaskTriage::present(QList<ProposedTask> proposals, std::optional<QUuid> noteID) {
    proposals_ = std::move(proposals);
    noteID_ = noteID;
    shows_ = true;
    emit changed();
}

QVariantList TaskTriage::proposals() const {
    QVariantList out;
    for (const ProposedTask& p : proposals_)
        out.append(QVariantMap{{QStringLiteral("title"), p.title},
                               {QStringLiteral("detail"), triageDetailLine(p)},
                               {QStringLiteral("isAccepted"), p.isAccepted},
                               {QStringLiteral("bucket"), TaskBuckets::rawValue(p.bucket)},
                               {QStringLiteral("bucketTitle"), TaskBuckets::title(p.bucket)}});
    return out;
}

QString TaskTriage::addLabel() const {
    const auto accepted =
        std::count_if(proposals_.cbegin(), proposals_.cend(), [](const ProposedTask& p) { return p.isAccepted; });
    if (accepted == 0) return QCoreApplication::translate("TriageSheet", "Done");
    return QCoreApplication::translate("TriageSheet", "Add %1").arg(accepted);
}

void TaskTriage::toggleProposal(int index) {
    if (index < 0 || index >= proposals_.size()) return;
    proposals_[index].isAccepted = !proposals_[index].isAccepted;
    emit changed();
}

void TaskTriage::setProposalBucket(int index, const QString& bucket) {
    const auto b = TaskBuckets::fromRaw(bucket);
    if (index < 0 || index >= proposals_.size() || !b || *b == TaskBucket::done) return;
    if (!proposals_[index].isAccepted) return;
    proposals_[index].bucket = *b;
    emit changed();
}

void TaskTriage::addAccepted() {
    QList<ProposedTask> accepted;
    for (const ProposedTask& p : proposals_)
        if (p.isAccepted) accepted.append(p);
    TasksLibrary* library = library_ ? library_() : nullptr;
    if (!accepted.isEmpty() && library) {
        library->addProposedTasks(accepted, noteID_);
        emit added(int(accepted.size()));
    }
    closeTriage();
}

void TaskTriage::closeTriage() {
    proposals_.clear();
    noteID_.reset();
    shows_ = false;
    emit changed();
}

}  // namespace corvella

#include "moc_TaskTriage.cpp"
