#include "Corvella/intents/DesktopIntents.h"
#include "Corvella/intents/IntentsBusService.h"
#include "Corvella/intents/NoteSearchProviders.h"
#include "tests/Corvella/intents/IntentsFixture.h"
#include "tests/support/QuitAsTheApp.h"
#include "tests/support/SanitizerSlowdown.h"

#include <unistd.h>
#include <csignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

using namespace corvella;
using namespace corvella::testing;

namespace {

// While it lives, the longest spell in which this thread served nothing else.
class ServingGaps {
public:
    ServingGaps() {
        QObject::connect(&ticker_, &QTimer::timeout, [this] { longest_ = std::max(longest_, sinceTick_.restart()); });
        sinceTick_.start();
        ticker_.start(5);
    }
    qint64 longest() const { return longest_; }

private:
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
    QTimer ticker_;
};

// A private session bus for the test, with the application's objects on one connection and a caller on another.
class IntentsBusTest : public IntentsTest {
protected:
    QProcess daemon;
    QString address;
    std::optional<QDBusConnection> service;
    std::optional<QDBusConnection> caller;
    std::unique_ptr<DesktopIntents> intents;

    void SetUp() override {
        IntentsTest::SetUp();
        // A bus that lets every user connect, as a misconfigured or shared bus would: the application
        // itself must turn other users away.
        const QString config = home.path() + QStringLiteral("/bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
)");
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(testsupport::spinUntil([&] { return daemon.canReadLine(); }, std::chrono::seconds(10)));
        address = QString::fromUtf8(daemon.readLine().trimmed());
        service = QDBusConnection::connectToBus(address, QStringLiteral("intents-service"));
        caller = QDBusConnection::connectToBus(address, QStringLiteral("intents-caller"));
        ASSERT_TRUE(service->isConnected() && caller->isConnected());
        intents = std::make_unique<DesktopIntents>(*this);
        ASSERT_TRUE(intents->publish(*service));
    }
    void TearDown() override {
        intents.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("intents-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("intents-caller"));
        daemon.kill();
        daemon.waitForFinished(5000);
        IntentsTest::TearDown();
    }

    // Calls a method of ours and waits for its reply while this thread serves it.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, QVariantList arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(DesktopIntents::busName(), path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = caller->asyncCall(message, 20000);
        EXPECT_TRUE(testsupport::spinUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    // Calls from a thread of its own, as another program would, while this thread serves: the reply, how
    // long it took and the longest spell in which this thread served nothing else.
    std::tuple<QDBusMessage, qint64, qint64> callServedHere(const QString& path, const QString& interface,
                                                            const QString& method, QVariantList arguments) {
        std::optional<QDBusMessage> reply;
        // Set after `reply`: this thread reads the reply only once the flag says it is written.
        std::atomic<bool> answered = false;
        std::thread calling([&] {
            QDBusMessage message = QDBusMessage::createMethodCall(DesktopIntents::busName(), path, interface, method);
            message.setArguments(arguments);
            reply = caller->call(message, QDBus::Block, 90'000 * testsupport::sanitizerSlowdown);
            answered = true;
        });
        const ServingGaps gaps;
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(testsupport::spinUntil([&] { return answered.load(); },
                                           std::chrono::seconds(100) * testsupport::sanitizerSlowdown));
        calling.join();
        return {*reply, took.elapsed(), gaps.longest()};
    }
    // Sends `count` captures at once, as a script's loop does.
    QList<QDBusPendingCall> sendCaptures(int count, int from = 0) {
        QList<QDBusPendingCall> pending;
        for (int i = from; i < from + count; ++i) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                DesktopIntents::busName(), DesktopIntents::intentsPath(), QStringLiteral("com.corvella.app.Intents"),
                QStringLiteral("CaptureNote"));
            message.setArguments({QStringLiteral("Flood note %1 with a few words").arg(i), QString()});
            pending << caller->asyncCall(message, 120'000 * testsupport::sanitizerSlowdown);
        }
        return pending;
    }
    // Every capture answered as kept, with the title it was sent with.
    static void expectKept(const QList<QDBusPendingCall>& pending) {
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const QDBusMessage reply = pending[i].reply();
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << i << ": " << reply.errorMessage().toStdString();
            ASSERT_EQ(reply.arguments().value(1).toString(), QStringLiteral("Flood note %1 with a few words").arg(i));
        }
    }
    QDBusMessage intent(const QString& method, QVariantList arguments = {}) {
        return call(DesktopIntents::intentsPath(), QStringLiteral("com.corvella.app.Intents"), method, arguments);
    }
};

}  // namespace

TEST_F(IntentsBusTest, TheActionsAnswerWithTheirDialogsAndErrorsOnTheBus) {
    QDBusMessage reply = intent("CaptureNote", {QStringLiteral("  Pelican budget  "), QStringLiteral("")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), QStringLiteral("ss"));
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("Kept it in your notes."));
    EXPECT_EQ(reply.arguments().value(1).toString(), QStringLiteral("Pelican budget"));

