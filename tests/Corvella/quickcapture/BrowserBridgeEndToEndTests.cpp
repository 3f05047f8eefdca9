#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

const QString extensionOrigin = QStringLiteral("chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/");

QByteArray frameOf(const QByteArray& body) {
    const quint32 length = quint32(body.size());
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

// The program started the way a browser starts its native-messaging host, with no display.
class BrowserBridgeProcess : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess bridge;

    void start(const QString& origin = extensionOrigin) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        bridge.setProcessEnvironment(env);
        bridge.start(qEnvironmentVariable("CORVELLA_BRIDGE_PROGRAM", QStringLiteral(CORVELLA_BINARY)), {origin});
        ASSERT_TRUE(bridge.waitForStarted(10000));
    }

    // Reads `count` reply frames.
    QList<QJsonObject> replies(int count) {
        QList<QJsonObject> out;
        QByteArray buffer;
        while (out.size() < count) {
            if (buffer.size() >= 4) {
                quint32 length = 0;
                std::memcpy(&length, buffer.constData(), 4);
                if (buffer.size() >= 4 + qsizetype(length)) {
                    out << QJsonDocument::fromJson(buffer.mid(4, length)).object();
                    buffer.remove(0, 4 + length);
                    continue;
                }
            }
            if (!bridge.waitForReadyRead(20000)) break;
            buffer += bridge.readAllStandardOutput();
        }
        return out;
    }

    QStringList notesOnDisk() const {
        QStringList found;
        QDirIterator it(home.path(), {QStringLiteral("note.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }
};

TEST_F(BrowserBridgeProcess, FramesInRepliesOutNotesOnDisk) {
    start();
    const QByteArray capture =
        R"({"type":"capture.create","capture":{"sourceKind":"browser","title":"A page","selectedText":"kept words","clientCaptureID":"one"}})";
    // Two frames in one write, then an empty frame, then a repeat of the same capture.
    bridge.write(frameOf(R"({"type":"health"})") + frameOf(capture));
    bridge.write(frameOf({}));
    bridge.write(frameOf(capture));
    bridge.write(frameOf(R"({"type":"capture.create","capture":{"sourceKind":"memo","pageText":"second note"}})"));
    const QList<QJsonObject> got = replies(5);
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[0], QJsonObject({{QStringLiteral("ok"), true}}));
    EXPECT_EQ(got[1].value(QStringLiteral("captureState")), QStringLiteral("filed"));
    EXPECT_EQ(got[2].value(QStringLiteral("error")), QStringLiteral("Invalid capture request."));
    EXPECT_EQ(got[3].value(QStringLiteral("id")), got[1].value(QStringLiteral("id")));
    EXPECT_EQ(got[4].value(QStringLiteral("ok")), true);
    // Each "ok" comes after the note's file exists.
    EXPECT_EQ(notesOnDisk().size(), 2);

    bridge.closeWriteChannel();
    ASSERT_TRUE(bridge.waitForFinished(60000));
    EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge.exitCode(), 0);
    EXPECT_TRUE(bridge.readAllStandardOutput().isEmpty());
}

TEST_F(BrowserBridgeProcess, AnotherExtensionGetsNothing) {
    start(QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"));
    bridge.write(frameOf(R"({"type":"health"})"));
    ASSERT_TRUE(bridge.waitForFinished(30000));
    EXPECT_EQ(bridge.exitCode(), 0);
    EXPECT_TRUE(bridge.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(notesOnDisk().isEmpty());
}

// A user lets an extension of their own in by its origin in a browser's manifest, as the browser itself
// reads it: the bridge answers it too.
TEST_F(BrowserBridgeProcess, AnExtensionTheUserLetInIsAnswered) {
    const QString folder = home.path() + QStringLiteral("/config/chromium/NativeMessagingHosts");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile manifest(folder + QStringLiteral("/com.corvella.capture.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"name":"com.corvella.capture","type":"stdio","path":"/x/corvella",
        "allowed_origins":["chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/",
                           "chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"]})");
    manifest.close();
    start(QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"));
    bridge.write(frameOf(R"({"type":"health"})"));
    const QList<QJsonObject> got = replies(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], QJsonObject({{QStringLiteral("ok"), true}}));
    bridge.closeWriteChannel();
    ASSERT_TRUE(bridge.waitForFinished(60000));
    EXPECT_EQ(bridge.exitCode(), 0);
}

TEST_F(BrowserBridgeProcess, TerminationFlushesAndExitsCleanly) {
    start();
    bridge.write(
        frameOf(R"({"type":"capture.create","capture":{"sourceKind":"browser","pageText":"before the end"}})"));
    ASSERT_EQ(replies(1).size(), 1);
    ::kill(pid_t(bridge.processId()), SIGTERM);
    ASSERT_TRUE(bridge.waitForFinished(30000));
    EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge.exitCode(), 0);
    EXPECT_EQ(notesOnDisk().size(), 1);
}

}  // namespace
