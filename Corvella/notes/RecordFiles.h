#pragma once

#include "Corvella/notes/LibraryFolder.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/SyncConflicts.h"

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
    // The file the found record was read from and the version read.
    QString path;
    std::optional<FileStamp> stamp;
    // The library already held this very version of the file before the read.
    bool wasHeld = false;
    // A record a conflict's fold kept beside this one, holding the version it could not merge.
    std::optional<QUuid> besideOf;
    bool isGone() const { return !found.has_value(); }
    static RecordChange gone() { return {}; }
    static RecordChange of(T value, QString path = {}, std::optional<FileStamp> stamp = std::nullopt,
                           bool wasHeld = false) {
        return {std::move(value), std::move(path), stamp, wasHeld, std::nullopt};
    }
};

template <typename T>
using RecordChanges = QHash<QUuid, RecordChange<T>>;

// A record that keeps the members of its file this build does not know.
template <typename T>
concept KeepsOtherMembers = requires(const T& record, QStringView key) {
    { T::knowsMember(key) } -> std::same_as<bool>;
    { record.otherMembers } -> std::convertible_to<OtherMembers>;
};

namespace RecordFiles {

// Where a record's other members lie: in the objects it holds too when it names them.
template <typename T>
MemberPlacesFor<T> memberPlaces(T& record) {
    if constexpr (requires { std::remove_const_t<T>::memberPlaces(record); })
        return std::remove_const_t<T>::memberPlaces(record);
    else
        return RecordFields::ownPlaces(record);
}

// The record's file text: the members it does not know written back as they were read.
template <typename T>
QByteArray encode(const T& record) {
    if constexpr (KeepsOtherMembers<T>)
        return RecordCoders::encode(toJson(record), memberPlaces(record));
    else
        return RecordCoders::encode(toJson(record));
}

// A record text shorter than this is held until its record is built (see `read`).
inline constexpr qsizetype exactTextsBytes = 1 << 20;

// The sync tools' conflict copies beside a record file (TessalineUtils/SyncConflicts.h).
using tessaline::conflictCopies;
using tessaline::conflictCopyOriginal;
using tessaline::filesWithConflictCopies;
using tessaline::setConflictCopyAside;

// Calls `body` with each index below `count`, spread over our background jobs' pool (tessaline::backgroundJobs)
// and returns when every call has finished. Out of line so that each record type's reader does not instantiate
// QtConcurrent.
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
            // A short text is held until the record is built, so that the members this build does not know keep
            // their exact texts, inside the record's objects too. Of a long one only the record's own members
            // do: its bytes go before the record is built from the parsed form, so that a large note never has
            // all three.
            const bool keepText = data->size() < exactTextsBytes;
            std::optional<OtherMembers> exact;
            if constexpr (KeepsOtherMembers<T>) {
                const auto other = [](QStringView key) { return !T::knowsMember(key); };
                const QJsonObject object = keepText ? QJsonObject() : json.toObject();
                // Only a file with members this build does not know is scanned for their exact texts.
                for (auto it = object.begin(); it != object.end(); ++it) {
                    if (!other(it.key())) continue;
                    exact = RecordCoders::memberTexts(*data, other);
                    break;
                }
            }
            if (!keepText) *data = QByteArray();
            T record = decode(json);
            json = QJsonValue();
            if constexpr (KeepsOtherMembers<T>) {
                if (exact) record.otherMembers = std::move(*exact);
                if (keepText) RecordCoders::takeExactTexts(*data, memberPlaces(record));
            }
            return RecordRead<T>::found(std::move(record));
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

// A file another program changed since the library last read or wrote it is copied aside before it is
// replaced (and the user told where), so that its version is not lost; when it cannot be copied, the
// answer is the error and the file stays.
// Nothing is kept for a file whose folder leads out of `directory`: it is not the library's to replace.
std::optional<QString> keepChangedFile(const QString& directory, const QString& path, const QByteArray& replacement,
                                       const LibraryFolder& folder);

// Writes one record atomically and remembers the version written; a failed write remembers nothing (the
// file still holds what the library last knew).
// Answers the error text of a failed write so that the library can surface it. A folder made for the
// record is removed again when the write fails.
template <typename T, typename Store>
std::optional<QString> write(const T& record, const Store& store, LibraryFolder& folder) {
    const QString path = store.recordFile(record.id);
    const QString recordFolder = QFileInfo(path).path();
    const bool folderWasThere = QFileInfo(recordFolder).isDir();
    const QByteArray data = encode(record);
    std::optional<QString> error;
    if (!QDir().mkpath(recordFolder)) {
        error = QStringLiteral("cannot create folder %1").arg(recordFolder);
    } else {
        // From the look at the file to the version remembered as ours, no other copy of the app writes it.
        const tessaline::FolderWriteLock lock(recordFolder);
        // Never past another copy that holds the folder through the bound (frozen inside its write): its
        // rename would come after ours and replace it unseen. The write fails, to be tried again; whatever
        // keeps it (a draft) stays.
        if (lock.busy())
            error = QStringLiteral("another copy of Corvella is writing in the note's folder");
        else if (!(error = keepChangedFile(store.directory, path, data, folder)))
            error = tessaline::writeFileAtomicallyInside(store.directory, path, data, 0600);
        // A write that failed leaves the file as another program left it: not a version of ours.
        if (!error) folder.rememberWrite(path);
    }
    if (error && !folderWasThere) QDir().rmdir(recordFolder);
    if (error)
        qCCritical(lcRecordFile, "could not write %s: %s", qUtf8Printable(RecordCoders::encodeUuid(record.id)),
                   qUtf8Printable(*error));
    return error;
}

// Removes the temporary files that saves killed half-way left beside the store's record files (in each
// record's folder, or in the one folder of them all), before a sync tool carries them to other computers.
template <typename Store>
void removeLeftoverWrites(const Store& store) {
    const QString suffix = QStringLiteral(".json");
    if constexpr (requires { Store::oneFolderPerRecord; }) {
        for (const QUuid& id : store.recordIDs())
            tessaline::removeLeftoverWrites(QFileInfo(store.recordFile(id)).path(), suffix);
    } else {
        tessaline::removeLeftoverWrites(store.directory, suffix);
    }
}

// The records a watcher's change names: none when everything must be read again, else the ids of the
// record files among its paths (an empty set when it names none).
template <typename Store>
std::optional<QSet<QUuid>> changedRecords(const Store& store, const FolderChange& change) {
    if (change.everything) return std::nullopt;
    QSet<QUuid> ids;
    for (const QString& path : change.files) {
        if (auto id = store.recordID(path))
            ids.insert(*id);
        else if (!store.resolvesConflicts)
            continue;
        // A conflict copy a sync tool drops beside a record file is folded into it by reading that record.
        else if (const std::optional<QString> original = conflictCopyOriginal(path))
            if (auto id = store.recordID(*original)) ids.insert(*id);
    }
    return ids;
}

// How records of type T fold together (the held version first), or none when they do not.
template <typename T>
constexpr auto recordMerge() {
    if constexpr (requires(const T& a) {
                      { T::merge(a, a) } -> std::same_as<T>;
                  })
        return &T::merge;
    else if constexpr (requires(const T& a) {
                           { T::merged(a, a) } -> std::same_as<T>;
                       })
        return &T::merged;
    else
        return nullptr;
}

// Tells which of the store's record files have conflict copies beside them: each record's own folder is
// listed when asked, the one folder of a store that keeps every record there once. Always false for a store
// outside a synced folder.
template <typename Store>
std::function<bool(const QString&)> conflictedFiles(const Store& store) {
    if (!store.resolvesConflicts) return [](const QString&) { return false; };
    if constexpr (requires { Store::oneFolderPerRecord; })
        return [](const QString& path) { return !conflictCopies(path).isEmpty(); };
    else
        return [originals = filesWithConflictCopies(store.directory)](const QString& path) {
            return originals.contains(path);
        };
}

// Folds the sync tools' conflict copies beside the record file at `path` into it with `merge` (the file's
// version first) and sets the folded copies aside. A record that meets a copy three ways
// (`T::meetConflictCopy`, against `held`, the version this library last read or wrote) may leave a part it
// could not merge in a record of its own, which `keepBeside` writes before the copy goes aside: a copy whose
// version could not be kept stays. A copy that cannot be read stays where it is, as does every copy when the
// file itself cannot be read or the merged version cannot be written.
template <typename T, typename ReadFile, typename Merge, typename Encode, typename KeepBeside>
void foldConflictCopies(const QString& directory, const QString& path, ReadFile readFile, Merge merge,
                        Encode encodeMerged, const std::optional<T>& held, KeepBeside keepBeside) {
    const QStringList copies = conflictCopies(path);
    if (copies.isEmpty()) return;
    RecordRead<T> current = readFile(path);
    if (current.kind != RecordRead<T>::Kind::found) return;
    const QByteArray before = encodeMerged(*current.record);
    T merged = std::move(*current.record);
    QStringList folded;
    for (const QString& copy : copies) {
        RecordRead<T> version = readFile(copy);
        if (version.kind != RecordRead<T>::Kind::found) continue;
        if constexpr (requires { T::meetConflictCopy(merged, *version.record, held); }) {
            auto met = T::meetConflictCopy(merged, *version.record, held);
            if (met.beside && !keepBeside(*met.beside)) continue;
            merged = std::move(met.note);
        } else {
            merged = merge(merged, *version.record);
        }
        folded << copy;
    }
    if (folded.isEmpty()) return;
    const QString name = QFileInfo(path).fileName();
    // Copies that add nothing leave the file as it is: each write is a change the watcher reports, and a copy
    // that could not be set aside would be folded in and written again without end.
    if (const QByteArray after = encodeMerged(merged); after != before) {
        if (auto error = tessaline::writeFileAtomicallyInside(directory, path, after, 0600)) {
            qCCritical(lcRecordFile, "could not resolve conflict at %s: %s", qUtf8Printable(name),
                       qUtf8Printable(*error));
            return;
        }
    }
    for (const QString& copy : folded)
        if (!setConflictCopyAside(copy))
            qCCritical(lcRecordFile, "could not resolve conflict at %s: %s", qUtf8Printable(name),
                       qUtf8Printable(QStringLiteral("%1 could not be set aside").arg(QFileInfo(copy).fileName())));
    qCInfo(lcRecordFile, "resolved sync conflict for %s", qUtf8Printable(name));
}

template <typename T, typename ReadFile, typename Merge, typename Encode>
void foldConflictCopies(const QString& directory, const QString& path, ReadFile readFile, Merge merge,
                        Encode encodeMerged) {
    foldConflictCopies<T>(directory, path, readFile, merge, encodeMerged, std::optional<T>(),
                          [](const T&) { return false; });
}

// Reads the record files of `changed` (every stored record when none), passing over the files that are
// still the library's own last version of a record it holds. At a full pass, a held record whose file is
// no longer listed is gone.
// `held`, when given, answers the version of a record this library last read or wrote, which a conflict
// copy meets; a record a fold keeps beside (a part it could not merge) is read as a record of its own.
template <typename T, typename Store>
RecordChanges<T> readChanges(const Store& store, const std::optional<QSet<QUuid>>& changed, const QSet<QUuid>& known,
                             LibraryFolder& folder, const std::function<std::optional<T>(const QUuid&)>& held = {}) {
    RecordChanges<T> out;
    const QList<QUuid> listed = changed ? changed->values() : store.recordIDs();
    struct Pending {
        QUuid id;
        QString path;
        RecordRead<T> read = RecordRead<T>::unavailable();
        std::optional<FileStamp> stamp;
        QList<std::pair<T, QString>> besides;  // with their files
    };
    std::vector<Pending> pending;
    pending.reserve(size_t(listed.size()));
    // A file with conflict copies beside it is read, and the copies folded in, even when it is the library's
    // own last version.
    const auto conflicted = conflictedFiles(store);
    for (const QUuid& id : listed) {
        QString path = store.recordFile(id);
        if (!known.isEmpty() && known.contains(id) && folder.isOwnWrite(path) && !conflicted(path)) continue;
        pending.push_back({id, std::move(path)});
    }
    // Reading and decoding touch nothing shared, so a full load spreads them over the cores; the
    // folder's bookkeeping below stays on this thread.
    auto readOne = [&store, &conflicted, &held](Pending& p) {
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
        const auto readFile = [&](const QString& file) {
            if constexpr (requires(const QByteArray& text) {
                              { T::fromLargeJson(text) } -> std::same_as<std::optional<T>>;
                          }) {
                return RecordFiles::read<T>(store.directory, file, decode, [&check](const QByteArray& text) {
                    std::optional<T> record = T::fromLargeJson(text);
                    if (record) check(*record);
                    return record;
                });
            } else {
                return RecordFiles::read<T>(store.directory, file, decode);
            }
        };
        if constexpr (!std::is_null_pointer_v<decltype(recordMerge<T>())>) {
            // Only a library in a synced folder gets conflict copies; elsewhere no folder is listed.
            if (conflicted(p.path)) {
                // Written once: made again from the same copy, it has the same id.
                const auto keepBeside = [&store, &p](const T& beside) {
                    const QString file = store.recordFile(beside.id);
                    if (!QFileInfo::exists(file)) {
                        if (!QDir().mkpath(QFileInfo(file).path())) return false;
                        if (auto error =
                                tessaline::writeFileAtomicallyInside(store.directory, file, encode(beside), 0600)) {
                            qCCritical(lcRecordFile, "could not keep a conflict's version at %s: %s",
                                       qUtf8Printable(file), qUtf8Printable(*error));
                            return false;
                        }
                    }
                    p.besides.append({beside, file});
                    return true;
                };
                foldConflictCopies<T>(
                    store.directory, p.path, readFile, recordMerge<T>(), [](const T& record) { return encode(record); },
                    held ? held(p.id) : std::optional<T>(), keepBeside);
            }
        }
        // Stamped before reading (and after folding in conflict copies, which rewrites the file): a file
        // another process replaces meanwhile then differs from the stamp and is read again, where a stamp
        // taken after would pass the new file over as the one read.
        const std::optional<FileStamp> before = FileStamp::of(p.path);
        p.read = readFile(p.path);
        if (p.read.kind == RecordRead<T>::Kind::found) p.stamp = before;
    };
    if (pending.size() >= 64)
        forEachConcurrently(pending.size(), [&](std::size_t i) { readOne(pending[i]); });
    else
        std::for_each(pending.begin(), pending.end(), readOne);
    for (Pending& p : pending) {
        for (auto& [beside, file] : p.besides) {
            if (out.contains(beside.id)) continue;
            const std::optional<FileStamp> stamp = FileStamp::of(file);
            folder.setHeld(file, stamp);
            RecordChange<T> change = RecordChange<T>::of(std::move(beside), file, stamp, false);
            change.besideOf = p.id;
            out.insert(change.found->id, std::move(change));
        }
        switch (p.read.kind) {
            case RecordRead<T>::Kind::found: {
                const bool wasHeld = p.stamp && folder.holds(p.path, *p.stamp);
                folder.setHeld(p.path, p.stamp);
                out.insert(p.id, RecordChange<T>::of(std::move(*p.read.record), p.path, p.stamp, wasHeld));
                break;
            }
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
// and the result is sorted newest `createdAt` first. Given the records whose own write waits (`writing`),
// a file's version the folder never held (read with its stamp, neither written nor read by this library
// before) is a change from elsewhere, told by its content and not its times: it is applied whatever its
// `updatedAt` says (a hand edit, a copy from a computer whose clock is behind, a time written to the second
// where the held one has its milliseconds), unless the record's own write waits, which meets it. Any other
// version older than the held record leaves the record as held.
//
// A file version left unapplied (older than the held record, or read while the record was being saved)
// is forgotten by `folder`, when given, so that the next write of the record keeps it aside rather than
// replacing it unseen; not a version the library held before that read, which it has seen already.
//
// The records found move into the list: a table handed over (std::move) is not copied, which over a whole
// library is most of the work left on the interface thread once a read lands.
//
// Merged away from the thread that owns the folder, the versions to forget are collected in `unapplied`
// instead, for that thread to forget once it takes the result.
struct UnappliedVersion {
    QString path;
    FileStamp stamp;
};
template <typename T>
QList<T> applyChanges(RecordChanges<T> changes, const QList<T>& records, const QSet<QUuid>& skipping,
                      LibraryFolder* folder = nullptr, QList<UnappliedVersion>* unapplied = nullptr,
                      const QSet<QUuid>* writing = nullptr) {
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
        const auto at = index.constFind(id);
        const auto leaveUnapplied = [&] {
            if ((folder || unapplied) && it->stamp && !it->wasHeld && at != index.constEnd() &&
                !(list[*at] == *it->found)) {
                if (unapplied)
                    unapplied->append({it->path, *it->stamp});
                else
                    folder->forgetHeld(it->path, *it->stamp);
            }
        };
        if (skipping.contains(id)) {
            if (!it->isGone()) leaveUnapplied();
            continue;
        }
        if (it->isGone()) {
            if (at != index.constEnd()) removed.insert(id);
            continue;
        }
        T& found = *it->found;
        if (at != index.constEnd()) {
            removed.remove(id);
            const bool fromElsewhere = writing && it->stamp && !it->wasHeld && !writing->contains(id);
            if (list[*at].updatedAt > found.updatedAt && !fromElsewhere) {
                leaveUnapplied();
                continue;
            }
            list[*at] = std::move(found);
        } else {
            index.insert(id, list.size());
            list.append(std::move(found));
        }
    }
    if (!removed.isEmpty()) list.removeIf([&](const T& r) { return removed.contains(r.id); });
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.createdAt > b.createdAt; });
    return list;
}

}  // namespace RecordFiles

}  // namespace corvella