    reply = intent("SearchNotes", {QStringLiteral("pelican")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), QStringLiteral("sa(sss)"));
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("Found Pelican budget."));
    BusNoteList found;
    reply.arguments().value(1).value<QDBusArgument>() >> found;
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().title, QStringLiteral("Pelican budget"));
    EXPECT_EQ(found.first().id, RecordCoders::encodeUuid(notes->notes().first().id));

    reply = intent("AddTask", {QStringLiteral("Call Ana"), QStringLiteral("Later")});
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("Added it to Later."));

    struct Case {
        const char* method;
        QVariantList arguments;
        const char* error;
    };
    const Case refusals[] = {
        {"CaptureNote", {QStringLiteral(" \n"), QStringLiteral("")}, "com.corvella.app.Error.NothingToKeep"},
        {"OpenNote", {QStringLiteral("not-an-id")}, "com.corvella.app.Error.NoSuchNote"},
        {"AddTask", {QStringLiteral("x"), QStringLiteral("someday")}, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const Case& c : refusals) {
        reply = intent(QString::fromUtf8(c.method), c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(reply.errorName(), QString::fromUtf8(c.error)) << c.method;
    }
    fakeDictation.code = 4;
    reply = intent("StartDictation");
    EXPECT_EQ(reply.errorName(), QStringLiteral("com.corvella.app.Error.Busy"));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Corvella is still writing down what you just said."));

    locked = true;
    EXPECT_EQ(intent("SearchNotes", {QStringLiteral("pelican")}).errorName(),
              QStringLiteral("com.corvella.app.Error.SessionLocked"));
}

// A script's loop sends thousands of captures at once, while the library window shows the notes: every
// capture is kept and answered, in the order sent, and this thread keeps serving other work between them.
TEST_F(IntentsBusTest, AFloodOfCapturesIsKeptInTurnsThatLeaveTheInterfaceItsOwn) {
    constexpr int count = 2000;
    // A view rebuilding its rows at every change of the notes, as the library window's list does.
    int rebuilds = 0;
    QObject::connect(&notesLibrary(), &NotesLibrary::notesChanged, [&] {
        ++rebuilds;
        QElapsedTimer rebuilding;
        rebuilding.start();
        while (rebuilding.elapsed() < 2) {}
    });
    const QList<QDBusPendingCall> pending = sendCaptures(count);
    std::optional<ServingGaps> gaps(std::in_place);
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return std::all_of(pending.cbegin(), pending.cend(), [](const auto& p) { return p.isFinished(); }); },
        std::chrono::seconds(120) * testsupport::sanitizerSlowdown));
    const qint64 longestGap = gaps->longest();
    gaps.reset();
    expectKept(pending);
    const QList<Note>& kept = notesLibrary().notes();
    ASSERT_EQ(kept.size(), count);
    EXPECT_TRUE(std::is_sorted(kept.cbegin(), kept.cend(),
                               [](const Note& a, const Note& b) { return a.createdAt > b.createdAt; }));
    EXPECT_LT(longestGap, 1000 * testsupport::sanitizerSlowdown) << "the serving thread stalled";
    EXPECT_LT(rebuilds, count / 4) << "the views were told of each capture on its own";
}

