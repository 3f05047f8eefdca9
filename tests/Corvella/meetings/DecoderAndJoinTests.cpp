#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/meetings/AudioFileTypes.h"
#include "Corvella/meetings/AudioJoin.h"
#include "MeetingsFixture.h"

using namespace corvella;
using namespace corvella::testing;
using platform::media::FakeMediaSystem;
using platform::media::MediaError;

namespace {

struct Seen {
    std::vector<std::size_t> sizes;
    std::vector<double> fractions;
};

Seen decodeAll(FakeMediaSystem& media, const QString& path, int stopAfter = -1) {
    Seen seen;
    AudioFileDecoder::ChunkHandler handler = [&seen, stopAfter](std::vector<float> samples,
                                                                double fraction) -> QCoro::Task<bool> {
        seen.sizes.push_back(samples.size());
        seen.fractions.push_back(fraction);
        co_return stopAfter < 0 || int(seen.sizes.size()) < stopAfter;
    };
    testsupport::await(AudioFileDecoder::decode(media, path, handler));
    return seen;
}

}  // namespace

TEST(AudioFileTypes, AcceptsTheTwelveExtensionsInAnyCase) {
    for (const char* name : {"LECTURE.M4A", "lecture.m4a", "Talk.MP3", "a.wav", "a.aiff", "a.aif", "a.caf", "a.flac",
                             "a.aac", "a.m4b", "a.mp4", "a.mov", "a.m4v"})
        EXPECT_TRUE(AudioFileDecoder::isSupported(QString::fromLatin1(name))) << name;
    for (const char* name : {"notes.txt", "clip.webm", "noextension", "wav"})
        EXPECT_FALSE(AudioFileDecoder::isSupported(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(AudioFileTypes::isAudioExtension(u"CAF"_qs));
    EXPECT_FALSE(AudioFileTypes::isAudioExtension(u"mov"_qs));
    EXPECT_TRUE(AudioFileTypes::isMovieExtension(u"m4v"_qs));
    EXPECT_FALSE(AudioFileTypes::isMovieExtension(u"xyz"_qs));
}

TEST(AudioFileDecoderTest, FractionFollowsTheSourceAndEmptyPiecesStillMoveIt) {
    FakeMediaSystem media;
    FakeMediaSystem::File file;
    file.pieces = {std::vector<float>(16000, 0.1f), {}, std::vector<float>(16000, 0.1f), std::vector<float>(16000)};
    file.pieceSeconds = {1, 1, 1, 1};
    file.duration = 4;
    media.addFile(u"/f.wav"_qs, file);
    const Seen seen = decodeAll(media, u"/f.wav"_qs);
    ASSERT_EQ(seen.sizes.size(), 3u);  // the empty piece hands nothing on
    EXPECT_EQ(seen.fractions, (std::vector<double>{0.25, 0.75, 1.0}));
}

TEST(AudioFileDecoderTest, UnknownOrZeroDurationGivesFractionZeroAndItNeverPassesOne) {
    struct Case {
        double duration;
        double last;
    };
    for (const Case c : {Case{0, 0}, Case{std::nan(""), 0}, Case{1.5, 1.0}}) {
        FakeMediaSystem media;
        FakeMediaSystem::File file;
        file.pieces = {std::vector<float>(16000), std::vector<float>(16000)};
        file.duration = c.duration;
        media.addFile(u"/f.wav"_qs, file);
        EXPECT_EQ(decodeAll(media, u"/f.wav"_qs).fractions.back(), c.last) << c.duration;
    }
}

TEST(AudioFileDecoderTest, HandlerStopsOrThrowsAndErrorsNameTheFileForTheUserOnly) {
    FakeMediaSystem media;
    media.addTone(u"/talk.m4a"_qs, 5);
    EXPECT_EQ(decodeAll(media, u"/talk.m4a"_qs, 1).sizes.size(), 1u);

    AudioFileDecoder::ChunkHandler throwing = [](std::vector<float>, double) -> QCoro::Task<bool> {
        throw std::runtime_error("window failed");
        co_return true;
    };
    EXPECT_THROW(testsupport::await(AudioFileDecoder::decode(media, u"/talk.m4a"_qs, throwing)), std::runtime_error);

    struct Case {
        std::optional<MediaError::Kind> openError;
        std::optional<std::size_t> failAfter;
        QString detail;
        QString message;
    };
    const std::vector<Case> cases{
        {MediaError::Kind::noAudioTrack, {}, {}, u"clip.mov has no audio track."_qs},
        {MediaError::Kind::cannotOpen, {}, u"Invalid data found"_qs, u"Could not read clip.mov: Invalid data found"_qs},
        {MediaError::Kind::converterUnavailable, {}, {}, u"Could not create an audio converter for this file."_qs},
        {{}, 1, {}, u"Could not read clip.mov: read failed"_qs},
    };
    for (const Case& c : cases) {
        FakeMediaSystem failing;
        FakeMediaSystem::File file;
        file.pieces = {std::vector<float>(100)};
        file.openError = c.openError;
        file.openDetail = c.detail;
        file.failAfter = c.failAfter;
        failing.addFile(u"/home/dana/clip.mov"_qs, file);
        try {
            decodeAll(failing, u"/home/dana/clip.mov"_qs);
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const AudioFileDecoder::DecodeError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_FALSE(error.reportText().contains(u"clip.mov"_qs));
        }
    }
}

class AudioJoinTest : public MeetingsTest {};

TEST_F(AudioJoinTest, OffsetsAreTheSumOfTheLengthsBefore) {
    media->addTone(u"/a.m4a"_qs, 10);
    media->addTone(u"/b.wav"_qs, 20);
    media->addTone(u"/c.mp3"_qs, 30);
    MediaAudioJoin join(media);
    const QString out = home.path() + u"/joined.m4a"_qs;
    const AudioJoinResult result = testsupport::await(join.join({u"/a.m4a"_qs, u"/b.wav"_qs, u"/c.mp3"_qs}, out));
    EXPECT_EQ(result.offsets, (QList<double>{0, 10, 30}));
    EXPECT_EQ(result.length, 60);
    EXPECT_EQ(media->encoded(out)->size(), 60u * 16000);

    const AudioJoinResult one = testsupport::await(join.join({u"/b.wav"_qs}, out));
    EXPECT_EQ(one.offsets, (QList<double>{0}));
    EXPECT_EQ(one.length, 20);
}

TEST_F(AudioJoinTest, FailuresLeaveTheOutputAlone) {
    MediaAudioJoin join(media);
    const QString out = makeFile(u"joined.m4a"_qs, "earlier");
    try {
        testsupport::await(join.join({}, out));
        ADD_FAILURE();
    } catch (const AudioJoinError& error) {
        EXPECT_EQ(error.message(), u"Nothing to join."_qs);
    }
    media->addTone(u"/a.m4a"_qs, 1);
    FakeMediaSystem::File movie;
    movie.openError = MediaError::Kind::noAudioTrack;
    media->addFile(u"/x/screen.mov"_qs, movie);
    try {
        testsupport::await(join.join({u"/a.m4a"_qs, u"/x/screen.mov"_qs}, out));
        ADD_FAILURE();
    } catch (const AudioJoinError& error) {
        EXPECT_EQ(error.message(), u"screen.mov has no audio in it."_qs);
    }
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
}

// The note's earlier recording stays in place until the joined one is whole: an encoding that fails
// partway, one that cannot start, and one the app ends before it is finished all leave it as it was.
TEST_F(AudioJoinTest, TheEarlierRecordingStaysUntilTheJoinedOneIsWhole) {
    const QString out = makeFile(u"joined.m4a"_qs, "earlier");
    const auto earlier = [&] {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    media->addTone(u"/a.m4a"_qs, 3);
    FakeMediaSystem::File breaking;
    breaking.pieces = {std::vector<float>(16000), std::vector<float>(16000)};
    breaking.failAfter = 1;
    media->addFile(u"/b.m4a"_qs, breaking);
    MediaAudioJoin join(media);

    struct Case {
        const char* name;
        QStringList inputs;
        bool encoderFails;
    };
    for (const Case& c : {Case{"a read fails partway", {u"/a.m4a"_qs, u"/b.m4a"_qs}, false},
                          Case{"the encoder cannot start", {u"/a.m4a"_qs}, true}}) {
        SCOPED_TRACE(c.name);
        media->failEncoding(c.encoderFails);
        EXPECT_THROW(testsupport::await(join.join(c.inputs, out)), AudioJoinError);
        EXPECT_EQ(earlier(), "earlier");
    }
    media->failEncoding(false);

    QByteArray whileEncoding;
    media->setBeforeFinish([&] { whileEncoding = earlier(); });
    testsupport::await(join.join({u"/a.m4a"_qs}, out));
    media->setBeforeFinish({});
    EXPECT_EQ(whileEncoding, "earlier");
    EXPECT_EQ(media->encoded(out)->size(), 3u * 16000);
    EXPECT_NE(earlier(), "earlier");
}
