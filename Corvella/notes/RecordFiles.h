#pragma once

#include "Corvella/notes/LibraryFolder.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcRecordFile)

namespace corvella {

// The outcome of reading one record file.
template <typename T>
struct RecordRead {
    enum class Kind { found, missing, unavailable };
    Kind kind = Kind::missing;
    std::optional<T> record;

    static RecordRead found(T value) { return {Kind::found, std::move(value)}; }
    static RecordRead missing() { return {Kind::missing, std::nullopt}; }
    static RecordRead unavailable() { return {Kind::unavailable, std::nullopt}; }
};

// One entry of the changes a re-read produced: the record read from its file, or gone.
template <typename T>
struct RecordChange {
    std::optional<T> found;
    bool isGone() const { return !found.has_value(); }
    static RecordChange gone() { return {}; }
    static RecordChange of(T value) { return {std::move(value)}; }
};

template <typename T>
using RecordChanges = QHash<QUuid, RecordChange<T>>;

namespace RecordFiles {

// Calls `body` with each index below `count`, spread over the shared thread pool and returns when every call has
// finished. Out of line so that each record type's reader does not instantiate QtConcurrent.
void forEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& body);

// Reads and decodes one record file inside `folder`. A damaged file (undecodable, a link leading out of
// `folder`, a FIFO or device, above the record size limit) is logged and answered `unavailable`; it is
// never rewritten. This platform keeps no cloud conflict versions or placeholders, so there is nothing to
// merge or download first.
//
// `fromText`, when given, may read the record from its text directly (a large note without the parsed form
// of its whole transcript); when it answers none, the text is parsed and `decode` reads it.
template <typename T, typename Decode, typename FromText = std::nullptr_t>
RecordRead<T> read(const QString& folder, const QString& path, Decode decode, FromText fromText = nullptr) {
    QString error;
    std::expected<QByteArray, tessaline::FileReadError> data = tessaline::readFileInside(folder, path);
    if (data) {
        try {
            if constexpr (!std::is_null_pointer_v<FromText>)
                if (std::optional<T> record = fromText(*data)) return RecordRead<T>::found(std::move(*record));
            QJsonValue json = RecordCoders::decode(*data);
            // The bytes go before the record is built from the parsed form: a large note never has all three.
            *data = QByteArray();
            return RecordRead<T>::found(decode(std::move(json)));
        } catch (const Error& e) {
            error = e.message();
        }
    } else {
        if (data.error().kind == tessaline::FileReadError::Kind::missing) return RecordRead<T>::missing();
        error = data.error().message;
    }
    const QFileInfo info(path);
    qCCritical(lcRecordFile, "record unreadable, skipping: %s/%s: %s", qUtf8Printable(info.dir().dirName()),
               qUtf8Printable(info.fileName()), qUtf8Printable(error));
    return RecordRead<T>::unavailable();
}

// The same, bound by the record file's own folder.
template <typename T, typename Decode>
RecordRead<T> read(const QString& path, Decode decode) {
    return read<T>(QFileInfo(path).absolutePath(), path, std::move(decode));
}

// Writes one record atomically and remembers the version written (or its absence when it failed).
// Answers the error text of a failed write so that the library can surface it.
template <typename T, typename Store>
std::optional<QString> write(const T& record, const Store& store, LibraryFolder& folder) {
    const QString path = store.recordFile(record.id);
    std::optional<QString> error;
    if (!QDir().mkpath(QFileInfo(path).path()))
        error = QStringLiteral("cannot create folder %1").arg(QFileInfo(path).path());
    else
        error = tessaline::writeFileAtomicallyInside(store.directory, path, RecordCoders::encode(toJson(record)), 0600);
    if (error)
        qCCritical(lcRecordFile, "could not write %s: %s", qUtf8Printable(RecordCoders::encodeUuid(record.id)),
                   qUtf8Printable(*error));
    folder.rememberWrite(path);
    return error;
}

// The records a watcher's change names: none when everything must be read again, else the ids of the
// record files among its paths (an empty set when it names none).
template <typename Store>
std::optional<QSet<QUuid>> changedRecords(const Store& store, const FolderChange& change) {
    if (change.everything) return std::nullopt;
    QSet<QUuid> ids;
    for (const QString& path : change.files)
        if (auto id = store.recordID(path)) ids.insert(*id);
    return ids;
}

// Reads the record files of `changed` (every stored record when none), passing over the files that are
// still the library's own last version of a record it holds. At a full pass, a held record whose file is
// no longer listed is gone.
template <typename T, typename Store>
RecordChanges<T> readChanges(const Store& store, const std::optional<QSet<QUuid>>& changed, const QSet<QUuid>& known,
                             LibraryFolder& folder) {
    RecordChanges<T> out;
    const QList<QUuid> listed = changed ? changed->values() : store.recordIDs();
    struct Pending {
        QUuid id;
        QString path;
        RecordRead<T> read = RecordRead<T>::unavailable();
        std::optional<FileStamp> stamp;
    };
    std::vector<Pending> pending;
    pending.reserve(size_t(listed.size()));
    for (const QUuid& id : listed) {
        QString path = store.recordFile(id);
        if (!known.isEmpty() && known.contains(id) && folder.isOwnWrite(path)) continue;
        pending.push_back({id, std::move(path)});
    }
    // Reading and decoding touch nothing shared, so a full load spreads them over the cores; the
    // folder's bookkeeping below stays on this thread.
    auto readOne = [&store](Pending& p) {
        // Stamped before reading: a file another process replaces meanwhile then differs from the stamp
        // and is read again, where a stamp taken after would pass the new file over as the one read.
        const std::optional<FileStamp> before = FileStamp::of(p.path);
        // A copied file names another record: shown as that record, its saves would replace the other's file.
        const auto check = [&p](const T& record) {
            if (record.id != p.id) throw RecordDecodingError(QStringLiteral("the file holds another record's id"));
        };
        const auto decode = [&check](const QJsonValue& v) {
            if (!v.isObject()) throw RecordDecodingError(QStringLiteral("expected a JSON object"));
            T record = T::fromJson(v.toObject());
            check(record);
            return record;
        };
        if constexpr (requires(const QByteArray& text) {
                          { T::fromLargeJson(text) } -> std::same_as<std::optional<T>>;
                      }) {
            p.read = RecordFiles::read<T>(store.directory, p.path, decode, [&check](const QByteArray& text) {
                std::optional<T> record = T::fromLargeJson(text);
                if (record) check(*record);
                return record;
            });
        } else {
            p.read = RecordFiles::read<T>(store.directory, p.path, decode);
        }
        if (p.read.kind == RecordRead<T>::Kind::found) p.stamp = before;
    };
    if (pending.size() >= 64)
        forEachConcurrently(pending.size(), [&](std::size_t i) { readOne(pending[i]); });
    else
        std::for_each(pending.begin(), pending.end(), readOne);
    for (Pending& p : pending) {
        switch (p.read.kind) {
            case RecordRead<T>::Kind::found:
                folder.setHeld(p.path, p.stamp);
                out.insert(p.id, RecordChange<T>::of(std::move(*p.read.record)));
                break;
            case RecordRead<T>::Kind::missing:
                folder.setHeld(p.path, std::nullopt);
                out.insert(p.id, RecordChange<T>::gone());
                break;
            case RecordRead<T>::Kind::unavailable:
                break;
        }
    }
    if (!changed) {
        const QSet<QUuid> listedSet(listed.begin(), listed.end());
        for (const QUuid& id : known)
            if (!listedSet.contains(id)) out.insert(id, RecordChange<T>::gone());
    }
    return out;
}

// Applies a table of changes to a list: ids in `skipping` (saved since the read began) are left alone,
// a held record newer than the file stays, and the result is sorted newest `createdAt` first.
template <typename T>
QList<T> applyChanges(const RecordChanges<T>& changes, const QList<T>& records, const QSet<QUuid>& skipping) {
    QList<T> list;
    list.reserve(records.size() + changes.size());
    QHash<QUuid, qsizetype> index;
    for (const T& r : records) {
        if (index.contains(r.id)) continue;
        index.insert(r.id, list.size());
        list.append(r);
    }
    QSet<QUuid> removed;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QUuid& id = it.key();
        if (skipping.contains(id)) continue;
        const auto at = index.constFind(id);
        if (it->isGone()) {
            if (at != index.constEnd()) removed.insert(id);
            continue;
        }
        const T& found = *it->found;
        if (at != index.constEnd()) {
            removed.remove(id);
            if (list[*at].updatedAt > found.updatedAt) continue;
            list[*at] = found;
        } else {
            index.insert(id, list.size());
            list.append(found);
        }
    }
    if (!removed.isEmpty()) list.removeIf([&](const T& r) { return removed.contains(r.id); });
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.createdAt > b.createdAt; });
    return list;
}

}  // namespace RecordFiles

}  // namespace corvella
