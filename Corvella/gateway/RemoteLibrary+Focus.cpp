#include "Corvella/gateway/RemoteLibrary.h"

#include <QRegularExpression>

namespace corvella::gateway {

namespace {

QStringList supportingKeys(const JSONValue& focus) {
    QStringList keys;
    if (const auto* list = focus.find(QStringLiteral("supporting")); list && list->isArray()) {
        for (const auto& e : *list->arrayIf()) keys << (e.isString() ? e.stringIf()->toUpper() : QString());
    }
    return keys;
}

JSONValue::Array supportingArray(const JSONValue& focus) {
    const auto* list = focus.find(QStringLiteral("supporting"));
    return list && list->isArray() ? *list->arrayIf() : JSONValue::Array{};
}

}  // namespace

QString RemoteLibrary::focusPath(const QString& day) const {
    return root + QStringLiteral("/Focus/") + day + QStringLiteral(".json");
}

std::pair<JSONValue, QString> RemoteLibrary::committedToday() const {
    const QString path = focusPath(dayKey(now()));
    auto focus = readJSON(path);
    const auto* outcome = focus ? focus->find(QStringLiteral("outcome")) : nullptr;
    if (!outcome || !outcome->isTruthy()) throw LibraryError(QStringLiteral("Nothing is committed today."));
    return {std::move(*focus), path};
}

JSONValue RemoteLibrary::commitFocus(const QString& outcome, const QString& sacrifice, const QString& reason,
                                     const std::optional<QString>& taskID) const {
    const QString cleaned = collapsedWhiteSpace(outcome);
    if (cleaned.isEmpty()) throw LibraryError(QStringLiteral("A focus needs an outcome."));
    const QString day = dayKey(now());
    const QString path = focusPath(day);
    if (const auto existing = readJSON(path)) {
        const QString stored = existing->stringMember(QStringLiteral("outcome"));
        if (!stored.isEmpty())
            throw LibraryError(QStringLiteral("Today is already committed to: ") + quoted(stored) +
                               QStringLiteral(". Close it as done or missed, or add small things to it."));
    }
    JSONValue::Object focus{{QStringLiteral("day"), day},
                            {QStringLiteral("outcome"), cleaned},
                            {QStringLiteral("sacrifice"), sacrifice},
                            {QStringLiteral("reason"), reason},
                            {QStringLiteral("status"), QStringLiteral("committed")},
                            {QStringLiteral("proposedByCoach"), false},
                            {QStringLiteral("committedAt"), timestamp(now())},
                            {QStringLiteral("supporting"), JSONValue::Array{}}};
    if (taskID && !taskID->isEmpty()) {
        if (!taskFileURL(*taskID)) throw LibraryError(QStringLiteral("No task ") + *taskID + u'.');
        focus.emplace(QStringLiteral("taskID"), *uuidString(*taskID));
    }
    JSONValue record(std::move(focus));
    keepUnreadable(path, [&day](const JSONValue& v) { return v.stringMember(QStringLiteral("day")) == day; });
    write(record, path);
    return record;
}

JSONValue RemoteLibrary::closeFocus(const QString& status, const std::optional<QString>& dayArgument) const {
    if (status != QStringLiteral("done") && status != QStringLiteral("missed"))
        throw LibraryError(QStringLiteral("status must be done or missed."));
    const QString day = validDay(dayArgument);
    const QString path = focusPath(day);
    auto focus = readJSON(path);
    const auto* outcome = focus ? focus->find(QStringLiteral("outcome")) : nullptr;
    if (!outcome || !outcome->isTruthy()) throw LibraryError(QStringLiteral("Nothing is committed for ") + day + u'.');
    if (auto* members = focus->objectIf()) {
        members->insert_or_assign(QStringLiteral("status"), JSONValue(status));
        members->insert_or_assign(QStringLiteral("closedAt"), JSONValue(timestamp(now())));
    }
    write(*focus, path);
    if (status == QStringLiteral("done")) {
        const auto* taskID = focus->find(QStringLiteral("taskID"));
        const auto taskPath = taskID && taskID->isString() ? taskFileURL(*taskID->stringIf()) : std::nullopt;
        const auto task = taskPath ? readJSON(*taskPath) : std::nullopt;
        const auto* storedID = task ? task->find(QStringLiteral("id")) : nullptr;
        if (task && bucket(*task) != QStringLiteral("done") && storedID && storedID->isString())
            updateTask(*storedID->stringIf(), {{QStringLiteral("bucket"), QStringLiteral("done")}});
    }
    return *focus;
}

JSONValue RemoteLibrary::addSupporting(const QString& taskID) const {
    auto [focus, path] = committedToday();
    const auto taskPath = taskFileURL(taskID);
    const auto task = taskPath ? readJSON(*taskPath) : std::nullopt;
    if (!task) throw LibraryError(QStringLiteral("No task ") + taskID + u'.');
    if (task->stringMember(QStringLiteral("effort")) == QStringLiteral("deep"))
        throw LibraryError(QStringLiteral("A deep task is a second commitment. Pick something quick or short."));
    const QString canonical = *uuidString(taskID);
    const QStringList keys = supportingKeys(focus);
    if (!keys.contains(canonical)) {
        if (keys.size() >= 3) throw LibraryError(QStringLiteral("Today already carries three small things."));
        auto list = supportingArray(focus);
        list.emplace_back(canonical);
        if (auto* members = focus.objectIf())
            members->insert_or_assign(QStringLiteral("supporting"), JSONValue(std::move(list)));
        write(focus, path);
    }
    return today(std::nullopt);
}

JSONValue RemoteLibrary::removeSupporting(const QString& taskID) const {
    auto [focus, path] = committedToday();
    const auto canonical = uuidString(taskID);
    JSONValue::Array kept;
    for (const auto& e : supportingArray(focus)) {
        const QString key = e.isString() ? e.stringIf()->toUpper() : QString();
        if (!canonical || key != *canonical) kept.push_back(e);
    }
    if (auto* members = focus.objectIf())
        members->insert_or_assign(QStringLiteral("supporting"), JSONValue(std::move(kept)));
    write(focus, path);
    return today(std::nullopt);
}

}  // namespace corvella::gateway
