#pragma once

#include "TessalineTranscription/ASR/AsrModels.h"

#include <span>
#include <vector>

namespace tessaline {

// The joint's top candidates on every encoder frame of `samples`, with the prediction network primed
// on the blank: what two forms of one release are compared by (the same ids on the same frames
// read the same words).
struct JointCandidates {
    std::vector<std::vector<int32_t>> ids;
    std::vector<std::vector<float>> logits;
};
JointCandidates jointCandidates(const AsrModels& models, std::span<const float> samples);

}  // namespace tessaline
