#include "Corvella/gateway/RemoteLibrary.h"

#include "Corvella/spaces/Space.h"

#include <QDir>
#include <QUuid>

namespace corvella::gateway {

namespace {

double sortOrderNumber(const JSONValue& space) {
    const auto* order = space.find(QStringLiteral("sortOrder"));
    if (!order) return 0;
    if (const auto* i = order->intIf()) return double(*i);
    if (const auto* d = order->doubleIf()) return *d;
    return 0;
}

std::vector<JSONValue> spaceOrdered(std::vector<JSONValue> list) {
    return RemoteLibrary::stableSorted(std::move(list), [](const JSONValue& a, const JSONValue& b) {
        return sortOrderNumber(a) < sortOrderNumber(b);
    });
}

QString spaceNameKey(const QString& name) {
    return name.trimmed().toCaseFolded();
}

QString normalizedSpaceName(const QString& proposed) {
    const auto name = corvella::Space::normalizedName(proposed);
    if (!name) throw LibraryError(QStringLiteral("A Space needs a name."));
    return *name;
}

LibraryError spaceNameClash(const QString& name) {
    return LibraryError(QStringLiteral("There is already a Space called ") + RemoteLibrary::quoted(name) + u'.');
}

}  // namespace

std::vector<JSONValue> RemoteLibrary::spaceList() const {
    const JSONValue list = spaces();
    return list.arrayIf() ? *list.arrayIf() : std::vector<JSONValue>{};
}

void RemoteLibrary::writeSpaces(std::vector<JSONValue> list) const {
    const QString path = root + QStringLiteral("/spaces.json");
    keepUnreadable(path, [](const JSONValue& v) { return v.isArray(); });
    write(JSONValue(spaceOrdered(std::move(list))), path);
}

std::size_t RemoteLibrary::spaceIndex(const QString& id, const std::vector<JSONValue>& list) {
    const auto wanted = uuidString(id);
    if (wanted) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (uuidString(list[i].find(QStringLiteral("id"))) == wanted) return i;
    }
    throw LibraryError(QStringLiteral("No Space ") + id + u'.');
}

bool RemoteLibrary::isSpaceNameTaken(const QString& name, const std::vector<JSONValue>& list,
                                     const std::optional<QString>& excluding) {
    const QString candidate = name.toCaseFolded();
    for (const auto& space : list) {
        if (spaceNameKey(space.stringMember(QStringLiteral("name"))) != candidate) continue;
        if (uuidString(space.find(QStringLiteral("id"))) != excluding) return true;
    }
    return false;
}

JSONValue RemoteLibrary::createSpace(const QString& name, const std::optional<QString>& description,
                                     const std::optional<QString>& color) const {
    auto list = spaceList();
    const QString normalized = normalizedSpaceName(name);
    if (isSpaceNameTaken(normalized, list, std::nullopt)) throw spaceNameClash(normalized);
    const QString stamp = timestamp(now());
    JSONValue::Object space{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                            {QStringLiteral("name"), normalized},
                            {QStringLiteral("sortOrder"), qint64(list.size())},
                            {QStringLiteral("createdAt"), stamp},
                            {QStringLiteral("updatedAt"), stamp}};
    if (description && !description->isEmpty()) space.emplace(QStringLiteral("description"), *description);
    if (color && !color->isEmpty()) space.emplace(QStringLiteral("color"), *color);
    JSONValue created(std::move(space));
    list.push_back(created);
    writeSpaces(std::move(list));
    return created;
}

JSONValue RemoteLibrary::updateSpace(const QString& id, const std::optional<QString>& name,
                                     const std::optional<QString>& description,
                                     const std::optional<QString>& color) const {
    auto list = spaceList();
    const std::size_t index = spaceIndex(id, list);
    JSONValue space = list[index];
    std::optional<QString> newName;
    if (name) {
        newName = normalizedSpaceName(*name);
        if (isSpaceNameTaken(*newName, list, uuidString(space.find(QStringLiteral("id")))))
            throw spaceNameClash(*newName);
    }
    if (auto* members = space.objectIf()) {
        if (newName) members->insert_or_assign(QStringLiteral("name"), JSONValue(*newName));
        const std::pair<const char*, const std::optional<QString>*> optional[] = {{"description", &description},
                                                                                  {"color", &color}};
        for (const auto& [key, text] : optional) {
            if (!*text) continue;
            if ((*text)->isEmpty())
                members->erase(QString::fromLatin1(key));
            else
                members->insert_or_assign(QString::fromLatin1(key), JSONValue(**text));
        }
        members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(timestamp(now())));
    }
    list[index] = space;
    writeSpaces(std::move(list));
    return space;
}

JSONValue RemoteLibrary::moveSpace(const QString& id, qint64 position) const {
    auto list = spaceList();
    const JSONValue taken = list[spaceIndex(id, list)];
    list = spaceOrdered(std::move(list));
    list.erase(std::find(list.begin(), list.end(), taken));
    const auto at = std::clamp<qint64>(position, 0, qint64(list.size()));
    list.insert(list.begin() + at, taken);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (auto* members = list[i].objectIf())
            members->insert_or_assign(QStringLiteral("sortOrder"), JSONValue(qint64(i)));
    writeSpaces(list);
    return JSONValue(spaceOrdered(std::move(list)));
}

JSONValue RemoteLibrary::deleteSpace(const QString& id) const {
    auto list = spaceList();
    const JSONValue deleted = list[spaceIndex(id, list)];
    const auto gone = uuidString(deleted.find(QStringLiteral("id")));
    std::vector<JSONValue> kept;
    for (auto& space : list)
        if (uuidString(space.find(QStringLiteral("id"))) != gone) kept.push_back(std::move(space));
    writeSpaces(std::move(kept));

    qint64 freed = 0;
    QDir notes(root + QStringLiteral("/Notes"));
    QStringList entries;
    for (const auto& name : notes.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries << notes.filePath(name);
    std::sort(entries.begin(), entries.end());
    const QString stamp = timestamp(now());
    for (const auto& entry : entries) {
        const QString path = entry + QStringLiteral("/note.json");
        auto n = readJSON(path);
        if (!n || spaceID(*n) != gone) continue;
        if (auto* members = n->objectIf()) {
            members->erase(QStringLiteral("spaceIDs"));
            members->erase(QStringLiteral("spaceID"));
            members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(stamp));
        }
        write(*n, path);
        ++freed;
    }
    return JSONValue::object({{QStringLiteral("deleted"), deleted}, {QStringLiteral("notesFreed"), freed}});
}

}  // namespace corvella::gateway
