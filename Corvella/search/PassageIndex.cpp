#include "Corvella/search/PassageIndex.h"

#include "Corvella/search/PendingPostings.h"
#include "Corvella/search/PostingRows.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/uversion.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

CORVELLA_LOG(lcPassageIndex, "PassageIndex")

namespace corvella {

namespace {

std::optional<QUuid> parseUuid(const char* text) {
    if (!text) return std::nullopt;
    const QUuid id = QUuid::fromString(QLatin1StringView(text));
    if (id.isNull()) return std::nullopt;
    return id;
}

[[noreturn]] void failFile(const QString& what, const QString& path) {
    throw IndexError(IndexErrorKind::sqlite, what + QStringLiteral(": ") +
                                                 QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" (") +
                                                 QFileInfo(path).fileName() + u')');
}

// The folder must be our own real directory, and the file our own regular file, 0600 from the start:
// the index holds the full text of the notes.
void ensurePrivate(const QString& folder, const QString& file) {
    if (!tessaline::Paths::makePrivateFolder(folder)) failFile(QStringLiteral("folder"), folder);
    const QByteArray folderPath = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(folderPath.constData(), &info) != 0) failFile(QStringLiteral("folder"), folder);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        errno = EPERM;
        failFile(QStringLiteral("folder"), folder);
    }
    if ((info.st_mode & 0777) != 0700) ::chmod(folderPath.constData(), 0700);
    const QByteArray filePath = QFile::encodeName(file);
    const int fd = ::open(filePath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) failFile(QStringLiteral("file"), file);
    struct stat fileInfo {};
    const bool ours = ::fstat(fd, &fileInfo) == 0 && S_ISREG(fileInfo.st_mode) && fileInfo.st_uid == ::getuid();
    if (ours && (fileInfo.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
    ::close(fd);
    if (!ours) {
        errno = EPERM;
        failFile(QStringLiteral("file"), file);
    }
    // Caches are left out of backups by this tag.
    const QString tag = folder + QStringLiteral("/CACHEDIR.TAG");
    if (!QFileInfo::exists(tag)) {
        tessaline::writeFileAtomically(tag, QByteArrayLiteral("Signature: 8a477f597d28d172789f06886806bc55\n"));
    }
}

QString shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

double referenceSeconds(const QDateTime& time) {
    // Seconds since 2001-01-01 00:00:00 UTC.
    return double(time.toMSecsSinceEpoch() - 978307200000LL) / 1000.0;
}

// A text's content as a number: a stamp must change whenever the text does, whatever its size and
// date. Unlike qHash, which is seeded per process, the standard library's string hash gives the same
// number in every run; should a new library give others, every note is only indexed again.
QString contentHash(QStringView text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    return QString::number(quint64(std::hash<std::u16string_view>{}(units)), 36);
}

}  // namespace

PassageIndex::PassageIndex(QString file, QString systemVersion)
    : file_(std::move(file)), format_(QStringLiteral("3 ") + systemVersion) {}

PassageIndex::~PassageIndex() = default;

QString PassageIndex::indexFilePath() {
    return tessaline::Paths::cacheFolder() + QStringLiteral("/Index/passages.sqlite");
}

QString PassageIndex::currentSystemVersion() {
    return QSysInfo::prettyProductName() + QStringLiteral(" ICU ") + QStringLiteral(U_ICU_VERSION);
}

QString PassageIndex::stamp(const Note& note) {
    QStringList fields;
    fields.reserve(7);
    fields.append(shortest(referenceSeconds(note.updatedAt)));
    if (note.summary) {
        fields.append(shortest(referenceSeconds(note.summary->generatedAt)) + u' ' +
                      contentHash(note.summary->plainText()));
    } else {
        fields.append(QStringLiteral("-"));
    }
    fields.append(note.title);
    fields.append(contentHash(note.body));
    fields.append(contentHash(note.transcriptText()));
    fields.append(note.source && note.source->extractedText ? contentHash(*note.source->extractedText)
                                                            : QStringLiteral("-"));
    fields.append(note.source && note.source->link ? contentHash(note.source->link->searchText())
                                                   : QStringLiteral("-"));
    return fields.join(u'|');
}

