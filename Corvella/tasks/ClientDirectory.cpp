#include "Corvella/tasks/ClientDirectory.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/DailyFocus.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/SafeFiles.h"

CORVELLA_LOG(lcClientDirectoryStore, "ClientDirectoryStore")

namespace corvella {

std::optional<QString> ClientDirectory::normalizedDomain(const QString& text) {
    QString d = text.trimmed().toLower();
    const qsizetype at = d.lastIndexOf(u'@');
    if (at >= 0) d = d.mid(at + 1);
    if (d.isEmpty()) return std::nullopt;
    return d;
}

void ClientDirectory::setClient(const QString& client, const QString& domain) {
    const auto key = normalizedDomain(domain);
    if (!key) return;
    const QString name = client.trimmed();
    if (name.isEmpty())
        domains.remove(*key);
    else
        domains.insert(*key, name);
}

QList<QPair<QString, QString>> ClientDirectory::entries() const {
    QList<QPair<QString, QString>> out;
    for (auto it = domains.cbegin(); it != domains.cend(); ++it) out.append({it.key(), it.value()});
    return out;
}

ClientDirectory ClientDirectory::fromJson(const QJsonObject& o) {
    ClientDirectory c;
    const QJsonObject map = RecordFields::requiredObject(o, QStringLiteral("domains"));
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            throw RecordDecodingError(QStringLiteral("domains: expected a text for %1").arg(it.key()));
        c.domains.insert(it.key(), it.value().toString());
    }
    return c;
}

QJsonObject toJson(const ClientDirectory& c) {
    QJsonObject map;
    for (auto it = c.domains.cbegin(); it != c.domains.cend(); ++it) map.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("domains"), map}};
}

QString ClientDirectoryStore::file() const {
    return directory + QStringLiteral("/clients.json");
}

ClientDirectory ClientDirectoryStore::load() const {
    const auto data = tessaline::readRecordFile(file());
    if (!data) return {};
    try {
        return ClientDirectory::fromJson(RecordCoders::decodeObject(*data));
    } catch (const Error&) {
        return {};
    }
}

std::optional<QString> ClientDirectoryStore::save(const ClientDirectory& clients) const {
    return writeJSONFile(toJson(clients), file(), lcClientDirectoryStore(),
                         [](const QJsonValue& v) { ClientDirectory::fromJson(v.toObject()); });
}

}  // namespace corvella
