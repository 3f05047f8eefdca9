#include "Corvella/taskviews/TodayPaneModel.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/server/ProfileLearning.h"
#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TaskTicks.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskRows.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/taskviews/TodayCalendar.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <cmath>

namespace corvella {

namespace {

constexpr int coachListLimit = 60;
constexpr int candidateLimit = 8;

QString key(tessaline::SettingsKey k) {
    return tessaline::SettingsKeys::rawValue(k);
}

QVariantMap box(const DayScale& scale, const QDateTime& from, const QDateTime& to, const QString& title,
                const QString& detail) {
    const double offset = scale.offset(from);
    const double height = scale.span(from, to);
    const bool showsDetail = !detail.isEmpty() && height > 34;
    return {{QStringLiteral("title"), title},
            {QStringLiteral("detail"), showsDetail ? detail : QString()},
            {QStringLiteral("tooltip"), detail.isEmpty() ? title : title + QStringLiteral(", ") + detail},
            {QStringLiteral("y"), std::max(offset, 0.0)},
            {QStringLiteral("height"), std::max(height, 24.0)},
            {QStringLiteral("visible"), offset >= -24}};
}

}  // namespace

TodayPaneModel::TodayPaneModel(QObject* parent) : QObject(parent), services_(&TaskViewsServices::current()) {
    TasksLibrary& lib = library();
    for (auto signal : {&TasksLibrary::tasksChanged, &TasksLibrary::daysChanged, &TasksLibrary::profileChanged})
        connections_.append(connect(&lib, signal, this, &TodayPaneModel::changed));
    connections_.append(
        connect(&services_->prefs(), &tessaline::Preferences::changed, this, [this](const QString& changedKey) {
            emit changed();
            if (changedKey == key(tessaline::SettingsKey::coachEnabled) ||
                changedKey == key(tessaline::SettingsKey::coachDecidesToday))
                autoStart();
        }));
    followCalendar();
}

TodayPaneModel::~TodayPaneModel() {
    for (const auto& c : connections_) disconnect(c);
}

TasksLibrary& TodayPaneModel::library() const {
    return services_->tasks();
}

QObject* TodayPaneModel::ticks() const {
    return &TaskTicks::of(library());
}

// The monitor tells when it has read the calendar again, or its access changed: a meeting added or moved while
// the pane is open shows without anything else changing.
void TodayPaneModel::followCalendar() {
    TodayCalendar* calendar = services_->calendar;
    if (!calendar || calendar == followed_) return;
    followed_ = calendar;
    connections_.append(calendar->followChanges(this, [this] { emit changed(); }));
}

void TodayPaneModel::feedback(const QString& kind) {
    feedbackKind_ = kind;
    ++feedbackCount_;
}

QString TodayPaneModel::phase() const {
    if (library().yesterdayFocus()) return QStringLiteral("gate");
    if (library().todayFocus()) return QStringLiteral("committed");
    if (proposal_) return QStringLiteral("proposal");
    if (isThinking_) return QStringLiteral("thinking");
    return QStringLiteral("asking");
}

QString TodayPaneModel::yesterdayOutcome() const {
    const auto y = library().yesterdayFocus();
    return y ? y->outcome : QString();
}

QVariantMap TodayPaneModel::focus() const {
    const auto today = library().todayFocus();
    if (!today) return {};
    return {{QStringLiteral("outcome"), today->outcome},
            {QStringLiteral("sacrifice"), today->sacrifice},
            {QStringLiteral("status"), FocusStatuses::rawValue(today->status)}};
}

QVariantMap TodayPaneModel::proposalMap() const {
    if (!proposal_) return {};
    return {{QStringLiteral("outcome"), proposal_->outcome},
            {QStringLiteral("sacrifice"), proposal_->sacrifice},
            {QStringLiteral("reason"), proposal_->reason},
            {QStringLiteral("joinsSeveral"), outcomeJoinsSeveralThings(proposal_->outcome)}};
}

QString TodayPaneModel::keptLine() const {
    const auto share = DailyFocus::keptShare(library().days());
    if (!share) return {};
    const qsizetype closed = DailyFocus::recentClosed(library().days()).size();
    return tr("You have kept %1% of your last %2 commitments.").arg(qint64(std::round(*share * 100))).arg(closed);
}

bool TodayPaneModel::showsAlongside() const {
    const auto today = library().todayFocus();
    return today && today->status == FocusStatus::committed;
}

QVariantList TodayPaneModel::supporting() const {
    QVariantList rows;
    for (const TaskItem& t : library().supportingTasks())
        rows.append(TaskRows::row(t, t.waitingOrProject().value_or(QString()), true));
    return rows;
}

QString TodayPaneModel::progressLine() const {
    const auto [done, total] = library().supportingProgress();
    if (total == 0) return {};
    return tr("%1 of %2 done").arg(done).arg(total);
}

bool TodayPaneModel::offersPick() const {
    const auto today = library().todayFocus();
    return today && today->supporting.size() <= 2;
}

QVariantList TodayPaneModel::candidates() const {
    QVariantList out;
    for (const TaskItem& t : library().alongsideCandidates()) {
        if (out.size() == candidateLimit) break;
        out.append(QVariantMap{{QStringLiteral("id"), TaskRows::idText(t.id)}, {QStringLiteral("title"), t.title}});
    }
    return out;
}

QString TodayPaneModel::pickHelp() const {
    return library().alongsideCandidates().isEmpty()
               ? tr("Nothing small enough left. Let the day be the one thing.")
               : tr("Deep work isn't offered here. Two commitments on one day is how both slip.");
}

QVariantList TodayPaneModel::due() const {
    QVariantList rows;
    for (const TaskItem& t : library().dueToday()) rows.append(TaskRows::row(t, TaskRows::todaySubtitle(t), true));
    return rows;
}

void TodayPaneModel::setTyped(const QString& text) {
    if (text == typed_) return;
    typed_ = text;
    emit changed();
}

void TodayPaneModel::setLane(const QString& lane) {
    const auto bucket = TaskBuckets::fromRaw(lane);
    if (!bucket || *bucket == lane_) return;
    lane_ = *bucket;
    emit changed();
}

QVariantList TodayPaneModel::laneRows() const {
    QVariantList rows;
    for (const TaskItem& t : library().tasksInBucket(lane_, QString()))
        rows.append(TaskRows::row(t, TaskRows::todaySubtitle(t), lane_ == TaskBucket::next));
    return rows;
}

QVariantList TodayPaneModel::lanes() const {
    QVariantList out;
    for (TaskBucket b : {TaskBucket::next, TaskBucket::waiting, TaskBucket::later})
        out.append(QVariantMap{
            {QStringLiteral("bucket"), TaskBuckets::rawValue(b)},
            {QStringLiteral("label"), TaskBuckets::title(b) + u' ' + QString::number(library().countInBucket(b))}});
    return out;
}

bool TodayPaneModel::showsDayShape() const {
    if (!services_->prefs().boolValue(key(tessaline::SettingsKey::calendarEnabled), false)) return false;
    return services_->calendar && services_->calendar->isAuthorized();
}

QList<TodayCalendar::Meeting> TodayPaneModel::meetings() const {
    return showsDayShape() ? services_->calendar->todaysMeetings() : QList<TodayCalendar::Meeting>{};
}

QString TodayPaneModel::dayShapeHint() const {
    return library().blocks(library().clock().now().toLocalTime().date()).isEmpty()
               ? tr("Drag anything from Next onto an hour to set that time aside.")
               : tr("Move a block in your Calendar app and Corvella follows it.");
}

DayScale TodayPaneModel::scale() const {
    const QDateTime now = library().clock().now();
    QList<QPair<QDateTime, QDateTime>> intervals;
    for (const TodayCalendar::Meeting& m : meetings()) intervals.append({m.start, m.end});
    for (const TaskItem& t : library().blocks(now.toLocalTime().date()))
        intervals.append({*t.scheduledStart, t.scheduledStart->addSecs(TaskEfforts::blockDuration(t.effort))});
    return DayScale::fitted(intervals, now);
}

QStringList TodayPaneModel::hourLabels() const {
    const DayScale s = scale();
    QStringList out;
    for (int h = s.firstHour; h < s.lastHour; ++h) out.append(hourLabel(h));
    return out;
}

QVariantList TodayPaneModel::eventBoxes() const {
    const QList<TodayCalendar::Meeting> today = meetings();
    if (today.isEmpty()) return {};
    const DayScale s = scale();
    QVariantList out;
    for (const TodayCalendar::Meeting& m : today)
        out.append(
            box(s, m.start, m.end, m.title, QLocale().toString(m.start.toLocalTime().time(), QLocale::ShortFormat)));
    return out;
}

QVariantList TodayPaneModel::blockBoxes() const {
    const DayScale s = scale();
    QVariantList out;
    for (const TaskItem& t : library().blocks(library().clock().now().toLocalTime().date())) {
        const QDateTime from = t.scheduledStart.value_or(s.start());
        QVariantMap b = box(s, from, from.addSecs(TaskEfforts::blockDuration(t.effort)), t.title,
                            t.effort ? TaskEfforts::title(*t.effort) : QString());
        b.insert(QStringLiteral("id"), TaskRows::idText(t.id));
        out.append(b);
    }
    return out;
}

void TodayPaneModel::appear() {
    library().reload();
    followCalendar();
    if (services_->calendar) services_->calendar->refresh();
    emit changed();
    autoStart();
}

QString TodayPaneModel::noServer() const {
    return services_->noServer ? services_->noServer() : QString();
}

QCoro::Task<> TodayPaneModel::autoStart() {
    tessaline::Preferences& prefs = services_->prefs();
    if (!prefs.boolValue(key(tessaline::SettingsKey::coachEnabled), false) ||
        !prefs.boolValue(key(tessaline::SettingsKey::coachDecidesToday), false))
        co_return;
    if (library().yesterdayFocus() || library().todayFocus() || proposal_ || failure_ || isThinking_) co_return;
    auto asking = askCoach();
    co_await std::move(asking);
}

void TodayPaneModel::askFromButton() {
    if (isThinking_) return;
    // The run starts before the switch goes on: the automatic start that the switch's change makes then
    // finds it under way, or its answer showing, and does not ask a second time.
    askCoach();
    services_->prefs().setValue(key(tessaline::SettingsKey::coachEnabled), true);
}

QCoro::Task<> TodayPaneModel::askCoach() {
    // One run at a time: a second answer would replace the first under the user's eyes. Without a
    // server there is nothing to ask; the pane says so instead.
    if (isThinking_ || !noServer().isEmpty()) co_return;
    QPointer<TodayPaneModel> self(this);
    isThinking_ = true;
    failure_.reset();
    emit changed();
    TaskIntelligence* intelligence = services_->intelligence;
    if (!intelligence) {
        failure_ = TaskIntelligence::Failure{TaskIntelligence::FailureKind::service}.message();
        isThinking_ = false;
        emit changed();
        co_return;
    }
    const QList<Note> notes = services_->notes ? services_->notes() : QList<Note>{};
    auto draftingInput = [notes](const Profile& p) { return profileDraftingInput(p, notes); };
    auto draft = [intelligence](QString material) -> QCoro::Task<ProfileLearning::Draft> {
        auto drafting = intelligence->draftProfile(std::move(material));
        const auto drafted = co_await std::move(drafting);
        if (drafted) co_return ProfileLearning::Draft{*drafted, {}};
        co_return ProfileLearning::Draft{std::nullopt, drafted.error().message()};
    };
    auto filling = ProfileLearning::fillFromNotes(library(), draftingInput, draft);
    const std::optional<QString> profileFailure = co_await std::move(filling);
    if (!self) co_return;
    if (profileFailure) {
        failure_ = profileFailure;
        isThinking_ = false;
        emit changed();
        co_return;
    }
    numbered_ = open().mid(0, coachListLimit);
    lastPayload_ = focusCoachInput(library().profile(), numbered_, library().days(), library().clock().now());
    const bool hasWork = !library().profile().whatYouDo.trimmed().isEmpty();
    auto proposing = intelligence->proposeFocus(*lastPayload_, hasWork);
    const auto answer = co_await std::move(proposing);
    if (!self) co_return;
    if (answer)
        proposal_ = *answer;
    else
        failure_ = answer.error().message();
    isThinking_ = false;
    emit changed();
}

QList<TaskItem> TodayPaneModel::open() const {
    QList<TaskItem> out;
    for (const TaskItem& t : library().tasks())
        if (t.bucket != TaskBucket::done) out.append(t);
    return out;
}

void TodayPaneModel::commitProposal() {
    feedback(QStringLiteral("success"));
    if (proposal_) library().commitProposal(*proposal_, numbered_);
    proposal_.reset();
    numbered_.clear();
    emit changed();
}

void TodayPaneModel::dismissProposal() {
    proposal_.reset();
    numbered_.clear();
    emit changed();
}

void TodayPaneModel::closeToday(bool kept) {
    const auto today = library().todayFocus();
    if (!today) return;
    feedback(kept ? QStringLiteral("success") : QStringLiteral("warning"));
    library().closeFocus(*today, kept ? FocusStatus::done : FocusStatus::missed);
    emit changed();
}

void TodayPaneModel::closeYesterday(bool kept) {
    const auto yesterday = library().yesterdayFocus();
    if (!yesterday) return;
    feedback(kept ? QStringLiteral("success") : QStringLiteral("warning"));
    library().closeFocus(*yesterday, kept ? FocusStatus::done : FocusStatus::missed);
    // The coach waits for the pane's next showing: the user has just answered one question.
    emit changed();
}

std::optional<TaskItem> TodayPaneModel::taskOf(const QString& id) const {
    const auto uuid = TaskRows::idFrom(id);
    return uuid ? library().task(*uuid) : std::nullopt;
}

void TodayPaneModel::toggleDone(const QString& id) {
    TaskActions::toggleDone(library(), id);
}

void TodayPaneModel::fileTask(const QString& id, const QString& bucket) {
    if (!TaskActions::file(library(), id, bucket)) return;
    feedback(QStringLiteral("selection"));
    emit changed();
}

void TodayPaneModel::deleteTask(const QString& id) {
    if (!TaskActions::remove(library(), id, services_->undo)) return;
    feedback(QStringLiteral("impact"));
    emit changed();
}

void TodayPaneModel::addTypedTask() {
    if (!TaskActions::addTyped(library(), typed_)) return;
    feedback(QStringLiteral("success"));
    typed_.clear();
    lane_ = TaskBucket::next;
    emit changed();
}

void TodayPaneModel::pickSupporting(const QString& id) {
    const auto t = taskOf(id);
    auto today = library().todayFocus();
    if (!t || !today) return;
    if (today->addSupporting(*t)) library().saveFocus(*today);
}

void TodayPaneModel::takeOffDay(const QString& id) {
    const auto uuid = TaskRows::idFrom(id);
    auto today = library().todayFocus();
    if (!uuid || !today) return;
    today->removeSupporting(*uuid);
    library().saveFocus(*today);
}

bool TodayPaneModel::dropOnTimeline(const QString& text, double y) {
    const QString first = text.section(u'\n', 0, 0);
    const auto id = TaskRows::idFrom(first);
    if (!id) return false;
    const QDateTime at = scale().timeAt(y);
    if (library().task(*id)) library().scheduleBlock(*id, at);
    return true;
}

void TodayPaneModel::removeBlock(const QString& id) {
    if (const auto uuid = TaskRows::idFrom(id)) library().clearBlock(*uuid);
}

}  // namespace corvella

#include "moc_TodayPaneModel.cpp"
