#include "platform/audiofile/AudioFile.h"
#include "platform/media/FakeMediaSystem.h"
#include "platform/media/MediaSystem.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <numbers>

using platform::media::MediaError;
using platform::media::MediaSystem;

namespace {

std::vector<float> sine(double seconds, int rate, int channels, double hz = 440) {
    const auto frames = std::size_t(seconds * rate);
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * std::size_t(channels) + std::size_t(c)] =
                0.5f * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return out;
}

void writePcm(const QString& path, const std::vector<float>& interleaved, int rate, int channels) {
    platform::audiofile::PcmFileWriter writer(path, rate, channels);
    writer.write(interleaved.data(), std::int64_t(interleaved.size() / std::size_t(channels)));
    writer.close();
}

struct Decoded {
    std::vector<float> samples;
    double sourceSeconds = 0;
    double duration = 0;
    int pieces = 0;
};

Decoded decodeAll(const QString& path) {
    auto reader = MediaSystem::live()->openAudio(path);
    Decoded out;
    out.duration = reader->duration();
    while (auto piece = reader->next()) {
        out.samples.insert(out.samples.end(), piece->samples.begin(), piece->samples.end());
        out.sourceSeconds += piece->sourceSeconds;
        ++out.pieces;
    }
    return out;
}

}  // namespace

class MediaSystemTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(MediaSystemTest, AacRoundTripKeepsLengthRateAndLevel) {
    const auto tone = sine(10, 16000, 1);
    auto encoder = MediaSystem::live()->createAac(file("audio.m4a"), 16000, 32000);
    // Uneven writes, as the working file is read.
    for (std::size_t at = 0; at < tone.size(); at += 7001)
        encoder->write(tone.data() + at, std::min<std::size_t>(7001, tone.size() - at));
    encoder->finish();
    encoder.reset();

