#pragma once

#include "Corvella/capture/AudioCaptureBackend.h"
#include "TessalineDictation/Capture/AudioCapturePipeline.h"
#include "platform/audio/AudioSystem.h"

#include <functional>
#include <vector>

namespace corvella {

// Regroups the sound server's interleaved chunks into deinterleaved 1,024-frame buffers, the
// unit the pipeline converts and meters. Buffers are allocated once per format.
class CaptureFeed {
public:
    static constexpr std::size_t blockFrames = 1024;
    using Sink = std::function<void(const tessaline::AudioPCMBuffer&)>;

    explicit CaptureFeed(Sink sink) : sink_(std::move(sink)) {}

    void push(const float* interleaved, std::size_t frames, const platform::audio::AudioFormat& format);

private:
    void deliver(std::size_t frames);

    Sink sink_;
    platform::audio::AudioFormat format_;
    std::vector<std::vector<float>> channels_;
    std::vector<const float*> pointers_;
    std::size_t filled_ = 0;
};

// Reports the main thread's lateness as "capture live", then runs the caller's action.
tessaline::AudioCapturePipeline::FirstBufferCallback wrapFirstBuffer(FirstBufferAction action, tessaline::Clock& clock);

}  // namespace corvella
