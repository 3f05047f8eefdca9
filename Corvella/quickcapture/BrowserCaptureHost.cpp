#include "Corvella/quickcapture/BrowserCaptureHost.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/library/SharedLibraryServices.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/quickcapture/BrowserCapture.h"
#include "Corvella/quickcapture/LinkEnricher.h"
#include "Corvella/quickcapture/LinkServices.h"
#include "TessalineUtils/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace corvella {

namespace {

std::atomic<bool> hostStop{false};
int hostStopPipe[2] = {-1, -1};
pthread_t hostMainThread;

void hostOnTerminate(int) {
    // Any thread may take the signal; the main thread's blocking read must see it.
    if (!pthread_equal(pthread_self(), hostMainThread)) {
        pthread_kill(hostMainThread, SIGTERM);
        return;
    }
    hostStop.store(true);
    if (hostStopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(hostStopPipe[1], &byte, 1);
    }
}

QJsonObject hostError(const QString& text) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

QJsonObject hostInvalid() {
    return hostError(QStringLiteral("Invalid capture request."));
}

QJsonObject hostFiled(const Note& note) {
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("id"), RecordCoders::encodeUuid(note.id)},
            {QStringLiteral("captureState"), toString(note.captureState)}};
}

// Reads up to `size` bytes; fewer only at end of input, on an error or on a stop. Waits on the stop
// pipe too, so a stop that lands just before the read is not missed.
qsizetype hostReadSome(int fd, char* into, qsizetype size) {
    for (;;) {
        if (BrowserCaptureHost::stopRequested()) return -1;
        pollfd watched[2] = {{fd, POLLIN, 0}, {hostStopPipe[0], POLLIN, 0}};
        const int ready = ::poll(watched, hostStopPipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (watched[1].revents != 0 && hostStopPipe[0] >= 0) return -1;
        const ssize_t n = ::read(fd, into, size_t(size));
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

bool hostWriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Runs `task` in a nested event loop until it ends. Once a stop is asked for, the wait ends after
// `afterStopMs` at most and gives none; the task then stays suspended and ends with the process, so what it
// holds lives on the heap.
template <typename T>
std::optional<T> hostAwait(QCoro::Task<T> task, int afterStopMs = 0) {
    struct Waiting {
        std::optional<T> value;
        QPointer<QEventLoop> loop;
    };
    QEventLoop loop;
    auto waiting = std::make_shared<Waiting>();
    waiting->loop = &loop;
    auto runner = [](QCoro::Task<T> task, std::shared_ptr<Waiting> waiting) -> QCoro::Task<> {
        T value = co_await std::move(task);
        waiting->value.emplace(std::move(value));
        if (waiting->loop) waiting->loop->quit();
    };
    auto running = runner(std::move(task), waiting);
    if (waiting->value) return std::move(waiting->value);
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::unique_ptr<QSocketNotifier> stop;
    if (BrowserCaptureHost::stopRequested()) {
        grace.start(afterStopMs);
    } else if (hostStopPipe[0] >= 0) {
        stop = std::make_unique<QSocketNotifier>(hostStopPipe[0], QSocketNotifier::Read);
        // The byte stays in the pipe for the other waits: one activation is enough here.
        QObject::connect(stop.get(), &QSocketNotifier::activated, &loop, [&] {
            stop->setEnabled(false);
            grace.start(afterStopMs);
        });
    }
    loop.exec();
    return std::move(waiting->value);
}

}  // namespace

bool BrowserCaptureHost::isBrowserLaunch(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QLatin1StringView("chrome-extension://"))) return true;
    return false;
}

bool BrowserCaptureHost::isAllowedCaller(const QStringList& arguments, const QStringList& addedOrigins) {
    QStringList allowed;
    for (const QString& id : BrowserCapture::allowedExtensionIDs) allowed << QStringLiteral("chrome-extension://") + id;
    for (const QString& origin : addedOrigins) allowed << (origin.endsWith(u'/') ? origin.chopped(1) : origin);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& given = arguments[i];
        if (allowed.contains(given.endsWith(u'/') ? given.chopped(1) : given)) return true;
    }
    return false;
}

