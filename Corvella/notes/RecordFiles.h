#pragma once

#include "Corvella/notes/LibraryFolder.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/SyncConflicts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <any>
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

// Decodes the text of one record file (`path`, for the log). A text that does not decode is logged and answered
// `unavailable`.
//
// `fromText`, when given, may read the record from its text directly (a large note without the parsed form
// of its whole transcript); when it answers none, the text is parsed and `decode` reads it.
template <typename T, typename Decode, typename FromText = std::nullptr_t>
RecordRead<T> decodeText(QByteArray data, const QString& path, Decode decode, FromText fromText = nullptr) {
    QString error;
    try {
        if constexpr (!std::is_null_pointer_v<FromText>)
            if (std::optional<T> record = fromText(data)) return RecordRead<T>::found(std::move(*record));
        QJsonValue json = RecordCoders::decode(data);
        // A short text is held until the record is built, so that the members this build does not know keep
        // their exact texts, inside the record's objects too. Of a long one only the record's own members
        // do: its bytes go before the record is built from the parsed form, so that a large note never has
        // all three.
        const bool keepText = data.size() < exactTextsBytes;
        std::optional<OtherMembers> exact;
        if constexpr (KeepsOtherMembers<T>) {
            const auto other = [](QStringView key) { return !T::knowsMember(key); };
            const QJsonObject object = keepText ? QJsonObject() : json.toObject();
            // Only a file with members this build does not know is scanned for their exact texts.
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!other(it.key())) continue;
                exact = RecordCoders::memberTexts(data, other);
                break;
            }
        }
        if (!keepText) data = QByteArray();
        T record = decode(json);
        json = QJsonValue();
        if constexpr (KeepsOtherMembers<T>) {
            if (exact) record.otherMembers = std::move(*exact);
            if (keepText) RecordCoders::takeExactTexts(data, memberPlaces(record));
        }
        return RecordRead<T>::found(std::move(record));
    } catch (const Error& e) {
        error = e.message();
    }
    const QFileInfo info(path);
    qCCritical(lcRecordFile, "record unreadable, skipping: %s/%s: %s", qUtf8Printable(info.dir().dirName()),
               qUtf8Printable(info.fileName()), qUtf8Printable(error));
    return RecordRead<T>::unavailable();
}

// A digest of a file's bytes, by which a write knows the file is still the version it looked at.
QByteArray contentDigest(const QByteArray& data);

// A record file that could not be read: missing, or logged and `unavailable`.
template <typename T>
RecordRead<T> readFailed(const QString& path, const tessaline::FileReadError& error) {
    if (error.kind == tessaline::FileReadError::Kind::missing) return RecordRead<T>::missing();
    const QFileInfo info(path);
    qCCritical(lcRecordFile, "record unreadable, skipping: %s/%s: %s", qUtf8Printable(info.dir().dirName()),
               qUtf8Printable(info.fileName()), qUtf8Printable(error.message));
    return RecordRead<T>::unavailable();
}

// Reads and decodes one record file inside `folder`. A damaged file (undecodable, a link leading out of
// `folder`, a FIFO or device, above the record size limit) is logged and answered `unavailable`; it is
// never rewritten. This platform keeps no cloud conflict versions or placeholders, so there is nothing to
// merge or download first.
template <typename T, typename Decode, typename FromText = std::nullptr_t>
RecordRead<T> read(const QString& folder, const QString& path, Decode decode, FromText fromText = nullptr) {
    std::expected<QByteArray, tessaline::FileReadError> data = tessaline::readFileInside(folder, path);
    if (data) return decodeText<T>(std::move(*data), path, std::move(decode), std::move(fromText));
    return readFailed<T>(path, data.error());
}

// The text of the record file of `id` decoded: the record it holds, which must be that one (a copied file
// names another record: shown as that record, its saves would replace the other's file).
template <typename T>
RecordRead<T> decodeRecordText(QByteArray data, const QString& path, const QUuid& id) {
    const auto check = [&id](const T& record) {
        if (record.id != id) throw RecordDecodingError(QStringLiteral("the file holds another record's id"));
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
        return decodeText<T>(std::move(data), path, decode, [&check](const QByteArray& text) {
            std::optional<T> record = T::fromLargeJson(text);
            if (record) check(*record);
            return record;
        });
    } else {
        return decodeText<T>(std::move(data), path, decode);
    }
}

