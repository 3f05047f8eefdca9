#include "Corvella/reader/NoteDraftKeeper.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "TessalineUtils/FileStamp.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

CORVELLA_LOG(lcNoteDraft, "NoteDraft")

namespace corvella {

namespace {

QString fileIn(const QString& folder, const QUuid& id) {
    return folder + u'/' + RecordCoders::encodeUuid(id) + QStringLiteral(".json");
}

// The folder a path names, whatever links or spellings lead to it: the canonical path of the part that
// exists, with the rest after it.
QString folderIdentity(const QString& path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo(existing).exists()) {
        const QFileInfo info(existing);
        if (info.path() == existing) break;
        rest = u'/' + info.fileName() + rest;
        existing = info.path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return (canonical.isEmpty() ? existing : canonical) + rest;
}

using Identity = std::pair<quint64, quint64>;
std::optional<Identity> identityOf(const QString& file) {
    if (const auto stamp = tessaline::FileStamp::of(file)) return Identity{stamp->device, stamp->inode};
    return std::nullopt;
}

// Of several copies, the latest written first; of two written in the same instant, the folder tried first.
void latestFirst(QList<NoteDraftKeeper::Copy>& copies) {
    std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.modified > b.modified; });
}

void removeFile(const QString& file, const char* what) {
    if (!QFile::remove(file) && QFile::exists(file)) qCWarning(lcNoteDraft, "could not remove %s", what);
}

// One thread, so that the drafts' writes land in the order they were asked.
QThreadPool& writerThread() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

void removeAllCopies(const QUuid& id) {
    for (const NoteDraftKeeper::Copy& copy : NoteDraftKeeper::copiesOf(id)) removeFile(copy.file, "a draft no longer needed");
}

// Whether telling if `note` holds the body typed in `kept` takes a merge of long bodies: the typing met a
// version other than the one it grew from and its own. Such a draft is judged where it is read back, off
// the interface thread at a launch; here it stays.
bool judgedOnlyByALongMerge(const Note& note, const KeptTyping& kept) {
    const TypedPart& body = kept.body;
    return body.base.size() + body.text.size() + note.body.size() > NoteDraftKeeper::writtenInPlaceUpTo &&
           body.text != body.base && note.body != body.base && note.body != body.text;
}

QSet<NoteDraftKeeper*>& keepers() {
    static QSet<NoteDraftKeeper*> all;
    return all;
}

}  // namespace

NoteDraftKeeper::NoteDraftKeeper(QObject* parent) : QObject(parent), encode_(&encodeKeptTyping) {
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, [this] { write(); });
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { write(); });
    keepers().insert(this);
}

NoteDraftKeeper::~NoteDraftKeeper() {
    keepers().remove(this);
    flush();
    leaveBehind();
    settle();
}

QStringList NoteDraftKeeper::folders() {
    const QString drafts = QStringLiteral("/Drafts");
    QStringList candidates{tessaline::Paths::stateFolder() + drafts};
    if (const QString runtime = tessaline::Paths::runtimeFolder(); !runtime.isEmpty()) candidates.append(runtime + drafts);
    candidates.append(tessaline::Paths::dataFolder() + drafts);
    // A folder reached under two names is one folder: a copy "in the other" is the same file.
    QStringList all;
    QSet<QString> seen;
    for (const QString& folder : candidates) {
        if (seen.contains(folderIdentity(folder))) continue;
        seen.insert(folderIdentity(folder));
        all.append(QDir::cleanPath(folder));
    }
    return all;
}

QString NoteDraftKeeper::folder() {
    return folders().first();
}

QString NoteDraftKeeper::draftFile(const QUuid& id) {
    return fileIn(folder(), id);
}

