#include "Corvella/tasks/TaskItem.h"

#include "Corvella/notes/NoteMatching.h"
#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/RecordCoders.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace corvella {

using namespace RecordFields;

namespace {

const QChar ellipsis(0x2026);

void putString(QJsonObject& o, const char* key, const std::optional<QString>& value) {
    if (value) o.insert(QLatin1StringView(key), *value);
}

void putDate(QJsonObject& o, const char* key, const std::optional<QDateTime>& value) {
    if (value) o.insert(QLatin1StringView(key), RecordCoders::encodeDate(*value));
}

}  // namespace

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

QString TaskItem::clipTitle(const QString& text, qsizetype limit) {
    // A title is one line of plain text whoever sends it.
    const QString flat = plainTitle(text);
    if (graphemeCount(flat) <= limit) return flat;
    QString cut = leadingGraphemes(flat, limit);
    const qsizetype blank = cut.lastIndexOf(u' ');
    // Past half the limit, counted in characters.
    if (blank >= 0 && graphemeCount(cut.left(blank)) > limit / 2) cut = cut.left(blank);
    return cut + ellipsis;
}

void TaskItem::move(TaskBucket to, const QDateTime& date) {
    if (bucket == to) return;
    bucket = to;
    if (to == TaskBucket::done)
        completedAt = date;
    else
        completedAt.reset();
    updatedAt = date;
}

bool TaskItem::matches(const QString& query) const {
    const QString q = query.trimmed();
    if (q.isEmpty()) return true;
    QStringList parts{title};
    for (const auto* part : {&description, &project, &waitingOn, &lifeArea})
        if (*part) parts.append(**part);
    return foldedForMatching(parts.join(u'\n')).contains(foldedForMatching(q));
}

bool TaskItem::needsWaitingOn() const {
    return bucket == TaskBucket::waiting && !trimmedOrNone(waitingOn);
}

std::optional<QString> TaskItem::appendingPlacementReason(const std::optional<QString>& text) const {
    if (bucket == TaskBucket::done || !placementReason || placementReason->isEmpty()) return text;
    if (text && !text->isEmpty()) return *text + u'\n' + *placementReason;
    return placementReason;
}

std::optional<QString> TaskItem::waitingOrProject() const {
    if (bucket == TaskBucket::waiting && waitingOn && !waitingOn->isEmpty())
        return QCoreApplication::translate("Tasks", "Waiting on ") + *waitingOn;
    return project;
}

bool TaskItem::knowsMember(QStringView key) {
    return isOneOf(key, {"id", "title", "bucket", "createdAt", "updatedAt", "project", "waitingOn", "date", "noteID",
                         "completedAt", "effort", "lifeArea", "scheduledStart", "blockEventID", "description",
                         "placementReason"});
}

TaskItem TaskItem::fromJson(const QJsonObject& o) {
    TaskItem t;
    t.id = requiredUuid(o, QStringLiteral("id"));
    t.title = requiredString(o, QStringLiteral("title"));
    t.bucket = TaskBuckets::fromRaw(optionalString(o, QStringLiteral("bucket")).value_or(QString()))
                   .value_or(TaskBucket::next);
    t.createdAt = requiredDate(o, QStringLiteral("createdAt"));
    t.updatedAt = requiredDate(o, QStringLiteral("updatedAt"));
    t.project = optionalString(o, QStringLiteral("project"));
    t.waitingOn = optionalString(o, QStringLiteral("waitingOn"));
    t.date = optionalDate(o, QStringLiteral("date"));
    t.noteID = optionalUuid(o, QStringLiteral("noteID"));
    t.completedAt = optionalDate(o, QStringLiteral("completedAt"));
    if (auto effort = optionalString(o, QStringLiteral("effort"))) t.effort = TaskEfforts::fromRaw(*effort);
    t.lifeArea = optionalString(o, QStringLiteral("lifeArea"));
    t.scheduledStart = optionalDate(o, QStringLiteral("scheduledStart"));
    t.blockEventID = optionalString(o, QStringLiteral("blockEventID"));
    t.description = optionalString(o, QStringLiteral("description"));
    t.placementReason = optionalString(o, QStringLiteral("placementReason"));
    t.otherMembers = unknownMembers(o, &TaskItem::knowsMember);
    return t;
}

TaskItem TaskItem::merge(const TaskItem& held, const TaskItem& other) {
    const bool heldIsBase = held.updatedAt >= other.updatedAt;
    TaskItem result = heldIsBase ? held : other;
    const TaskItem& rest = heldIsBase ? other : held;
    result.createdAt = std::min(held.createdAt, other.createdAt);
    for (auto it = rest.otherMembers.begin(); it != rest.otherMembers.end(); ++it)
        if (!result.otherMembers.contains(it.key())) result.otherMembers.insert(it.key(), it.value());
    return result;
}

QJsonObject toJson(const TaskItem& t) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), RecordCoders::encodeUuid(t.id));
    o.insert(QStringLiteral("title"), t.title);
    o.insert(QStringLiteral("bucket"), TaskBuckets::rawValue(t.bucket));
    o.insert(QStringLiteral("createdAt"), RecordCoders::encodeDate(t.createdAt));
    o.insert(QStringLiteral("updatedAt"), RecordCoders::encodeDate(t.updatedAt));
    putString(o, "project", t.project);
    putString(o, "waitingOn", t.waitingOn);
    putDate(o, "date", t.date);
    if (t.noteID) o.insert(QStringLiteral("noteID"), RecordCoders::encodeUuid(*t.noteID));
    putDate(o, "completedAt", t.completedAt);
    if (t.effort) o.insert(QStringLiteral("effort"), TaskEfforts::rawValue(*t.effort));
    putString(o, "lifeArea", t.lifeArea);
    putDate(o, "scheduledStart", t.scheduledStart);
    putString(o, "blockEventID", t.blockEventID);
    putString(o, "description", t.description);
    putString(o, "placementReason", t.placementReason);
    RecordFields::addOtherMembers(o, t.otherMembers);
    return o;
}

}  // namespace corvella
