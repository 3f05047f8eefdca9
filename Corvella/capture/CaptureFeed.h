#pragma once

#include "Corvella/capture/AudioCaptureBackend.h"
#include "TessalineDictation/Capture/AudioCapturePipeline.h"
#include "platform/audio/AudioSystem.h"

#include <functional>
#include <vector>

namespace corvella {

// Turns the sound server's interleaved chunks into deinterleaved buffers of at most 1,024 frames,
// the unit the pipeline converts and meters. Buffers are allocated once per format.
class CaptureFeed {
public:
    static constexpr std::size_t blockFrames = 1024;
    using Sink = std::function<void(const tessaline::AudioPCMBuffer&)>;

    explicit CaptureFeed(Sink sink) : sink_(std::move(sink)) {}

    void push(const float* interleaved, std::size_t frames, const platform::audio::AudioFormat& format);

private:
    Sink sink_;
    platform::audio::AudioFormat format_;
    std::vector<std::vector<float>> channels_;
    std::vector<const float*> pointers_;
};

// Reports the main thread's lateness as "capture live", then runs the caller's action.
tessaline::AudioCapturePipeline::FirstBufferCallback wrapFirstBuffer(FirstBufferAction action, tessaline::Clock& clock);

}  // namespace corvella