QList<NoteDraftKeeper::Copy> NoteDraftKeeper::copiesOf(const QUuid& id) {
    QList<Copy> copies;
    QSet<Identity> seen;
    for (const QString& folder : folders()) {
        const QString file = fileIn(folder, id);
        const QFileInfo info(file);
        if (!info.isFile()) continue;
        if (const auto identity = identityOf(file); identity && !seen.contains(*identity)) {
            seen.insert(*identity);
            copies.append({file, info.lastModified()});
        }
    }
    latestFirst(copies);
    return copies;
}

std::map<QUuid, QList<NoteDraftKeeper::Copy>> NoteDraftKeeper::allCopies() {
    std::map<QUuid, QList<Copy>> all;
    QHash<Identity, QString> seen;
    for (const QString& folder : folders()) {
        const auto folderIdentity = identityOf(folder);
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            const auto id = RecordCoders::decodeUuid(info.fileName().chopped(5));
            if (!id) continue;
            QString file = info.filePath();
            const auto identity = identityOf(file);
            if (!identity) continue;
            if (const auto first = seen.constFind(*identity); first != seen.constEnd()) {
                // A second name of a draft listed already (a hard link): the draft lives on under the first, and
                // this name would come back once that one is spent or set aside. One folder mounted twice is
                // no second name.
                const bool sameEntry = identityOf(QFileInfo(*first).path()) == folderIdentity &&
                                       QFileInfo(*first).fileName() == info.fileName();
                if (!sameEntry) removeFile(file, "a draft's second name");
                continue;
            }
            // Only a draft under its own name is found again to be removed once spent.
            if (const QString own = fileIn(folder, *id); own != file && !QFileInfo(own).exists() &&
                                                         !QFileInfo(own).isSymLink() && QFile::rename(file, own))
                file = own;
            seen.insert(*identity, file);
            all[*id].append({file, info.lastModified()});
        }
    }
    for (auto& [id, copies] : all) latestFirst(copies);
    return all;
}

QString NoteDraftKeeper::writeFirst(const QUuid& id, const QByteArray& data, QStringList& failures) {
    for (const QString& folder : folders()) {
        if (!tessaline::Paths::makePrivateFolder(folder)) {
            failures.append(QStringLiteral("%1: the folder could not be made").arg(folder));
            continue;
        }
        if (auto failure = tessaline::writeFileAtomically(fileIn(folder, id), data)) {
            failures.append(QStringLiteral("%1: %2").arg(folder, *failure));
            continue;
        }
        return folder;
    }
    return {};
}

std::optional<tessaline::FileStamp> NoteDraftKeeper::keepTyped(const Note& note) {
    QStringList failures;
    const QString folder = writeFirst(note.id, encodeKeptTyping(Kept{{QString(), note.body}, {}, {}, {}, note}), failures);
    if (folder.isEmpty()) {
        qCWarning(lcNoteDraft, "typing could be kept in no drafts folder: %s",
                  qUtf8Printable(failures.join(QStringLiteral("; "))));
        return std::nullopt;
    }
    return tessaline::FileStamp::of(fileIn(folder, note.id));
}

std::optional<NoteDraftKeeper::Kept> NoteDraftKeeper::read(const QUuid& id) {
    for (const Copy& copy : copiesOf(id)) {
        QString why;
        const std::optional<tessaline::FileStamp> stamp = tessaline::FileStamp::of(copy.file);
        const auto data = tessaline::readRecordFile(copy.file, draftSizeLimit);
        if (data)
            if (auto kept = decodeKeptTyping(*data, &why)) {
                kept->stamp = stamp;
                return kept;
            }
        qCWarning(lcNoteDraft, "draft unreadable, left as it is: %s",
                  qUtf8Printable(data ? why : data.error().message));
    }
    return std::nullopt;
}

void NoteDraftKeeper::removeIfStill(const QUuid& id, const std::optional<tessaline::FileStamp>& stamp) {
    if (!stamp) return;
    const QList<Copy> copies = copiesOf(id);
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (tessaline::FileStamp::of(copies[i].file) != stamp) continue;
        // The latest copy is spent: the older ones hold less, and would come back over the note.
        const qsizetype upTo = i == 0 ? copies.size() : i + 1;
        for (qsizetype j = i; j < upTo; ++j) removeFile(copies[j].file, "a saved note's draft");
        return;
    }
}

