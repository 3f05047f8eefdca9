#include "Corvella/capture/CaptureFeed.h"

#include "TessalineErrors/Signposts.h"

#include <algorithm>

namespace corvella {

void CaptureFeed::push(const float* interleaved, std::size_t frames, const platform::audio::AudioFormat& format) {
    if (!(format == format_) || channels_.size() != format.channelCount) {
        format_ = format;
        channels_.assign(format.channelCount, std::vector<float>(blockFrames, 0.0f));
        pointers_.clear();
        for (auto& c : channels_) pointers_.push_back(c.data());
    }
    const std::size_t channelCount = channels_.size();
    if (channelCount == 0) return;
    // Handed on at once, never held back: a source that pauses must not strand its last frames.
    for (std::size_t offset = 0; offset < frames; offset += blockFrames) {
        const std::size_t take = std::min(blockFrames, frames - offset);
        for (std::size_t c = 0; c < channelCount; ++c) {
            float* dst = channels_[c].data();
            const float* src = interleaved + offset * channelCount + c;
            for (std::size_t i = 0; i < take; ++i) dst[i] = src[i * channelCount];
        }
        sink_(tessaline::AudioPCMBuffer{format_.sampleRate, std::uint32_t(channelCount), std::uint32_t(take),
                                        pointers_.data()});
    }
}

tessaline::AudioCapturePipeline::FirstBufferCallback wrapFirstBuffer(FirstBufferAction action,
                                                                     tessaline::Clock& clock) {
    if (!action) return {};
    return [action = std::move(action), &clock](tessaline::Duration arrival) {
        tessaline::logMainActorLateness("capture live", arrival, clock);
        action();
    };
}

}  // namespace corvella
