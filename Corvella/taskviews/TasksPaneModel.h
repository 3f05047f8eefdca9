#pragma once

#include "Corvella/tasks/ProposedTask.h"
#include "Corvella/tasks/TaskItem.h"
#include "Corvella/taskviews/TaskTriage.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace corvella {

class LibraryRecorder;
class TasksLibrary;
struct TaskViewsServices;

// One task list as the Tasks pane shows it, with its search, project filter and capture bar.
class TasksPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bucket READ bucket WRITE setBucket NOTIFY changed)
    // The tick-offs waiting out their delay, held beside the library so that a row's going loses none.
    Q_PROPERTY(QObject* ticks READ ticks CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString openLine READ openLine NOTIFY changed)
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QStringList projects READ projects NOTIFY changed)
    Q_PROPERTY(QString projectFilter READ projectFilter WRITE setProjectFilter NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantMap emptyState READ emptyState NOTIFY changed)
    Q_PROPERTY(int feedbackCount READ feedbackCount NOTIFY changed)
    Q_PROPERTY(QString feedbackKind READ feedbackKind NOTIFY changed)
    // The capture bar.
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY changed)
    Q_PROPERTY(bool isReading READ isReading NOTIFY changed)
    Q_PROPERTY(QString captureFailure READ captureFailure NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    // The shared recorder as the recording strip, pause and discard see it.
    Q_PROPERTY(corvella::LibraryRecorder* recorder READ recorder CONSTANT)
    Q_PROPERTY(bool showsTriage READ showsTriage NOTIFY changed)
    Q_PROPERTY(QVariantList proposals READ proposals NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)

public:
    explicit TasksPaneModel(QObject* parent = nullptr);
    ~TasksPaneModel() override;

    QString bucket() const { return TaskBuckets::rawValue(bucket_); }
    void setBucket(const QString& bucket);
    QString title() const { return TaskBuckets::title(bucket_); }
    QString openLine() const;
    bool showsSearch() const;
    QString query() const { return query_; }
    void setQuery(const QString& query);
    QStringList projects() const;
    QString projectFilter() const { return projectFilter_.value_or(QString()); }
    // An empty text is "All projects".
    void setProjectFilter(const QString& project);
    QVariantList rows() const;
    QVariantMap emptyState() const;
    int feedbackCount() const { return feedbackCount_; }
    QString feedbackKind() const { return feedbackKind_; }

    QString typed() const { return typed_; }
    void setTyped(const QString& text);
    bool isReading() const { return isReading_; }
    QString captureFailure() const { return captureFailure_.value_or(QString()); }
    bool isRecording() const;
    LibraryRecorder* recorder() const { return recorder_; }
    bool showsTriage() const { return triage_.showsTriage(); }
    QVariantList proposals() const { return triage_.proposals(); }
    QString addLabel() const { return triage_.addLabel(); }
    const QList<ProposedTask>& proposalList() const { return triage_.proposalList(); }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void toggleDone(const QString& id);
    QObject* ticks() const;
    Q_INVOKABLE void fileTask(const QString& id, const QString& bucket);
    Q_INVOKABLE void deleteTask(const QString& id);
    // Capture bar.
    Q_INVOKABLE void submitTyped();
    Q_INVOKABLE void record();
    Q_INVOKABLE void putFailureAway();
    QCoro::Task<> stopAndRead();
    // Triage sheet.
    Q_INVOKABLE void toggleProposal(int index) { triage_.toggleProposal(index); }
    Q_INVOKABLE void setProposalBucket(int index, const QString& bucket) { triage_.setProposalBucket(index, bucket); }
    Q_INVOKABLE void addAccepted() { triage_.addAccepted(); }
    Q_INVOKABLE void closeTriage() { triage_.closeTriage(); }

signals:
    void changed();

private:
    TasksLibrary& library() const;

    TaskViewsServices* services_;
    QList<QMetaObject::Connection> connections_;
    TaskBucket bucket_ = TaskBucket::next;
    QString query_;
    std::optional<QString> projectFilter_;
    int feedbackCount_ = 0;
    QString feedbackKind_ = QStringLiteral("selection");
    QString typed_;
    bool isReading_ = false;
    std::optional<QString> captureFailure_;
    TaskTriage triage_;
    LibraryRecorder* recorder_ = nullptr;
    bool wasRecording_ = false;
};

}  // namespace corvella
