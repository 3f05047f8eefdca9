#include "TessalineTranscription/ModelDownloads/TarGzArchive.h"

#include "TessalineTranscription/ModelDownloads/ModelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <optional>
#include <vector>

namespace tessaline::TarGzArchive {

namespace {

QString entryTypeName(uint8_t typeFlag) {
    switch (typeFlag) {
        case '1':
            return QStringLiteral("hard link");
        case '2':
            return QStringLiteral("symbolic link");
        case '3':
            return QStringLiteral("character device");
        case '4':
            return QStringLiteral("block device");
        case '6':
            return QStringLiteral("FIFO");
        case '7':
            return QStringLiteral("contiguous file");
        case 'K':
            return QStringLiteral("long link name");
        case 'S':
            return QStringLiteral("sparse file");
        case 'V':
            return QStringLiteral("volume label");
        case 'M':
            return QStringLiteral("multi-volume continuation");
        case 'D':
            return QStringLiteral("directory listing");
    }
    if (typeFlag > ' ' && typeFlag < 0x7f) return QStringLiteral("unknown type %1").arg(QChar(typeFlag));
    return QStringLiteral("unknown type %1").arg(typeFlag);
}

QString dataSize(int64_t bytes) {
    return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

ArchiveError ArchiveError::unsupportedEntry(uint8_t typeFlag) {
    return {Code::unsupportedEntry,
            QStringLiteral("The archive contains an entry type this reader does not unpack (%1).")
                .arg(entryTypeName(typeFlag))};
}
ArchiveError ArchiveError::pathEscapesDestination(const QString& name) {
    return {Code::pathEscapesDestination,
            QStringLiteral("The archive contains a path outside the destination (%1).").arg(name)};
}
ArchiveError ArchiveError::cannotCreate(const QString& name) {
    return {Code::cannotCreate, QStringLiteral("The archive entry could not be written (%1).").arg(name)};
}
ArchiveError ArchiveError::notGzip() {
    return {Code::notGzip, QStringLiteral("The downloaded file is not a gzip archive.")};
}
ArchiveError ArchiveError::truncated() {
    return {Code::truncated, QStringLiteral("The archive ended in the middle of an entry.")};
}
ArchiveError ArchiveError::inflateFailed() {
    return {Code::inflateFailed, QStringLiteral("The archive could not be decompressed.")};
}
ArchiveError ArchiveError::unsupportedSize(const QString& name) {
    return {Code::unsupportedSize,
            QStringLiteral("The archive gives a size this reader does not read (%1).").arg(name)};
}
ArchiveError ArchiveError::tooLarge(int64_t ceiling) {
    return {Code::tooLarge, QStringLiteral("The archive unpacks to more than %1.").arg(dataSize(ceiling))};
}
ArchiveError ArchiveError::notEnoughSpace(int64_t freeSpace) {
    return {Code::notEnoughSpace,
            QStringLiteral("The archive needs more disk space than is free (%1).").arg(dataSize(freeSpace))};
}

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kInputChunk = 1 << 20;
constexpr size_t kOutputChunk = 262144;
// Long names and pax records are the only data held in memory; anything larger is refused.
constexpr int64_t kMaxCollected = 1 << 20;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString textField(const char* field, size_t length) {
    size_t end = 0;
    while (end < length && field[end] != 0) ++end;
    QString text = QString::fromUtf8(field, qsizetype(end));
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

// The octal size; none for base-256 or anything that is not an octal number.
std::optional<int64_t> sizeField(const char* field) {
    if (static_cast<unsigned char>(field[0]) & 0x80) return std::nullopt;
    const QString text = textField(field, 12);
    if (text.isEmpty()) return 0;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'7') return std::nullopt;
        if (value > (INT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + (c.unicode() - u'0');
    }
    return value;
}

// The free space of the file system holding `folder`, for an unprivileged writer; none when unknown.
std::optional<int64_t> freeSpace(const QString& folder) {
    struct statvfs info;
    if (::statvfs(native(folder).constData(), &info) != 0) return std::nullopt;
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

class TarUnpacker {
public:
    TarUnpacker(QString destination, const Limits& limits) : destination_(std::move(destination)) {
        limit_ = limits.ceiling;
        if (limits.freeSpace && *limits.freeSpace < limit_) {
            limit_ = std::max<int64_t>(*limits.freeSpace, 0);
            limitIsSpace_ = true;
        }
    }
    ~TarUnpacker() { closeFile(); }

    void feed(const char* data, size_t size) {
        while (size > 0 && !ended_) {
            if (!entry_) {
                const size_t take = std::min(size, kBlock - size_t(header_.size()));
                header_.append(data, qsizetype(take));
                data += take;
                size -= take;
                if (header_.size() == qsizetype(kBlock)) {
                    const QByteArray block = header_;
                    header_.clear();
                    processHeader(block);
                }
                continue;
            }
            Entry& e = *entry_;
            if (e.remaining > 0) {
                const size_t take = size_t(std::min<int64_t>(e.remaining, int64_t(size)));
                consume(data, take);
                e.remaining -= int64_t(take);
                data += take;
                size -= take;
            } else {
                const size_t skip = size_t(std::min<int64_t>(e.padding, int64_t(size)));
                e.padding -= int64_t(skip);
                data += skip;
                size -= skip;
            }
            if (e.remaining == 0 && e.padding == 0) finishEntry();
        }
    }

    // The stream is complete: an entry cut inside its data is an error, cut padding is not.
    void finish() {
        if (entry_ && entry_->remaining > 0) throw ArchiveError::truncated();
        if (entry_) finishEntry();
        closeFile();
    }

private:
    enum class Sink { file, collect, discard };
    struct Entry {
        int64_t remaining = 0;
        int64_t padding = 0;
        Sink sink = Sink::discard;
        uint8_t typeFlag = 0;
        QString name;
        QByteArray collected;
    };

    void consume(const char* data, size_t size) {
        Entry& e = *entry_;
        switch (e.sink) {
            case Sink::file:
                while (size > 0) {
                    const ssize_t n = ::write(fd_, data, size);
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        throw ModelFileError(QStringLiteral("write"), e.name, errno);
                    }
                    data += n;
                    size -= size_t(n);
                }
                break;
            case Sink::collect:
                e.collected.append(data, qsizetype(size));
                break;
            case Sink::discard:
                break;
        }
    }

    QString resolve(const QString& name) const {
        if (name.startsWith(u'/')) throw ArchiveError::pathEscapesDestination(name);
        const QStringList pieces = name.split(u'/', Qt::SkipEmptyParts);
        for (const auto& piece : pieces)
            if (piece == u"..") throw ArchiveError::pathEscapesDestination(name);
        if (pieces.isEmpty()) throw ArchiveError::pathEscapesDestination(name);
        return destination_ + u'/' + pieces.join(u'/');
    }

    void makeFolders(const QString& path, const QString& name) {
        if (!QDir().mkpath(path))
            throw ModelFileError(QStringLiteral("create the folder for"), name, errno ? errno : EIO);
    }

    void processHeader(const QByteArray& block) {
        if (block.count('\0') == qsizetype(kBlock)) {
            ended_ = true;
            return;
        }
        const char* h = block.constData();
        const uint8_t type = static_cast<uint8_t>(h[156]);
        QString name;
        if (pendingName_) {
            name = *pendingName_;
        } else {
            name = textField(h, 100);
            const QString prefix = textField(h + 345, 155);
            if (!prefix.isEmpty()) name = prefix + u'/' + name;
        }
        pendingName_.reset();
        const auto size = sizeField(h + 124);
        if (!size) throw ArchiveError::unsupportedSize(name);

        Entry e;
        e.remaining = *size;
        e.padding = (*size % int64_t(kBlock)) ? int64_t(kBlock) - (*size % int64_t(kBlock)) : 0;
        e.typeFlag = type;
        e.name = name;
        const bool resourceFork = name.startsWith(QStringLiteral("._")) || name.contains(QStringLiteral("/._"));
        if (resourceFork) {
            e.sink = Sink::discard;
        } else if (type == 0 || type == '0') {
            const QString path = resolve(name);
            reserve(int64_t(kBlock) + *size);
            makeFolders(QFileInfo(path).path(), name);
            ModelFiles::removeItem(path);
            fd_ = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd_ < 0) throw ArchiveError::cannotCreate(name);
            e.sink = Sink::file;
        } else if (type == '5') {
            const QString path = resolve(name);
            reserve(int64_t(kBlock));
            makeFolders(path, name);
            e.sink = Sink::discard;
        } else if (type == 'L' || type == 'g' || type == 'x') {
            if (*size > kMaxCollected) throw ArchiveError::unsupportedSize(name);
            e.sink = Sink::collect;
        } else {
            throw ArchiveError::unsupportedEntry(type);
        }
        entry_ = std::move(e);
        if (entry_->remaining == 0 && entry_->padding == 0) finishEntry();
    }

    // Counts what an entry will put on disk, refusing it when that passes the bound.
    void reserve(int64_t bytes) {
        if (bytes > limit_ - written_)
            throw limitIsSpace_ ? ArchiveError::notEnoughSpace(limit_) : ArchiveError::tooLarge(limit_);
        written_ += bytes;
    }

    void finishEntry() {
        Entry e = std::move(*entry_);
        entry_.reset();
        if (e.sink == Sink::file) {
            closeFile(true, e.name);
        } else if (e.sink == Sink::collect && e.typeFlag == 'L') {
            QString name = QString::fromUtf8(e.collected);
            while (name.endsWith(QChar(0))) name.chop(1);
            while (name.startsWith(QChar(0))) name.remove(0, 1);
            pendingName_ = name;
        } else if (e.sink == Sink::collect) {
            const auto lines = QString::fromUtf8(e.collected).split(u'\n', Qt::SkipEmptyParts);
            bool namedPath = false;
            for (const auto& line : lines) {
                const qsizetype space = line.indexOf(u' ');
                const qsizetype equals = line.indexOf(u'=', space + 1);
                if (space < 0 || equals < 0) continue;
                const QString key = line.mid(space + 1, equals - space - 1);
                // A pax size replaces the header's; reading on with the header's would misparse the stream.
                if (key == u"size") throw ArchiveError::unsupportedSize(e.name);
                if (key == u"path" && !namedPath) {
                    pendingName_ = line.mid(equals + 1);
                    namedPath = true;
                }
            }
        }
    }

    void closeFile(bool throwing = false, const QString& name = {}) {
        if (fd_ < 0) return;
        const int result = ::close(fd_);
        fd_ = -1;
        if (throwing && result != 0) throw ModelFileError(QStringLiteral("close"), name, errno);
    }

    QString destination_;
    QByteArray header_;
    std::optional<Entry> entry_;
    std::optional<QString> pendingName_;
    bool ended_ = false;
    int fd_ = -1;
    int64_t limit_ = 0;
    bool limitIsSpace_ = false;
    int64_t written_ = 0;
};

// Reads the archive file in chunks so that memory does not grow with its size.
class Input {
public:
    explicit Input(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::ReadOnly)) throw ModelFileError(QStringLiteral("open"), path, ENOENT);
        size_ = file_.size();
    }
    int64_t size() const { return size_; }
    int64_t position() const { return position_; }
    // One byte of the header; truncated when the file ends.
    uint8_t byte() {
        char c;
        if (position_ >= size_ || !file_.getChar(&c)) throw ArchiveError::truncated();
        ++position_;
        return static_cast<uint8_t>(c);
    }
    void skip(int64_t count) {
        for (int64_t i = 0; i < count; ++i) byte();
    }
    // Up to `limit` bytes, stopping before `end`.
    qint64 read(char* buffer, qint64 limit, int64_t end) {
        const qint64 n = file_.read(buffer, std::min<int64_t>(limit, end - position_));
        if (n > 0) position_ += n;
        return n;
    }

private:
    QFile file_;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

}  // namespace

void extract(const QString& archive, const QString& destination, Limits limits) {
    // Measured once, before anything is written: the archive may fill what was free then, no more.
    if (!limits.freeSpace) limits.freeSpace = freeSpace(destination);
    Input input(archive);
    if (input.size() < 2) throw ArchiveError::notGzip();
    if (input.byte() != 0x1f || input.byte() != 0x8b) throw ArchiveError::notGzip();
    if (input.byte() != 8) throw ArchiveError::notGzip();
    const uint8_t flags = input.byte();
    input.skip(6);
    if (flags & 0x04) {
        const int length = input.byte();
        input.skip(length | (input.byte() << 8));
    }
    if (flags & 0x08)
        while (input.byte() != 0) {
        }
    if (flags & 0x10)
        while (input.byte() != 0) {
        }
    if (flags & 0x02) input.skip(2);
    if (input.size() - input.position() < 8) throw ArchiveError::truncated();
    const int64_t end = input.size() - 8;

    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ArchiveError::inflateFailed();
    struct Release {
        z_stream* s;
        ~Release() { inflateEnd(s); }
    } release{&stream};

    TarUnpacker unpacker(QDir(destination).absolutePath(), limits);
    std::vector<char> in(kInputChunk);
    std::vector<char> out(kOutputChunk);
    bool complete = false;
    while (!complete) {
        if (stream.avail_in == 0) {
            const qint64 n = input.read(in.data(), qint64(in.size()), end);
            if (n < 0) throw ModelFileError(QStringLiteral("read"), archive, EIO);
            stream.next_in = reinterpret_cast<Bytef*>(in.data());
            stream.avail_in = uInt(n);
        }
        const bool inputLeft = stream.avail_in > 0 || input.position() < end;
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        const int status = inflate(&stream, inputLeft ? Z_NO_FLUSH : Z_FINISH);
        const size_t produced = out.size() - stream.avail_out;
        if (produced > 0) unpacker.feed(out.data(), produced);
        if (status == Z_STREAM_END) {
            complete = true;
        } else if (status == Z_BUF_ERROR) {
            if (produced == 0 && stream.avail_in == 0 && input.position() >= end) throw ArchiveError::truncated();
        } else if (status != Z_OK) {
            throw ArchiveError::inflateFailed();
        }
    }
    unpacker.finish();
}

}  // namespace tessaline::TarGzArchive
