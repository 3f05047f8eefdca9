#include "platform/preview/PdfPages.h"

#include "TessalineUtils/FileStamp.h"
#include "TessalineUtils/ToolProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSemaphore>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcPdf, "com.corvella.preview.pdf")

namespace platform::preview {

namespace {

// Text beyond these is not read: enough for finding a document by its words.
constexpr int maxTextPages = 1000;
constexpr qsizetype maxTextBytes = 8 << 20;

QString testReader;
int testTimeoutMs = 0;

QString workerPath() {
    if (!testReader.isEmpty()) return testReader;
    // Installed beside the application's libraries; the build's own copy when run from the build folder.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/corvella/corvella-pdf");
    if (QFileInfo(installed).isExecutable()) return installed;
    return QStringLiteral(CORVELLA_PDF_WORKER);
}

using tessaline::FileStamp;

// Files that are not readable PDFs, until they change, and the files being read now. Tiles ask for a PDF
// at several sizes and for its pages, from several threads: a file that could not be read is given to a
// reader once, whatever is asked, and a second ask waits for the first reader instead of starting its own.
class Unreadable {
public:
    // Waits while another reader has the file; false when it is remembered as unreadable, else the
    // caller reads it and must call `done`.
    bool begin(const FileStamp& file) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !reading_.contains(file); });
        if (failed_.contains(file)) return false;
        reading_.insert(file);
        return true;
    }
    void done(const FileStamp& file, bool failed) {
        const std::lock_guard lock(mutex_);
        reading_.remove(file);
        if (failed) {
            // Bounded: a flood of bad files forgets the oldest at once.
            if (failed_.size() >= 4096) failed_.clear();
            failed_.insert(file);
        }
        changed_.notify_all();
    }

private:
    // The standard ones, which the thread checker sees through: Qt's wait condition unlocks the mutex
    // inside the library, out of its sight.
    std::mutex mutex_;
    std::condition_variable changed_;
    QSet<FileStamp> reading_, failed_;
};

Unreadable& unreadable() {
    static Unreadable* files = new Unreadable;  // never destroyed: readers may still run at exit
    return *files;
}

// The worker's answer, or none; `fileFailed` tells whether the file is to blame (the reader found no
// answer in it, or ended by its memory bound) rather than the reader (one that could not start, ran out
// of time on a loaded machine or answered more than asked).
std::optional<QByteArray> readWithWorker(int fd, const QStringList& arguments, qint64 maxOutput, int timeoutMs,
                                         bool& fileFailed);

// Runs the worker on the file at `path` and answers what it printed, or none when it failed, printed more
// than `maxOutput` bytes or took longer than `timeoutMs`. The file is opened here, without blocking and only
// when it is a regular file, and handed over open (a "/proc/self/fd" name means this process's descriptor).
std::optional<QByteArray> runWorker(const QString& path, const QStringList& arguments, qint64 maxOutput,
                                    int timeoutMs) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const FileStamp file = FileStamp::of(st);
    if (!unreadable().begin(file)) {
        ::close(fd);
        return std::nullopt;
    }
    bool fileFailed = false;
    std::optional<QByteArray> out =
        readWithWorker(fd, arguments, maxOutput, testTimeoutMs > 0 ? testTimeoutMs : timeoutMs, fileFailed);
    unreadable().done(file, fileFailed);
    return out;
}

// Runs the worker on the open file `fd` (closed here).
std::optional<QByteArray> readWithWorker(int fd, const QStringList& arguments, qint64 maxOutput, int timeoutMs,
                                         bool& fileFailed) {
    // Each reader may take its whole memory bound: a window of PDF tiles asks from several threads at
    // once, and only this many readers run, the others waiting their turn.
    static QSemaphore turns(maxWorkers);
    turns.acquire();
    const QSemaphoreReleaser turn(turns);

    tessaline::ToolProcess worker;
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
            worker.endGroup();
            worker.waitForFinished(2000);
            return std::nullopt;
        }
        if (worker.state() == QProcess::NotRunning) break;
        worker.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 250)));
    }
    out += worker.readAllStandardOutput();
    if (worker.exitStatus() != QProcess::NormalExit) {
        // Ended by its limits: the file is more than a reader may take.
        qCInfo(lcPdf, "a PDF was more than its reader could take; it is shown without a preview");
        fileFailed = true;
        return std::nullopt;
    }
    if (worker.exitCode() != 0) {
        // 1: no answer in the file; anything else is the call's fault.
        fileFailed = worker.exitCode() == 1;
        return std::nullopt;
    }
    if (out.size() > maxOutput) return std::nullopt;
    return out;
}

}  // namespace

void setPdfReaderForTesting(const QString& program, int timeoutMs) {
    testReader = program;
    testTimeoutMs = program.isEmpty() ? 0 : timeoutMs;
}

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
