#pragma once

#include "Corvella/tasks/ProposedTask.h"

#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <functional>
#include <optional>

namespace corvella {

class TasksLibrary;

// The tasks found in one note while the triage sheet shows them: ticks and lists change in place, and
// adding files the ticked ones under the note. The sheet's views read it as their `model`.
class TaskTriage final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsTriage READ showsTriage NOTIFY changed)
    Q_PROPERTY(QVariantList proposals READ proposals NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)

public:
    // The library is asked for when tasks are added; none drops them.
    explicit TaskTriage(std::function<TasksLibrary*()> library, QObject* parent = nullptr);

    // Shows the sheet, also for an empty list (it then says that nothing was found).
    void present(QList<ProposedTask> proposals, std::optional<QUuid> noteID);

    bool showsTriage() const { return shows_; }
    QVariantList proposals() const;
    QString addLabel() const;
    const QList<ProposedTask>& proposalList() const { return proposals_; }

    Q_INVOKABLE void toggleProposal(int index);
    Q_INVOKABLE void setProposalBucket(int index, const QString& bucket);
    Q_INVOKABLE void addAccepted();
    Q_INVOKABLE void closeTriage();

signals:
    void changed();
    // Tasks were added to the library from the sheet.
    void added(int count);

private:
    std::function<TasksLibrary*()> library_;
    QList<ProposedTask> proposals_;
    std::optional<QUuid> noteID_;
    bool shows_ = false;
};

// The triage row's detail line: effort, life area, project and whom it waits on, joined by " · ".
QString triageDetailLine(const ProposedTask& proposal);

}  // namespace corvella