QString NoteDraftKeeper::asideFolderOf(const QString& folder) {
    return folder + QStringLiteral(" Set Aside");
}

std::optional<QString> NoteDraftKeeper::setAside(const QString& file) {
    const QFileInfo info(file);
    const QString aside = asideFolderOf(info.absolutePath());
    // A file, a link or a FIFO under that name is no folder to keep drafts in.
    if (!tessaline::Paths::makePrivateFolder(aside) || !QFileInfo(aside).isDir() || QFileInfo(aside).isSymLink())
        return std::nullopt;
    QString target = aside + u'/' + info.fileName();
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = aside + u'/' + info.completeBaseName() + QStringLiteral(" (%1).json").arg(n);
    if (!QFile::rename(file, target)) return std::nullopt;
    return aside;
}

QStringList NoteDraftKeeper::setAsideFiles() {
    QList<Copy> all;
    for (const QString& folder : folders()) {
        const QString aside = asideFolderOf(folder);
        if (QFileInfo(aside).isSymLink()) continue;
        for (const QFileInfo& info : QDir(aside).entryInfoList(QDir::Files | QDir::System))
            all.append({info.filePath(), info.lastModified()});
    }
    latestFirst(all);
    QStringList files;
    for (const Copy& copy : all) files.append(copy.file);
    return files;
}

QStringList NoteDraftKeeper::waitingFiles(const NotesLibrary& library) {
    QList<Copy> all;
    for (const QString& folder : folders())
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            const auto id = RecordCoders::decodeUuid(info.fileName().chopped(5));
            if (id && !library.lookupNoteIncludingTrash(*id)) all.append({info.filePath(), info.lastModified()});
        }
    latestFirst(all);
    QStringList files;
    for (const Copy& copy : all) files.append(copy.file);
    return files;
}

bool NoteDraftKeeper::isFollowed(const QUuid& id, const NotesLibrary* library) {
    for (const NoteDraftKeeper* keeper : keepers())
        if (keeper->id_ == id && keeper->library_ == library) return true;
    return false;
}

int NoteDraftKeeper::setAsideDraftsOf(const QUuid& id) {
    int moved = 0;
    for (const Copy& copy : copiesOf(id)) {
        if (const std::optional<QString> where = setAside(copy.file)) {
            ++moved;
            qCInfo(lcNoteDraft, "the typing kept for a note deleted for good is set aside in %s", qUtf8Printable(*where));
        } else {
            qCWarning(lcNoteDraft, "the typing kept for a note deleted for good could not be set aside; it stays");
        }
    }
    return moved;
}

bool NoteDraftKeeper::anyTypingAtRisk() {
    bool atRisk = false;
    for (NoteDraftKeeper* keeper : keepers()) {
        // Tried again, not only written when pending: space may have been freed since.
        if (keeper->unkept_) keeper->write();
        keeper->flush();
        atRisk = atRisk || keeper->typingAtRisk();
    }
    return atRisk;
}

bool NoteDraftKeeper::typingAtRisk() const {
    if (!id_) return false;
    const QString runtime = tessaline::Paths::runtimeFolder();
    const bool onlyUntilLogout = !runtime.isEmpty() && keptIn_ == QDir::cleanPath(runtime + QStringLiteral("/Drafts"));
    return (unkept_ || onlyUntilLogout) && holdsTyping(compose());
}

void NoteDraftKeeper::setLibrary(NotesLibrary* library) {
    if (library_ == library) return;
    if (library_) disconnect(library_, nullptr, this, nullptr);
    library_ = library;
    if (!library_) return;
    connect(library_, &NotesLibrary::noteWritten, this, [this](const QUuid& id) {
        if (id != id_) return;
        advanceAncestor();
        write();
    });
}

