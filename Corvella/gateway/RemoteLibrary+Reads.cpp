#include "Corvella/gateway/RemoteLibrary.h"

#include <QHash>
#include <cmath>

namespace corvella::gateway {

namespace {

JSONValue firstOf(std::vector<JSONValue> values, qint64 limit) {
    JSONValue::Array out;
    if (limit > 0) {
        const auto n = std::min<qint64>(limit, static_cast<qint64>(values.size()));
        out.reserve(n);
        for (qint64 i = 0; i < n; ++i) out.push_back(std::move(values[i]));
    }
    return JSONValue(std::move(out));
}

// Lower-cased, canonically composed: substring tests then treat equivalent forms as equal.
QString foldedForSearch(const QString& text) {
    return text.toLower().normalized(QString::NormalizationForm_C);
}

bool isBlankLine(const QString& text) {
    for (const QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

}  // namespace

JSONValue RemoteLibrary::listNotes(const std::optional<QString>& query, const std::optional<QString>& state,
                                   const std::optional<QString>& space, std::optional<bool> starred,
                                   qint64 limit) const {
    const std::optional<QString> wantedState = state ? std::optional(validCaptureState(*state)) : std::nullopt;
    const QString needle = query && !query->isEmpty() ? foldedForSearch(*query) : QString();
    const QString wantedSpace = space && !space->isEmpty() ? space->toUpper() : QString();

    std::vector<JSONValue> kept;
    for (const auto& record : noteRecords()) {
        const JSONValue& n = *record;
        if (const auto* deleted = n.find(QStringLiteral("deletedAt")); deleted && deleted->isTruthy()) continue;
        if (wantedState && captureState(n) != *wantedState) continue;
        if (!wantedSpace.isEmpty() && spaceID(n) != wantedSpace) continue;
        if (starred) {
            const auto* s = n.find(QStringLiteral("starred"));
            if ((s && s->isTruthy()) != *starred) continue;
        }
        if (!needle.isEmpty() && !foldedForSearch(searchText(n)).contains(needle)) continue;
        kept.push_back(summary(n));
    }
    return firstOf(stableSorted(std::move(kept),
                                [](const JSONValue& a, const JSONValue& b) { return createdAt(b) < createdAt(a); }),
                   limit);
}

JSONValue RemoteLibrary::note(const QString& id) const {
    JSONValue n = readNote(id);
    if (auto* members = n.objectIf()) {
        members->erase(QStringLiteral("audioFileName"));
        if (auto it = members->find(QStringLiteral("source")); it != members->end()) {
            if (auto* source = it->second.objectIf()) source->erase(QStringLiteral("attachmentNames"));
        }
    }
    return n;
}

JSONValue RemoteLibrary::highlights(const QString& noteID) const {
    const JSONValue n = readNote(noteID);
    if (const auto* list = n.find(QStringLiteral("highlights")); list && list->isArray()) return *list;
    return JSONValue(JSONValue::Array{});
}

JSONValue RemoteLibrary::tasks(const std::optional<QString>& bucketFilter, const std::optional<QString>& query,
                               const std::optional<QString>& project, qint64 limit) const {
    const std::optional<QString> wanted = bucketFilter ? std::optional(validBucket(*bucketFilter)) : std::nullopt;
    const QString needle = query && !query->isEmpty() ? foldedForSearch(*query) : QString();
    const QString wantedProject = project && !project->isEmpty() ? foldedForSearch(*project) : QString();

    std::vector<JSONValue> kept;
    for (const auto& path : jsonFiles(root + QStringLiteral("/Tasks"))) {
        auto task = readJSON(path);
        if (!task || !task->isObject() || !task->find(QStringLiteral("id"))) continue;
        const QString b = bucket(*task);
        task->objectIf()->insert_or_assign(QStringLiteral("bucket"), JSONValue(b));
        if (wanted && b != *wanted) continue;
        if (!wantedProject.isEmpty() && foldedForSearch(task->stringMember(QStringLiteral("project"))) != wantedProject)
            continue;
        if (!needle.isEmpty()) {
            const QString haystack =
                QStringList{task->stringMember(QStringLiteral("title")), task->stringMember(QStringLiteral("project")),
                            task->stringMember(QStringLiteral("waitingOn")),
                            task->stringMember(QStringLiteral("lifeArea"))}
                    .join(u' ');
            if (!foldedForSearch(haystack).contains(needle)) continue;
        }
        kept.push_back(std::move(*task));
    }
    const bool newestFirst = wanted == QStringLiteral("done");
    return firstOf(stableSorted(std::move(kept),
                                [newestFirst](const JSONValue& a, const JSONValue& b) {
                                    return newestFirst ? createdAt(b) < createdAt(a) : createdAt(a) < createdAt(b);
                                }),
                   limit);
}

JSONValue RemoteLibrary::today(const std::optional<QString>& dayArgument) const {
    const QString day = validDay(dayArgument);
    const JSONValue focus = readObjectOrEmpty(root + QStringLiteral("/Focus/") + day + QStringLiteral(".json"));

    QHash<QString, JSONValue> index;
    for (const auto& path : jsonFiles(root + QStringLiteral("/Tasks"))) {
        auto task = readJSON(path);
        if (!task || !task->isObject()) continue;
        const auto* id = task->find(QStringLiteral("id"));
        if (!id || !id->isString()) continue;
        index.insert(id->stringIf()->toUpper(), std::move(*task));
    }
    JSONValue::Array supporting;
    if (const auto* list = focus.find(QStringLiteral("supporting")); list && list->isArray()) {
        for (const auto& element : *list->arrayIf()) {
            const QString key = element.isString() ? element.stringIf()->toUpper() : QString();
            const auto it = index.constFind(key);
            if (it == index.constEnd()) continue;
            const auto* title = it->find(QStringLiteral("title"));
            supporting.push_back(JSONValue::object({
                {QStringLiteral("id"), *it->find(QStringLiteral("id"))},
                {QStringLiteral("title"), title ? *title : JSONValue()},
                {QStringLiteral("isDone"), it->stringMember(QStringLiteral("bucket")) == QStringLiteral("done")},
            }));
        }
    }
    const auto member = [&](const char* key, JSONValue fallback) {
        const auto* m = focus.find(QString::fromLatin1(key));
        return m ? *m : std::move(fallback);
    };
    JSONValue status;
    if (!focus.objectIf()->empty()) status = member("status", QStringLiteral("committed"));
    return JSONValue::object({
        {QStringLiteral("day"), day},
        {QStringLiteral("outcome"), member("outcome", QString())},
        {QStringLiteral("sacrifice"), member("sacrifice", QString())},
        {QStringLiteral("taskID"), member("taskID", {})},
        {QStringLiteral("closedAt"), member("closedAt", {})},
        {QStringLiteral("status"), status},
        {QStringLiteral("supporting"), JSONValue(std::move(supporting))},
        {QStringLiteral("keptRate"), keptRate()},
    });
}

JSONValue RemoteLibrary::keptRate() const {
    const QStringList files = jsonFiles(root + QStringLiteral("/Focus"));
    int done = 0, collected = 0;
    for (auto it = files.crbegin(); it != files.crend() && collected < 14; ++it) {
        const auto focus = readJSON(*it);
        if (!focus || !focus->isObject()) continue;
        const QString status = focus->stringMember(QStringLiteral("status"));
        if (status != QStringLiteral("done") && status != QStringLiteral("missed")) continue;
        ++collected;
        if (status == QStringLiteral("done")) ++done;
    }
    if (collected == 0) return {};
    return JSONValue(std::nearbyint(double(done) / collected * 1000.0) / 1000.0);
}

JSONValue RemoteLibrary::profile() const {
    const JSONValue p = readObjectOrEmpty(root + QStringLiteral("/Profile/profile.json"));
    const auto text = [&](const char* k) { return p.stringMember(QString::fromLatin1(k)); };
    const auto present = [&](const char* k) {
        const auto* m = p.find(QString::fromLatin1(k));
        return m && !m->isNull();
    };
    const auto nonBlank = [&](std::initializer_list<const char*> keys, const QString& separator) {
        QStringList parts;
        for (const char* k : keys)
            if (!isBlankLine(text(k))) parts << text(k);
        return parts.join(separator);
    };
    const auto* updated = p.find(QStringLiteral("updatedAt"));
    return JSONValue::object({
        {QStringLiteral("whoYouAre"), present("whoYouAre") ? text("whoYouAre") : QString()},
        {QStringLiteral("whatYouDo"),
         present("whatYouDo") ? text("whatYouDo") : nonBlank({"business", "learned"}, QStringLiteral("\n\n"))},
        {QStringLiteral("shortTermGoals"),
         present("shortTermGoals") ? text("shortTermGoals") : nonBlank({"cycle", "goals"}, QStringLiteral("\n"))},
        {QStringLiteral("longTermGoals"), present("longTermGoals") ? text("longTermGoals") : text("vision")},
        {QStringLiteral("avoid"), present("avoid") ? text("avoid") : text("notDoing")},
        {QStringLiteral("updatedAt"), updated ? *updated : JSONValue()},
    });
}

JSONValue RemoteLibrary::clients() const {
    const JSONValue c = readObjectOrEmpty(root + QStringLiteral("/Profile/clients.json"));
    if (const auto* domains = c.find(QStringLiteral("domains")); domains && domains->isObject()) return *domains;
    return JSONValue(JSONValue::Object{});
}

}  // namespace corvella::gateway