// The record file of `id` at `path` (its own, or a conflict copy beside it) read inside `directory`; with the
// `contentDigest` of the bytes read, when asked.
template <typename T>
RecordRead<T> readRecord(const QString& directory, const QString& path, const QUuid& id, QByteArray* digest = nullptr) {
    std::expected<QByteArray, tessaline::FileReadError> data = tessaline::readFileInside(directory, path);
    if (!data) return readFailed<T>(path, data.error());
    if (digest) *digest = contentDigest(*data);
    return decodeRecordText<T>(std::move(*data), path, id);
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

// A record whose two versions meet three ways against the one both grew from (`Note::meet`).
template <typename T>
concept MeetsThreeWays = requires(const T& record, const std::optional<T>& ancestor) {
    { T::meet(ancestor, record, record).note };
    { T::meet(ancestor, record, record).beside };
};

// What a write of a record that meets three ways did beyond writing it: the file met a version from
// elsewhere, and holds `merged`; a part that could not be merged went into a record of its own, `beside`
// (written first).
template <typename T>
struct WriteOutcome {
    std::optional<QString> error;
    std::optional<T> merged;
    std::optional<T> beside;
};

// Where a record to be written grew from: the version it was made from (`previous`, none for a new record)
// and the newest version of its file it is known to descend from (`filed`, none: no file), which a write
// queued after one that failed, or a record that took in a change from elsewhere, meets the file against.
template <typename T>
struct Lineage {
    std::optional<T> previous;
    std::optional<T> filed;
};

namespace detail {

template <typename T>
const T* heldAs(const std::any& value) {
    return std::any_cast<T>(&value);
}

// One record file written under its folder's lock (held by the caller); see `write`.
template <typename T, typename Store>
WriteOutcome<T> writeUnderLock(const T& mine, const Lineage<T>& lineage, const Store& store, LibraryFolder& folder,
                               const QString& path);

// Runs `write` (answering its error) on the record file of `id` at `path` under its folder's lock, the folder made
// if need be. A folder made for it goes again when the write fails, and the failure is logged.
template <typename Write>
std::optional<QString> inRecordFolder(const QString& path, const QUuid& id, Write write) {
    const QString recordFolder = QFileInfo(path).path();
    const bool folderWasThere = QFileInfo(recordFolder).isDir();
    std::optional<QString> error;
    if (!QDir().mkpath(recordFolder)) {
        error = QStringLiteral("cannot create folder %1").arg(recordFolder);
    } else {
        // From the look at the file to the rename, no other copy of the app writes it.
        const tessaline::FolderWriteLock lock(recordFolder);
        // Never past another copy that holds the folder through the bound (frozen inside its write): its
        // rename would come after ours and replace it unseen. The write fails, to be tried again; whatever
        // keeps it (a draft) stays.
        if (lock.busy())
            error = QStringLiteral("another copy of Corvella is writing in the note's folder");
        else
            error = write();
    }
    if (error) {
        if (!folderWasThere) QDir().rmdir(recordFolder);
        qCCritical(lcRecordFile, "could not write %s: %s", qUtf8Printable(RecordCoders::encodeUuid(id)),
                   qUtf8Printable(*error));
    }
    return error;
}

}  // namespace detail

// Writes one record atomically and remembers the version written; a failed write remembers nothing (the
// file still holds what the library last knew).
// Answers the error text of a failed write so that the library can surface it. A folder made for the
// record is removed again when the write fails.
//
// A record that meets three ways is written by compare-and-swap, under the folder's lock (which every copy of
// the app takes): the file is read, and when it is not the version `mine` grew from the two meet (`T::meet`)
// against the version both grew from, and the result is written; the new file replaces the old only while
// that still has the content read, else it is all done again. Without a `lineage`, the record grew from what
// this library last wrote of it, or else read. A file that cannot be read is kept aside as "changed elsewhere" and
// replaced. Another record's file goes the way it went (`keepChangedFile`).
template <typename T, typename Store>
WriteOutcome<T> writeMeeting(const T& mine, const Store& store, LibraryFolder& folder, const Lineage<T>& lineage) {
    WriteOutcome<T> out;
    const QString path = store.recordFile(mine.id);
    out.error = detail::inRecordFolder(path, mine.id, [&] {
        out = detail::writeUnderLock(mine, lineage, store, folder, path);
        return out.error;
    });
    return out;
}

template <typename T, typename Store>
WriteOutcome<T> writeMeeting(const T& mine, const Store& store, LibraryFolder& folder) {
    // A version read since need not be where the record grew from (a read left unapplied while it waited).
    const LibraryFolder::HeldContent content = folder.heldContent(store.recordFile(mine.id));
    const T* held = detail::heldAs<T>(content.meant) ? detail::heldAs<T>(content.meant) : detail::heldAs<T>(content.record);
    const std::optional<T> last = held ? std::optional(*held) : std::nullopt;
    return writeMeeting(mine, store, folder, Lineage<T>{last, last});
}

template <typename T, typename Store>
std::optional<QString> write(const T& record, const Store& store, LibraryFolder& folder) {
    if constexpr (MeetsThreeWays<T>) {
        return writeMeeting(record, store, folder).error;
    } else {
        const QString path = store.recordFile(record.id);
        const QByteArray data = encode(record);
        return detail::inRecordFolder(path, record.id, [&]() -> std::optional<QString> {
            if (auto error = keepChangedFile(store.directory, path, data, folder)) return error;
            if (auto error = tessaline::writeFileAtomicallyInside(store.directory, path, data, 0600)) return error;
            // Only a write that went through is a version of ours: a failed one leaves the file as another
            // program left it.
            folder.rememberWrite(path);
            return std::nullopt;
        });
    }
}

namespace detail {

template <typename T, typename Store>
WriteOutcome<T> writeUnderLock(const T& mine, const Lineage<T>& lineage, const Store& store, LibraryFolder& folder,
                               const QString& path) {
    WriteOutcome<T> out;
    const LibraryFolder::HeldContent held = folder.heldContent(path);
    const T* known = detail::heldAs<T>(held.record);
    const T* meant = detail::heldAs<T>(held.meant);
    // The version both grew from: the one `mine` was made from when the file is known to have held it (this
    // library wrote or read it, or a write asked for it met a change from elsewhere), else the newest
    // version of the file `mine` descends from.
    const bool fromKnown =
        lineage.previous && ((known && *known == *lineage.previous) || (meant && *meant == *lineage.previous));
    const std::optional<T>& ancestor = fromKnown ? lineage.previous : lineage.filed;
    // A writer that takes no lock (a sync tool, an editor) may still replace the file between the look and
    // the rename: each time, the write meets what it left.
    constexpr int looks = 4;
    for (int look = 0; look < looks; ++look) {
        out = {};
        std::expected<QByteArray, tessaline::FileReadError> bytes = tessaline::readFileInside(store.directory, path);
        const bool missing = !bytes && bytes.error().kind == tessaline::FileReadError::Kind::missing;
        const QByteArray digest = bytes ? contentDigest(*bytes) : QByteArray();
        T result = mine;
        QByteArray data = encode(mine);
        bool unchanged = false;
        // The version the file holds before this write (none: none, or not readable).
        std::any before;
        if (bytes) {
            // The version the file holds, when it is not the one `mine` grew from.
            std::optional<T> theirs;
            bool readable = true;
            if (known && !held.digest.isEmpty() && held.digest == digest) {
                // The version this library wrote or read (what it wrote exact to the millisecond its file
                // does not hold).
                if (!ancestor || !(*known == *ancestor)) theirs = *known;
                before = *known;
            } else if (*bytes == data) {
                unchanged = true;
                // No write: what is known of the last one stays, if the file is still that write.
                if (held.written == digest) before = held.replaced;
            } else if (!ancestor || encode(*ancestor) != *bytes) {
                RecordRead<T> read = decodeRecordText<T>(std::move(*bytes), path, mine.id);
                readable = read.record.has_value();
                if (readable) theirs = std::move(*read.record);
                if (theirs) before = *theirs;
            } else {
                before = *ancestor;
            }
            if (!readable) {
                // Nothing to merge with: the version is kept aside, as before any merge.
                if ((out.error = keepChangedFile(store.directory, path, QByteArray(), folder))) return out;
            } else if (theirs) {
                auto met = T::meet(ancestor, mine, *theirs);
                result = std::move(met.note);
                out.beside = std::move(met.beside);
                data = encode(result);
            }
        } else if (!missing) {
            // A link out of the folder, a FIFO, a file past the size limit: kept aside where it can be.
            if ((out.error = keepChangedFile(store.directory, path, QByteArray(), folder))) return out;
        }
        // Written before the note gives up its text for the file's: a beside note that cannot be written
        // leaves the note unwritten too, to be tried again.
        if (out.beside) {
            if (auto failed = writeMeeting(*out.beside, store, folder, Lineage<T>{}); failed.error) {
                out.error = failed.error;
                return out;
            }
        }
        bool moved = false;
        if (!unchanged) {
            const auto stillSo = [&]() -> std::optional<QString> {
                std::expected<QByteArray, tessaline::FileReadError> now =
                    tessaline::readFileInside(store.directory, path);
                const bool same = now ? contentDigest(*now) == digest
                                      : (missing && now.error().kind == tessaline::FileReadError::Kind::missing);
                if (same) return std::nullopt;
                moved = true;
                return QStringLiteral("the file changed while it was written");
            };
            out.error = tessaline::writeFileAtomicallyInside(store.directory, path, data, 0600, stillSo);
            if (moved) continue;
            if (out.error) return out;
        }
        folder.rememberWrite(path);
        const QByteArray written = unchanged ? digest : contentDigest(data);
        // Only a conflict copy meets the version replaced: outside a synced folder it is not kept (a long
        // body would be held twice).
        if (!store.resolvesConflicts) before.reset();
        folder.setHeldContent(path, {result, written, mine, written, std::move(before)});
        if (!(result == mine)) out.merged = std::move(result);
        return out;
    }
    out.error = QStringLiteral("the file kept changing while it was written");
    return out;
}

}  // namespace detail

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
// (`T::meetConflictCopy`, against `ancestorOf(file's bytes, copy)`, the version both are taken to have grown
// from) may leave a part it
// could not merge in a record of its own, which `keepBeside` writes before the copy goes aside: a copy whose
// version could not be kept stays. A copy that cannot be read stays where it is, as does every copy when the
// file itself cannot be read or the merged version cannot be written.
template <typename T, typename ReadFile, typename Merge, typename Encode, typename AncestorOf, typename KeepBeside>
void foldConflictCopies(const QString& directory, const QString& path, ReadFile readFile, Merge merge,
                        Encode encodeMerged, AncestorOf ancestorOf, KeepBeside keepBeside) {
    const QStringList copies = conflictCopies(path);
    if (copies.isEmpty()) return;
    const QString name = QFileInfo(path).fileName();
    // A fold replaces the file as any write does: never past another copy inside its write (its rename would
    // come after ours and undo the fold unseen). The copies then wait beside the file for the next read.
    const tessaline::FolderWriteLock lock(QFileInfo(path).path());
    if (lock.busy()) {
        qCCritical(lcRecordFile, "could not resolve conflict at %s: %s", qUtf8Printable(name),
                   "another copy of Corvella is writing in its folder");
        return;
    }
    // Read as the record is (a FIFO put in the file's place must not hold the read up).
    const auto fileBytes = [&directory, &path] {
        auto data = tessaline::readFileInside(directory, path);
        return data ? std::optional(std::move(*data)) : std::nullopt;
    };
    const std::optional<QByteArray> read = fileBytes();
    RecordRead<T> current = readFile(path);
    if (!read || current.kind != RecordRead<T>::Kind::found) return;
    const QByteArray before = encodeMerged(*current.record);
    T merged = std::move(*current.record);
    QStringList folded;
    for (const QString& copy : copies) {
        RecordRead<T> version = readFile(copy);
        if (version.kind != RecordRead<T>::Kind::found) continue;
        if constexpr (requires { T::meetConflictCopy(merged, *version.record, std::optional<T>()); }) {
            auto met = T::meetConflictCopy(merged, *version.record, ancestorOf(*read, copy));
            if (met.beside && !keepBeside(*met.beside)) continue;
            merged = std::move(met.note);
        } else {
            merged = merge(merged, *version.record);
        }
        folded << copy;
    }
    if (folded.isEmpty()) return;
    // Copies that add nothing leave the file as it is: each write is a change the watcher reports, and a copy
    // that could not be set aside would be folded in and written again without end.
    if (const QByteArray after = encodeMerged(merged); after != before) {
        // Renamed in only over the version folded (a sync tool does not take the lock); else the next read
        // folds again against what the file holds then.
        const auto stillAsRead = [&]() -> std::optional<QString> {
            if (fileBytes() == read) return std::nullopt;
            return QStringLiteral("the file changed while its conflict copies were folded in");
        };
        if (auto error = tessaline::writeFileAtomicallyInside(directory, path, after, 0600, stillAsRead)) {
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
    foldConflictCopies<T>(
        directory, path, readFile, merge, encodeMerged,
        [](const QByteArray&, const QString&) { return std::optional<T>(); }, [](const T&) { return false; });
}

// The version of a record file just read (none: no file), with the digest of its bytes, is the one this
// library last read of it; the record its last write was asked for stays known.
template <typename T>
void heldRead(LibraryFolder& folder, const QString& path, const std::optional<T>& read, QByteArray digest = {}) {
    folder.setHeldRead(path, read ? std::any(*read) : std::any(), std::move(digest));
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
        QByteArray digest;  // of the bytes read, for a record's next write to know them again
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
    auto readOne = [&store, &conflicted, &held, &folder](Pending& p) {
        const auto readFile = [&store, &p](const QString& file) { return readRecord<T>(store.directory, file, p.id); };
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
                // Where the file or the copy is this library's own last write, both grew from what the file
                // held before it, the version that write met; else from the version this library holds.
                const auto ancestorOf = [&](const QByteArray& fileBytes, const QString& copy) -> std::optional<T> {
                    const LibraryFolder::HeldContent content = folder.heldContent(p.path);
                    if (const T* before = detail::heldAs<T>(content.replaced); before && !content.written.isEmpty()) {
                        const auto ours = [&](const QByteArray& bytes) { return contentDigest(bytes) == content.written; };
                        if (ours(fileBytes)) return *before;
                        const auto copyBytes = tessaline::readFileInside(store.directory, copy);
                        if (copyBytes && ours(*copyBytes)) return *before;
                    }
                    return held ? held(p.id) : std::optional<T>();
                };
                foldConflictCopies<T>(
                    store.directory, p.path, readFile, recordMerge<T>(), [](const T& record) { return encode(record); },
                    ancestorOf, keepBeside);
            }
        }
        // Stamped before reading (and after folding in conflict copies, which rewrites the file): a file
        // another process replaces meanwhile then differs from the stamp and is read again, where a stamp
        // taken after would pass the new file over as the one read.
        const std::optional<FileStamp> before = FileStamp::of(p.path);
        p.read = readRecord<T>(store.directory, p.path, p.id, MeetsThreeWays<T> ? &p.digest : nullptr);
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
                if constexpr (MeetsThreeWays<T>) heldRead<T>(folder, p.path, *p.read.record, p.digest);
                out.insert(p.id, RecordChange<T>::of(std::move(*p.read.record), p.path, p.stamp, wasHeld));
                break;
            }
            case RecordRead<T>::Kind::missing:
                folder.setHeld(p.path, std::nullopt);
                if constexpr (MeetsThreeWays<T>) heldRead<T>(folder, p.path, std::nullopt);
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
//
// A record that meets three ways and whose own write waits meets a change from elsewhere against the version
// of its file it grew from (`grewFrom`, by id): the held record's change is not replaced. A part that could not
// be merged becomes a record of its own, in the list and in `besides` (with the record's id), for the caller to
// write. Without
// `grewFrom` (not for this thread to merge) such a record stays as held, and its write meets the file.
struct UnappliedVersion {
    QString path;
    FileStamp stamp;
};
template <typename T>
QList<T> applyChanges(RecordChanges<T> changes, const QList<T>& records, const QSet<QUuid>& skipping,
                      LibraryFolder* folder = nullptr, QList<UnappliedVersion>* unapplied = nullptr,
                      const QSet<QUuid>* writing = nullptr, const QHash<QUuid, std::optional<T>>* grewFrom = nullptr,
                      QList<std::pair<QUuid, T>>* besides = nullptr) {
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
            if constexpr (MeetsThreeWays<T>) {
                if (writing && it->stamp && !it->wasHeld && writing->contains(id)) {
                    const auto from = grewFrom ? grewFrom->constFind(id) : decltype(grewFrom->constFind(id))();
                    if (!grewFrom || from == grewFrom->constEnd()) {
                        leaveUnapplied();
                        continue;
                    }
                    auto met = T::meet(*from, list[*at], found);
                    list[*at] = std::move(met.note);
                    if (met.beside && !index.contains(met.beside->id)) {
                        index.insert(met.beside->id, list.size());
                        list.append(*met.beside);
                        if (besides) besides->append({id, std::move(*met.beside)});
                    }
                    continue;
                }
            }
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