// A quit while captures wait their turn: each call answered as kept is on disk once, and each other is
// answered "Corvella is quitting." (or, never taken in, left unanswered as the process ends) and not on disk:
// a caller that sends it again does not file it twice.
TEST_F(IntentsBusTest, AQuitAnswersACallAsDoneOnlyWhenItWasDone) {
    constexpr int count = 1000;
    constexpr int late = 200;
    QList<QDBusPendingCall> pending = sendCaptures(count);
    // The quit comes with the first turn's captures started, and the others waiting theirs.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !notesLibrary().notes().isEmpty(); }));
    // The rest are on their way while the bus stalls, as a loaded machine's can: they reach the process only
    // after its event loop has ended.
    ASSERT_EQ(::kill(pid_t(daemon.processId()), SIGSTOP), 0);
    pending += sendCaptures(late, count);
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        ASSERT_EQ(::kill(pid_t(daemon.processId()), SIGCONT), 0);
        // As in the application, the service goes after the event loop, and the process's bus connection
        // with it: the calls it never took in are answered by the bus as unanswered, not left waiting.
        intents.reset();
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("intents-service"));
    }
    int kept = 0;
    // The bus hands the calls over in the order sent: those never taken in are the last ones.
    std::optional<qsizetype> firstUntaken;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        QDBusPendingCall call = pending[i];
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        const QString text = QStringLiteral("Flood note %1 with a few words").arg(i);
        // Read by the process but never taken in, arrived once the service was gone (its objects, then its
        // connection), or once the process was.
        static const QStringList gone{QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                      QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                      QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")};
        const bool untaken = (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") &&
                              reply.errorMessage().contains(QStringLiteral("disconnected"))) ||
                             gone.contains(reply.errorName());
        if (untaken && !firstUntaken) firstUntaken = i;
        if (firstUntaken) {
            ASSERT_TRUE(untaken) << i << " was answered after " << *firstUntaken << " was never taken in: "
                                 << reply.errorMessage().toStdString();
            ASSERT_EQ(notesHolding(text), 0) << i << " was never taken in";
        } else if (reply.type() == QDBusMessage::ReplyMessage) {
            ++kept;
            ASSERT_EQ(notesHolding(text), 1) << i << " was answered as kept";
        } else {
            ASSERT_EQ(reply.errorMessage().toStdString(), "Corvella is quitting.") << i;
            ASSERT_EQ(notesHolding(text), 0) << i << " was answered with an error";
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, count);
    ASSERT_TRUE(firstUntaken) << "no call came in after the event loop";
    EXPECT_LE(*firstUntaken, count);
}

// Captures whose notes reach the disk after the event loop's last turn (their writes were held behind
// others) are answered as kept as the service goes, and only once.
TEST_F(IntentsBusTest, CallsDoneAfterTheLastTurnAreAnsweredAsDoneAsTheServiceGoes) {
    constexpr int count = 20;
    std::atomic<bool> held = true;
    notesLibrary().folder().enqueue([&held] {
        while (held) std::this_thread::yield();
    });
    const QList<QDBusPendingCall> pending = sendCaptures(count);
    ASSERT_TRUE(testsupport::spinUntil([&] { return notesLibrary().notes().size() == count; }));
    // The writes run while this thread turns no event loop: no capture hears of its note.
    held = false;
    notesLibrary().folder().drain();
    intents.reset();
    for (QDBusPendingCall call : pending) call.waitForFinished();
    expectKept(pending);
    // The captures' own ends, due since, find their calls answered.
    testsupport::await(notesLibrary().drain());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(notesHolding(QStringLiteral("Flood note %1 with a few words").arg(i)), 1) << i;
}

