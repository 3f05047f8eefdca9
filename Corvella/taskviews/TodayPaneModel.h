#pragma once

#include "Corvella/tasks/DayScale.h"
#include "Corvella/tasks/ProposedTask.h"
#include "Corvella/tasks/TaskItem.h"
#include "Corvella/taskviews/TodayCalendar.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace corvella {

class TasksLibrary;
struct TaskViewsServices;

// The Today pane's state for one visit: the phase of the day, the coach's proposal, the task sections
// and the day's hours. Records change only through the tasks library.
class TodayPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // The tick-offs waiting out their delay, held beside the library so that a row's going loses none.
    Q_PROPERTY(QObject* ticks READ ticks CONSTANT)
    Q_PROPERTY(QString yesterdayOutcome READ yesterdayOutcome NOTIFY changed)
    Q_PROPERTY(QVariantMap focus READ focus NOTIFY changed)
    Q_PROPERTY(QVariantMap proposal READ proposalMap NOTIFY changed)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY changed)
    // Said instead of offering the coach when this copy has no server; empty while it has one.
    Q_PROPERTY(QString noServer READ noServer NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString lastPayload READ lastPayload NOTIFY changed)
    Q_PROPERTY(QString keptLine READ keptLine NOTIFY changed)
    Q_PROPERTY(bool showsAlongside READ showsAlongside NOTIFY changed)
    Q_PROPERTY(QVariantList supporting READ supporting NOTIFY changed)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    Q_PROPERTY(bool offersPick READ offersPick NOTIFY changed)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(QString pickHelp READ pickHelp NOTIFY changed)
    Q_PROPERTY(QVariantList due READ due NOTIFY changed)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY changed)
    Q_PROPERTY(QString lane READ lane WRITE setLane NOTIFY changed)
    Q_PROPERTY(QVariantList laneRows READ laneRows NOTIFY changed)
    Q_PROPERTY(QString laneEmptyMessage READ laneEmptyMessage NOTIFY changed)
    Q_PROPERTY(QVariantList lanes READ lanes NOTIFY changed)
    Q_PROPERTY(bool showsDayShape READ showsDayShape NOTIFY changed)
    Q_PROPERTY(QString dayShapeHint READ dayShapeHint NOTIFY changed)
    Q_PROPERTY(double hourHeight READ hourHeight NOTIFY changed)
    Q_PROPERTY(double totalHeight READ totalHeight NOTIFY changed)
    Q_PROPERTY(QStringList hourLabels READ hourLabels NOTIFY changed)
    Q_PROPERTY(QVariantList eventBoxes READ eventBoxes NOTIFY changed)
    Q_PROPERTY(QVariantList blockBoxes READ blockBoxes NOTIFY changed)
    Q_PROPERTY(int feedbackCount READ feedbackCount NOTIFY changed)
    Q_PROPERTY(QString feedbackKind READ feedbackKind NOTIFY changed)

public:
    explicit TodayPaneModel(QObject* parent = nullptr);
    ~TodayPaneModel() override;

    QString phase() const;
    QString yesterdayOutcome() const;
    QVariantMap focus() const;
    QVariantMap proposalMap() const;
    const std::optional<CoachProposal>& proposal() const { return proposal_; }
    const QList<TaskItem>& numberedForCoach() const { return numbered_; }
    bool isThinking() const { return isThinking_; }
    QString noServer() const;
    QString failure() const { return failure_.value_or(QString()); }
    QString lastPayload() const { return lastPayload_.value_or(QString()); }
    QString keptLine() const;
    bool showsAlongside() const;
    QVariantList supporting() const;
    QString progressLine() const;
    bool offersPick() const;
    QVariantList candidates() const;
    QString pickHelp() const;
    QVariantList due() const;
    QString typed() const { return typed_; }
    void setTyped(const QString& text);
    QString lane() const { return TaskBuckets::rawValue(lane_); }
    void setLane(const QString& lane);
    QVariantList laneRows() const;
    QString laneEmptyMessage() const { return TaskBuckets::emptyMessage(lane_); }
    QVariantList lanes() const;
    bool showsDayShape() const;
    QString dayShapeHint() const;
    DayScale scale() const;
    double hourHeight() const { return scale().hourHeight; }
    double totalHeight() const { return scale().totalHeight(); }
    QStringList hourLabels() const;
    QVariantList eventBoxes() const;
    QVariantList blockBoxes() const;
    int feedbackCount() const { return feedbackCount_; }
    QString feedbackKind() const { return feedbackKind_; }

    // Reloads the library and, when the coach decides the day, asks it.
    Q_INVOKABLE void appear();
    // The question card's button: switches the coach on and asks it.
    Q_INVOKABLE void askFromButton();
    QCoro::Task<> askCoach();
    QCoro::Task<> autoStart();
    Q_INVOKABLE void commitProposal();
    Q_INVOKABLE void dismissProposal();
    Q_INVOKABLE void closeToday(bool kept);
    Q_INVOKABLE void closeYesterday(bool kept);
    Q_INVOKABLE void toggleDone(const QString& id);
    QObject* ticks() const;
    Q_INVOKABLE void fileTask(const QString& id, const QString& bucket);
    Q_INVOKABLE void deleteTask(const QString& id);
    Q_INVOKABLE void addTypedTask();
    Q_INVOKABLE void pickSupporting(const QString& id);
    Q_INVOKABLE void takeOffDay(const QString& id);
    // A drop of plain text on the block column at `y` below the scale's top; false when refused.
    Q_INVOKABLE bool dropOnTimeline(const QString& text, double y);
    Q_INVOKABLE void removeBlock(const QString& id);

signals:
    void changed();

private:
    TasksLibrary& library() const;
    void followCalendar();
    // Today's meetings while the day shape shows, else none.
    QList<TodayCalendar::Meeting> meetings() const;
    void feedback(const QString& kind);
    QList<TaskItem> open() const;
    std::optional<TaskItem> taskOf(const QString& id) const;

    TaskViewsServices* services_;
    TodayCalendar* followed_ = nullptr;
    QList<QMetaObject::Connection> connections_;
    QString typed_;
    TaskBucket lane_ = TaskBucket::next;
    std::optional<CoachProposal> proposal_;
    bool isThinking_ = false;
    std::optional<QString> failure_;
    std::optional<QString> lastPayload_;
    QList<TaskItem> numbered_;
    int feedbackCount_ = 0;
    QString feedbackKind_ = QStringLiteral("success");
};

}  // namespace corvella
