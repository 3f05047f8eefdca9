#pragma once

#include "Corvella/brief/CallKind.h"

#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace corvella {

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
    static constexpr qsizetype sectionFileBudget = 10000;

    QMap<QString, QString> notes;
    QList<File> files;
    bool operator==(const CallContext&) const = default;

    QString notesFor(CallWho who) const;
    // Trimmed and cut to `noteLimit` characters; a blank text removes the kind's note.
    void setNotes(const QString& text, CallWho who);
    void removeFile(const QUuid& id);
    // False, changing nothing, when `fileLimit` files are attached or the text is blank.
    bool addFile(const QString& name, const QString& text);
    // The reading prompt's section for a call with `who`: that kind's note and every file; empty when
    // there is nothing.
    QString coachSection(CallWho who) const;

    // A missing "notes" or "files" reads as none, so that one lost key never costs the other.
    // Throws RecordDecodingError for a value of the wrong type.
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
    // An unreadable file in the way is moved aside first; when it cannot be, nothing is written.
    void save(const CallContext& context) const;
};

// Writes one of the user's private records (call memory, coach context) with `writeJSONFile`. A file in
// the way that `decode` cannot read is first moved aside ("<stem>-unreadable[-n].json") and the user told
// where, so that nothing the user could still recover is replaced; when it cannot be moved nothing is written. The
// folder is kept private (0700) even when it was made by someone else. `decode` throws RecordDecodingError.
void writePrivateRecord(const QJsonObject& value, const QString& path, const QLoggingCategory& category,
                        const std::function<void(const QJsonObject&)>& decode);

}  // namespace corvella
