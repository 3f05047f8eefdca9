#include "Corvella/notelist/Thumbnails.h"

#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/notes/NoteStore.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/ToolProcess.h"
#include "platform/preview/PdfPages.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace corvella {

Thumbnails::Thumbnails(qint64 cacheBytes, Limits limits) : limits_(std::move(limits)) {
    cache_.setMaxCost(cacheBytes);
}

Thumbnails& Thumbnails::shared() {
    // Never destroyed: image workers may still be running while the process exits.
    static Thumbnails* instance = new Thumbnails;
    return *instance;
}

std::optional<QImage> Thumbnails::cached(const QString& path, int maxPixels) const {
    QMutexLocker lock(&mutex_);
    if (const QImage* image = cache_.object(key(path, maxPixels))) return *image;
    return std::nullopt;
}

qint64 Thumbnails::cachedBytes() const {
    QMutexLocker lock(&mutex_);
    return cache_.totalCost();
}

namespace {

// The file as it is now: its path, size and modification time; empty when it is not a regular file.
QString fileStamp(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    return path + u'@' + QString::number(info.size()) + u'@' + QString::number(info.lastModified().toMSecsSinceEpoch());
}

bool isPdf(const QString& path) {
    return NoteAttachment::kindForFileName(QFileInfo(path).fileName()) == NoteAttachment::Kind::pdf;
}

// Memories of failures are bounded; a flood of bad files forgets the oldest at once.
template <typename Set>
void remember(Set& set, const QString& stamp) {
    if (stamp.isEmpty()) return;
    if (set.size() >= 4096) set.clear();
    set.insert(stamp);
}

}  // namespace

std::optional<QImage> Thumbnails::image(const QString& path, int maxPixels) {
    if (auto hit = cached(path, maxPixels)) return hit;
    const QString file = fileStamp(path);
    const QString stamp = file.isEmpty() ? QString() : file + u'@' + QString::number(maxPixels);
    // The PDF reader remembers the files that are not readable PDFs itself; its other failures (a
    // timeout on a loaded machine) are tried again at the next ask.
    const bool pdf = isPdf(path);
    if (!stamp.isEmpty() && !pdf) {
        QMutexLocker lock(&mutex_);
        if (failed_.contains(stamp)) return std::nullopt;
    }
    std::optional<QImage> made = makeImage(path, maxPixels);
    QMutexLocker lock(&mutex_);
    if (!made) {
        if (!pdf) remember(failed_, stamp);
        return std::nullopt;
    }
    // A picture larger than the whole cache is handed out but not kept.
    cache_.insert(key(path, maxPixels), new QImage(*made), std::max<qint64>(1, made->sizeInBytes()));
    return made;
}

namespace {

// The PDF reader opens files by name; it is given the descriptor of a file already checked to be a
// regular one, so a FIFO or device named as a PDF cannot hold the thread.
template <typename F>
auto onRegularFile(const QString& path, F read) -> decltype(read(path)) {
    const auto fd = tessaline::openFileInside(QString(), path, NoteStore::attachmentSizeLimit);
    if (!fd) return std::nullopt;
    auto result = read(QStringLiteral("/proc/self/fd/%1").arg(*fd));
    ::close(*fd);
    return result;
}

}  // namespace

std::optional<QImage> Thumbnails::makeImage(const QString& path, int maxPixels) const {
    if (maxPixels <= 0) return std::nullopt;
    switch (NoteAttachment::kindForFileName(QFileInfo(path).fileName())) {
        case NoteAttachment::Kind::pdf:
            // Final: a file named as a PDF is never tried as an image.
            return onRegularFile(path, [maxPixels](const QString& opened) {
                return platform::preview::pdfFirstPage(opened, maxPixels);
            });
        case NoteAttachment::Kind::video:
            return videoFrame(path, maxPixels);
        default:
            return decodeImage(path, maxPixels);
    }
}

std::optional<int> Thumbnails::pageCount(const QString& path) {
    const QString file = fileStamp(path);
    if (!file.isEmpty()) {
        QMutexLocker lock(&mutex_);
        if (const auto known = pages_.constFind(file); known != pages_.constEnd()) return *known;
    }
    const std::optional<int> count =
        onRegularFile(path, [](const QString& opened) { return platform::preview::pdfPageCount(opened); });
    if (!count) return std::nullopt;
    QMutexLocker lock(&mutex_);
    if (!file.isEmpty()) {
        if (pages_.size() >= 4096) pages_.clear();
        pages_.insert(file, *count);
    }
    return count;
}

std::optional<QImage> Thumbnails::decodeImage(const QString& path, int maxPixels) const {
    // Opened without blocking and only when it is a regular file: a FIFO put in a note's folder would
    // otherwise hold the decoding thread for good.
    const auto fd = tessaline::openFileInside(QString(), path, NoteStore::attachmentSizeLimit);
    if (!fd) return std::nullopt;
    QFile file;
    if (!file.open(*fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(*fd);
        return std::nullopt;
    }
    // The name's suffix guides the format as it would for a reader given the path.
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAllocationLimit(limits_.allocationMegabytes);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) return std::nullopt;
    if (qint64(declared.width()) * declared.height() > limits_.maximumDeclaredPixels) return std::nullopt;
    const int longer = std::max(declared.width(), declared.height());
    if (longer > maxPixels) {
        const double scale = double(maxPixels) / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(declared.width() * scale))),
                                   std::max(1, int(std::lround(declared.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> Thumbnails::videoFrame(const QString& path, int maxPixels) const {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QTemporaryDir dir(tessaline::Paths::privateTempFolder() + QStringLiteral("/thumb-XXXXXX"));
    if (!dir.isValid()) return std::nullopt;
    const QString out = dir.filePath(QStringLiteral("frame.png"));
    // A wrapper's decoder ends with it at the limit.
    tessaline::ToolProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setStandardOutputFile(QProcess::nullDevice());
    // An argument list, never a shell line; the file is only read by the tool.
    tool.start(limits_.videoTool, {QStringLiteral("-s"), QString::number(maxPixels), QStringLiteral("-c"),
                                   QStringLiteral("png"), QStringLiteral("-i"), path, QStringLiteral("-o"), out});
    if (!tool.waitForStarted(3000)) return std::nullopt;
    if (!tool.finishWithin(QDeadlineTimer(limits_.videoTimeoutMs))) return std::nullopt;
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
    return decodeImage(out, maxPixels);
}

}  // namespace corvella
