#include "Corvella/capture/CaptureFeed.h"

#include "TessalineErrors/Signposts.h"

#include <algorithm>

namespace corvella {

void CaptureFeed::push(const float* interleaved, std::size_t frames, const platform::audio::AudioFormat& format) {
    if (!(format == format_) || channels_.size() != format.channelCount) {
        if (filled_) deliver(filled_);
        format_ = format;
        channels_.assign(format.channelCount, std::vector<float>(blockFrames, 0.0f));
        pointers_.clear();
        for (auto& c : channels_) pointers_.push_back(c.data());
    }
    const std::size_t channelCount = channels_.size();
    if (channelCount == 0) return;
    std::size_t offset = 0;
    while (offset < frames) {
        const std::size_t take = std::min(blockFrames - filled_, frames - offset);
        for (std::size_t c = 0; c < channelCount; ++c) {
            float* dst = channels_[c].data() + filled_;
            const float* src = interleaved + offset * channelCount + c;
            for (std::size_t i = 0; i < take; ++i) dst[i] = src[i * channelCount];
        }
        filled_ += take;
        offset += take;
        if (filled_ == blockFrames) deliver(blockFrames);
    }
}

void CaptureFeed::deliver(std::size_t frames) {
    tessaline::AudioPCMBuffer buffer{format_.sampleRate, std::uint32_t(channels_.size()), std::uint32_t(frames),
                                     pointers_.data()};
    filled_ = 0;
    sink_(buffer);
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
