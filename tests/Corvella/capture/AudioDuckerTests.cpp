#include "Corvella/capture/AudioDucker.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include "FakeDevices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using namespace capturetest;
namespace T = TransportType;

namespace {

struct MemoryRecords final : DuckRecordStore {
    std::optional<SavedDuck> saved;
    std::optional<SavedDuck> load() override { return saved; }
    void save(const SavedDuck& d) override { saved = d; }
    void clear() override { saved.reset(); }
};

struct Playing final : MediaPlaybackControlling {
    bool running = true;
    bool isOutputRunning() override { return running; }
};

struct DuckFixture {
    std::shared_ptr<FakeDeviceClient> client = std::make_shared<FakeDeviceClient>();
    std::shared_ptr<Playing> media = std::make_shared<Playing>();
    std::shared_ptr<VoiceMediaSuppression> suppression = std::make_shared<VoiceMediaSuppression>();
    std::shared_ptr<MemoryRecords> records = std::make_shared<MemoryRecords>();
    VoiceAudioDuckMode mode = VoiceAudioDuckMode::duck;
    std::vector<double> hud;
    std::unique_ptr<AudioDucker> ducker;

    explicit DuckFixture(std::optional<float> volume, std::uint32_t transport = T::builtIn) {
        FakeDeviceClient::Device speakers;
        speakers.uid = "speakers";
        speakers.input = false;
        speakers.transport = transport;
        speakers.volume = volume;
        client->add(100, speakers);
        client->defaultOutput = 100;
        ducker = std::make_unique<AudioDucker>(
            client, [this] { return mode; }, media, [this](double s) { hud.push_back(s); }, suppression, records);
    }
    std::optional<float> volume() { return client->devices[100].volume; }
};

}  // namespace