void NoteDraftKeeper::follow(const std::optional<QUuid>& id, const NoteBodyDraft& body) {
    if (id != id_) {
        flush();
        leaveBehind();
        settle();
        id_ = id;
        title_.reset();
        comments_.clear();
        written_.reset();
        writtenStamp_.reset();
        unkept_ = false;
        retry_.stop();
        savedBody_.reset();
        // What the reader shows grew from what the note's file holds (a write of it may still be queued).
        const std::optional<Note> disk = library_ && id_ ? library_->noteOnDisk(*id_) : std::nullopt;
        ancestor_ = disk ? disk->body : body.base();
    }
    if (!id_) return;
    bodyBase_ = body.base();
    bodyText_ = body.text();
    advanceAncestor();
    changed();
}

void NoteDraftKeeper::leaveBehind() {
    if (!id_ || !library_ || !written_ || !writtenStamp_ || unkept_) return;
    // A draft of typing the note in memory lacks stays for the next open or launch to bring back.
    const std::optional<Note> held = library_->lookupNoteIncludingTrash(*id_);
    const Kept kept = compose();
    if (!held || judgedOnlyByALongMerge(*held, kept) || judgeKeptTyping(*held, kept).needed()) return;
    const auto heard = [library = library_.data(), id = *id_, stamp = *writtenStamp_, kept] {
        // Until a newer draft of the note replaced this one (a reader opened it again), or it went.
        const QList<Copy> copies = copiesOf(id);
        if (copies.isEmpty() || tessaline::FileStamp::of(copies.first().file) != stamp) return true;
        const std::optional<Note> disk = library->noteOnDisk(id);
        if (!disk || judgedOnlyByALongMerge(*disk, kept) || judgeKeptTyping(*disk, kept).needed()) return false;
        removeIfStill(id, stamp);
        return true;
    };
    // One watch per note, the latest: an earlier one's draft was replaced by this one.
    static QHash<std::pair<const NotesLibrary*, QUuid>, QMetaObject::Connection> watches;
    const std::pair<const NotesLibrary*, QUuid> key{library_.data(), *id_};
    disconnect(watches.take(key));
    // The write may be on disk already, heard before the reader left.
    if (heard()) return;
    watches.insert(key, connect(library_, &NotesLibrary::noteWritten, library_, [key, heard](const QUuid& written) {
                       if (written == key.second && heard()) disconnect(watches.take(key));
                   }));
}

void NoteDraftKeeper::advanceAncestor() {
    if (!library_) {
        ancestor_ = bodyBase_;
        return;
    }
    // Only a version the note's file is known to hold: until then the typing's draft stays over the older
    // one, which a kill before that write finds in the file.
    const std::optional<Note> disk = library_->noteOnDisk(*id_);
    if (!disk) return;
    const bool saved = savedBody_ && disk->body == *savedBody_;
    if (saved) savedBody_.reset();
    if (saved || disk->body == bodyBase_ || disk->body == bodyText_) ancestor_ = disk->body;
}

void NoteDraftKeeper::followTitle(const QString& stored, const QString& typed) {
    if (!id_) return;
    std::optional<Typed> title;
    if (typed.trimmed() != stored) title = Typed{stored, typed};
    if (title == title_) return;
    title_ = title;
    changed();
}

void NoteDraftKeeper::followComment(const QString& id, const QString& stored, const QString& typed) {
    if (!id_) return;
    const QString key = keptCommentKey(id);
    const bool edited = typed.trimmed() != stored.trimmed();
    const Typed now{stored, typed};
    const auto at = comments_.constFind(key);
    if (edited ? (at != comments_.constEnd() && *at == now) : at == comments_.constEnd()) return;
    if (edited)
        comments_.insert(key, now);
    else
        comments_.remove(key);
    changed();
}