TEST_F(IntentsBusTest, DesktopSearchFindsDescribesAndOpensNotesButNotWhileLocked) {
    const Note walrus = putNote(QStringLiteral("Walrus counts"), intentsStart, QStringLiteral("on the ice floe"));
    const Note seals = putNote(QStringLiteral("Seals"), intentsStart.addDays(-1));
    const QString id = RecordCoders::encodeUuid(walrus.id);
    const QString sealsId = RecordCoders::encodeUuid(seals.id);
    const QString provider = QStringLiteral("org.gnome.Shell.SearchProvider2");
    const QString path = DesktopIntents::searchProviderPath();

    // Each word typed is a term: a note holds them all, anywhere in it, in any order.
    QDBusMessage reply = call(path, provider, "GetInitialResultSet", {QStringList{"floe", "walrus"}});
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{id});
    reply = call(path, provider, "GetSubsearchResultSet", {QStringList{id}, QStringList{"floe", "walrus", "count"}});
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{id});
    reply = call(path, provider, "GetInitialResultSet", {QStringList{"walrus", "seals"}});
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{});
    // One meta for each identifier asked, in the order asked: a note gone since (or never there) among them.
    const QString gone = RecordCoders::encodeUuid(QUuid::createUuid());
    reply = call(path, provider, "GetResultMetas", {QStringList{sealsId, gone, id, "junk"}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), QStringLiteral("aa{sv}"));
    QList<QVariantMap> metas;
    reply.arguments().value(0).value<QDBusArgument>() >> metas;
    ASSERT_EQ(metas.size(), 4);
    QStringList ids, names;
    for (const QVariantMap& meta : metas) {
        ids << meta.value("id").toString();
        names << meta.value("name").toString();
    }
    EXPECT_EQ(ids, (QStringList{sealsId, gone, id, "junk"}));
    const QString goneName = QStringLiteral("This note is no longer in Corvella.");
    EXPECT_EQ(names, (QStringList{"Seals", goneName, "Walrus counts", goneName}));
    EXPECT_EQ(metas[2].value("description").toString(), NoteEntity::fromNote(walrus).subtitle());
    call(path, provider, "ActivateResult", {id, QStringList{"walrus"}, 0u});
    ASSERT_TRUE(testsupport::spinUntil([&] { return !presented.isEmpty(); }));
    EXPECT_EQ(presented.first(), walrus.id);

    reply = call(DesktopIntents::runnerPath(), "org.kde.krunner1", "Match", {QStringLiteral("floe  walrus")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), QStringLiteral("a(sssida{sv})"));
    RunnerMatchList matches;
    reply.arguments().value(0).value<QDBusArgument>() >> matches;
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.first().id, id);
    call(DesktopIntents::runnerPath(), "org.kde.krunner1", "Run", {id, QString()});
    ASSERT_TRUE(testsupport::spinUntil([&] { return presented.size() == 2; }));

    locked = true;
    EXPECT_TRUE(call(path, provider, "GetInitialResultSet", {QStringList{"walrus"}})
                    .arguments()
                    .value(0)
                    .toStringList()
                    .isEmpty());
    // No titles, not even one per identifier: the shell shows none of a provider that answers an error.
    reply = call(path, provider, "GetResultMetas", {QStringList{id}});
    EXPECT_EQ(reply.errorName(), QStringLiteral("com.corvella.app.Error.SessionLocked"));
    reply = call(DesktopIntents::runnerPath(), "org.kde.krunner1", "Match", {QStringLiteral("walrus")});
    matches.clear();
    reply.arguments().value(0).value<QDBusArgument>() >> matches;
    EXPECT_TRUE(matches.isEmpty());
}

