#include "Corvella/capture/AudioCaptureBackend.h"
#include "Corvella/capture/AudioDeviceClient.h"
#include "Corvella/capture/CaptureFeed.h"
#include "Corvella/capture/CaptureSessionBackend.h"
#include "platform/audio/FakeAudioSystem.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

using namespace corvella;
using platform::audio::DeviceChange;
using platform::audio::DeviceInfo;
using platform::audio::FakeAudioSystem;

namespace {

DeviceInfo source(std::uint32_t index, const QString& name, double rate, std::uint32_t channels,
                  const QString& bus = "usb") {
    DeviceInfo d;
    d.index = index;
    d.name = name;
    d.description = name + " mic";
    d.bus = bus;
    d.format = {rate, channels};
    return d;
}

struct Stores {
    ThreadSafeAudioBuffer buffer;
    ThreadSafeAudioLevel level;
    ThreadSafeAudioBands bands{10};
};

}  // namespace

TEST(VoiceRecorderError, MessagesAsShown) {
    EXPECT_EQ(VoiceRecorderError::invalidInputFormat(48000, 2).message(), "Invalid audio input format: 48000.0Hz, 2ch");
    EXPECT_EQ(VoiceRecorderError::invalidInputFormat(0, 0).message(), "Invalid audio input format: 0.0Hz, 0ch");
    EXPECT_EQ(VoiceRecorderError::invalidInputFormat(44100.5, 1).message(),
              "Invalid audio input format: 44100.5Hz, 1ch");
    EXPECT_EQ(VoiceRecorderError::tapInstallFailed("x").message(), "Couldn’t start recording. Try again.");
    EXPECT_EQ(VoiceRecorderError::captureDeviceUnavailable().message(), "Selected microphone is unavailable.");
}

TEST(CaptureFeed, SplitsInterleavedChunksIntoDeinterleavedBlocks) {
    std::vector<std::pair<std::uint32_t, std::vector<float>>> blocks;
    CaptureFeed feed([&](const tessaline::AudioPCMBuffer& b) {
        std::vector<float> firsts;
        for (std::uint32_t c = 0; c < b.channelCount; ++c) firsts.push_back(b.floatChannelData[c][0]);
        blocks.emplace_back(b.frameLength, std::move(firsts));
    });
    std::vector<float> interleaved(1500 * 2);
    for (std::size_t i = 0; i < 1500; ++i) {
        interleaved[2 * i] = float(i);
        interleaved[2 * i + 1] = -float(i);
    }
    feed.push(interleaved.data(), 1500, {48000, 2});
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].first, 1024u);
    EXPECT_EQ(blocks[1].first, 476u) << "the rest is handed on at once";
    EXPECT_EQ(blocks[1].second, (std::vector<float>{1024, -1024}));
    feed.push(interleaved.data(), 10, {44100, 1});
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].first, 10u);
}

TEST(AudioEngineCaptureBackend, RecordsTheDefaultSourceAt16kHz) {
    auto system = std::make_shared<FakeAudioSystem>();
    Stores s;
    AudioEngineCaptureBackend backend(system);
    // No input at all says so in the user's words; a default that is not among the inputs is a
    // format the stream cannot take.
    try {
        backend.start(s.buffer, s.level, s.bands, 16000, nullptr);
        FAIL();
    } catch (const VoiceRecorderError& e) {
        EXPECT_EQ(e.kind(), VoiceRecorderErrorCode::captureDeviceUnavailable);
        EXPECT_EQ(e.message(), QStringLiteral("No microphone is connected."));
        EXPECT_EQ(system->openCalls(), 0);
    }
    system->setSources({source(0, "mic", 48000, 2)});
    system->setDefaultSource("speakers.monitor");
    try {
        backend.start(s.buffer, s.level, s.bands, 16000, nullptr);
        FAIL();
    } catch (const VoiceRecorderError& e) {
        EXPECT_EQ(e.kind(), VoiceRecorderErrorCode::invalidInputFormat);
        EXPECT_EQ(system->openCalls(), 0);
    }
    system->setDefaultSource("mic");
    int firstBuffers = 0;
    auto capture = backend.start(s.buffer, s.level, s.bands, 16000, [&] { ++firstBuffers; });
    EXPECT_TRUE(capture->isRunning());
    EXPECT_EQ(capture->installedFormat(), (AudioStreamFormat{48000, 2}));
    EXPECT_EQ(capture->deviceUID(), std::nullopt);
    system->push("", std::vector<float>(2048 * 2, 0.25f));
    EXPECT_EQ(s.buffer.count(), 2 * 341u);
    QCoreApplication::processEvents();
    EXPECT_EQ(firstBuffers, 1);

    int disturbances = 0;
    capture->setInterruptionHandler([&] { ++disturbances; });
    system->emitChange(DeviceChange::server);
    system->emitChange(DeviceChange::sinks);
    EXPECT_EQ(disturbances, 1) << "output changes are not the capture's business";
    system->setSources({source(0, "mic", 44100, 1)});
    EXPECT_EQ(capture->nominalFormat(), (AudioStreamFormat{44100, 1}));
    capture->setInterruptionHandler(nullptr);
    EXPECT_EQ(system->subscriberCount(), 0);
    capture->stop();
    capture->stop();
    EXPECT_FALSE(capture->isRunning());
    EXPECT_EQ(system->openStreamCount(), 0);

    system->failOpening("");
    try {
        backend.start(s.buffer, s.level, s.bands, 16000, nullptr);
        FAIL();
    } catch (const VoiceRecorderError& e) {
        EXPECT_EQ(e.kind(), VoiceRecorderErrorCode::tapInstallFailed);
        EXPECT_EQ(e.reason(), "refused");
    }
}

