#include "Corvella/gateway/RemoteLibrary.h"

#include <QDir>

// The idea reads: every call reads the idea files and the notes afresh and writes nothing.
namespace corvella::gateway {

namespace {

// An idea's "sources" or "creations" reduced to its object elements; an empty array when it is no array.
JSONValue remoteObjectElements(const JSONValue& idea, const QString& key) {
    JSONValue::Array out;
    if (const auto* list = idea.find(key); list && list->isArray())
        for (const auto& element : *list->arrayIf())
            if (element.isObject()) out.push_back(element);
    return JSONValue(std::move(out));
}

double remoteNoteCount(const JSONValue& idea) {
    const auto* count = idea.find(QStringLiteral("noteCount"));
    if (!count) return 0;
    if (const auto* i = count->intIf()) return double(*i);
    if (const auto* d = count->doubleIf()) return *d;
    return 0;
}

std::optional<QString> remoteIdeaTitle(const JSONValue& idea) {
    const auto* title = idea.find(QStringLiteral("title"));
    if (!title || !title->isString() || title->stringIf()->isEmpty()) return std::nullopt;
    return *title->stringIf();
}

JSONValue remoteMemberOrNull(const JSONValue& idea, const QString& key) {
    const auto* member = idea.find(key);
    return member ? *member : JSONValue();
}

}  // namespace

QSet<QString> RemoteLibrary::liveNoteIDs() const {
    QSet<QString> live;
    const QDir dir(root + QStringLiteral("/Notes"));
    for (const auto& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const auto note = readJSON(dir.filePath(entry) + QStringLiteral("/note.json"));
        if (!note || !note->isObject()) continue;
        if (const auto* deleted = note->find(QStringLiteral("deletedAt")); deleted && deleted->isTruthy()) continue;
        live.insert(uuidString(note->find(QStringLiteral("id"))).value_or(uuidString(entry).value_or(entry)));
    }
    return live;
}

QSet<QString> RemoteLibrary::noteIDs(const JSONValue& idea) {
    QSet<QString> ids;
    const auto* sources = idea.find(QStringLiteral("sources"));
    if (!sources || !sources->isArray()) return ids;
    for (const auto& source : *sources->arrayIf()) {
        const auto* noteID = source.isObject() ? source.find(QStringLiteral("noteID")) : nullptr;
        if (!noteID || !noteID->isString() || noteID->stringIf()->isEmpty()) continue;
        ids.insert(uuidString(*noteID->stringIf()).value_or(*noteID->stringIf()));
    }
    return ids;
}

QString RemoteLibrary::ideaDate(const JSONValue& idea) {
    for (const QString& key : {QStringLiteral("updatedAt"), QStringLiteral("createdAt")}) {
        const auto* date = idea.find(key);
        if (!date || !date->isTruthy()) continue;
        return date->isString() ? *date->stringIf() : QString();
    }
    return {};
}

bool RemoteLibrary::ideaGoesBefore(const JSONValue& a, const JSONValue& b) {
    const double countA = remoteNoteCount(a), countB = remoteNoteCount(b);
    if (countA != countB) return countA > countB;
    const auto written = [](const JSONValue& idea) {
        const auto* creations = idea.find(QStringLiteral("creations"));
        return creations && creations->isTruthy();
    };
    if (written(a) != written(b)) return !written(a);
    return ideaDate(a) < ideaDate(b);
}

std::vector<JSONValue> RemoteLibrary::allIdeas() const {
    const QSet<QString> live = liveNoteIDs();
    std::vector<JSONValue> ideas;
    for (const auto& path : jsonFiles(root + QStringLiteral("/Ideas"))) {
        std::optional<JSONValue> idea = readJSON(path);
        if (!idea || !idea->isObject() || idea->objectIf()->empty()) continue;
        const auto* sentence = idea->find(QStringLiteral("sentence"));
        if (!idea->find(QStringLiteral("id")) || !sentence || !sentence->isString()) continue;
        auto& members = *idea->objectIf();
        members[QStringLiteral("sources")] = remoteObjectElements(*idea, QStringLiteral("sources"));
        members[QStringLiteral("creations")] = remoteObjectElements(*idea, QStringLiteral("creations"));
        const QSet<QString> cited = noteIDs(*idea);
        members[QStringLiteral("noteCount")] = JSONValue(
            qint64(std::count_if(cited.begin(), cited.end(), [&](const QString& id) { return live.contains(id); })));
        ideas.push_back(std::move(*idea));
    }
    return stableSorted(std::move(ideas), &RemoteLibrary::ideaGoesBefore);
}

JSONValue RemoteLibrary::ideaSummary(const JSONValue& idea) {
    const auto count = [&](const QString& key) {
        const auto* list = idea.find(key);
        return JSONValue(qint64(list && list->isArray() ? list->arrayIf()->size() : 0));
    };
    const auto* noteCount = idea.find(QStringLiteral("noteCount"));
    JSONValue::Object summary{
        {QStringLiteral("id"), remoteMemberOrNull(idea, QStringLiteral("id"))},
        {QStringLiteral("sentence"), remoteMemberOrNull(idea, QStringLiteral("sentence"))},
        {QStringLiteral("noteCount"), noteCount ? *noteCount : JSONValue(qint64(0))},
        {QStringLiteral("sourceCount"), count(QStringLiteral("sources"))},
        {QStringLiteral("creationCount"), count(QStringLiteral("creations"))},
        {QStringLiteral("createdAt"), remoteMemberOrNull(idea, QStringLiteral("createdAt"))},
        {QStringLiteral("updatedAt"), remoteMemberOrNull(idea, QStringLiteral("updatedAt"))},
    };
    if (const auto title = remoteIdeaTitle(idea)) summary.emplace(QStringLiteral("title"), *title);
    return JSONValue(std::move(summary));
}

JSONValue RemoteLibrary::ideas(const std::optional<QString>& query, const std::optional<QString>& noteID,
                               qint64 limit) const {
    std::vector<JSONValue> ideas = allIdeas();
    if (noteID && !noteID->isEmpty()) {
        const auto canonical = uuidString(*noteID);
        if (!canonical) throw LibraryError(QStringLiteral("No note ") + *noteID + u'.');
        std::erase_if(ideas, [&](const JSONValue& idea) { return !noteIDs(idea).contains(*canonical); });
    }
    if (query && !query->isEmpty()) {
        const QString needle = query->toLower();
        std::erase_if(ideas, [&](const JSONValue& idea) {
            const QString text =
                remoteIdeaTitle(idea).value_or(QString()) + u'\n' + idea.stringMember(QStringLiteral("sentence"));
            return !text.toLower().contains(needle);
        });
    }
    JSONValue::Array out;
    for (qint64 i = 0; i < limit && i < qint64(ideas.size()); ++i) out.push_back(ideaSummary(ideas[size_t(i)]));
    return JSONValue(std::move(out));
}

JSONValue RemoteLibrary::idea(const QString& id) const {
    const auto canonical = uuidString(id);
    if (canonical) {
        std::vector<JSONValue> loaded = allIdeas();
        for (auto& idea : loaded) {
            if (uuidString(idea.find(QStringLiteral("id"))) != canonical) continue;
            auto& sources = *(*idea.objectIf())[QStringLiteral("sources")].arrayIf();
            for (auto& source : sources) source = annotated(source);
            return idea;
        }
    }
    throw LibraryError(QStringLiteral("No idea ") + id + u'.');
}

JSONValue RemoteLibrary::annotated(const JSONValue& source) const {
    if (!source.isObject()) return source;
    bool exists = false, inTrash = false;
    if (const auto canonical = uuidString(source.find(QStringLiteral("noteID"))))
        if (const auto note = readJSON(notePath(*canonical))) {
            const auto* deleted = note->find(QStringLiteral("deletedAt"));
            inTrash = deleted && deleted->isTruthy();
            exists = !inTrash;
        }
    JSONValue out = source;
    (*out.objectIf())[QStringLiteral("noteExists")] = JSONValue(exists);
    (*out.objectIf())[QStringLiteral("noteInTrash")] = JSONValue(inTrash);
    return out;
}

}  // namespace corvella::gateway
