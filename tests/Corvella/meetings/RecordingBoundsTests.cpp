#include "Corvella/meetings/MeetingAudioCapture.h"
#include "Corvella/meetings/MeetingEnvironment.h"
#include "Corvella/meetings/RecordingBounds.h"
#include "MeetingsFixture.h"

#include <cmath>
#include <numbers>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;

TEST(SampleQueueTest, KeepsTheNewestAndCountsWhatItDrops) {
    SampleQueue queue;
    std::vector<float> samples(SampleQueue::capacity + 1);
    samples.front() = -1;
    samples.back() = 1;
    queue.append(samples.data(), samples.size());
    SampleQueue::Drained first = queue.drain();
    EXPECT_EQ(first.samples.size(), SampleQueue::capacity);
    EXPECT_EQ(first.samples.back(), 1);
    EXPECT_EQ(first.samples.front(), 0);  // the oldest one went
    EXPECT_EQ(first.droppedSinceTake, 1);
    SampleQueue::Drained second = queue.drain();
    EXPECT_TRUE(second.samples.empty());
    EXPECT_EQ(second.droppedSinceTake, 0);
    EXPECT_EQ(queue.dropped(), 1);

    // Many small deliveries past the bound drop the same way.
    const std::vector<float> chunk(1'000'000, 0.5f);
    for (int i = 0; i < 5; ++i) queue.append(chunk.data(), chunk.size());
    EXPECT_EQ(queue.drain().droppedSinceTake, 200'000);
    EXPECT_EQ(queue.dropped(), 200'001);
}

class BoundsTest : public LibraryTest {};

TEST_F(BoundsTest, LimitTable) {
    struct Case {
        std::optional<QVariant> stored;
        NotetakerLimit limit;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases{
        {std::nullopt, NotetakerLimit::twoHours, 7200},
        {QVariant(u"twoHours"_qs), NotetakerLimit::twoHours, 7200},
        {QVariant(u"120"_qs), NotetakerLimit::twoHours, 7200},
        {QVariant(u"OneHour"_qs), NotetakerLimit::twoHours, 7200},
        {QVariant(u"oneHour"_qs), NotetakerLimit::oneHour, 3600},
        {QVariant(u"fourHours"_qs), NotetakerLimit::fourHours, 14400},
        {QVariant(u"none"_qs), NotetakerLimit::none, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.stored)
            prefs.setValue(u"notetaker_maximum_minutes"_qs, *c.stored);
        else
            prefs.remove(u"notetaker_maximum_minutes"_qs);
        const NotetakerLimit limit = NotetakerLimits::current(prefs);
        EXPECT_EQ(limit, c.limit) << (c.stored ? c.stored->toString().toStdString() : "missing");
        EXPECT_EQ(NotetakerLimits::seconds(limit), c.seconds);
        EXPECT_EQ(NotetakerLimits::fromRaw(NotetakerLimits::rawValue(limit)), limit);
    }
}

TEST_F(BoundsTest, StorageFloorReadsThroughTheNearestFolderThatExists) {
    const auto known = StorageFloor::freeBytes(home.path());
    ASSERT_TRUE(known);
    const auto deeper = StorageFloor::freeBytes(home.path() + u"/not/yet/made"_qs);
    ASSERT_TRUE(deeper);
    EXPECT_NEAR(double(*deeper), double(*known), 50e6);

    const StorageFloor::Failure failure = StorageFloor::Failure::notEnoughSpace(150'000'000, 200'000'000);
    EXPECT_EQ(failure.message(),
              u"Your storage is almost full, with 150 MB left. Recording needs at least 200 MB free."_qs);
    EXPECT_EQ(failure, StorageFloor::Failure::notEnoughSpace(150'000'000, 200'000'000));
}

TEST(StopLatencyTest, TheLineReadsExactly) {
    StopLatency latency;
    latency.stopToTranscript = 1234ms;
    latency.recordedSeconds = 3600.5;
    latency.tailWindow = 800ms;
    latency.save = 12ms;
    latency.compress = 4500ms;
    EXPECT_EQ(stopToTranscriptLine(latency),
              u"stop to transcript 1.23s for 3600s recorded: tail window 800ms, save 12ms, then compress 4.50s, "
              "dropped 0 samples (0.0s)"_qs);
    latency.compress.reset();
    latency.droppedSamples = 24000;
    latency.stopToTranscript = 1s;
    latency.tailWindow = 500ms;
    EXPECT_EQ(stopToTranscriptLine(latency),
              u"stop to transcript 1.00s for 3600s recorded: tail window 500ms, save 12ms, then compress none, "
              "dropped 24000 samples (1.5s)"_qs);
}

TEST_F(BoundsTest, OnlyTheRecordersOwnTitleIsAPlaceholder) {
    struct Case {
        QString title;
        bool placeholder;
    };
    Note note;
    note.createdAt = start;
    const std::vector<Case> cases{
        {QString(), true},
        {Note::fallbackTitle(QString(), NoteKind::meeting, start), true},
        {Note::fallbackTitle(QString(), NoteKind::memo, start), true},
        {u"Meeting"_qs, true},  // the bare form older notes were stored with
        {u"Meeting with Dana"_qs, false},
        {u"Memo to self"_qs, false},
        {u"Weekly sync"_qs, false},
        {Note::fallbackTitle(QString(), NoteKind::meeting, start.addDays(-1)), false},
    };
    for (const Case& c : cases) {
        note.title = c.title;
        EXPECT_EQ(hasFallbackTitle(note), c.placeholder) << c.title.toStdString();
    }
}

TEST(StreamResamplerTest, KeepsExactTimeWhateverTheChunkSize) {
    for (const double rate : {48000.0, 44100.0, 22050.0}) {
        StreamResampler resampler(rate);
        std::vector<float> out;
        std::vector<float> chunk;
        const auto total = std::size_t(rate * 60);
        std::size_t made = 0;
        // Real-time cycles of 512 frames: truncating each chunk's output would lose 0.4 % at 48 kHz.
        while (made < total) {
            const std::size_t n = std::min<std::size_t>(512, total - made);
            chunk.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = float(std::sin(2 * std::numbers::pi * 440 * double(made + i) / rate));
            resampler.process(chunk.data(), n, out);
            made += n;
        }
        EXPECT_NEAR(double(out.size()), 60.0 * 16000, 1.0) << rate;
        const std::size_t at = 59 * 16000 + 7;
        EXPECT_NEAR(out[at], std::sin(2 * std::numbers::pi * 440 * double(at) / 16000), 0.02) << rate;
    }
}

TEST(BlendTest, RingBoundsAndHalfLevelMix) {
    std::vector<float> got;
    Blend blend([&](const float* s, std::size_t n) { got.assign(s, s + n); });
    const std::vector<float> system(100, 0.8f);
    blend.mix(system.data(), system.size());
    EXPECT_FLOAT_EQ(got[0], 0.4f);  // no microphone waiting: the computer at half level

    const std::vector<float> loud(40000, 1.0f);
    blend.ring().write(loud.data(), loud.size());
    EXPECT_EQ(blend.ring().available(), 31999u);  // the newest beyond the free space are dropped
    const std::vector<float> silent(1000, 0.0f);
    blend.mix(silent.data(), silent.size());
    EXPECT_FLOAT_EQ(got[0], 0.5f);  // a full-scale microphone with a silent computer peaks at half
    EXPECT_EQ(blend.ring().available(), Blend::backlog);
}