NoteDraftKeeper::Kept NoteDraftKeeper::compose(const std::optional<Note>& savingNow) const {
    Kept kept;
    if (!id_) return kept;
    const std::optional<Note> held = savingNow ? savingNow : (library_ ? library_->lookupNoteIncludingTrash(*id_) : std::nullopt);
    // Without a library the draft's own bases stand for the file's.
    const bool knowsDisk = library_ && held;
    const std::optional<Note> disk = knowsDisk ? library_->noteOnDisk(*id_) : std::nullopt;

    kept.body = {ancestor_, savingNow ? savingNow->body : bodyText_};

    const QString titleText = title_ ? title_->text : (held ? held->title : QString());
    const QString titleBase = knowsDisk ? (disk ? disk->title : QString()) : (title_ ? title_->base : QString());
    // A cleared title is not worth keeping: saved, it becomes a title made from the text.
    if (!titleText.trimmed().isEmpty() && titleText.trimmed() != titleBase.trimmed())
        kept.title = Typed{titleBase, titleText};

    if (knowsDisk) {
        for (const Highlight& h : held->highlights) {
            const QString key = keptCommentKey(h.id.toString());
            const auto typed = comments_.constFind(key);
            const QString text = typed != comments_.constEnd() ? typed->text : h.comment.value_or(QString());
            const QString base = disk ? keptCommentBase(*disk, key) : QString();
            if (text.trimmed() == base.trimmed()) continue;
            kept.comments.insert(key, Typed{base, text});
        }
    } else {
        kept.comments = comments_;
    }
    return kept;
}

bool NoteDraftKeeper::holdsTyping(const Kept& kept) {
    return kept.body.text != kept.body.base || kept.title || !kept.comments.isEmpty();
}

void NoteDraftKeeper::changed() {
    if (!unwrittenSince_.isValid()) unwrittenSince_.start();
    if (unwrittenSince_.elapsed() >= longestUnwrittenMs)
        write();
    else
        pause_.start(pauseMs);
}

void NoteDraftKeeper::flush() {
    if (pause_.isActive()) write();
    settle();
}

void NoteDraftKeeper::settle() {
    // Waited for on the writer thread: a wait on each would run one not yet begun on this thread.
    if (!onTheirWay_.isEmpty()) writerThread().waitForDone();
    takeFinished();
}

void NoteDraftKeeper::retire() {
    retired_ = true;
    if (pause_.isActive()) write();
    retry_.stop();
    endIfRetired();
}

void NoteDraftKeeper::endIfRetired() {
    if (!retired_ || !onTheirWay_.isEmpty()) return;
    leaveBehind();
    // Nothing is left to write or leave when it goes.
    id_.reset();
    deleteLater();
}

bool NoteDraftKeeper::isWriting(const QUuid& id) {
    for (const NoteDraftKeeper* keeper : keepers())
        if (keeper->id_ == id && !keeper->onTheirWay_.isEmpty()) return true;
    return false;
}

void NoteDraftKeeper::setEncoder(Encode encode) {
    encode_ = std::move(encode);
}

void NoteDraftKeeper::saving(const Note& note, OnKept onKept) {
    if (!id_) return;
    // The typing grows from the save once the note's file holds it.
    savedBody_ = note.body;
    const Kept kept = compose(note);
    if (!holdsTyping(kept)) return;
    // The save's write may remove the draft only when the note saved holds all of it.
    write(note, judgeKeptTyping(note, kept).needed() ? OnKept() : std::move(onKept));
}

NoteDraftKeeper::Written NoteDraftKeeper::writeOut(const QUuid& id, const Kept& kept, const Encode& encode,
                                                   const std::optional<QByteArray>& previous, const QString& keptIn) {
    Written written;
    written.data = encode(kept);
    if (previous == written.data && QFileInfo(fileIn(keptIn, id)).isFile()) {
        written.unchanged = true;
        return written;
    }
    written.folder = writeFirst(id, written.data, written.failures);
    if (written.folder.isEmpty()) return written;
    written.stamp = tessaline::FileStamp::of(fileIn(written.folder, id));
    // A copy an earlier write left in another folder is older than this one: it goes, unless it is this very
    // file under another name.
    const auto mine = identityOf(fileIn(written.folder, id));
    for (const Copy& copy : copiesOf(id))
        if (identityOf(copy.file) != mine) removeFile(copy.file, "an older draft");
    return written;
}

