#include "TessalineOnboarding/OnboardingSound.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

struct FakeVoice final : OnboardingSoundVoice {
    Duration length = 1s;
    QList<std::pair<float, Duration>> ramps;
    int stops = 0;
    Duration duration() const override { return length; }
    void rampTo(float volume, Duration over) override { ramps.append({volume, over}); }
    void stop() override { ++stops; }
};

struct FakeOutput final : OnboardingSoundOutput {
    QList<std::shared_ptr<FakeVoice>> started;
    std::shared_ptr<OnboardingSoundVoice> start(const QString&, float) override {
        started.append(std::make_shared<FakeVoice>());
        return started.last();
    }
};

class OnboardingSoundTest : public ::testing::Test {
protected:
    OnboardingSoundTest() {
        QFile file(dir.path() + "/corvella-intro.wav");
        file.open(QIODevice::WriteOnly);
        OnboardingSound::setOutputForTesting(&output, &clock);
    }
    ~OnboardingSoundTest() override { OnboardingSound::setOutputForTesting(nullptr, nullptr); }
    void play() { OnboardingSound::play("corvella-intro", "wav", dir.path(), 0.32f); }

    QTemporaryDir dir;
    FakeOutput output;
    ManualClock clock;
};

QByteArray wave(quint16 format, quint16 bits, const QByteArray& data, quint16 channels = 1) {
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray fmt = le16(format) + le16(channels) + le32(22050) + le32(22050 * channels * bits / 8) +
                     le16(channels * bits / 8) + le16(bits);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(fmt.size()) + fmt + "data" + le32(data.size()) + data;
    return "RIFF" + le32(body.size()) + body;
}

}  // namespace

TEST_F(OnboardingSoundTest, EachSoundIsKeptUntilShortlyAfterItEnds) {
    play();
    play();
    EXPECT_EQ(OnboardingSound::trackedCount(), 2) << "two overlapping sounds";
    clock.advance(1400ms);
    EXPECT_EQ(OnboardingSound::trackedCount(), 2);
    clock.advance(200ms);
    EXPECT_EQ(OnboardingSound::trackedCount(), 0);
}

TEST_F(OnboardingSoundTest, AMissingFilePlaysNothing) {
    OnboardingSound::play("corvella-ready", "wav", dir.path(), 0.3f);
    EXPECT_TRUE(output.started.isEmpty());
    EXPECT_EQ(OnboardingSound::trackedCount(), 0);
}

TEST_F(OnboardingSoundTest, FadingOutRampsEverySoundAndStopsItAfterTheFade) {
    play();
    OnboardingSound::fadeOutAll(0.3);
    EXPECT_EQ(OnboardingSound::trackedCount(), 0);
    ASSERT_EQ(output.started[0]->ramps.size(), 1);
    EXPECT_EQ(output.started[0]->ramps[0].first, 0.0f);
    EXPECT_EQ(output.started[0]->ramps[0].second, std::chrono::duration_cast<Duration>(300ms));
    play();  // after the fade: not touched by it
    clock.advance(300ms);
    EXPECT_EQ(output.started[0]->stops, 1);
    EXPECT_EQ(output.started[1]->stops, 0);
    EXPECT_TRUE(output.started[1]->ramps.isEmpty());
    EXPECT_EQ(OnboardingSound::trackedCount(), 1);
    clock.advance(2s);
    EXPECT_EQ(OnboardingSound::trackedCount(), 0) << "a removal after the fade finds its own sound only";

    OnboardingSound::fadeOutAll(0.3);  // nothing tracked
    clock.advance(1s);
    EXPECT_EQ(output.started[1]->stops, 0);
}

TEST(WaveDecodingTests, ReadsPcmAndFloatAndRefusesTheRest) {
    QByteArray pcm;
    for (qint16 v : {qint16(0), qint16(16384), qint16(-32768)}) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        pcm += b;
    }
    const auto decoded = decodeWave(wave(1, 16, pcm));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, 22050);
    EXPECT_EQ(decoded->frames, (std::vector<float>{0.0f, 0.5f, -1.0f}));

    float value = 0.25f;
    QByteArray f(reinterpret_cast<const char*>(&value), 4);
    ASSERT_TRUE(decodeWave(wave(3, 32, f)));
    EXPECT_EQ(decodeWave(wave(3, 32, f))->frames, std::vector<float>{0.25f});

    EXPECT_FALSE(decodeWave("not a wave file"));
    EXPECT_FALSE(decodeWave(wave(1, 8, "abc"))) << "8-bit samples are not read";
    QByteArray truncated = wave(1, 16, pcm);
    truncated.chop(3);
    EXPECT_FALSE(decodeWave(truncated)) << "a chunk longer than the file";
}