TEST(CaptureSessionCaptureBackend, PinnedMicrophoneLossAndRouting) {
    auto system = std::make_shared<FakeAudioSystem>();
    system->setSources({source(0, "builtin", 48000, 1, "pci"), source(1, "usb", 44100, 2)});
    system->setDefaultSource("builtin");
    Stores s;
    CaptureSessionCaptureBackend missing("nope", system);
    EXPECT_THROW(missing.start(s.buffer, s.level, s.bands, 16000, nullptr), VoiceRecorderError);
    EXPECT_EQ(system->openCalls(), 0) << "nothing is opened for an unknown device";

    CaptureSessionCaptureBackend usb("usb", system);
    auto capture = usb.start(s.buffer, s.level, s.bands, 16000, nullptr);
    EXPECT_EQ(capture->deviceUID(), "usb");
    EXPECT_EQ(capture->installedFormat(), (AudioStreamFormat{44100, 2}));
    // Lost without a handler: nothing observes it.
    system->loseStreams("usb");
    EXPECT_TRUE(capture->isRunning() == false) << "the stream itself ended";
    capture->stop();

    auto second = usb.start(s.buffer, s.level, s.bands, 16000, nullptr);
    int calls = 0;
    second->setInterruptionHandler([&] { ++calls; });
    system->setSources({source(0, "builtin", 48000, 1, "pci")});
    system->emitChange(DeviceChange::sources);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(second->isRunning());
    EXPECT_EQ(second->installedFormat(), (AudioStreamFormat{44100, 2})) << "formats still answer";
    second->setInterruptionHandler(nullptr);
    system->emitChange(DeviceChange::sources);
    EXPECT_EQ(calls, 1);
    second->stop();

    // Routed: a missing chosen microphone falls back to the default input without a device uid.
    int factoryCalls = 0;
    std::optional<QString> chosen = "usb";
    RoutedCaptureBackend routed([&] { return chosen; },
                                [&](const QString& uid) -> std::unique_ptr<AudioCaptureBackend> {
                                    ++factoryCalls;
                                    return std::make_unique<CaptureSessionCaptureBackend>(uid, system);
                                },
                                std::make_shared<AudioEngineCaptureBackend>(system));
    auto fallback = routed.start(s.buffer, s.level, s.bands, 16000, nullptr);
    EXPECT_EQ(fallback->deviceUID(), std::nullopt);
    EXPECT_EQ(factoryCalls, 1);
    fallback->stop();
    chosen.reset();
    routed.start(s.buffer, s.level, s.bands, 16000, nullptr)->stop();
    EXPECT_EQ(factoryCalls, 1) << "no chosen microphone, no device backend";
    EXPECT_EQ(routed.resolvedDeviceUID(), std::nullopt);
}

