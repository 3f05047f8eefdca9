#pragma once

#include "Corvella/gateway/JSONValue.h"
#include "Corvella/gateway/LibraryError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace corvella::gateway {

// The library side of the remote operations: reads and writes the library's record files as JSON
// trees, changing only the members it owns so that members it does not know survive.
class RemoteLibrary {
public:
    QString root;                        // the library folder
    std::optional<QString> trashFolder;  // none: the user's Trash

    // ---- core
    JSONValue readNote(const QString& id) const;
    static void write(const JSONValue& value, const QString& path);
    std::optional<QString> taskFileURL(const QString& id) const;
    static QStringList jsonFiles(const QString& folder);
    std::vector<JSONValue> allNotes() const;
    JSONValue spaces() const;
    QString notePath(const QString& canonicalID) const;

    static QString validCaptureState(const QString& state);
    static QString validBucket(const QString& bucket);
    static QString validDay(const std::optional<QString>& day);

    static std::optional<QString> uuidString(const JSONValue* value);
    static std::optional<QString> uuidString(const QString& text);
    static QString dayKey(const QDateTime& date);
    static QString quoted(const QString& text);
    static std::vector<JSONValue> stableSorted(std::vector<JSONValue> values,
                                               const std::function<bool(const JSONValue&, const JSONValue&)>& before);
    static std::optional<QString> spaceID(const JSONValue& note);
    static QString searchText(const JSONValue& note);
    static QString captureState(const JSONValue& note);
    static JSONValue summary(const JSONValue& note);
    static QString bucket(const JSONValue& task);
    static QString createdAt(const JSONValue& record) { return record.stringMember(QStringLiteral("createdAt")); }
    // ISO 8601 of `date` (UTC, whole seconds, Z).
    static QString timestamp(const QDateTime& date);
    static QDateTime now();

    // ---- note reads
    JSONValue listNotes(const std::optional<QString>& query, const std::optional<QString>& captureState,
                        const std::optional<QString>& spaceID, std::optional<bool> starred, qint64 limit) const;
    JSONValue note(const QString& id) const;
    JSONValue highlights(const QString& noteID) const;

    // ---- task, day, profile and client reads
    JSONValue tasks(const std::optional<QString>& bucket, const std::optional<QString>& query,
                    const std::optional<QString>& project, qint64 limit) const;
    JSONValue today(const std::optional<QString>& day) const;
    JSONValue keptRate() const;
    JSONValue profile() const;
    JSONValue clients() const;

    // ---- capture and note update
    struct Capture {
        QString sourceKind;
        QString title;
        std::optional<QString> url, domain, selectedText, pageText, spaceID, clientCaptureID;
    };
    JSONValue createCapture(const Capture& capture) const;
    JSONValue updateNote(const QString& id, const JSONValue::Object& changes) const;

    // ---- tasks
    struct TaskDraft {
        QString title;
        QString bucket = QStringLiteral("next");
        std::optional<QString> project, effort, lifeArea, waitingOn;
    };
    JSONValue createTask(const TaskDraft& draft) const;
    JSONValue updateTask(const QString& id, const std::map<QString, QString>& changes) const;

private:
    std::optional<JSONValue> readJSON(const QString& path) const;
    JSONValue readObjectOrEmpty(const QString& path) const;
};

}  // namespace corvella::gateway
