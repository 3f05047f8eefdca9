#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace corvella {

// Which client an e-mail domain belongs to; stored as {"domains": {...}} in "Profile/clients.json".
struct ClientDirectory {
    QMap<QString, QString> domains;
    bool operator==(const ClientDirectory&) const = default;

    // Trimmed, lower-cased, what follows the last "@"; none when empty.
    static std::optional<QString> normalizedDomain(const QString& text);
    // A blank client removes the domain.
    void setClient(const QString& client, const QString& domain);
    // (domain, client), by domain.
    QList<QPair<QString, QString>> entries() const;

    // Throws RecordDecodingError.
    static ClientDirectory fromJson(const QJsonObject& object);
};

QJsonObject toJson(const ClientDirectory& directory);

// The folder of "clients.json".
struct ClientDirectoryStore {
    QString directory;
    bool operator==(const ClientDirectoryStore&) const = default;

    QString file() const;
    // Empty for a missing, unreadable or undecodable file.
    ClientDirectory load() const;
    // A file there that cannot be read is kept aside first (see `writeJSONFile`); the answer is then what
    // to tell the user.
    std::optional<QString> save(const ClientDirectory& clients) const;
};

}  // namespace corvella
