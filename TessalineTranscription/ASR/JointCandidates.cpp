#include "TessalineTranscription/ASR/JointCandidates.h"

#include "TessalineTranscription/ASR/ASRConfig.h"
#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/ModelArrays.h"
#include "TessalineTranscription/ASR/TdtDecoderV3.h"

namespace tessaline {

namespace ml = platform::ml;

JointCandidates jointCandidates(const AsrModels& models, std::span<const float> samples) {
    AsrManager manager;
    manager.initialize(models);
    const auto encoded = manager.encodeSamples(samples, std::nullopt, InferenceLengthPolicy{});
    const EncoderFrameView view(encoded.encoderOutput, encoded.encoderSequenceLength);
    ml::MultiArray blank({1, 1}, ml::DataType::Int32);
    blank.data<int32_t>()[0] = static_cast<int32_t>(ASRConfig::defaultConfig().tdtConfig.blankId);
    ml::MultiArray one({1}, ml::DataType::Int32);
    one.data<int32_t>()[0] = 1;
    const auto primed = models.decoder->prediction(
        ml::DictionaryFeatureProvider{{"targets", blank},
                                      {"target_length", one},
                                      {"h_in", ml::MultiArray({2, 1, 640}, ml::DataType::Float32)},
                                      {"c_in", ml::MultiArray({2, 1, 640}, ml::DataType::Float32)}});
    ml::MultiArray decoderStep({1, 640, 1}, ml::DataType::Float32);
    TdtDecoderV3::prepareDecoderStep(primed.featureValue("decoder"), decoderStep);
    ml::MultiArray encoderStep({1, 1024, 1}, ml::DataType::Float32);
    JointCandidates out;
    for (int64_t frame = 0; frame < view.count; ++frame) {
        view.copyFrame(frame, encoderStep.data<float>(), 1);
        const auto answer = models.joint->prediction(
            ml::DictionaryFeatureProvider{{"encoder_step", encoderStep}, {"decoder_step", decoderStep}});
        const auto ids = answer.featureValue("top_k_ids");
        const auto logits = answer.featureValue("top_k_logits");
        auto& frameIds = out.ids.emplace_back();
        auto& frameLogits = out.logits.emplace_back();
        for (int64_t k = 0; k < ids.count(); ++k) {
            frameIds.push_back(static_cast<int32_t>(ids.value(k)));
            frameLogits.push_back(static_cast<float>(logits.value(k)));
        }
    }
    return out;
}

}  // namespace tessaline