TEST(CaptureAudioDelegate, FormatShiftReportedOncePerDeparture) {
    ThreadSafeAudioBuffer buffer;
    ThreadSafeAudioLevel level;
    auto pipeline = std::make_shared<tessaline::AudioCapturePipeline>(
        48000, 16000, buffer, level, nullptr, tessaline::AudioLevelComputation::Config::defaultConfig,
        tessaline::dictationSpectrumConfig());
    std::vector<float> frames(512, 0.0f);
    const float* channels[2] = {frames.data(), frames.data()};
    auto at = [&](double rate, std::uint32_t ch) { return tessaline::AudioPCMBuffer{rate, ch, 512, channels}; };

    CaptureAudioDelegate delegate(pipeline, {48000, 1}, false);
    int shifts = 0;
    delegate.onFormatShift = [&] { ++shifts; };
    for (double rate : {48000.0, 44100.0, 44100.0, 44100.0}) delegate.receive(at(rate, 1));
    EXPECT_EQ(shifts, 1);
    delegate.receive(at(48000, 1));
    delegate.receive(at(44100, 1));
    EXPECT_EQ(shifts, 2);
    EXPECT_EQ(delegate.nominalFormat(), (AudioStreamFormat{44100, 1}));
    EXPECT_EQ(delegate.installedFormat(), (AudioStreamFormat{48000, 1}));

    CaptureAudioDelegate seeded(pipeline, {48000, 1}, true);
    seeded.onFormatShift = [&] { ++shifts; };
    seeded.receive(at(44100, 2));
    EXPECT_EQ(shifts, 2) << "the first buffer sets the baseline";
    EXPECT_EQ(seeded.installedFormat(), (AudioStreamFormat{44100, 2}));
}

TEST(LiveAudioDeviceClient, ReadsTheSoundServerThroughTheRules) {
    auto system = std::make_shared<FakeAudioSystem>();
    auto builtin = source(3, "alsa_input.pci", 48000, 2, "pci");
    auto bt = source(4, "bluez_input.headset", 16000, 1, "bluetooth");
    auto nullSource = source(5, "null", 48000, 1, "");
    nullSource.deviceClass = "abstract";
    auto noChannels = source(6, "odd", 48000, 0);
    system->setSources({builtin, bt, nullSource, noChannels});
    DeviceInfo sink;
    sink.index = 3;
    sink.name = "speakers";
    sink.description = "Speakers";
    sink.channelVolumes = {0.4f, 0.6f};
    sink.running = true;
    system->setSinks({sink});
    system->setDefaultSource("bluez_input.headset");
    system->setDefaultSink("speakers");

    LiveAudioDeviceClient client(system);
    const auto inputs = client.inputDeviceIDs();
    ASSERT_EQ(inputs.size(), 3u) << "a source without channels cannot record";
    EXPECT_EQ(client.allDeviceIDs().size(), 5u);
    EXPECT_EQ(client.transportType(inputs[0]), TransportType::builtIn);
    EXPECT_EQ(client.transportType(inputs[1]), TransportType::bluetooth);
    EXPECT_EQ(client.transportType(inputs[2]), TransportType::virtualDevice);
    EXPECT_EQ(client.deviceUID(*client.defaultInputDeviceID()), "bluez_input.headset");
    EXPECT_EQ(client.deviceName(inputs[0]), "alsa_input.pci mic");
    const auto out = client.defaultOutputDeviceID();
    ASSERT_TRUE(out);
    EXPECT_NE(*out, inputs[0]) << "inputs and outputs never share an id";
    EXPECT_TRUE(client.isRunningSomewhere(*out));
    EXPECT_FLOAT_EQ(*client.outputVolume(*out), 0.5f) << "no whole-device volume: mean of the channels";
    client.setOutputVolume(*out, 0.2f);
    EXPECT_EQ(system->volumeWrites(), (QStringList{"speakers:1=0.2", "speakers:2=0.2"}));
    EXPECT_EQ(client.deviceUID(999), std::nullopt);
    EXPECT_EQ(client.transportType(999), 0u);

    int calls = 0;
    client.observeDefaultInput([&] { ++calls; });
    client.observeDefaultInput([&] { ++calls; });
    EXPECT_EQ(system->subscriberCount(), 1);
    system->emitChange(DeviceChange::server);
    EXPECT_EQ(calls, 1);
    client.stopObservingDefaultInput();
    system->emitChange(DeviceChange::server);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(system->subscriberCount(), 0);
}