TEST_F(IntentsBusTest, AnotherUsersProgramIsTurnedAway) {
    if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root to run a caller as another user";
    putNote(QStringLiteral("Private"), intentsStart);
    const auto asNobody = [&](const QStringList& call) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "dbus-send", "--bus=" + address,
                                  "--print-reply", "--dest=" + DesktopIntents::busName()} +
                          call);
        EXPECT_TRUE(testsupport::spinUntil([&] { return process.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(process.readAll());
    };
    const QString searched =
        asNobody({DesktopIntents::intentsPath(), "com.corvella.app.Intents.SearchNotes", "string:private"});
    EXPECT_TRUE(searched.contains(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"))) << searched.toStdString();
    EXPECT_FALSE(searched.contains(QStringLiteral("Found")));
    const QString matched = asNobody({DesktopIntents::runnerPath(), "org.kde.krunner1.Match", "string:private"});
    EXPECT_TRUE(matched.contains(QStringLiteral("AccessDenied"))) << matched.toStdString();
    const QString captured =
        asNobody({DesktopIntents::intentsPath(), "com.corvella.app.Intents.CaptureNote", "string:planted", "string:"});
    EXPECT_TRUE(captured.contains(QStringLiteral("AccessDenied"))) << captured.toStdString();
    EXPECT_EQ(notesLibrary().notes().size(), 1);

    // This user's own programs are answered on the same bus.
    EXPECT_EQ(intent("SearchNotes", {QStringLiteral("private")}).arguments().value(0).toString(),
              QStringLiteral("Found Private."));
}

TEST_F(IntentsBusTest, AnOversizedCaptureIsRefusedAtOnceAndTheServiceStillAnswers) {
    const auto callFromAnotherThread = [&](const QString& method, QVariantList arguments) {
        return callServedHere(DesktopIntents::intentsPath(), QStringLiteral("com.corvella.app.Intents"), method,
                              std::move(arguments));
    };
    struct Case {
        const char* what;
        const char* method;
        QVariantList arguments;
        const char* message;
    };
    // 64 MB is past what libdbus hands out before it stops reading a connection.
    const QString huge(64 * 1024 * 1024, u'a');
    const auto over = [](qsizetype limit) { return QString(limit + 1, u'a'); };
    const Case cases[] = {
        {"a 64 MB note", "CaptureNote", {huge, QString()}, "The note is too large."},
        {"a note one past the bound",
         "CaptureNote",
         {over(IntentsBusService::maxNoteText), QString()},
         "The note is too large."},
        {"a long title",
         "CaptureNote",
         {QStringLiteral("x"), over(IntentsBusService::maxTitle)},
         "The title is too large."},
        {"a long to-do", "AddTask", {over(IntentsBusService::maxToDo), QString()}, "The to-do is too large."},
        {"a long bucket",
         "AddTask",
         {QStringLiteral("x"), over(IntentsBusService::maxWord)},
         "A bucket is next, waiting, later or done."},
        {"a long search", "SearchNotes", {over(IntentsBusService::maxQuery)}, "The search is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [reply, took, longestGap] = callFromAnotherThread(QString::fromUtf8(c.method), c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_EQ(reply.errorMessage().toStdString(), c.message);
        // Qt unpacks a call's arguments on this thread: 60 MB of them take a few hundred milliseconds on a
        // busy machine. Searching with such a term, or filing such a note, held it for seconds.
        EXPECT_LT(longestGap, 1000 * testsupport::sanitizerSlowdown) << "the serving thread stalled";
        // The fault this guards against left the connection deaf: no answer at all, only the caller's own
        // timeout (above, an error of another name). How long the answer took is not the test: moving 64 MB
        // through the bus alone takes 10-14 s while every core compiles, and up to 30 s at three times that.
        (void)took;
    }
    EXPECT_EQ(notesLibrary().notes().size(), 0);
    // Text right at the bound is still kept, and the service answers as before.
    const auto [kept, took, gap] = callFromAnotherThread(
        QStringLiteral("CaptureNote"), {QString(IntentsBusService::maxNoteText, u'a'), QStringLiteral("Pelican")});
    EXPECT_EQ(kept.type(), QDBusMessage::ReplyMessage) << kept.errorMessage().toStdString();
    EXPECT_EQ(notesLibrary().notes().size(), 1);
}

TEST_F(IntentsBusTest, AnOversizedDesktopSearchFindsNothingAtOnceAndTheProvidersStillAnswer) {
    const Note walrus = putNote(QStringLiteral("Walrus counts"), intentsStart);
    const QString id = RecordCoders::encodeUuid(walrus.id);
    const QString gnome = QStringLiteral("org.gnome.Shell.SearchProvider2");
    const QString krunner = QStringLiteral("org.kde.krunner1");
    const QString huge(64 * 1024 * 1024, u'w');
    // An array holds at most 64 MiB on the bus.
    const QString hugeTerm(60 * 1024 * 1024, u'w');
    const QString over(IntentsBusService::maxQuery + 1, u'w');
    // As many identifiers as fit, each naming the note.
    const QStringList manyIds(60 * 1024 * 1024 / 48, id);
    struct Case {
        const char* what;
        QString path;
        QString interface;
        const char* method;
        QVariantList arguments;
        const char* error = nullptr;
    };
    const Case cases[] = {
        {"a 60 MB term", DesktopIntents::searchProviderPath(), gnome, "GetInitialResultSet", {QStringList{hugeTerm}}},
        {"terms one past the bound together",
         DesktopIntents::searchProviderPath(),
         gnome,
         "GetInitialResultSet",
         {QStringList{over.first(500), over.sliced(500)}}},
        {"a 60 MB narrowing",
         DesktopIntents::searchProviderPath(),
         gnome,
         "GetSubsearchResultSet",
         {QStringList{id}, QStringList{hugeTerm}}},
        // More than the shell ever asks for: refused whole, as a cut list would be paired wrongly.
        {"60 MB of identifiers",
         DesktopIntents::searchProviderPath(),
         gnome,
         "GetResultMetas",
         {manyIds},
         "org.freedesktop.DBus.Error.LimitsExceeded"},
        {"a 64 MB query", DesktopIntents::runnerPath(), krunner, "Match", {huge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [reply, took, longestGap] = callServedHere(c.path, c.interface, c.method, c.arguments);
        const QVariant answer = reply.arguments().value(0);
        if (c.error) {
            EXPECT_EQ(reply.errorName().toStdString(), c.error);
        } else if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << reply.errorMessage().toStdString();
        } else if (answer.canConvert<QDBusArgument>()) {
            QList<QVariantMap> metas;
            RunnerMatchList matches;
            if (QString::fromUtf8(c.method) == u"Match")
                answer.value<QDBusArgument>() >> matches;
            else
                answer.value<QDBusArgument>() >> metas;
            EXPECT_LE(metas.size(), 1);
            EXPECT_TRUE(matches.isEmpty());
        } else {
            EXPECT_TRUE(answer.toStringList().isEmpty());
        }
        // Qt unpacks a call's arguments on this thread: 60 MB of them take a few hundred milliseconds on a
        // busy machine. Searching with such a term, or filing such a note, held it for seconds.
        EXPECT_LT(longestGap, 1000 * testsupport::sanitizerSlowdown) << "the serving thread stalled";
        // The fault this guards against left the connection deaf: no answer at all, only the caller's own
        // timeout (above, an error of another name). How long the answer took is not the test: moving 64 MB
        // through the bus alone takes 10-14 s while every core compiles, and up to 30 s at three times that.
        (void)took;
    }
    // Searches within the bound still find the note.
    const auto [found, took, gap] = callServedHere(DesktopIntents::searchProviderPath(), gnome, "GetInitialResultSet",
                                                   {QStringList{QStringLiteral("walrus")}});
    EXPECT_EQ(found.arguments().value(0).toStringList(), QStringList{id});
    const auto [kept, keptTook, keptGap] =
        callServedHere(DesktopIntents::runnerPath(), krunner, "Match", {QStringLiteral("walrus")});
    RunnerMatchList matches;
    kept.arguments().value(0).value<QDBusArgument>() >> matches;
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.first().id, id);
}
