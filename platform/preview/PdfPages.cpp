#include "platform/preview/PdfPages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSemaphore>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

Q_LOGGING_CATEGORY(lcPdf, "com.corvella.preview.pdf")

namespace platform::preview {

namespace {

// Text beyond these is not read: enough for finding a document by its words.
constexpr int maxTextPages = 1000;
constexpr qsizetype maxTextBytes = 8 << 20;

QString workerPath() {
    // Installed beside the application's libraries; the build's own copy when run from the build folder.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/corvella/corvella-pdf");
    if (QFileInfo(installed).isExecutable()) return installed;
    return QStringLiteral(CORVELLA_PDF_WORKER);
}

// Runs the worker on the file at `path` and answers what it printed, or none when it failed, printed more
// than `maxOutput` bytes or took longer than `timeoutMs`. The file is opened here, without blocking and only
// when it is a regular file, and handed over open (a "/proc/self/fd" name means this process's descriptor).
std::optional<QByteArray> runWorker(const QString& path, const QStringList& arguments, qint64 maxOutput,
                                    int timeoutMs) {
    // Each reader may take its whole memory bound: a window of PDF tiles asks from several threads at
    // once, and only this many readers run, the others waiting their turn.
    static QSemaphore turns(maxWorkers);
    turns.acquire();
    const QSemaphoreReleaser turn(turns);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    QProcess worker;
    worker.setProgram(workerPath());
    worker.setArguments(QStringList{QStringLiteral("/proc/self/fd/%1").arg(fd)} + arguments);
    worker.setStandardInputFile(QProcess::nullDevice());
    worker.setStandardErrorFile(QProcess::nullDevice());
    // Only the worker keeps the descriptor across exec.
    worker.setChildProcessModifier([fd] { ::fcntl(fd, F_SETFD, 0); });
    worker.start(QIODevice::ReadOnly);
    const bool started = worker.waitForStarted(5000);
    ::close(fd);
    if (!started) {
        qCWarning(lcPdf, "the PDF reader did not start: %s", qUtf8Printable(worker.errorString()));
        return std::nullopt;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    for (;;) {
        out += worker.readAllStandardOutput();
        if (out.size() > maxOutput || deadline.hasExpired()) {
            qCInfo(lcPdf, "a PDF took too long or gave too much to read; it is shown without a preview");
            worker.kill();
            worker.waitForFinished(2000);
            return std::nullopt;
        }
        if (worker.state() == QProcess::NotRunning) break;
        worker.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 250)));
    }
    out += worker.readAllStandardOutput();
    if (worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0) {
        // Ended by its limits (a crash or a kill) or no answer for the file.
        if (worker.exitStatus() != QProcess::NormalExit)
            qCInfo(lcPdf, "a PDF was more than its reader could take; it is shown without a preview");
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<QImage> pdfFirstPage(const QString& path, int maxPixels) {
    if (maxPixels <= 0 || maxPixels > 16384) return std::nullopt;
    const qint64 most = 8 + qint64(maxPixels) * maxPixels * 4;
    const std::optional<QByteArray> out =
        runWorker(path, {QStringLiteral("first-page"), QString::number(maxPixels)}, most, 15000);
    if (!out || out->size() < 8) return std::nullopt;
    std::int32_t size[2];
    std::memcpy(size, out->constData(), sizeof size);
    const auto [width, height] = size;
    if (width <= 0 || height <= 0 || out->size() != 8 + qint64(width) * height * 4) return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), out->constData() + 8 + qint64(y) * width * 4, std::size_t(width) * 4);
    return image;
}

std::optional<int> pdfPageCount(const QString& path) {
    const std::optional<QByteArray> out = runWorker(path, {QStringLiteral("page-count")}, 32, 15000);
    bool ok = false;
    const int count = out ? out->toInt(&ok) : 0;
    if (!ok) return std::nullopt;
    return count;
}

std::optional<QString> pdfText(const QString& path) {
    const std::optional<QByteArray> out =
        runWorker(path, {QStringLiteral("text"), QString::number(maxTextPages), QString::number(maxTextBytes)},
                  maxTextBytes, 30000);
    if (!out) return std::nullopt;
    return QString::fromUtf8(*out);
}

}  // namespace platform::preview
