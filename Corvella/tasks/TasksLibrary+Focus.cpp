#include "Corvella/tasks/TasksLibrary.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/RecordCoders.h"

#include <QHash>
#include <numeric>

namespace corvella {

void TasksLibrary::saveFocus(const DailyFocus& day) {
    QList<DailyFocus> days = days_;
    auto existing = std::find_if(days.begin(), days.end(), [&](const DailyFocus& d) { return d.day == day.day; });
    if (existing != days.end()) {
        *existing = day;
    } else {
        days.append(day);
        std::stable_sort(days.begin(), days.end(),
                         [](const DailyFocus& a, const DailyFocus& b) { return a.day > b.day; });
    }
    setDays(days);
    tellKept(focusStore_.write(day));
}

void TasksLibrary::updateProfile(const Profile& suggested) {
    Profile filled = profile_;
    filled.fillBlanks(suggested);
    if (filled == profile_) return;
    setProfile(filled);
    profileStore_.save(filled);
}

void TasksLibrary::updateClients(const ClientDirectory& clients) {
    setClients(clients);
    tellKept(clientStore_.save(clients));
}

std::optional<DailyFocus> TasksLibrary::todayFocus() const {
    const QString today = dayKeyOf(clock_->now());
    for (const DailyFocus& d : days_)
        if (d.day == today) return d;
    return std::nullopt;
}

std::optional<DailyFocus> TasksLibrary::yesterdayFocus() const {
    const QString yesterday = RecordCoders::dayKey(clock_->now().toLocalTime().date().addDays(-1));
    for (const DailyFocus& d : days_)
        if (d.day == yesterday) return d.status == FocusStatus::committed ? std::optional(d) : std::nullopt;
    return std::nullopt;
}

bool TasksLibrary::commitProposal(const CoachProposal& proposal, const QList<TaskItem>& numbered) {
    auto listed = [&](std::optional<int> number) -> std::optional<TaskItem> {
        if (!number || *number < 1 || *number > numbered.size()) return std::nullopt;
        return numbered[*number - 1];
    };
    const QString outcome = proposal.outcome.trimmed();
    if (outcome.isEmpty() || todayFocus()) return false;
    DailyFocus day;
    day.day = dayKeyOf(clock_->now());
    day.outcome = outcome;
    day.sacrifice = proposal.sacrifice;
    day.reason = proposal.reason;
    day.status = FocusStatus::committed;
    day.proposedByCoach = true;
    day.committedAt = clock_->now();
    if (auto t = listed(proposal.outcomeNumber)) day.taskID = t->id;
    saveFocus(day);
    for (int number : proposal.supportingNumbers) {
        const auto t = listed(number);
        if (!t) continue;
        std::optional<DailyFocus> current = todayFocus();
        if (current && current->addSupporting(*t)) saveFocus(*current);
    }
    return true;
}

void TasksLibrary::closeFocus(const DailyFocus& day, FocusStatus status) {
    if (status == FocusStatus::committed) {
        saveFocus(day);
        return;
    }
    DailyFocus closed = day;
    closed.status = status;
    closed.closedAt = clock_->now();
    saveFocus(closed);
    if (status == FocusStatus::done && day.taskID)
        if (auto t = task(*day.taskID); t && t->bucket != TaskBucket::done) moveTask(t->id, TaskBucket::done);
}

QList<TaskItem> TasksLibrary::dueToday() const {
    const std::optional<DailyFocus> focus = todayFocus();
    QList<TaskItem> out;
    for (const TaskItem& t : tasksInBucket(TaskBucket::next, QString())) {
        if (!t.date || !isToday(*t.date)) continue;
        if (focus && (focus->taskID == t.id || focus->supporting.contains(t.id))) continue;
        out.append(t);
    }
    return out;
}

QList<TaskItem> TasksLibrary::supportingTasks() const {
    const std::optional<DailyFocus> focus = todayFocus();
    QList<TaskItem> out;
    if (!focus) return out;
    for (const QUuid& id : focus->supporting)
        if (auto t = task(id)) out.append(*t);
    return out;
}

QPair<int, int> TasksLibrary::supportingProgress() const {
    const QList<TaskItem> supporting = supportingTasks();
    const int done = int(std::count_if(supporting.cbegin(), supporting.cend(),
                                       [](const TaskItem& t) { return t.bucket == TaskBucket::done; }));
    return {done, int(supporting.size())};
}

QList<TaskItem> TasksLibrary::alongsideCandidates() const {
    const std::optional<DailyFocus> focus = todayFocus();
    QList<TaskItem> out;
    for (const TaskItem& t : tasks_) {
        if (t.bucket == TaskBucket::done || t.effort == TaskEffort::deep) continue;
        if (focus && (focus->taskID == t.id || focus->supporting.contains(t.id))) continue;
        out.append(t);
    }
    auto rank = [](const TaskItem& t) {
        if (t.effort == TaskEffort::quick) return 0;
        if (t.effort == TaskEffort::short_) return 1;
        return 2;
    };
    std::stable_sort(out.begin(), out.end(), [&](const TaskItem& a, const TaskItem& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.updatedAt > b.updatedAt;
    });
    return out;
}

QStringList TasksLibrary::projects() const {
    QHash<QString, qsizetype> index;  // lower-cased name to its place in `names`
    QStringList names;
    QList<int> counts;
    for (const TaskItem& t : tasks_) {
        const auto name = trimmedOrNone(t.project);
        if (!name) continue;
        const QString key = name->toLower();
        if (auto it = index.constFind(key); it != index.constEnd()) {
            ++counts[*it];
            continue;
        }
        index.insert(key, names.size());
        names.append(*name);
        counts.append(1);
    }
    QList<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return names[a] < names[b];
    });
    QStringList out;
    for (qsizetype i : order) out.append(names[i]);
    return out;
}