BrowserCaptureHost::Frame BrowserCaptureHost::readMessage(int fd) {
    quint32 length = 0;
    char header[4];
    qsizetype got = 0;
    while (got < 4) {
        const qsizetype n = hostReadSome(fd, header + got, 4 - got);
        if (n <= 0) return {};
        got += n;
    }
    std::memcpy(&length, header, 4);
    Frame frame;
    frame.kind = length > maximumBodyBytes ? Frame::Kind::tooLarge : Frame::Kind::message;
    if (frame.kind == Frame::Kind::message) frame.body.reserve(qsizetype(length));
    QByteArray piece(readPieceBytes, Qt::Uninitialized);
    qint64 remaining = length;
    while (remaining > 0) {
        const qsizetype n = hostReadSome(fd, piece.data(), qsizetype(std::min<qint64>(remaining, readPieceBytes)));
        if (n <= 0) return {};
        if (frame.kind == Frame::Kind::message) frame.body.append(piece.constData(), n);
        remaining -= n;
    }
    return frame;
}

QByteArray BrowserCaptureHost::encodeReply(const QJsonObject& reply) {
    QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    body.replace("/", "\\/");
    if (body.isEmpty()) body = QByteArrayLiteral("{\"ok\":false}");
    const quint32 length = quint32(body.size());
    QByteArray frame(reinterpret_cast<const char*>(&length), 4);
    return frame + body;
}

BrowserCaptureHost::BrowserCaptureHost(NotesLibrary& library, tessaline::Clock& clock)
    : library_(library), clock_(clock) {}

QCoro::Task<QJsonObject> BrowserCaptureHost::handleRequest(QByteArray body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) co_return hostInvalid();
    const QJsonObject request = document.object();
    const QJsonValue type = request.value(QStringLiteral("type"));
    if (!type.isString()) co_return hostInvalid();
    std::optional<BrowserCapture> capture;
    const QJsonValue captureValue = request.value(QStringLiteral("capture"));
    if (!captureValue.isUndefined() && !captureValue.isNull()) {
        if (!captureValue.isObject()) co_return hostInvalid();
        try {
            capture = BrowserCapture::fromJson(captureValue.toObject());
        } catch (const RecordDecodingError&) {
            co_return hostInvalid();
        }
    }

    if (type.toString() == u"health") co_return QJsonObject{{QStringLiteral("ok"), true}};
    if (type.toString() != u"capture.create") co_return hostError(QStringLiteral("Unknown local bridge operation."));
    if (!capture) co_return hostInvalid();

    // A capture already kept, or the page's earlier note, is looked up only once the notes are read.
    auto loading = library_.untilLoaded();
    co_await std::move(loading);
    // Stopped while the notes were read: the process is ending, nothing more is filed.
    if (stopRequested()) co_return hostError(QStringLiteral("The capture could not be saved."));
    if (capture->clientCaptureID) {
        for (const Note& note : library_.notes())
            if (note.source && note.source->clientCaptureID == capture->clientCaptureID) co_return hostFiled(note);
    }
    const auto made = BrowserCapture::makeCapture(*capture, clock_.now());
    if (!made) co_return hostError(BrowserCapture::failureText(made.error()));
    // Counted on a clock that only moves forward: a wall clock set back would hold every capture off.
    const tessaline::Duration now = clock_.continuous();
    while (!recentFilings_.empty() && now - recentFilings_.front() >= std::chrono::seconds(captureSpanSeconds))
        recentFilings_.pop_front();
    if (recentFilings_.size() >= size_t(capturesPerSpan))
        co_return hostError(QStringLiteral("Too many captures at once. Try again in a minute."));
    recentFilings_.push_back(now);

    const Note note = library_.createCaptureNote(made->title, made->body, made->source, made->spaceID, {});
    // The browser is told "ok" only once the note is on disk.
    auto draining = library_.drain();
    co_await std::move(draining);
    if (library_.lastWriteFailed(note.id)) co_return hostError(QStringLiteral("The capture could not be saved."));
    if (!filed_.contains(note.id)) filed_ << note.id;
    co_return hostFiled(library_.lookupNote(note.id).value_or(note));
}

