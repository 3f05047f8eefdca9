#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <deque>
#include <functional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Clock;
}

namespace corvella {

class NotesLibrary;

// The browser extension's native-messaging host: length-prefixed JSON requests on standard input,
// one reply each on standard output, web captures filed as notes. Runs without any display.
class BrowserCaptureHost {
public:
    struct Frame {
        enum class Kind { message, tooLarge, endOfInput };
        Kind kind = Kind::endOfInput;
        QByteArray body;
    };
    static constexpr quint32 maximumBodyBytes = 1'000'000;
    static constexpr int readPieceBytes = 65'536;
    static constexpr int drainSeconds = 30;
    // What one session may file: a browser saving every open tab fits, a runaway or hostile caller is
    // refused (without filing) until the span has passed.
    static constexpr int capturesPerSpan = 100;
    static constexpr int captureSpanSeconds = 60;
    // After a stop, how long queued writes may still take before the process ends.
    static constexpr int stopGraceMs = 1000;

    // True when an argument after the program path begins with "chrome-extension://".
    static bool isBrowserLaunch(const QStringList& arguments);
    // The caller's origin argument names one of our extension ids, or one of `addedOrigins` (those a user
    // let in, `BrowserCapture::addedOrigins`).
    static bool isAllowedCaller(const QStringList& arguments, const QStringList& addedOrigins = {});
    // Serves the browser until it closes standard input, files, flushes and ends the process.
    [[noreturn]] static void run(int argc, char** argv);

    static Frame readMessage(int fd);
    // The frame of a reply: native-order length, then compact JSON with "/" written "\/".
    static QByteArray encodeReply(const QJsonObject& reply);

    BrowserCaptureHost(NotesLibrary& library, tessaline::Clock& clock);

    // The reply to one request. A capture is answered only once its note is on disk.
    QCoro::Task<QJsonObject> handleRequest(QByteArray body);
    // Reads and answers frames until input ends or a stop is asked for. Blocks; runs nested event
    // loops while a note is written.
    void serve(int input, int output);
    // The notes filed (not found again) during this session, in order.
    const QList<QUuid>& filed() const { return filed_; }
    // Enriches the filed notes for at most `drainSeconds` (cut short by a stop), then waits for the
    // library's queued writes.
    void finish(const std::function<QCoro::Task<bool>(QUuid)>& enrich);

    // SIGTERM: stop reading, skip the enrichment wait, flush and exit.
    static void installStopHandler();
    static bool stopRequested();

private:
    NotesLibrary& library_;
    tessaline::Clock& clock_;
    QList<QUuid> filed_;
    // When this session's latest captures were filed, oldest first (at most `capturesPerSpan`).
    std::deque<std::chrono::nanoseconds> recentFilings_;  // continuous clock readings
};

}  // namespace corvella
