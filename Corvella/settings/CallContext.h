#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// Who a call is with; stored by the case name.
enum class CallWho { prospect, client, team, vendor, candidate, personal, community, provider, other };

namespace CallWhos {
QString rawValue(CallWho who);
std::optional<CallWho> fromRaw(const QString& raw);
QString title(CallWho who);
}  // namespace CallWhos

// The user's own material for the live meeting coach: a note per kind of call and a few text files.
struct CallContext {
    struct File {
        QUuid id;
        QString name;
        QString text;
        bool operator==(const File&) const = default;
    };
    static constexpr qsizetype noteLimit = 1500;
    static constexpr qsizetype fileTextLimit = 6000;
    static constexpr qsizetype fileLimit = 5;

    QMap<QString, QString> notes;
    QList<File> files;
    bool operator==(const CallContext&) const = default;

    QString notesFor(CallWho who) const;
    // Trimmed and cut to `noteLimit` characters; a blank text removes the kind's note.
    void setNotes(const QString& text, CallWho who);
    void removeFile(const QUuid& id);
    // False, changing nothing, when `fileLimit` files are attached or the text is blank.
    bool addFile(const QString& name, const QString& text);

    // Throws RecordDecodingError.
    static CallContext fromJson(const QJsonObject& object);
};

QJsonObject toJson(const CallContext& context);

// "call-context.json" in one folder.
struct CallContextStore {
    QString directory;

    // "Profile" in the local library folder: the material stays on this computer whatever location is chosen.
    static CallContextStore local();
    QString file() const;
    // Empty for a missing, unreadable or undecodable file.
    CallContext load() const;
    void save(const CallContext& context) const;
};

}  // namespace corvella