void NoteDraftKeeper::takeFinished() {
    while (!onTheirWay_.isEmpty() && onTheirWay_.first().isFinished()) take(onTheirWay_.takeFirst().result());
}

void NoteDraftKeeper::write(const std::optional<Note>& heldNow, OnKept onKept) {
    pause_.stop();
    unwrittenSince_.invalidate();
    if (!id_) return;
    const Kept kept = compose(heldNow);
    const bool inPlace = !isWriting(*id_) && kept.body.base.size() + kept.body.text.size() <= writtenInPlaceUpTo;
    if (!holdsTyping(kept)) {
        // The note's file holds everything typed: no copy is needed, older ones included (behind the writes
        // on their way, which would bring one back).
        unkept_ = false;
        retry_.stop();
        if (inPlace) {
            removeAllCopies(*id_);
            take(Written{.removedAll = true});
            return;
        }
        onTheirWay_.append(QtConcurrent::run(&writerThread(), [id = *id_] {
            removeAllCopies(id);
            return Written{.removedAll = true};
        }));
    } else if (inPlace) {
        Written written = writeOut(*id_, kept, encode_, unkept_ ? std::nullopt : written_, keptIn_);
        written.onKept = std::move(onKept);
        take(written);
        return;
    } else {
        // Behind another write the file holds what that one writes, not the draft last taken in.
        const bool behind = isWriting(*id_);
        onTheirWay_.append(QtConcurrent::run(&writerThread(), [id = *id_, kept, encode = encode_,
                                                               previous = unkept_ || behind ? std::nullopt : written_,
                                                               keptIn = keptIn_, onKept = std::move(onKept)] {
            Written written = writeOut(id, kept, encode, previous, keptIn);
            written.onKept = onKept;
            return written;
        }));
    }
    watchLatest();
}

void NoteDraftKeeper::behindWrites(std::function<Then()> work) {
    onTheirWay_.append(QtConcurrent::run(&writerThread(), [work = std::move(work)] { return Written{.then = work()}; }));
    watchLatest();
}

void NoteDraftKeeper::watchLatest() {
    // Taken in on this thread, in order, once done.
    auto* watcher = new QFutureWatcher<Written>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        takeFinished();
        endIfRetired();
    });
    watcher->setFuture(onTheirWay_.last());
}

void NoteDraftKeeper::take(const Written& written) {
    if (written.then) {
        written.then();
        return;
    }
    if (written.removedAll) {
        written_.reset();
        writtenStamp_.reset();
        return;
    }
    if (written.unchanged) return;
    const QString& keptIn = written.folder;
    const QStringList& failures = written.failures;
    if (keptIn.isEmpty()) {
        // Told once per run of failures: tried again on its own until a folder takes it.
        if (!unkept_)
            qCWarning(lcNoteDraft, "typing could be kept in no drafts folder: %s",
                      qUtf8Printable(failures.join(QStringLiteral("; "))));
        unkept_ = true;
        retry_.start(retryMs);
        return;
    }
    if (!failures.isEmpty() && (unkept_ || keptIn_ != keptIn))
        qCInfo(lcNoteDraft, "a draft is kept in %s: %s", qUtf8Printable(keptIn),
               qUtf8Printable(failures.join(QStringLiteral("; "))));
    const bool wasUnkept = unkept_;
    keptIn_ = keptIn;
    written_ = written.data;
    writtenStamp_ = written.stamp;
    unkept_ = false;
    retry_.stop();
    if (written.onKept && written.stamp) written.onKept(*written.stamp);
    if (wasUnkept) emit keptAgain();
}

}  // namespace corvella