void BrowserCaptureHost::serve(int input, int output) {
    for (;;) {
        const Frame frame = readMessage(input);
        if (frame.kind == Frame::Kind::endOfInput) return;
        // Said as it is: a request refused for its size alone is not malformed.
        const std::optional<QJsonObject> reply =
            frame.kind == Frame::Kind::tooLarge ? hostError(QStringLiteral("Capture request is too large."))
                                                : hostAwait(handleRequest(frame.body));
        // Stopped while the request was under way: it is not answered.
        if (!reply) return;
        // A browser that closed its end gets no more replies; reading goes on until its input ends.
        hostWriteAll(output, encodeReply(*reply));
    }
}

void BrowserCaptureHost::finish(const std::function<QCoro::Task<bool>(QUuid)>& enrich) {
    if (enrich && !filed_.isEmpty() && !stopRequested()) {
        QEventLoop loop;
        auto remaining = std::make_shared<qsizetype>(filed_.size());
        auto runOne = [](std::function<QCoro::Task<bool>(QUuid)> enrich, QUuid id, std::shared_ptr<qsizetype> left,
                         QPointer<QEventLoop> loop) -> QCoro::Task<> {
            auto task = enrich(id);
            co_await std::move(task);
            if (--*left == 0 && loop) loop->quit();
        };
        // Captures still being enriched when the wait ends finish (or not) while the library drains;
        // their tasks are kept until the process ends.
        auto* running = new std::vector<QCoro::Task<>>;
        for (const QUuid& id : filed_) running->push_back(runOne(enrich, id, remaining, &loop));
        if (*remaining > 0) {
            QTimer::singleShot(std::chrono::seconds(drainSeconds), &loop, &QEventLoop::quit);
            std::unique_ptr<QSocketNotifier> stop;
            if (hostStopPipe[0] >= 0) {
                stop = std::make_unique<QSocketNotifier>(hostStopPipe[0], QSocketNotifier::Read);
                QObject::connect(stop.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
            }
            loop.exec();
        }
    }
    // Every answered capture is on disk already; after a stop, writes still queued (an enrichment's) get a
    // moment, not the time a library still being read would take.
    hostAwait(
        [](NotesLibrary& library) -> QCoro::Task<bool> {
            auto draining = library.drain();
            co_await std::move(draining);
            co_return true;
        }(library_),
        stopGraceMs);
}

void BrowserCaptureHost::installStopHandler() {
    hostMainThread = pthread_self();
    if (hostStopPipe[0] < 0 && ::pipe2(hostStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        hostStopPipe[0] = hostStopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = hostOnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read returns and sees the stop
    sigaction(SIGTERM, &action, nullptr);
}

bool BrowserCaptureHost::stopRequested() {
    return hostStop.load();
}

void BrowserCaptureHost::run(int argc, char** argv) {
    // With either pipe closed, the next file opened (the stop pipe, a note) would take its number and be
    // read or written as the browser's pipe. /dev/null holds the place: no input, replies dropped.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    installStopHandler();
    QCoreApplication app(argc, argv);
    if (!isAllowedCaller(app.arguments(), BrowserCapture::addedOrigins(LinkServices::browserConfigHome())))
        std::exit(0);

    LinkEnricher& enricher = LinkServices::enricher();
    provideSharedLibraryServices(LibraryServices{.linkTarget = &LinkServices::keys(), .linkEnrichment = &enricher});
    NotesLibrary& library = NotesLibrary::shared();
    BrowserCaptureHost host(library, tessaline::Clock::system());
    host.serve(STDIN_FILENO, STDOUT_FILENO);
    host.finish([&](QUuid id) { return enricher.enrich(id, library); });
    // Everything is on disk. A lookup still blocking a worker thread must not hold up the exit, as
    // the destructors of the thread pools would.
    std::_Exit(0);
}

}  // namespace corvella