    EXPECT_EQ(QFileInfo(file("audio.m4a")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    const Decoded back = decodeAll(file("audio.m4a"));
    EXPECT_NEAR(back.duration, 10.0, 0.1);
    EXPECT_NEAR(double(back.samples.size()) / 16000, 10.0, 0.1);
    double energy = 0;
    for (float s : back.samples) energy += double(s) * s;
    EXPECT_NEAR(std::sqrt(energy / double(back.samples.size())), 0.5 / std::sqrt(2.0), 0.05);
    // About 32 kbit/s: 40 kB for ten seconds, give or take the container.
    EXPECT_LT(QFileInfo(file("audio.m4a")).size(), 60000);
    EXPECT_GT(QFileInfo(file("audio.m4a")).size(), 20000);
}

// Whoever reads the folder while a recording is encoded (the library, a sync, the launch after a crash)
// finds the earlier file whole or no file, never one without its index, which plays as nothing; an
// encoding given up leaves nothing of its own behind.
TEST_F(MediaSystemTest, AnEncodedFileTakesItsPlaceWholeOnceFinished) {
    const auto entries = [this] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const auto tone = sine(3, 16000, 1);
    const auto encodeHalf = [&] {
        auto encoder = MediaSystem::live()->createAac(file("audio.m4a"), 16000, 32000);
        encoder->write(tone.data(), tone.size() / 2);
        return encoder;
    };

    auto first = encodeHalf();
    EXPECT_FALSE(QFileInfo::exists(file("audio.m4a")));
    first->write(tone.data() + tone.size() / 2, tone.size() - tone.size() / 2);
    first->finish();
    first.reset();
    EXPECT_EQ(entries(), QStringList{"audio.m4a"});
    QFile earlier(file("audio.m4a"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();

    auto second = encodeHalf();
    EXPECT_NEAR(decodeAll(file("audio.m4a")).duration, 3.0, 0.1);
    second.reset();
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), earlierBytes);
    earlier.close();
    EXPECT_EQ(entries(), QStringList{"audio.m4a"});

    auto third = encodeHalf();
    third->finish();
    third.reset();
    EXPECT_NEAR(decodeAll(file("audio.m4a")).duration, 1.5, 0.1);
    EXPECT_EQ(QFileInfo(file("audio.m4a")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(entries(), QStringList{"audio.m4a"});
}

// Per-chunk resampling that truncates each chunk's output loses about 0.06 % at 44.1 kHz; the
// converter carries its position instead, so the count comes out exact for any cut of the source.
TEST_F(MediaSystemTest, ResamplingKeepsExactTimeAcrossPieces) {
    struct Case {
        const char* name;
        int rate;
        int channels;
    };
    for (const Case c :
         {Case{"a.wav", 44100, 2}, Case{"b.flac", 48000, 1}, Case{"c.aiff", 22050, 2}, Case{"d.wav", 16000, 1}}) {
        SCOPED_TRACE(c.name);
        writePcm(file(c.name), sine(60, c.rate, c.channels), c.rate, c.channels);
        const Decoded back = decodeAll(file(c.name));
        EXPECT_NEAR(double(back.samples.size()), 60.0 * 16000, 2.0);
        EXPECT_NEAR(back.sourceSeconds, 60.0, 1e-6);
        EXPECT_NEAR(back.duration, 60.0, 0.01);
        EXPECT_GT(back.pieces, 10);
        // The tone is still in phase at the end: no samples lost or gained along the way.
        const std::size_t at = 59 * 16000;
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 440 * double(at) / 16000);
        EXPECT_NEAR(back.samples[at], expected, 0.05);
    }
}

TEST_F(MediaSystemTest, OpeningFailuresNameTheirKind) {
    QFile text(file("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio at all, just words in a file");
    text.close();
    for (const QString& path : {file("notes.mp3"), file("missing.wav")}) {
        try {
            MediaSystem::live()->openAudio(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const MediaError& e) {
            EXPECT_EQ(e.kind(), MediaError::Kind::cannotOpen);
            EXPECT_FALSE(e.detail().contains(QStringLiteral("notes.mp3")));
        }
    }
}

// MP3 frames may change their channel mode from one frame to the next; the converter made for the first
// frames read two planes where the later frames have one.
TEST_F(MediaSystemTest, FormatChangingMidStreamIsConverted) {
    QByteArray mp3;
    for (const QByteArray header : {QByteArray::fromHex("FFFB9004"), QByteArray::fromHex("FFFB90C4")})
        for (int frame = 0; frame < 40; ++frame) mp3 += header + QByteArray(413, '\0');
    QFile out(file("switch.mp3"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(mp3);
    out.close();

    const Decoded back = decodeAll(file("switch.mp3"));
    // 80 frames of 1152 samples at 44.1 kHz, less the decoder's start-up frames.
    const double seconds = 80 * 1152 / 44100.0;
    EXPECT_NEAR(back.sourceSeconds, seconds, 0.1);
    EXPECT_NEAR(double(back.samples.size()) / 16000, back.sourceSeconds, 0.01);
}

// A FIFO (or a device) named like an audio file is refused at once; opening it the usual way waits for a
// writer that never comes, and holds a worker thread with it.
TEST_F(MediaSystemTest, FifoIsRefusedWithoutBlocking) {
    const QByteArray fifo = QFile::encodeName(file("x.wav"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    for (const bool openAudio : {true, false}) {
        SCOPED_TRACE(openAudio ? "openAudio" : "duration");
        auto opening = std::async(std::launch::async, [&] {
            try {
                if (openAudio)
                    MediaSystem::live()->openAudio(file("x.wav"));
                else
                    MediaSystem::live()->duration(file("x.wav"));
            } catch (const MediaError& e) {
                return e.kind();
            }
            return MediaError::Kind::readFailed;
        });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Lets the blocked open go, so the test ends.
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "opening a FIFO blocked";
        }
        EXPECT_EQ(opening.get(), MediaError::Kind::cannotOpen);
    }
}

// A WAV header may name any sample rate: one of a gigahertz held the reader for minutes building its
// converter. Rates no recording has are refused at once.
TEST_F(MediaSystemTest, ImpossibleSampleRatesAreRefused) {
    const auto wav = [](quint32 rate) {
        QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
        for (quint32 value : {rate, rate * 2}) header.append(reinterpret_cast<const char*>(&value), 4);
        header += QByteArray("\x02\0\x10\0data\x40\x06\0\0", 12);
        return header + QByteArray(1600, '\x11');
    };
    for (const quint32 rate : {1073872000u, 2u}) {
        SCOPED_TRACE(rate);
        QFile out(file("odd.wav"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(wav(rate));
        out.close();
        try {
            decodeAll(file("odd.wav"));
            ADD_FAILURE() << "decoded";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.kind(), MediaError::Kind::converterUnavailable);
        }
    }
}

TEST_F(MediaSystemTest, FakeReadsBackWhatItEncoded) {
    platform::media::FakeMediaSystem fake;
    const std::vector<float> samples(40000, 0.25f);
    auto encoder = fake.createAac(file("x.m4a"), 16000, 32000);
    encoder->write(samples.data(), samples.size());
    encoder->finish();
    EXPECT_TRUE(QFileInfo::exists(file("x.m4a")));
    auto reader = fake.openAudio(file("x.m4a"));
    std::size_t total = 0;
    while (auto piece = reader->next()) total += piece->samples.size();
    EXPECT_EQ(total, samples.size());
    EXPECT_DOUBLE_EQ(fake.duration(file("x.m4a")), 2.5);
}
