#pragma once

#include "Corvella/gateway/JSONValue.h"
#include "Corvella/gateway/LibraryError.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::trash {
class Trash;
}

namespace corvella::gateway {

class NoteFileCache;

// The library side of the remote operations: reads and writes the library's record files as JSON
// trees, changing only the members it owns so that members it does not know survive.
class RemoteLibrary {
public:
    QString root;                        // the library folder
    std::optional<QString> trashFolder;  // none: the user's Trash
    // Parsed note records kept between operations; none reads every note from disk.
    std::shared_ptr<NoteFileCache> noteCache;

    // ---- core
    JSONValue readNote(const QString& id) const;
    static void write(const JSONValue& value, const QString& path);
    // Before a record file is replaced: one there that `reads` does not accept (or that does not parse) is
    // copied aside and the user told; throws LibraryError, writing nothing, when no copy can be made.
    static void keepUnreadable(const QString& path, const std::function<bool(const JSONValue&)>& reads);
    std::optional<QString> taskFileURL(const QString& id) const;
    static QStringList jsonFiles(const QString& folder);
    std::vector<JSONValue> allNotes() const;
    // Every note record that reads as an object with an "id", in folder-name order, shared with the cache.
    std::vector<std::shared_ptr<const JSONValue>> noteRecords() const;
    // The record in the note folder `folderName`, through the cache when it serves this library.
    std::shared_ptr<const JSONValue> noteFile(const QString& folderName) const;
    JSONValue spaces() const;
    QString notePath(const QString& canonicalID) const;

    static QString validCaptureState(const QString& state);
    static QString validBucket(const QString& bucket);
    static QString validDay(const std::optional<QString>& day);

    static std::optional<QString> uuidString(const JSONValue* value);
    static std::optional<QString> uuidString(const QString& text);
    static QString dayKey(const QDateTime& date);
    static QString quoted(const QString& text);
    // Runs of white space (line breaks too) become one space; the ends are trimmed.
    static QString collapsedWhiteSpace(const QString& text);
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
    static QDateTime laterDate(const QString& text);
    // The live note whose source carries `clientCaptureID`, among the newest 10,000.
    std::optional<JSONValue> repeatedCapture(const QString& clientCaptureID) const;

    // ---- tasks
    struct TaskDraft {
        QString title;
        QString bucket = QStringLiteral("next");
        std::optional<QString> project, effort, lifeArea, waitingOn;
    };
    JSONValue createTask(const TaskDraft& draft) const;
    JSONValue updateTask(const QString& id, const std::map<QString, QString>& changes) const;

    JSONValue deleteTask(const QString& id) const;
    JSONValue restoreTask(const QString& id) const;

    // ---- daily focus
    JSONValue commitFocus(const QString& outcome, const QString& sacrifice, const QString& reason,
                          const std::optional<QString>& taskID) const;
    JSONValue closeFocus(const QString& status, const std::optional<QString>& day) const;
    JSONValue addSupporting(const QString& taskID) const;
    JSONValue removeSupporting(const QString& taskID) const;
    // Today's focus and its file; "Nothing is committed today." without an outcome.
    std::pair<JSONValue, QString> committedToday() const;
    QString focusPath(const QString& day) const;

    // ---- Spaces
    JSONValue createSpace(const QString& name, const std::optional<QString>& description,
                          const std::optional<QString>& color) const;
    JSONValue updateSpace(const QString& id, const std::optional<QString>& name,
                          const std::optional<QString>& description, const std::optional<QString>& color) const;
    JSONValue moveSpace(const QString& id, qint64 position) const;
    JSONValue deleteSpace(const QString& id) const;
    static std::size_t spaceIndex(const QString& id, const std::vector<JSONValue>& list);
    static bool isSpaceNameTaken(const QString& name, const std::vector<JSONValue>& list,
                                 const std::optional<QString>& excluding);

    // ---- note Trash
    JSONValue deleteNote(const QString& id) const;
    JSONValue restoreNote(const QString& id) const;
    JSONValue listTrash() const;
    JSONValue purgeNote(const QString& id) const;
    JSONValue emptyTrash() const;
    static qint64 daysLeft(const QString& since);

    // ---- highlights
    JSONValue addHighlight(const QString& noteID, const QString& quote, const std::optional<QString>& comment,
                           std::optional<qint64> offset) const;
    JSONValue removeHighlight(const QString& noteID, const QString& highlightID) const;
    static QString highlightText(const JSONValue& note);

    // ---- ideas
    JSONValue ideas(const std::optional<QString>& query, const std::optional<QString>& noteID, qint64 limit) const;
    JSONValue idea(const QString& id) const;
    std::vector<JSONValue> allIdeas() const;
    QSet<QString> liveNoteIDs() const;
    static QSet<QString> noteIDs(const JSONValue& idea);
    static bool ideaGoesBefore(const JSONValue& a, const JSONValue& b);
    static QString ideaDate(const JSONValue& idea);
    static JSONValue ideaSummary(const JSONValue& idea);
    JSONValue annotated(const JSONValue& source) const;

    // ---- recordings and exports
    JSONValue audio(const QString& noteID) const;
    JSONValue exportAudio(const QString& noteID, const QString& destination) const;
    JSONValue exportNote(const QString& noteID, const QString& destination) const;
    static QString exportFileName(const JSONValue& note);
    QString exportURL(const QString& destination, const QString& fileName) const;

    // ---- profile and clients
    JSONValue updateProfile(const std::map<QString, QString>& changes) const;
    JSONValue setClient(const QString& domain, const QString& client) const;

    // Moves a file or folder to the trash (the trash folder when set, else the user's Trash).
    void discard(const QString& path) const;
    std::unique_ptr<platform::trash::Trash> trash() const;
    static QString cleanedTaskTitle(const QString& title);

private:
    std::vector<JSONValue> spaceList() const;
    // Creates `target` inside "Exports" and lets `fill` write it; removes it when that fails.
    void writeExport(const QString& target, const std::function<bool(int)>& fill) const;
    void writeSpaces(std::vector<JSONValue> list) const;
    std::optional<JSONValue> readJSON(const QString& path) const;
    JSONValue readObjectOrEmpty(const QString& path) const;
};

}  // namespace corvella::gateway
