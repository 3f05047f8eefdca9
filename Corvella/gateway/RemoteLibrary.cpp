#include "Corvella/gateway/RemoteLibrary.h"

#include "Corvella/gateway/NoteFileCache.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <numeric>

CORVELLA_LOG(lcRemoteLibrary, "RemoteLibrary")

namespace corvella::gateway {

namespace {

bool isAsciiHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

}  // namespace

QString RemoteLibrary::notePath(const QString& canonicalID) const {
    return root + QStringLiteral("/Notes/") + canonicalID + QStringLiteral("/note.json");
}

std::optional<JSONValue> RemoteLibrary::readJSON(const QString& path) const {
    return NoteFileCache::parsedFile(path, root);
}

JSONValue RemoteLibrary::readObjectOrEmpty(const QString& path) const {
    auto value = readJSON(path);
    if (!value || !value->isObject()) return JSONValue(JSONValue::Object{});
    return *value;
}

JSONValue RemoteLibrary::readNote(const QString& id) const {
    const auto canonical = uuidString(id);
    if (canonical) {
        if (auto value = readJSON(notePath(*canonical))) return *value;
    }
    throw LibraryError(QStringLiteral("No note ") + id + u'.');
}

void RemoteLibrary::write(const JSONValue& value, const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) throw std::runtime_error("could not create the record's folder");
    // Replaces a link in the record's place rather than writing through it.
    if (tessaline::writeFileAtomically(path, value.pretty(), 0600))
        throw std::runtime_error("could not write the record");
}

void RemoteLibrary::keepUnreadable(const QString& path, const std::function<bool(const JSONValue&)>& reads) {
    if (!QFileInfo::exists(path)) return;
    if (const auto value = NoteFileCache::parsedFile(path, QFileInfo(path).absolutePath()); value && reads(*value)) return;
    const tessaline::UnreadableFile::Kept kept = tessaline::UnreadableFile::keepBeforeReplacing(path);
    qCWarning(lcRemoteLibrary, "%s", qUtf8Printable(kept.notice));
    if (!kept.mayReplace) throw LibraryError(kept.notice);
    tessaline::UnreadableFile::tell(kept.notice);
}