QString PassageIndex::noteKey(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

qint64 PassageIndex::totalChanges() const {
    return connection_ ? sqlite3_total_changes64(connection_->handle()) : 0;
}

SQLiteConnection& PassageIndex::live() {
    if (!connection_) throw IndexError(IndexErrorKind::closed, QStringLiteral("closed"));
    return *connection_;
}

void PassageIndex::open() {
    if (connection_) return;
    ensurePrivate(QFileInfo(file_).absolutePath(), file_);
    connection_ = std::make_unique<SQLiteConnection>(file_);

    live().execute("PRAGMA journal_mode = WAL");
    live().execute("PRAGMA synchronous = NORMAL");
    live().execute("PRAGMA journal_size_limit = 4194304");
    live().execute("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");

    std::optional<QString> stored;
    {
        SQLiteConnection& c = live();
        sqlite3_stmt* s = c.prepare("SELECT value FROM meta WHERE key = 'format'");
        int result;
        while ((result = sqlite3_step(s)) == SQLITE_ROW)
            stored = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        c.finish(s, result);
    }
    if (stored != format_) {
        live().execute("DROP TABLE IF EXISTS notes");
        live().execute("DROP TABLE IF EXISTS chunks");
        live().execute("DROP TABLE IF EXISTS postings");
        live().execute("DELETE FROM meta WHERE key = 'dead'");
    }
    {
        SQLiteConnection& c = live();
        sqlite3_stmt* s = c.prepare("SELECT value FROM meta WHERE key = 'dead'");
        int result;
        while ((result = sqlite3_step(s)) == SQLITE_ROW) deadChunks_ = sqlite3_column_int64(s, 0);
        c.finish(s, result);
    }
    live().execute("CREATE TABLE IF NOT EXISTS notes(id TEXT PRIMARY KEY, stamp TEXT NOT NULL)");
    live().execute(
        "CREATE TABLE IF NOT EXISTS chunks(id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT NOT NULL,\n"
        "ordinal INTEGER NOT NULL, summary INTEGER NOT NULL, length INTEGER NOT NULL, text TEXT NOT NULL)");
    live().execute("CREATE INDEX IF NOT EXISTS chunks_note ON chunks(note)");
    live().execute(
        "CREATE TABLE IF NOT EXISTS postings(term TEXT NOT NULL, first INTEGER NOT NULL,\n"
        "rows BLOB NOT NULL)");
    live().run("INSERT OR REPLACE INTO meta(key, value) VALUES ('format', ?)", {format_});
    {
        SQLiteConnection& c = live();
        sqlite3_stmt* s = c.prepare("SELECT id, stamp FROM notes");
        int result;
        while ((result = sqlite3_step(s)) == SQLITE_ROW) {
            const auto id = parseUuid(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            if (!id) continue;
            stamps_.insert(*id, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        }
        c.finish(s, result);
    }
    {
        SQLiteConnection& c = live();
        sqlite3_stmt* s = c.prepare("SELECT id, note, ordinal, length FROM chunks ORDER BY id");
        int result;
        while ((result = sqlite3_step(s)) == SQLITE_ROW) {
            const auto note = parseUuid(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            if (!note) continue;
            const qint64 id = sqlite3_column_int64(s, 0);
            const Entry entry{*note, sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)};
            entries_.insert(id, entry);
            addSlot(id, entry.length);
            chunksByNote_[*note].append(id);
            totalLength_ += entry.length;
        }
        c.finish(s, result);
    }
    loadPostings();
    // Loading read every block through the page cache.
    sqlite3_db_release_memory(connection_->handle());
}

void PassageIndex::loadPostings() {
    SQLiteConnection& c = live();
    // The order the blocks were written in, which is each term's chunk order.
    sqlite3_stmt* s = c.prepare("SELECT term, first, rows FROM postings ORDER BY rowid");
    QByteArray term;
    TermRows* rows = nullptr;
    const auto damaged = [&c, s] {
        c.finish(s, SQLITE_DONE);
        throw IndexError(IndexErrorKind::sqlite, QStringLiteral("damaged postings"));
    };
    int result;
    while ((result = sqlite3_step(s)) == SQLITE_ROW) {
        ++postingBlocks_;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
        const int size = sqlite3_column_bytes(s, 0);
        if (!rows || QByteArrayView(bytes, size) != QByteArrayView(term)) {
            term = QByteArray(bytes, size);
            rows = &termRows_[term];
        }
        const auto* at = static_cast<const quint8*>(sqlite3_column_blob(s, 2));
        const quint8* end = at + sqlite3_column_bytes(s, 2);
        qint64 chunk = sqlite3_column_int64(s, 1);
        qsizetype cursor = rows->rows > 0 ? qsizetype(rows->lastSlot) : 0;
        for (bool firstRow = true; at < end; firstRow = false) {
            const std::optional<quint64> distance = PostingRows::nextChecked(at, end);
            const std::optional<quint64> count = PostingRows::nextChecked(at, end);
            if (!distance || !count || *count == 0 || (!firstRow && *distance == 0) ||
                *distance > quint64(std::numeric_limits<qint64>::max() - chunk))
                damaged();
            chunk += qint64(*distance);
            cursor = slotAtOrAfter(cursor, chunk);
            // Rows of deleted chunks wait in the file for the next purge; they are not held.
            if (cursor == qsizetype(slotIds_.size()) || slotIds_[size_t(cursor)] != chunk) continue;
            // A block may only go on where the term's rows so far end.
            if (rows->rows > 0 && quint32(cursor) <= rows->lastSlot) damaged();
            appendRow(*rows, quint32(cursor), qint64(*count));
        }
    }
    c.finish(s, result);
    for (auto it = termRows_.begin(); it != termRows_.end();) {
        if (it->rows == 0) {
            it = termRows_.erase(it);
            continue;
        }
        // Grown row by row, a list can hold unused room.
        it->bytes.shrink_to_fit();
        ++it;
    }
}

void PassageIndex::discard(const QString& reason) {
    qCCritical(lcPassageIndex, "index discarded: %s", qUtf8Printable(reason));
    close();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file_ + QLatin1StringView(suffix));
}

void PassageIndex::close() {
    connection_.reset();
    stamps_.clear();
    entries_.clear();
    chunksByNote_.clear();
    totalLength_ = 0;
    deadChunks_ = 0;
    lastNotes_ = QList<Note>();
    replacedNotes_ = QList<Note>();
    lastStamps_.clear();
    lastPrints_.clear();
    memoInStep_ = false;
    termRows_.clear();
    termRowCount_ = 0;
    postingBlocks_ = 0;
    slotNorms_.clear();
    normsInStep_ = false;
    dropPendingPostings();
    positions_.clear();
    slotIds_.clear();
    slotLengths_.clear();
    deadSlots_ = 0;
}

}  // namespace corvella
