#include "Corvella/tasks/DailyFocus.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/notes/RecordFiles.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

CORVELLA_LOG(lcFocusStore, "FocusStore")

namespace corvella {

using namespace RecordFields;

QList<DailyFocus> DailyFocus::recentClosed(const QList<DailyFocus>& days) {
    QList<DailyFocus> out;
    for (const DailyFocus& d : days) {
        if (d.status == FocusStatus::committed) continue;
        out.append(d);
        if (out.size() == recentLimit) break;
    }
    return out;
}

std::optional<double> DailyFocus::keptShare(const QList<DailyFocus>& days) {
    const QList<DailyFocus> closed = recentClosed(days);
    if (closed.isEmpty()) return std::nullopt;
    const auto kept = std::count_if(closed.cbegin(), closed.cend(),
                                    [](const DailyFocus& d) { return d.status == FocusStatus::done; });
    return double(kept) / double(closed.size());
}

bool DailyFocus::addSupporting(const TaskItem& task) {
    if (task.effort == TaskEffort::deep) return false;
    if (supporting.contains(task.id)) return true;
    if (supporting.size() >= supportingLimit) return false;
    supporting.append(task.id);
    return true;
}

void DailyFocus::removeSupporting(const QUuid& id) {
    supporting.removeAll(id);
}

DailyFocus DailyFocus::fromJson(const QJsonObject& o) {
    DailyFocus d;
    d.day = requiredString(o, QStringLiteral("day"));
    d.outcome = requiredString(o, QStringLiteral("outcome"));
    d.sacrifice = requiredString(o, QStringLiteral("sacrifice"));
    d.reason = requiredString(o, QStringLiteral("reason"));
    const QString status = requiredString(o, QStringLiteral("status"));
    const auto parsed = FocusStatuses::fromRaw(status);
    if (!parsed) throw RecordDecodingError(QStringLiteral("unknown status \"%1\"").arg(status));
    d.status = *parsed;
    d.proposedByCoach = requiredBool(o, QStringLiteral("proposedByCoach"));
    d.committedAt = requiredDate(o, QStringLiteral("committedAt"));
    d.closedAt = optionalDate(o, QStringLiteral("closedAt"));
    d.taskID = optionalUuid(o, QStringLiteral("taskID"));
    if (auto list = optionalArray(o, QStringLiteral("supporting")))
        d.supporting = uuidList(*list, QStringLiteral("supporting"));
    return d;
}

QJsonObject toJson(const DailyFocus& d) {
    QJsonObject o;
    o.insert(QStringLiteral("day"), d.day);
    o.insert(QStringLiteral("outcome"), d.outcome);
    o.insert(QStringLiteral("sacrifice"), d.sacrifice);
    o.insert(QStringLiteral("reason"), d.reason);
    o.insert(QStringLiteral("status"), FocusStatuses::rawValue(d.status));
    o.insert(QStringLiteral("proposedByCoach"), d.proposedByCoach);
    o.insert(QStringLiteral("committedAt"), RecordCoders::encodeDate(d.committedAt));
    if (d.closedAt) o.insert(QStringLiteral("closedAt"), RecordCoders::encodeDate(*d.closedAt));
    if (d.taskID) o.insert(QStringLiteral("taskID"), RecordCoders::encodeUuid(*d.taskID));
    o.insert(QStringLiteral("supporting"), toArray(d.supporting));
    return o;
}

bool isDayKey(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(text).hasMatch()) return false;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() && RecordCoders::dayKey(date) == text;
}

QString dayKeyOf(const QDateTime& moment) {
    return RecordCoders::dayKey(moment.toLocalTime().date());
}

std::optional<QString> FocusStore::file(const QString& day) const {
    if (!isDayKey(day)) return std::nullopt;
    return directory + u'/' + day + QStringLiteral(".json");
}

std::optional<DailyFocus> FocusStore::readDay(const QString& day) const {
    const auto path = file(day);
    if (!path) return std::nullopt;
    const auto data = tessaline::readRecordFile(*path);
    if (!data) return std::nullopt;
    try {
        DailyFocus d = DailyFocus::fromJson(RecordCoders::decodeObject(*data));
        if (d.day != day) return std::nullopt;
        return d;
    } catch (const Error&) {
        return std::nullopt;
    }
}

QList<DailyFocus> FocusStore::readDays() const {
    QList<DailyFocus> out;
    const QDir dir(directory);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (entry.suffix() != u"json") continue;
        const auto data = tessaline::readRecordFile(entry.absoluteFilePath());
        if (!data) {
            if (data.error().kind == tessaline::FileReadError::Kind::damaged)
                qCCritical(lcFocusStore, "unreadable, skipping: %s: %s", qUtf8Printable(entry.fileName()),
                           qUtf8Printable(data.error().message));
            continue;
        }
        DailyFocus d;
        try {
            d = DailyFocus::fromJson(RecordCoders::decodeObject(*data));
        } catch (const Error& e) {
            qCCritical(lcFocusStore, "unreadable, skipping: %s: %s", qUtf8Printable(entry.fileName()),
                       qUtf8Printable(e.message()));
            continue;
        }
        // A file named for another day would put two entries under one key, and a key that is no day
        // would be written back as a path of its own.
        if (!isDayKey(d.day) || entry.completeBaseName() != d.day) {
            qCWarning(lcFocusStore, "not named by its day, skipping: %s", qUtf8Printable(entry.fileName()));
            continue;
        }
        out.append(d);
    }
    return out;
}

std::optional<QString> FocusStore::write(const DailyFocus& day) const {
    const auto path = file(day.day);
    if (!path) {
        qCWarning(lcFocusStore, "not a day key, not written");
        return std::nullopt;
    }
    // Read as `readDay` reads: a file holding another day is not this day's either.
    return writeJSONFile(toJson(day), *path, lcFocusStore(), [&day](const QJsonValue& v) {
        if (DailyFocus::fromJson(v.toObject()).day != day.day)
            throw RecordDecodingError(QStringLiteral("the file holds another day"));
    });
}

std::optional<QString> writeJSONFile(const QJsonValue& value, const QString& path, const QLoggingCategory& category,
                                     const std::function<void(const QJsonValue&)>& decode) {
    const QFileInfo info(path);
    std::optional<QString> notice;
    if (decode) {
        const auto decodes = [&decode](const QJsonValue& v) {
            decode(v);
            return true;
        };
        if (RecordFiles::read<bool>(path, decodes).kind == RecordRead<bool>::Kind::unavailable) {
            const tessaline::UnreadableFile::Kept kept = tessaline::UnreadableFile::keepBeforeReplacing(path);
            qCWarning(category, "%s", qUtf8Printable(kept.notice));
            if (!kept.mayReplace) return kept.notice;
            notice = kept.notice;
        }
    }
    std::optional<QString> error;
    if (!tessaline::Paths::makePrivateFolder(info.absolutePath()))
        error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
    else
        error = tessaline::writeFileAtomically(path, RecordCoders::encode(value), 0600);
    if (error) qCCritical(category, "could not write %s: %s", qUtf8Printable(info.fileName()), qUtf8Printable(*error));
    return notice;
}

bool outcomeJoinsSeveralThings(const QString& outcome) {
    const QString padded = u' ' + outcome.toLower() + u' ';
    static const char* joiners[] = {" and ", " then ", " plus ", " & ", " et ", " puis ", " ainsi que "};
    for (const char* j : joiners)
        if (padded.contains(QLatin1StringView(j))) return true;
    return false;
}

}  // namespace corvella
