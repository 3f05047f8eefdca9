#include "Corvella/quickcapture/BrowserCaptureHost.h"
#include "Corvella/shell/ActiveScreen.h"
#include "Corvella/shell/AppLinks.h"
#include "Corvella/shell/ApplicationShortcut.h"
#include "Corvella/shell/CorvellaMark.h"
#include "Corvella/shell/InstanceMessage.h"
#include "Corvella/shell/NoticeLayout.h"
#include "Corvella/shell/NotificationObservation.h"
#include "Corvella/shell/SingleInstance.h"
#include "Corvella/shell/TimeFormats.h"
#include "Corvella/shell/WorkingFileLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstring>
#include <expected>
#include <limits>
#include <thread>
#include <vector>

using namespace corvella;
using namespace std::chrono_literals;

TEST(TimeFormats, ZeroPaddedCountsTheSign) {
    EXPECT_EQ(zeroPadded(2, 5), "05");
    EXPECT_EQ(zeroPadded(2, 123), "123");
    EXPECT_EQ(zeroPadded(3, -5), "-05");
    EXPECT_EQ(zeroPadded(2, -5), "-5");
    EXPECT_EQ(zeroPadded(1, std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(TimeFormats, ClockTimestamp) {
    EXPECT_EQ(formatClockTimestamp(".", 3725.5), "01:02:05.500");
    EXPECT_EQ(formatClockTimestamp(".", 0.0005), "00:00:00.001");
    EXPECT_EQ(formatClockTimestamp(".", -3), "00:00:00.000");
    EXPECT_EQ(formatClockTimestamp(",", 360000), "100:00:00,000");
    EXPECT_EQ(formatClockTimestamp(".", std::nan("")), "00:00:00.000");
    EXPECT_EQ(formatClockTimestamp(".", 59.9996), "00:01:00.000") << "rounding carries into the minutes";
}

TEST(ActiveScreen, MostOfTheFrontWindowElseTheMouse) {
    const QList<QRect> screens{QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800)};
    EXPECT_EQ(chooseActiveScreen(screens, QRect(700, 100, 1000, 400), {}), 1) << "70 % on the second";
    EXPECT_EQ(chooseActiveScreen(screens, QRect(500, 100, 1000, 400), {}), 0) << "a tie goes to the first";
    EXPECT_EQ(chooseActiveScreen(screens, QRect(1200, 0, 300, 100), QPoint(10, 10)), 0)
        << "a strip 100 high does not count";
    EXPECT_EQ(chooseActiveScreen(screens, std::nullopt, QPoint(1500, 10)), 1);
    EXPECT_EQ(chooseActiveScreen(screens, std::nullopt, QPoint(500, 900)), std::nullopt);
    EXPECT_EQ(chooseActiveScreen({}, QRect(0, 0, 500, 500), {}), std::nullopt);
}

TEST(NoticeLayout, WrapsToTwoLinesAndEndsLeftoversInAnEllipsis) {
    const TextWidth chars = [](const QString& s) { return qreal(s.size()); };
    EXPECT_EQ(layoutNotice("Learned teh \u2192 the", 30, chars), std::nullopt);
    EXPECT_EQ(layoutNotice("one two three four", 9, chars), QString("one two\nthree\u2026"));
    EXPECT_EQ(layoutNotice("one two three", 9, chars), QString("one two\nthree"));
    EXPECT_EQ(layoutNotice("abcdefghijkl", 6, chars), QString("abcde\u2026")) << "one long word is cut";
    EXPECT_EQ(layoutNotice("  spaced   out  ", 20, chars), QString("spaced out"));
    EXPECT_EQ(shortenToWidth("abc", -2, chars), QString("\u2026"));
}

TEST(CorvellaMark, WidthIsOnePointSixTimesTheHeightRounded) {
    EXPECT_EQ(CorvellaMark::widthForHeight(10), 16);
    EXPECT_EQ(CorvellaMark::widthForHeight(15), 24);
    EXPECT_EQ(CorvellaMark::widthForHeight(11), 18);
    ASSERT_TRUE(CorvellaMark::isAvailable()) << "the mark is among the resources";
    const QImage mark = CorvellaMark::render(QSize(22, 14));
    EXPECT_EQ(mark.size(), QSize(44, 28));
}

TEST(WorkingFileLock, ExclusiveWhileHeldAndNeverCreatesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/recording.caf";
    EXPECT_EQ(WorkingFileLock::make(path), nullptr);
    EXPECT_FALSE(QFile::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto first = WorkingFileLock::make(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WorkingFileLock::make(path), nullptr);
    first.reset();
    EXPECT_NE(WorkingFileLock::make(path), nullptr);
}

TEST(NotificationObservation, ReleasingTheTokenStopsTheHandler) {
    QObject sender, context;
    int calls = 0;
    auto token = NotificationObservation::observe(&sender, &QObject::objectNameChanged, &context,
                                                  [&calls](const QString&) { ++calls; });
    sender.setObjectName("a");
    token.reset();
    sender.setObjectName("b");
    EXPECT_EQ(calls, 1);
}

TEST(AppLinks, RoadmapIsAppendedWithoutADoubledSlash) {
    EXPECT_EQ(AppLinks::appendingPathComponent(QUrl("https://board.example/corvella/"), "roadmap"),
              QUrl("https://board.example/corvella/roadmap"));
    EXPECT_EQ(AppLinks::appendingPathComponent(QUrl("https://board.example/corvella"), "roadmap"),
              QUrl("https://board.example/corvella/roadmap"));
}

TEST(BrowserCaptureHost, OnlyArgumentsAfterTheProgramPathSelectTheBridge) {
    struct Case {
        QStringList arguments;
        bool bridge;
    } cases[] = {
        {{"/usr/bin/corvella", "--flag", "chrome-extension://abc/"}, true},
        {{"chrome-extension://abc/"}, false},
        {{"/usr/bin/corvella", "Chrome-extension://abc/"}, false},
        {{"/usr/bin/corvella", " chrome-extension://abc/"}, false},
        {{"/usr/bin/corvella"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserCaptureHost::isBrowserLaunch(c.arguments), c.bridge) << c.arguments.join(' ').toStdString();
}

TEST(InstanceMessage, ReadsBackWhatALaunchWritesAndNothingElse) {
    const InstanceMessage sent{{"a b.wav", "--autostart", "", "ü\n\"x\""}, "/work/some folder"};
    const QByteArray line = sent.encode();
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_EQ(InstanceMessage::decode(line), sent);

    for (const char* junk :
         {"", "not json", "[]", "{}", R"({"arguments":"a.wav","workingDirectory":"/"})", R"({"arguments":["a.wav"]})",
          R"({"arguments":["a.wav"],"workingDirectory":7})", R"({"arguments":["a.wav",3],"workingDirectory":"/"})"})
        EXPECT_FALSE(InstanceMessage::decode(junk)) << junk;
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirst) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.becomePrimary());
    // The second launch blocks while it waits; the first answers from its event loop on another thread's behalf.
    std::atomic<bool> sent{false};
    std::thread sender([&] { sent = second.sendToPrimary({"a.wav", "--autostart"}, "/work", 3000); });
    ASSERT_TRUE(testsupport::spinUntil([&] { return !received.isEmpty(); }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.first().at(0).toStringList(), (QStringList{"a.wav", "--autostart"}));
    EXPECT_EQ(received.first().at(1).toString(), "/work");
}

// What decides whether an action's launch starts Corvella: nothing there, or the socket a killed instance
// left, is nobody; a primary is somebody from the moment it listens, before its event loop answers.
TEST(SingleInstance, APrimaryListensFromTheMomentItHoldsTheLock) {
    QTemporaryDir dir;
    SingleInstance launch(dir.path());
    EXPECT_FALSE(launch.primaryListening());
    {
        SingleInstance ended(dir.path());
        ASSERT_TRUE(ended.becomePrimary());
        EXPECT_TRUE(launch.primaryListening());
    }
    EXPECT_FALSE(launch.primaryListening());
    // A killed instance removes nothing: its socket file stays, and refuses.
    const QString socket = dir.path() + u'/' + SingleInstance::name();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(launch.primaryListening());

    SingleInstance next(dir.path());
    ASSERT_TRUE(next.becomePrimary());
    EXPECT_TRUE(launch.primaryListening());
}

TEST(SingleInstance, ALineThatIsNoLaunchIsNeitherAnsweredNorPassedOn) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    QLocalSocket stranger;
    stranger.connectToServer(dir.path() + u'/' + SingleInstance::name());
    ASSERT_TRUE(stranger.waitForConnected(1000));
    stranger.write("{\"arguments\":\"--quit\"}\n");
    ASSERT_TRUE(stranger.waitForBytesWritten(1000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 5s));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(stranger.readAll().contains("ok"));
}

TEST(SingleInstance, ALaunchThatAsksForAnActionWaitsForItsAnswerAndIsNoReopen) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    QStringList asked;
    first.setResponder(
        [&](const QStringList& arguments, const QString&, std::function<void(const QByteArray&)> answer) {
            if (!arguments.contains("--search-notes")) return false;
            asked = arguments;
            // Answered later, from the event loop, as an action that awaits its work is.
            if (arguments.last() != "silent")
                QTimer::singleShot(
                    50, [answer, query = arguments.last()] { answer("{\"dialog\":\"" + query.toUtf8() + "\"}"); });
            return true;
        });

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.becomePrimary());
    std::expected<QByteArray, SingleInstance::Unanswered> line = std::unexpected(SingleInstance::Unanswered::noAnswer);
    std::atomic<bool> done{false};
    std::thread asker([&] {
        line = second.askPrimary({"--search-notes", "walrus"}, "/work", 3000, 10000);
        done = true;
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
    asker.join();
    EXPECT_EQ(line, QByteArray("{\"dialog\":\"walrus\"}\n"));
    EXPECT_EQ(asked, (QStringList{"--search-notes", "walrus"}));

    // No answer within the wait: the asking launch gives up rather than hanging.
    done = false;
    std::thread patient([&] {
        line = second.askPrimary({"--search-notes", "silent"}, "/work", 3000, 300);
        done = true;
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
    patient.join();
    EXPECT_EQ(line, std::unexpected(SingleInstance::Unanswered::noAnswer));

    // Launches that are no action still reopen.
    std::thread sender([&] { second.sendToPrimary({"a.wav"}, "/work", 3000); });
    ASSERT_TRUE(testsupport::spinUntil([&] { return !received.isEmpty(); }));
    sender.join();
    EXPECT_EQ(received.size(), 1);
}

// An answer past the old 1 MiB read limit was reported as "did not answer" though it came; answers up to the
// raised limit are read, and one past it is told apart from silence.
TEST(SingleInstance, LargeAnswersAreReadAndOnesPastTheLimitAreToldApart) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    first.setResponder([](const QStringList& arguments, const QString&, std::function<void(const QByteArray&)> answer) {
        const qint64 size = arguments.last().toLongLong();
        QTimer::singleShot(0, [answer, size] { answer(QByteArray(size, 'x')); });
        return true;
    });
    SingleInstance second(dir.path());
    for (const qint64 size : {qint64(3) << 20, SingleInstance::maxAnswerBytes + 4096}) {
        SCOPED_TRACE(size);
        std::expected<QByteArray, SingleInstance::Unanswered> line = std::unexpected(SingleInstance::Unanswered::noAnswer);
        std::atomic<bool> done{false};
        std::thread asker([&] {
            line = second.askPrimary({"--search-notes", QString::number(size)}, "/work", 3000, 20000);
            done = true;
        });
        ASSERT_TRUE(testsupport::spinUntil([&] { return done.load(); }));
        asker.join();
        if (size <= SingleInstance::maxAnswerBytes) {
            ASSERT_TRUE(line.has_value());
            EXPECT_EQ(line->size(), size + 1);
        } else {
            EXPECT_EQ(line, std::unexpected(SingleInstance::Unanswered::answerTooLarge));
        }
    }
}

// Two launches' messages that arrive in one read are both handed on: the socket reads whole lines, and
// read one line only before.
TEST(SingleInstance, MessagesThatArriveTogetherAreEachHandedOn) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    QLocalSocket client;
    client.connectToServer(dir.path() + u'/' + SingleInstance::name());
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(InstanceMessage{{"a.wav"}, "/one"}.encode() + InstanceMessage{{"b.wav"}, "/two"}.encode());
    ASSERT_TRUE(client.waitForBytesWritten(1000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return received.size() >= 2; }, 5s));
    EXPECT_EQ(received[0], (QVariantList{QStringList{"a.wav"}, "/one"}));
    EXPECT_EQ(received[1], (QVariantList{QStringList{"b.wav"}, "/two"}));
    ASSERT_TRUE(testsupport::spinUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5s));
    EXPECT_EQ(client.readAll(), "ok\nok\n");
}

namespace {

// The process's open-file limit for one test, put back afterwards.
class FileLimit {
public:
    explicit FileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(soft, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

int openFiles() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Holds every file the process may still open, until it is destroyed.
class NoFilesLeft {
public:
    NoFilesLeft() {
        // Sanitizer builds check a class on its first use through a pipe, which a process with no file left
        // cannot open: the classes the first instance uses meanwhile are met once here.
        QString text;
        QDebug(&text) << 1;
        QLoggingCategory category("corvella.test.files");
        (void)category.isWarningEnabled();
        QTimer timer;
        timer.start(1000);
        timer.stop();
        QSocketNotifier notifier(STDERR_FILENO, QSocketNotifier::Read);
        notifier.setEnabled(false);
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) held_.push_back(fd);
    }
    ~NoFilesLeft() {
        for (int fd : held_) ::close(fd);
    }

private:
    FileLimit limit_{rlim_t(openFiles()) + 16};
    std::vector<int> held_;
};

// Another program of the user's that opens connections to the socket and holds them, saying nothing.
class IdleConnections {
public:
    IdleConnections(const QString& socketPath, int count) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_t child = ::fork();
        if (child == 0) {
            // Only system calls from here on: the parent has threads.
            rlimit room{rlim_t(count) + 64, rlim_t(count) + 64};
            ::setrlimit(RLIMIT_NOFILE, &room);
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd >= 0) ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            }
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pid_ = child;
        readyFd_ = ready[0];
    }
    ~IdleConnections() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readyFd_ >= 0) ::close(readyFd_);
    }
    // True once every connection was made (or refused).
    bool allMade() const {
        pollfd p{readyFd_, POLLIN, 0};
        return readyFd_ >= 0 && ::poll(&p, 1, 0) == 1;
    }