QStringList lifeAreasByRecentUse(const QList<TaskItem>& tasks) {
    QHash<QString, qsizetype> index;
    QStringList names;
    QList<QDateTime> latest;
    for (const TaskItem& t : tasks) {
        const auto name = trimmedOrNone(t.lifeArea);
        if (!name) continue;
        const QDateTime used = std::max(t.createdAt, t.updatedAt);
        const QString key = name->toLower();
        if (auto it = index.constFind(key); it != index.constEnd()) {
            latest[*it] = std::max(latest[*it], used);
            continue;
        }
        index.insert(key, names.size());
        names.append(*name);
        latest.append(used);
    }
    QList<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return latest[a] > latest[b]; });
    QStringList out;
    for (qsizetype i : order) out.append(names[i]);
    return out;
}

QString focusCoachInput(const Profile& profile, const QList<TaskItem>& numbered, const QList<DailyFocus>& days,
                        const QDateTime& now) {
    QStringList parts;
    const QString background = profile.selfDescriptionSection();
    if (!background.trimmed().isEmpty()) parts.append(background.trimmed());

    QStringList list{QStringLiteral("# On their list")};
    for (qsizetype i = 0; i < numbered.size(); ++i) {
        const TaskItem& t = numbered[i];
        QString line = QStringLiteral("%1. [%2] %3").arg(i + 1).arg(TaskBuckets::title(t.bucket), t.title);
        QStringList details;
        if (t.effort) details.append(TaskEfforts::title(*t.effort));
        if (auto area = trimmedOrNone(t.lifeArea)) details.append(QStringLiteral("life area: ") + *area);
        if (auto project = trimmedOrNone(t.project)) details.append(QStringLiteral("project: ") + *project);
        if (auto who = trimmedOrNone(t.waitingOn)) details.append(QStringLiteral("waiting on: ") + *who);
        if (!details.isEmpty()) line += QStringLiteral(" (") + details.join(QStringLiteral("; ")) + u')';
        list.append(line);
    }
    parts.append(list.join(u'\n'));

    // Quiet: no task of the area made or touched for more than six days.
    QStringList quiet;
    for (const QString& area : lifeAreasByRecentUse(numbered)) {
        QDateTime latest;
        for (const TaskItem& t : numbered)
            if (auto a = trimmedOrNone(t.lifeArea); a && a->compare(area, Qt::CaseInsensitive) == 0)
                latest = std::max({latest, t.createdAt, t.updatedAt});
        const qint64 idle = latest.isValid() ? latest.daysTo(now) : 0;
        if (idle > 6) quiet.append(QStringLiteral("- %1: %2 days").arg(area).arg(idle));
    }
    if (!quiet.isEmpty())
        parts.append(QStringLiteral("# Parts of their life that have gone quiet\n") + quiet.join(u'\n'));

    QStringList fortnight{QStringLiteral("# The last fortnight of daily commitments")};
    const QString since = dayKeyOf(now.addDays(-14));
    for (const DailyFocus& d : days) {
        if (d.day < since) continue;
        fortnight.append(QStringLiteral("- %1: %2 (%3)").arg(d.day, d.outcome, FocusStatuses::rawValue(d.status)));
    }
    if (fortnight.size() == 1) fortnight.append(QStringLiteral("None yet."));
    parts.append(fortnight.join(u'\n'));
    return leadingGraphemes(parts.join(QStringLiteral("\n\n")), 36000);
}

}  // namespace corvella
