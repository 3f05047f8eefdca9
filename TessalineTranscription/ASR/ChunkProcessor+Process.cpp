#include "TessalineTranscription/ASR/ASRError.h"
#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/ChunkProcessor.h"
#include "platform/ml/ModelConfiguration.h"

#include <malloc.h>
#include <future>

namespace tessaline {

ASRResult ChunkProcessor::process(AsrManager& manager, std::chrono::steady_clock::time_point startTime,
                                  const CancellationToken& cancellation) const {
    TdtDecoderState state = TdtDecoderState::make();
    AsrManager::RecoveryBudget budget{5};
    const auto plans = makePlans();

    // Chunk k + 1 encodes on a worker thread while chunk k decodes here, when there are cores for
    // both thread teams; else it encodes here, after chunk k (two teams on four cores spun against
    // each other: 60 s decoded in 3.2 s instead of 2.4 s; on eight, the two ways are even). The
    // thread ends with its chunk: a long-lived second thread keeps a second thread team, and with it
    // every later decode in the process ran at half speed.
    const auto launch =
        platform::ml::usableCores() >= 2 * platform::ml::intraOpThreads() ? std::launch::async : std::launch::deferred;
    struct EncodeAhead {
        std::shared_ptr<const PreparedChunk> prepared;
        std::future<AsrManager::EncodedChunk> outcome;
    };
    auto startEncode = [&](size_t k) {
        EncodeAhead ahead;
        if (auto prepared = prepareChunk(plans[k]))
            ahead.prepared = std::make_shared<const PreparedChunk>(std::move(*prepared));
        if (ahead.prepared) {
            auto chunk = ahead.prepared;
            ahead.outcome = std::async(launch, [&manager, chunk] {
                return manager.encodeSamples(chunk->padded, chunk->originalLength, InferenceLengthPolicy{});
            });
        }
        return ahead;
    };

    std::vector<std::vector<TokenEntry>> lists;
    std::optional<EncodeAhead> current;
    if (!plans.empty()) current = startEncode(0);
    for (size_t k = 0; k < plans.size(); ++k) {
        EncodeAhead chunk = std::move(*current);
        current.reset();
        if (!chunk.prepared)
            throw ASRError::processingFailed(QStringLiteral("Chunk %1 produced no audio to encode").arg(k));
        if (!chunk.outcome.valid())
            throw ASRError::processingFailed(QStringLiteral("Chunk encode finished without a result"));
        const AsrManager::EncodedChunk encoded = chunk.outcome.get();
        if (k + 1 < plans.size()) current = startEncode(k + 1);

        state.reset();
        const PreparedChunk& prepared = *chunk.prepared;
        AsrManager::DecodeRequest request{
            encoded.encoderOutput, encoded.encoderSequenceLength, prepared.padded,      prepared.originalLength,
            prepared.actualFrames, prepared.contextFrames,        prepared.isLastChunk, prepared.globalFrameOffset};
        // The decoder counts frames from the context's start: the chunk's own first frame is frame
        // `contextFrames`, so that many come off the offset to place its tokens on the recording.
        request.globalFrameOffset -= prepared.contextFrames;
        const auto outcome = manager.decodeWithRecovery(request, state, budget, cancellation);
        const TdtHypothesis& h = outcome.hypothesis;
        std::vector<TokenEntry> entries;
        if (!h.ySequence.empty() && encoded.encoderSequenceLength != 0) {
            if (h.timestamps.size() != h.ySequence.size() || h.tokenConfidences.size() != h.ySequence.size())
                throw ASRError::processingFailed(
                    QStringLiteral("Token, timestamp, and confidence arrays are misaligned"));
            for (size_t i = 0; i < h.ySequence.size(); ++i)
                entries.push_back({h.ySequence[i], h.timestamps[i], h.tokenConfidences[i]});
        }
        lists.push_back(std::move(entries));
        if (plans[k].isLastChunk) break;
        // The chunk's small tensors were freed in the heaps of the threads that made them, and glibc
        // keeps each heap's freed blocks for reuse: without this the heaps together held several
        // chunks' worth over a long recording. The large ones are kept for the next chunk.
        malloc_trim(0);
    }

    const auto merged = combine(lists, manager.vocabulary(), manager.punctuationTokenIds());
    std::vector<int64_t> ids, timestamps;
    std::vector<float> confidences;
    for (const auto& e : merged) {
        ids.push_back(e.token);
        timestamps.push_back(e.timestamp);
        confidences.push_back(e.confidence);
    }
    const double processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    return manager.makeResult(ids, timestamps, confidences, {}, static_cast<int64_t>(samples.size()), {},
                              processingTime);
}

}  // namespace tessaline