TEST(AudioDucker, ModeTable) {
    struct Case {
        VoiceAudioDuckMode mode;
        float start;
        bool playing;
        float during;
    };
    for (const Case c :
         {Case{VoiceAudioDuckMode::duck, 0.6f, true, 0.1f}, Case{VoiceAudioDuckMode::duck, 0.05f, true, 0.05f},
          Case{VoiceAudioDuckMode::mute, 0.6f, true, 0.0f}, Case{VoiceAudioDuckMode::off, 0.6f, true, 0.6f},
          Case{VoiceAudioDuckMode::mute, 0.6f, false, 0.6f}, Case{VoiceAudioDuckMode::duck, 0.0f, true, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.start << " playing " << c.playing);
        DuckFixture f(c.start);
        f.mode = c.mode;
        f.media->running = c.playing;
        f.ducker->duck();
        EXPECT_FLOAT_EQ(*f.volume(), c.during);
        f.ducker->restore();
        EXPECT_FLOAT_EQ(*f.volume(), c.start);
        EXPECT_FALSE(f.ducker->active());
        EXPECT_FALSE(f.records->saved) << "nothing left to undo at the next launch";
    }
}

TEST(AudioDucker, RestoreOnlyWhenNotTurnedUpMeanwhile) {
    for (const auto& [raised, expected] : {std::pair{0.7f, 0.7f}, std::pair{0.61f, 0.6f}, std::pair{0.62f, 0.6f}}) {
        DuckFixture f(0.6f);
        f.ducker->duck();
        f.client->devices[100].volume = raised;
        f.ducker->restore();
        EXPECT_FLOAT_EQ(*f.volume(), expected) << raised;
    }
    DuckFixture f(0.6f);
    f.ducker->duck();
    f.ducker->duck();  // a second duck keeps the first saved volume
    f.ducker->restore();
    EXPECT_FLOAT_EQ(*f.volume(), 0.6f);
    EXPECT_EQ(f.hud, (std::vector<double>{4.0, 1.5}));
}

TEST(AudioDucker, RouteChangeRestoresOnTheNewDefault) {
    DuckFixture f(0.6f);
    f.ducker->duck();
    FakeDeviceClient::Device headphones;
    headphones.uid = "headphones";
    headphones.input = false;
    headphones.volume = 0.3f;
    f.client->add(200, headphones);
    f.client->devices.erase(100);
    f.client->defaultOutput = 200;
    f.ducker->restore();
    EXPECT_FLOAT_EQ(*f.client->devices[200].volume, 0.6f);
}

TEST(AudioDucker, BluetoothAndUnreadableOutputs) {
    DuckFixture bt(0.6f, T::bluetooth);
    bt.ducker->duck();
    EXPECT_FLOAT_EQ(*bt.volume(), 0.6f);
    ASSERT_TRUE(bt.ducker->active());
    bt.ducker->restore();
    EXPECT_FLOAT_EQ(*bt.volume(), 0.6f);

    DuckFixture unreadable(std::nullopt);
    unreadable.ducker->duck();
    EXPECT_TRUE(unreadable.suppression->isActive());
    EXPECT_EQ(std::get<MediaPauseSnapshot>(*unreadable.ducker->active()), (MediaPauseSnapshot{true, false}));
    unreadable.ducker->restore();
    EXPECT_FALSE(unreadable.suppression->isActive());

    // Channel volumes only: the mean is saved and both channels written.
    DuckFixture channels(std::nullopt);
    channels.client->devices[100].channels = {{1, 0.4f}, {2, 0.6f}};
    channels.ducker->duck();
    EXPECT_FLOAT_EQ(channels.client->devices[100].channels[1], 0.1f);
    channels.ducker->restore();
    EXPECT_FLOAT_EQ(channels.client->devices[100].channels[2], 0.5f);
}

TEST(AudioDucker, VolumeSavedBeforeADuckIsRestoredAtTheNextLaunch) {
    DuckFixture f(0.6f);
    f.mode = VoiceAudioDuckMode::mute;
    f.ducker->duck();
    ASSERT_EQ(f.records->saved, (SavedDuck{"speakers", 0.6f, 0.0f}));
    // The process dies here; the next run starts a fresh ducker over the same record.
    AudioDucker next(
        f.client, [] { return VoiceAudioDuckMode::mute; }, f.media, nullptr, f.suppression, f.records);
    next.restoreAfterCrash();
    EXPECT_FLOAT_EQ(*f.volume(), 0.6f);
    EXPECT_FALSE(f.records->saved);
    next.restoreAfterCrash();  // nothing left
    EXPECT_FLOAT_EQ(*f.volume(), 0.6f);

    // The user turned it up since: left alone, record dropped.
    f.records->saved = SavedDuck{"speakers", 0.3f, 0.0f};
    next.restoreAfterCrash();
    EXPECT_FLOAT_EQ(*f.volume(), 0.6f);
    EXPECT_FALSE(f.records->saved);
}

TEST(AudioDucker, FileRecordSurvivesAndModeReadsMuteByDefault) {
    QTemporaryDir dir;
    FileDuckRecordStore store(dir.path() + "/Ducked output.json");
    EXPECT_FALSE(store.load());
    store.save({"alsa_output.pci", 0.55f, 0.1f});
    EXPECT_EQ(FileDuckRecordStore(dir.path() + "/Ducked output.json").load(),
              (SavedDuck{"alsa_output.pci", 0.55f, 0.1f}));
    store.clear();
    EXPECT_FALSE(store.load());

    tessaline::Preferences prefs(dir.path() + "/p.conf");
    const QString key = tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceAudioDuckMode);
    EXPECT_EQ(VoiceSettings::audioDuckMode(prefs), VoiceAudioDuckMode::mute);
    for (const auto& [text, mode] :
         {std::pair{"duck", VoiceAudioDuckMode::duck}, std::pair{"off", VoiceAudioDuckMode::off},
          std::pair{"Duck", VoiceAudioDuckMode::mute}, std::pair{"loud", VoiceAudioDuckMode::mute}}) {
        prefs.setValue(key, QString::fromLatin1(text));
        EXPECT_EQ(VoiceSettings::audioDuckMode(prefs), mode) << text;
    }
}