private:
    pid_t pid_ = -1;
    int readyFd_ = -1;
};

// A second launch run the way a real one runs: blocking, on a thread of its own while this one serves the first.
bool launchesThrough(SingleInstance& first, const QString& folder) {
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    SingleInstance second(folder);
    std::atomic<bool> sent{false};
    std::thread sender([&] { sent = second.sendToPrimary({"b.wav"}, "/work", 5000); });
    const bool arrived = testsupport::spinUntil([&] { return !received.isEmpty(); }, 10s);
    sender.join();
    return arrived && sent;
}

}  // namespace

TEST(SingleInstance, AThousandIdleConnectionsDoNotShutOutASecondLaunch) {
    // Fewer files than connections: a first instance that held every connection would run out.
    FileLimit limit(512);
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    IdleConnections idle(dir.path() + u'/' + SingleInstance::name(), 1000);
    ASSERT_TRUE(testsupport::spinUntil([&] { return idle.allMade(); }, 60s));
    EXPECT_LE(openFiles(), 512);
    EXPECT_TRUE(launchesThrough(first, dir.path()));
}

TEST(SingleInstance, AFailedAcceptKeepsListening) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.becomePrimary());
    IdleConnections waiting(dir.path() + u'/' + SingleInstance::name(), 10);
    {
        // Not a file left: the waiting connections cannot be taken for now.
        NoFilesLeft exhausted;
        ASSERT_TRUE(testsupport::spinUntil([&] { return waiting.allMade(); }, 10s));
        testsupport::spinUntil([] { return false; }, 300ms);
    }
    EXPECT_TRUE(QFileInfo::exists(dir.path() + u'/' + SingleInstance::name()));
    EXPECT_TRUE(launchesThrough(first, dir.path()));
}

TEST(ApplicationShortcut, FiresOnceFromAnyWindowBeforeItsControlsSeeTheKey) {
    int fired = 0;
    const ApplicationShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [&] { ++fired; });
    QWindow window;  // a Qt Quick window is one of these: no widget in the way
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int fired;
    } cases[] = {
        {Qt::Key_Comma, Qt::ControlModifier, false, 1},
        {Qt::Key_Comma, Qt::ControlModifier | Qt::KeypadModifier, false, 1},
        {Qt::Key_Comma, Qt::ControlModifier, true, 0},
        {Qt::Key_Comma, Qt::NoModifier, false, 0},
        {Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier, false, 0},
        {Qt::Key_Period, Qt::ControlModifier, false, 0},
    };
    for (const Case& c : cases) {
        fired = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        const bool taken = QCoreApplication::sendEvent(&window, &press);
        EXPECT_EQ(fired, c.fired) << int(c.key) << " " << int(c.modifiers);
        if (c.fired) {
            EXPECT_TRUE(taken) << "the focused control never sees it";
        }
    }
    // The press passed on to an item or widget inside the window is not a second one.
    fired = 0;
    QObject item;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier);
    QCoreApplication::sendEvent(&item, &press);
    EXPECT_EQ(fired, 0);
}
