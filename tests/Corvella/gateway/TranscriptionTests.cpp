#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/gateway/LibraryTranscriber.h"
#include "Corvella/meetings/AudioJoin.h"
#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "platform/media/FakeMediaSystem.h"
#include "tests/Corvella/engines/FakeEngines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using corvella::gateway::JSONValue;
using corvella::gateway::LibraryTranscriber;
using corvella::gateway::RemoteTranscriber;
using platform::media::FakeMediaSystem;

namespace {

// In-memory media looked up by the real file behind a path, as the live media opens links.
class FollowingMedia final : public platform::media::MediaSystem {
public:
    explicit FollowingMedia(FakeMediaSystem& fake) : fake_(fake) {}
    std::unique_ptr<platform::media::AudioReader> openAudio(const QString& path) override {
        return fake_.openAudio(real(path));
    }
    double duration(const QString& path) override { return fake_.duration(real(path)); }
    std::unique_ptr<platform::media::AudioEncoder> createAac(const QString& path, int rate, int bitRate) override {
        return fake_.createAac(path, rate, bitRate);
    }

private:
    static QString real(const QString& path) {
        const QString target = QFileInfo(path).canonicalFilePath();
        return target.isEmpty() ? path : target;
    }
    FakeMediaSystem& fake_;
};

QStringList notesFolderEntries(const QString& root) {
    return QDir(root + "/Notes").entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
}

// "transcribe" dispatched as the relay sends it, over a temporary library, in-memory media and a
// recogniser that answers "words" for every window.
class TranscriptionTest : public gatewaytest::OperationsTest {
protected:
    TranscriptionTest() {
        root = QFileInfo(tmp.path()).canonicalFilePath();
        ops.library.root = root;
        LibraryTranscriber::Environment env;
        env.makeRouter = [this] {
            return std::make_shared<corvella::EngineRouter>(std::vector<corvella::EnginePtr>{engine});
        };
        env.media = media;
        env.join = std::make_shared<corvella::MediaAudioJoin>(media);
        env.gate = &gate;
        transcriber = std::make_unique<LibraryTranscriber>(env);
        ops.transcriber = transcriber.get();
    }
    // A real file in the library (its bytes are what gets copied) and its decoded tone.
    QString addRecording(const QString& name, double seconds) {
        const QString path = root + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("bytes of " + name.toUtf8());
        file.close();
        fake.addTone(path, seconds);
        return path;
    }
    JSONValue transcribe(const JSONValue& args) { return run("transcribe", args); }
    JSONValue readNote(const JSONValue& answer) {
        QFile file(root + "/Notes/" + answer.stringMember("id") + "/note.json");
        file.open(QIODevice::ReadOnly);
        return JSONValue::parse(file.readAll());
    }

    QString root;
    FakeMediaSystem fake;
    std::shared_ptr<FollowingMedia> media = std::make_shared<FollowingMedia>(fake);
    std::shared_ptr<enginetest::FakeEngine> engine =
        std::make_shared<enginetest::FakeEngine>(enginetest::languages({"en", "de"}), "words");
    corvella::AsrGate gate;
    std::unique_ptr<LibraryTranscriber> transcriber;
};

TEST_F(TranscriptionTest, OneFileIsCopiedUnderItsExtensionAndFiledAsAMeetingNote) {
    addRecording("Call.WAV", 2);
    const JSONValue answer = transcribe(JSONValue::object({{"files", JSONValue::array({"Call.WAV"})},
                                                           {"capture_state", "inbox"},
                                                           {"space_id", "0f8fad5bd9cb469fa16570867728950e"},
                                                           {"language", "de"}}));
    const QString folder = root + "/Notes/" + answer.stringMember("id");
    QFile copied(folder + "/audio.wav");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("bytes of Call.WAV"));

