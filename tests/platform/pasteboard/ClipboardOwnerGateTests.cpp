#include "tests/support/XServer.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

namespace {

// A client on the test's X server, read line by line as it writes.
class Client {
public:
    explicit Client(const QString& program, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }
    ~Client() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished();
    }
    // Waits until a line holding `text` comes on the channel (the bound only stops a test that fails).
    bool waitFor(QProcess::ProcessChannel channel, const QByteArray& text) {
        process_.setReadChannel(channel);
        for (;;) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine();
                read_[channel] += line;
                if (line.contains(text)) return true;
            }
            if (!process_.waitForReadyRead(20000)) return false;
        }
    }
    // Everything the channel said, once the client ended.
    QByteArray end(QProcess::ProcessChannel channel) {
        process_.terminate();
        process_.waitForFinished(10000);
        process_.setReadChannel(channel);
        return read_[channel] + process_.readAll();
    }

private:
    QProcess process_;
    QByteArray read_[2];
};

constexpr auto out = QProcess::StandardOutput;
constexpr auto err = QProcess::StandardError;
const QByteArray silentLine = "The clipboard's owner does not answer";

}  // namespace

// A client that takes the clipboard and the primary selection and then hangs: Qt never hears of it (its
// text fields would ask it what it holds and wait seconds for the answer), and the log says so once.
TEST(ClipboardOwnerGate, ASilentOwnersChangeNeverReachesQt) {
    XServer server;
    Client watcher(QStringLiteral(CORVELLA_CLIPBOARD_GATE_PROGRAM), {QStringLiteral("watch")});
    ASSERT_TRUE(watcher.waitFor(out, "running"));
    Client silent(QStringLiteral(CORVELLA_SILENT_CLIPBOARD_OWNER));
    ASSERT_TRUE(silent.waitFor(out, "ready"));
    ASSERT_TRUE(watcher.waitFor(err, silentLine));
    // An owner that answers takes the clipboard from it: its change is heard, and its content read.
    Client owner(QStringLiteral(CORVELLA_CLIPBOARD_GATE_PROGRAM), {QStringLiteral("own")});
    ASSERT_TRUE(owner.waitFor(out, "running"));
    ASSERT_TRUE(watcher.waitFor(out, "changed clipboard: text/plain"));
    const QByteArray heard = watcher.end(out);
    EXPECT_EQ(heard.count("changed"), 1) << heard.constData();
    EXPECT_EQ(watcher.end(err).count(silentLine), 1);
}