std::optional<QString> RemoteLibrary::taskFileURL(const QString& id) const {
    const auto canonical = uuidString(id);
    if (!canonical) return std::nullopt;
    const QString path = root + QStringLiteral("/Tasks/") + *canonical + QStringLiteral(".json");
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

QStringList RemoteLibrary::jsonFiles(const QString& folder) {
    QDir dir(folder);
    QStringList out;
    const auto names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const auto& name : names) {
        if (QFileInfo(name).suffix() == QStringLiteral("json")) out << dir.filePath(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::shared_ptr<const JSONValue> RemoteLibrary::noteFile(const QString& folderName) const {
    const QString notes = root + QStringLiteral("/Notes");
    if (noteCache && noteCache->notesFolder() == notes) return noteCache->note(folderName);
    auto parsed = readJSON(notes + u'/' + folderName + QStringLiteral("/note.json"));
    return parsed ? std::make_shared<const JSONValue>(std::move(*parsed)) : nullptr;
}

std::vector<std::shared_ptr<const JSONValue>> RemoteLibrary::noteRecords() const {
    const QString folder = root + QStringLiteral("/Notes");
    const auto entries =
        noteCache && noteCache->notesFolder() == folder
            ? noteCache->folderNames()
            : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<std::shared_ptr<const JSONValue>> notes;
    notes.reserve(entries.size());
    for (const auto& entry : entries) {
        auto value = noteFile(entry);
        if (!value || !value->isObject() || !value->find(QStringLiteral("id"))) continue;
        notes.push_back(std::move(value));
    }
    return notes;
}

std::vector<JSONValue> RemoteLibrary::allNotes() const {
    std::vector<JSONValue> notes;
    for (const auto& n : noteRecords()) notes.push_back(*n);
    return notes;
}

JSONValue RemoteLibrary::spaces() const {
    auto value = readJSON(root + QStringLiteral("/spaces.json"));
    if (!value) return JSONValue(JSONValue::Array{});
    if (value->isArray()) return *value;
    if (const auto* list = value->find(QStringLiteral("spaces")); list && list->isArray()) return *list;
    return JSONValue(JSONValue::Array{});
}

QString RemoteLibrary::validCaptureState(const QString& state) {
    const QString s = state == QStringLiteral("inbox") ? QStringLiteral("filed") : state;
    if (s != QStringLiteral("filed") && s != QStringLiteral("archived"))
        throw LibraryError(QStringLiteral("capture_state must be filed or archived."));
    return s;
}

QString RemoteLibrary::validBucket(const QString& bucket) {
    const QString b = bucket == QStringLiteral("inbox") ? QStringLiteral("next") : bucket;
    static const QStringList known{QStringLiteral("next"), QStringLiteral("waiting"), QStringLiteral("later"),
                                   QStringLiteral("done")};
    if (!known.contains(b)) throw LibraryError(QStringLiteral("bucket must be one of next, waiting, later, done."));
    return b;
}

QString RemoteLibrary::validDay(const std::optional<QString>& day) {
    if (!day || day->isEmpty()) return dayKey(now());
    const QString& t = *day;
    const auto bad = [] { return LibraryError(QStringLiteral("A day looks like 2026-10-05.")); };
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-') throw bad();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < u'0' || t[i] > u'9') throw bad();
    const QDate date(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != t) throw bad();
    return t;
}

std::optional<QString> RemoteLibrary::uuidString(const JSONValue* value) {
    if (!value || !value->isString()) return std::nullopt;
    return uuidString(*value->stringIf());
}

std::optional<QString> RemoteLibrary::uuidString(const QString& text) {
    QString t = text;
    t.remove(QStringLiteral("urn:"));
    t.remove(QStringLiteral("uuid:"));
    qsizetype from = 0, to = t.size();
    while (from < to && (t[from] == u'{' || t[from] == u'}')) ++from;
    while (to > from && (t[to - 1] == u'{' || t[to - 1] == u'}')) --to;
    t = t.mid(from, to - from);
    t.remove(u'-');
    if (t.size() != 32 || !std::all_of(t.begin(), t.end(), isAsciiHexDigit)) return std::nullopt;
    t = t.toUpper();
    return t.mid(0, 8) + u'-' + t.mid(8, 4) + u'-' + t.mid(12, 4) + u'-' + t.mid(16, 4) + u'-' + t.mid(20);
}

QDateTime RemoteLibrary::now() {
    return QDateTime::currentDateTimeUtc();
}

QString RemoteLibrary::dayKey(const QDateTime& date) {
    return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString RemoteLibrary::timestamp(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString RemoteLibrary::collapsedWhiteSpace(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(blanks, Qt::SkipEmptyParts).join(u' ');
}

QString RemoteLibrary::quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\n', QStringLiteral("\\n"));
    if (text.contains(u'\'') && !text.contains(u'"')) return u'"' + escaped + u'"';
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

std::vector<JSONValue> RemoteLibrary::stableSorted(
    std::vector<JSONValue> values, const std::function<bool(const JSONValue&, const JSONValue&)>& before) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return before(values[a], values[b]); });
    std::vector<JSONValue> out;
    out.reserve(values.size());
    for (const auto i : order) out.push_back(std::move(values[i]));
    return out;
}

std::optional<QString> RemoteLibrary::spaceID(const JSONValue& note) {
    if (!note.isObject()) return std::nullopt;
    if (auto id = uuidString(note.find(QStringLiteral("spaceID")))) return id;
    if (const auto* legacy = note.find(QStringLiteral("spaceIDs")); legacy && legacy->isArray()) {
        for (const auto& element : *legacy->arrayIf())
            if (auto id = uuidString(&element)) return id;
    }
    return std::nullopt;
}

QString RemoteLibrary::searchText(const JSONValue& note) {
    QString text =
        note.stringMember(QStringLiteral("title")) + u'\n' + note.stringMember(QStringLiteral("body")) + u'\n';
    if (const auto* transcript = note.find(QStringLiteral("transcript")); transcript && transcript->isArray()) {
        QStringList parts;
        for (const auto& segment : *transcript->arrayIf()) parts << segment.stringMember(QStringLiteral("text"));
        text += parts.join(u' ');
    }
    return text;
}

QString RemoteLibrary::captureState(const JSONValue& note) {
    return note.stringMember(QStringLiteral("captureState")) == QStringLiteral("archived") ? QStringLiteral("archived")
                                                                                           : QStringLiteral("filed");
}

namespace {

JSONValue memberOr(const JSONValue& record, const QString& key, JSONValue fallback) {
    const auto* m = record.find(key);
    return m ? *m : std::move(fallback);
}

bool memberTruthy(const JSONValue& record, const QString& key) {
    const auto* m = record.find(key);
    return m && m->isTruthy();
}

}  // namespace

JSONValue RemoteLibrary::summary(const JSONValue& n) {
    JSONValue source;
    if (const auto* s = n.find(QStringLiteral("source")); s && s->isObject()) {
        JSONValue::Object kept;
        for (const auto* key : {"kind", "url", "domain", "capturedAt", "selectedText"}) {
            if (const auto* m = s->find(QString::fromLatin1(key))) kept.emplace(QString::fromLatin1(key), *m);
        }
        source = JSONValue(std::move(kept));
    }
    const auto* summaryMember = n.find(QStringLiteral("summary"));
    const auto space = spaceID(n);
    return JSONValue::object({
        {QStringLiteral("id"), memberOr(n, QStringLiteral("id"), {})},
        {QStringLiteral("kind"), memberOr(n, QStringLiteral("kind"), {})},
        {QStringLiteral("title"), memberOr(n, QStringLiteral("title"), QString())},
        {QStringLiteral("createdAt"), memberOr(n, QStringLiteral("createdAt"), {})},
        {QStringLiteral("duration"), memberOr(n, QStringLiteral("duration"), {})},
        {QStringLiteral("hasRecording"), memberTruthy(n, QStringLiteral("audioFileName"))},
        {QStringLiteral("hasSummary"), summaryMember && !summaryMember->isNull()},
        {QStringLiteral("captureState"), captureState(n)},
        {QStringLiteral("starred"), memberTruthy(n, QStringLiteral("starred"))},
        {QStringLiteral("spaceID"), space ? JSONValue(*space) : JSONValue()},
        {QStringLiteral("source"), source},
    });
}

QString RemoteLibrary::bucket(const JSONValue& task) {
    const QString b = task.stringMember(QStringLiteral("bucket"));
    if (b == QStringLiteral("next") || b == QStringLiteral("waiting") || b == QStringLiteral("later") ||
        b == QStringLiteral("done"))
        return b;
    return QStringLiteral("next");
}

}  // namespace corvella::gateway