    const JSONValue note = readNote(answer);
    EXPECT_EQ(note.stringMember("audioFileName"), "audio.wav");
    EXPECT_FALSE(note.find("sources"));
    EXPECT_FALSE(answer.find("audioFileName"));
    EXPECT_EQ(*answer.find("sources"), JSONValue::parse(R"([{"index":0,"start":0.0,"duration":2.0}])"));
    for (const char* key : {"kind", "title", "captureState", "spaceID", "duration", "languageCode", "starred"})
        EXPECT_EQ(*note.find(key), *answer.find(key)) << key;
    EXPECT_EQ(note.stringMember("kind"), "meeting");
    EXPECT_EQ(note.stringMember("title"), "words");
    EXPECT_EQ(note.stringMember("captureState"), "filed");
    EXPECT_EQ(note.stringMember("spaceID"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(note.stringMember("languageCode"), "de");
    EXPECT_EQ(*note.find("duration"), JSONValue(2.0));
    EXPECT_EQ(note.find("source")->stringMember("capturedAt"), note.stringMember("createdAt"));
    ASSERT_EQ(note.find("transcript")->arrayIf()->size(), 1u);
    EXPECT_EQ(note.find("transcript")->arrayIf()->front().stringMember("text"), "words");
    EXPECT_EQ(note.objectIf()->size(), 15u);
}

TEST_F(TranscriptionTest, SeveralFilesAreJoinedAndEachSegmentLandsAtItsFilesOffset) {
    for (const auto& [name, seconds] : {std::pair{"a.wav", 10.0}, {"b.mp3", 20.0}, {"c.m4a", 30.0}})
        addRecording(name, seconds);
    const JSONValue answer = transcribe(
        JSONValue::parse(R"({"files":["a.wav","b.mp3","c.m4a"],"title":"  Team \n  sync  ","space_id":"not an id"})"));
    EXPECT_EQ(*answer.find("sources"), JSONValue::parse(R"([{"index":0,"start":0.0,"duration":10.0},
        {"index":1,"start":10.0,"duration":20.0},{"index":2,"start":30.0,"duration":30.0}])"));
    EXPECT_EQ(*answer.find("duration"), JSONValue(60.0));
    EXPECT_EQ(answer.stringMember("title"), "Team sync");
    EXPECT_TRUE(answer.find("spaceID")->isNull());
    const QString folder = root + "/Notes/" + answer.stringMember("id");
    EXPECT_TRUE(fake.encoded(folder + "/audio.m4a"));
    EXPECT_EQ(readNote(answer).stringMember("audioFileName"), "audio.m4a");
    std::vector<double> starts;
    for (const auto& s : *answer.find("transcript")->arrayIf()) starts.push_back(*s.find("start")->doubleIf());
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), 0.0);
    EXPECT_TRUE(std::find(starts.begin(), starts.end(), 10.0) != starts.end());
    EXPECT_GE(starts.back(), 30.0);
}

TEST_F(TranscriptionTest, ATooShortRecordingKeepsItsAudioAndIsNamedByItsDate) {
    addRecording("blip.flac", 0.2);
    const JSONValue answer = transcribe(JSONValue::parse(R"({"files":["blip.flac"]})"));
    EXPECT_TRUE(answer.find("transcript")->arrayIf()->empty());
    EXPECT_EQ(answer.stringMember("title"), "Recording " + answer.stringMember("createdAt").left(10));
    EXPECT_TRUE(QFileInfo::exists(root + "/Notes/" + answer.stringMember("id") + "/audio.flac"));
}

TEST_F(TranscriptionTest, RefusalsNameTheFirstProblemAndLeaveNothingBehind) {
    addRecording("talk.wav", 1);
    QFile text(root + "/notes.txt");
    text.open(QIODevice::WriteOnly);
    text.close();
    FakeMediaSystem::File silent;
    silent.openError = platform::media::MediaError::Kind::noAudioTrack;
    addRecording("movie.mov", 1);
    fake.addFile(root + "/movie.mov", silent);

    const std::pair<const char*, const char*> cases[] = {
        {R"({"files":["missing.wav"],"capture_state":"later"})", "capture_state must be filed or archived."},
        {R"({"files":["talk.wav","missing.wav","notes.txt"]})", "No file at %1/missing.wav."},
        {R"({"files":["talk.wav","notes.txt"]})", "notes.txt is not audio this can read."},
        {R"({"files":["talk.wav"],"language":"xx-invented"})", "xx-invented is not a language this can listen for."},
        {R"({"files":["talk.wav","movie.mov"]})", "movie.mov has no audio in it."},
        {R"({"files":[]})", "library_audio_required"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(refusal("transcribe", JSONValue::parse(args)), QString::fromUtf8(message).replace("%1", root)) << args;
        EXPECT_TRUE(notesFolderEntries(root).isEmpty()) << args;
    }
}

TEST_F(TranscriptionTest, ACancelledTranscriptionRemovesItsNoteAndEndsCancelled) {
    addRecording("long.wav", 90);
    const auto token = tessaline::CancellationToken::make();
    engine->transcribeHook = [token](tessaline::SharedSamples samples,
                                     corvella::LocaleLanguage language) -> QCoro::Task<corvella::Transcript> {
        token.cancel();  // the gateway stops while the first window is heard
        co_return corvella::Transcript{{{"words", 0, double(samples.size()) / 16000.0}}, language};
    };
    EXPECT_THROW(
        testsupport::await(ops.perform("transcribe", JSONValue::parse(R"({"files":["long.wav"]})"), {}, token)),
        tessaline::CancellationError);
    EXPECT_TRUE(notesFolderEntries(root).isEmpty());
}

TEST_F(TranscriptionTest, ALinkSwappedInAfterTheCheckIsNotRead) {
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.wav");
    QFile file(secret);
    file.open(QIODevice::WriteOnly);
    file.write("private");
    file.close();
    fake.addTone(QFileInfo(secret).canonicalFilePath(), 2);
    // The path passed the check as a file inside; a link to the outside file took its place since.
    ASSERT_TRUE(QFile::link(secret, root + "/swapped.wav"));
    RemoteTranscriber::Request request;
    request.files = {root + "/swapped.wav"};
    const QString refusal = gatewaytest::refusalOf(
        [&] { testsupport::await(transcriber->transcribe(request, ops.library, tessaline::CancellationToken())); });
    EXPECT_EQ(refusal, "file_outside_library");
    EXPECT_TRUE(notesFolderEntries(root).isEmpty());
    EXPECT_TRUE(engine->calls.isEmpty());
}

}  // namespace
