#include "Corvella/gateway/RemoteLibrary.h"
#include "Corvella/server/ProfileStore.h"

namespace corvella::gateway {

JSONValue RemoteLibrary::updateProfile(const std::map<QString, QString>& changes) const {
    JSONValue p = profile();
    auto* members = p.objectIf();
    for (const auto& [key, text] : changes) {
        if (key == QStringLiteral("whoYouAre") || key == QStringLiteral("whatYouDo") ||
            key == QStringLiteral("shortTermGoals") || key == QStringLiteral("longTermGoals") ||
            key == QStringLiteral("avoid"))
            members->insert_or_assign(key, JSONValue(text));
    }
    members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(timestamp(now())));
    // The older member names too, which earlier versions of the profile still read.
    JSONValue file = p;
    auto* stored = file.objectIf();
    stored->insert_or_assign(QStringLiteral("business"), *p.find(QStringLiteral("whatYouDo")));
    stored->insert_or_assign(QStringLiteral("vision"), *p.find(QStringLiteral("longTermGoals")));
    stored->insert_or_assign(QStringLiteral("goals"), *p.find(QStringLiteral("shortTermGoals")));
    stored->insert_or_assign(QStringLiteral("notDoing"), *p.find(QStringLiteral("avoid")));
    stored->insert_or_assign(QStringLiteral("cycle"), JSONValue(QString()));
    stored->insert_or_assign(QStringLiteral("learned"), JSONValue(QString()));
    // Judged as the app reads it; a profile it cannot read is moved aside as the app moves it.
    const ProfileStore store{root + QStringLiteral("/Profile")};
    if (!store.setAsideIfUnreadable())
        throw LibraryError(
            QStringLiteral("“profile.json” could not be read and could not be moved aside, so it was not replaced."));
    write(file, store.filePath());
    return p;
}

JSONValue RemoteLibrary::setClient(const QString& domain, const QString& client) const {
    const QString normalized = domain.trimmed().toLower().section(u'@', -1, -1);
    if (normalized.isEmpty()) throw LibraryError(QStringLiteral("A client needs a domain."));
    JSONValue domains = clients();
    const QString name = client.trimmed();
    if (name.isEmpty())
        domains.objectIf()->erase(normalized);
    else
        domains.objectIf()->insert_or_assign(normalized, JSONValue(name));
    const QString path = root + QStringLiteral("/Profile/clients.json");
    // Read as the app reads it: every client a text.
    keepUnreadable(path, [](const JSONValue& v) {
        const JSONValue* stored = v.find(QStringLiteral("domains"));
        return stored && stored->isObject() &&
               std::ranges::all_of(*stored->objectIf(), [](const auto& entry) { return entry.second.isString(); });
    });
    write(JSONValue::object({{QStringLiteral("domains"), domains}}), path);
    return domains;
}

}  // namespace corvella::gateway
