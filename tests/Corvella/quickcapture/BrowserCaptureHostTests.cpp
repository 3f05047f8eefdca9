#include "Corvella/quickcapture/BrowserCaptureHost.h"
#include "tests/Corvella/library/LibraryFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QJsonDocument>

namespace corvella {
namespace {

QByteArray frameOf(const QByteArray& body, std::optional<quint32> declared = std::nullopt) {
    const quint32 length = declared.value_or(quint32(body.size()));
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

// Writes `bytes` to `fd` and closes it, on a thread of its own: the bodies are larger than a pipe holds.
std::thread writeThenClose(int fd, const QByteArray& bytes) {
    return std::thread([fd, bytes] {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
        ::close(fd);
    });
}

// Frames read from a pipe that holds `bytes` and then ends.
QList<BrowserCaptureHost::Frame> framesFrom(const QByteArray& bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer = writeThenClose(fds[1], bytes);
    QList<BrowserCaptureHost::Frame> frames;
    for (;;) {
        BrowserCaptureHost::Frame frame = BrowserCaptureHost::readMessage(fds[0]);
        frames << frame;
        if (frame.kind == BrowserCaptureHost::Frame::Kind::endOfInput) break;
    }
    writer.join();
    ::close(fds[0]);
    return frames;
}

using FrameKind = BrowserCaptureHost::Frame::Kind;

TEST(BrowserBridgeFrames, LengthsAndBoundaries) {
    const QByteArray exact(1'000'000, 'a'), over(1'000'001, 'b');
    const auto frames = framesFrom(frameOf({}) + frameOf(exact) + frameOf(over) + frameOf("{}") + frameOf("{\"x\":1}"));
    ASSERT_EQ(frames.size(), 6);
    EXPECT_EQ(frames[0].kind, FrameKind::message);
    EXPECT_TRUE(frames[0].body.isEmpty());
    EXPECT_EQ(frames[1].body, exact);
    EXPECT_EQ(frames[2].kind, FrameKind::tooLarge);
    EXPECT_TRUE(frames[2].body.isEmpty());
    EXPECT_EQ(frames[3].body, QByteArray("{}"));
    EXPECT_EQ(frames[4].body, QByteArray("{\"x\":1}"));
    EXPECT_EQ(frames[5].kind, FrameKind::endOfInput);

    // Input that ends inside a header or a body gives no frame for it.
    EXPECT_EQ(framesFrom(QByteArray("\x02\x00", 2)).first().kind, FrameKind::endOfInput);
    EXPECT_EQ(framesFrom(frameOf("{}", 10)).first().kind, FrameKind::endOfInput);
    EXPECT_EQ(framesFrom({}).first().kind, FrameKind::endOfInput);
}

TEST(BrowserBridgeFrames, RepliesAreCompactWithEscapedSlashes) {
    const QByteArray frame = BrowserCaptureHost::encodeReply(
        {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("a/b")}});
    const QByteArray body = R"({"error":"a\/b","ok":false})";
    EXPECT_EQ(frame, frameOf(body));
}

TEST(BrowserBridgeFrames, OnlyOurExtensionAndThoseTheUserLetInMayCall) {
    EXPECT_TRUE(BrowserCaptureHost::isAllowedCaller(
        {QStringLiteral("/usr/bin/corvella"), QStringLiteral("chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/")}));
    EXPECT_FALSE(BrowserCaptureHost::isAllowedCaller(
        {QStringLiteral("/usr/bin/corvella"), QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/")}));
    EXPECT_FALSE(
        BrowserCaptureHost::isAllowedCaller({QStringLiteral("chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/")}));
    // An origin the user let in, written with its slash or without.
    const QStringList added{QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/")};
    for (const char* given : {"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/",
                              "chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh"})
        EXPECT_TRUE(BrowserCaptureHost::isAllowedCaller({QStringLiteral("/usr/bin/corvella"), QString::fromLatin1(given)},
                                                        added))
            << given;
    EXPECT_FALSE(BrowserCaptureHost::isAllowedCaller(
        {QStringLiteral("/usr/bin/corvella"), QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhh/")},
        added));
}

class BrowserBridgeRequests : public testing::LibraryTest {
protected:
    void SetUp() override { open(); }
    QJsonObject reply(const QByteArray& body) {
        BrowserCaptureHost host(*library, clock);
        auto answer = host.handleRequest(body);
        QJsonObject out = testsupport::await(std::move(answer));
        filed << host.filed();
        return out;
    }
    static QJsonObject error(const char* text) {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromLatin1(text)}};
    }
    QList<QUuid> filed;
};

TEST_F(BrowserBridgeRequests, MalformedAndUnknownRequests) {
    const QJsonObject invalid = error("Invalid capture request.");
    const struct {
        QByteArray body;
        QJsonObject expected;
    } cases[] = {
        {"", invalid},
        {"not json", invalid},
        {"[]", invalid},
        {R"({"type":5})", invalid},
        {R"({"type":"health"})", {{QStringLiteral("ok"), true}}},
        {R"({"type":"health","capture":{"sourceKind":"browser","title":"t"}})", {{QStringLiteral("ok"), true}}},
        {R"({"type":"health","capture":{"title":"t"}})", invalid},
        {R"({"type":"Health"})", error("Unknown local bridge operation.")},
        {R"({"type":"capture.create","capture":null})", invalid},
        {R"({"type":"capture.create"})", invalid},
        {R"({"type":"capture.create","capture":{"title":"no kind"}})", invalid},
        {R"({"type":"capture.create","capture":{"sourceKind":"Web"}})", error("Unknown capture kind.")},
        {R"({"type":"capture.create","capture":"text"})", invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(reply(c.body), c.expected) << c.body.toStdString();
    EXPECT_TRUE(library->notes().isEmpty());
}

// A frame over the size limit is read to its end and answered for what it is; the next one is served as usual.
TEST_F(BrowserBridgeRequests, AFrameOverTheLimitIsAnsweredAsTooLarge) {
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    const QByteArray bytes =
        frameOf(QByteArray(BrowserCaptureHost::maximumBodyBytes + 1, 'x')) + frameOf(R"({"type":"health"})");
    std::thread writer = writeThenClose(input[1], bytes);
    BrowserCaptureHost host(*library, clock);
    host.serve(input[0], output[1]);
    writer.join();
    ::close(input[0]);
    ::close(output[1]);
    QByteArray written;
    char chunk[4096];
    for (ssize_t n; (n = ::read(output[0], chunk, sizeof chunk)) > 0;) written.append(chunk, n);
    ::close(output[0]);
    const QByteArray expected = BrowserCaptureHost::encodeReply(error("Capture request is too large.")) +
                                BrowserCaptureHost::encodeReply({{QStringLiteral("ok"), true}});
    EXPECT_EQ(written, expected);
}

TEST_F(BrowserBridgeRequests, CaptureIsOnDiskBeforeTheReply) {
    const QJsonObject answer = reply(R"({"type":"capture.create","capture":{"sourceKind":"browser","title":"Page",
        "selectedText":"chosen words","clientCaptureID":"c-1"}})");
    ASSERT_EQ(answer.value(QStringLiteral("ok")), true);
    EXPECT_EQ(answer.value(QStringLiteral("captureState")), QStringLiteral("filed"));
    const QString id = answer.value(QStringLiteral("id")).toString();
    EXPECT_EQ(id, id.toUpper());
    const auto stored = onDisk(QUuid::fromString(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Page"));
    EXPECT_EQ(stored->body, QStringLiteral("chosen words"));
    EXPECT_EQ(filed, QList<QUuid>{QUuid::fromString(id)});

    // The same client id answers the same note, even with a payload that would now fail.
    EXPECT_EQ(reply(R"({"type":"capture.create","capture":{"sourceKind":"nope","clientCaptureID":"c-1"}})"), answer);
    EXPECT_EQ(library->notes().size(), 1);
    // Once that note is in the Trash the id makes a new note; captures without an id never match.
    library->moveToTrash(QUuid::fromString(id), clock.now());
    const QJsonObject again =
        reply(R"({"type":"capture.create","capture":{"sourceKind":"browser","clientCaptureID":"c-1"}})");
    EXPECT_NE(again.value(QStringLiteral("id")), answer.value(QStringLiteral("id")));
    reply(R"({"type":"capture.create","capture":{"sourceKind":"browser"}})");
    reply(R"({"type":"capture.create","capture":{"sourceKind":"browser"}})");
    EXPECT_EQ(library->notes().size(), 3);
}

// One session files at most so many captures in a span; repeats of a kept capture still answer.
TEST_F(BrowserBridgeRequests, ASessionFilesABoundedNumberOfCapturesInASpan) {
    BrowserCaptureHost host(*library, clock);
    auto send = [&](const QByteArray& body) { return testsupport::await(host.handleRequest(body)); };
    const QByteArray capture = R"({"type":"capture.create","capture":{"sourceKind":"browser","pageText":"words"}})";
    for (int i = 0; i < BrowserCaptureHost::capturesPerSpan; ++i)
        ASSERT_EQ(send(capture).value(QStringLiteral("ok")), true) << "capture " << i;
    const QJsonObject refused = error("Too many captures at once. Try again in a minute.");
    EXPECT_EQ(send(capture), refused);
    // A new capture id does not get round it; nothing is filed.
    EXPECT_EQ(send(R"({"type":"capture.create","capture":{"sourceKind":"browser","clientCaptureID":"new"}})"),
              refused);
    EXPECT_EQ(library->notes().size(), BrowserCaptureHost::capturesPerSpan);
    EXPECT_EQ(send(R"({"type":"health"})").value(QStringLiteral("ok")), true);

    clock.advance(std::chrono::seconds(BrowserCaptureHost::captureSpanSeconds - 1));
    EXPECT_EQ(send(capture), refused);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(send(capture).value(QStringLiteral("ok")), true);
    EXPECT_EQ(host.filed().size(), BrowserCaptureHost::capturesPerSpan + 1);
}

TEST_F(BrowserBridgeRequests, AFailedWriteIsReportedNotConfirmed) {
    // A file where the notes folder was: no note folder can be made, even for root.
    QDir(root + QStringLiteral("/Notes")).removeRecursively();
    QFile blocker(root + QStringLiteral("/Notes"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The write fails on the folder's thread, before or after the reply starts waiting for it; each
    // capture gives that race another chance to be lost.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(reply(R"({"type":"capture.create","capture":{"sourceKind":"browser","title":"t"}})"),
                  error("The capture could not be saved."))
            << "capture " << i;
    EXPECT_TRUE(filed.isEmpty());
}

}  // namespace
}  // namespace corvella
