#include "Corvella/engines/CtcGreedyDecoder.h"
#include "Corvella/engines/TranscriptSegmenter.h"

#include <gtest/gtest.h>

using namespace corvella;
using tessaline::TokenTiming;
namespace ml = platform::ml;

namespace {

const QString M = QString(QChar(0x2581));

TokenTiming piece(QString token, double start, double end) {
    return {std::move(token), 0, start, end, 1.0f};
}

std::vector<TranscriptSegment> segment(const std::vector<TokenTiming>& timings, double duration = 20) {
    return TranscriptSegmenter::segments(timings, QStringLiteral("whole text"), duration);
}

}  // namespace

TEST(TranscriptSegmenterTests, SentenceEndsOnlyBeforeAWordStart) {
    // Three words and a full stop form one segment; the fourth word starts the next.
    EXPECT_EQ(segment({piece(M + "one", 0, 0.2), piece(M + "two", 0.2, 0.4), piece(M + "three", 0.4, 0.6),
                       piece(".", 0.6, 0.7), piece(M + "four", 0.7, 0.9)}),
              (std::vector<TranscriptSegment>{{"one two three.", 0, 0.7}, {"four", 0.7, 0.9}}));
    // "3.5": the full stop and the digit after it do not begin words, so the run holds.
    EXPECT_EQ(segment({piece(M + "3", 0, 0.1), piece(".", 0.1, 0.2), piece("5", 0.2, 0.3)}),
              (std::vector<TranscriptSegment>{{"3.5", 0, 0.3}}));
    // Pieces of the word marker's other spelling (a leading space) also begin words.
    EXPECT_EQ(segment({piece(" so.", 0, 0.2), piece(" yes", 0.2, 0.3)}).size(), 2u);
}

TEST(TranscriptSegmenterTests, PauseAndLengthThresholdsIncludeEquality) {
    struct Case {
        double gap;
        size_t segments;
    };
    for (const auto& c : {Case{0.6, 2}, Case{0.59, 1}, Case{0.64, 2}}) {
        SCOPED_TRACE(c.gap);
        // Frame-based times (multiples of 0.08 s) carry rounding errors.
        EXPECT_EQ(segment({piece(M + "a", 0.08, 0.32), piece(M + "b", 0.32 + c.gap, 0.32 + c.gap + 0.24)}).size(),
                  c.segments);
    }
    // A piece that does not begin a word never ends the run, however long the pause.
    EXPECT_EQ(segment({piece(M + "a", 0, 0.2), piece("b", 3, 3.2)}).size(), 1u);

    // Seven seconds of words without pauses: split at the first word ending 6 s or more after the start.
    std::vector<TokenTiming> words;
    for (int i = 0; i < 14; ++i) words.push_back(piece(M + "w", i * 0.5, i * 0.5 + 0.5));
    const auto parts = segment(words);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_DOUBLE_EQ(parts[0].end, 5.5);
    EXPECT_DOUBLE_EQ(parts[1].start, 5.5);
    EXPECT_DOUBLE_EQ(parts[1].end, 7.0);
}

TEST(TranscriptSegmenterTests, EmptyRunsFallBackToTheWholeText) {
    EXPECT_EQ(segment({}, 2.5), (std::vector<TranscriptSegment>{{"whole text", 0, 2.5}}));
    EXPECT_EQ(segment({piece(M, 0, 0.1), piece(M + M, 0.1, 0.2)}, 1.0),
              (std::vector<TranscriptSegment>{{"whole text", 0, 1.0}}));
}

namespace {

// Logits [1, frames, classes] with each frame's best class set high.
ml::MultiArray logits(const std::vector<int64_t>& best, int64_t classes) {
    ml::MultiArray array({1, static_cast<int64_t>(best.size()), classes}, ml::DataType::Float32);
    for (size_t t = 0; t < best.size(); ++t) array.setValue(static_cast<int64_t>(t) * classes + best[t], 5.0);
    return array;
}

}  // namespace

TEST(CtcGreedyDecoderTests, BestPathCollapsesRepeatsAndDropsBlanks) {
    const int64_t vocabulary = 9;  // blank is class 9
    struct Case {
        std::vector<int64_t> best;
        int64_t frameCount;
        std::vector<int64_t> tokens;
        std::vector<int64_t> frames;
    };
    const std::vector<Case> cases{
        {{5, 5, 9, 5, 7, 7}, 6, {5, 5, 7}, {0, 3, 4}},
        {{0, 0, 9}, 3, {0}, {0}},  // the previous class starts at -1, not 0
        {{5, 7, 8}, 2, {5, 7}, {0, 1}},
        {{5, 7}, 10, {5, 7}, {0, 1}},  // clamped to the logits' frames
        {{5, 7}, 0, {}, {}},
        {{5, 7}, -3, {}, {}},
        {{}, 4, {}, {}},
    };
    for (const auto& c : cases) {
        const auto result = CtcGreedyDecoder::decode(logits(c.best, vocabulary + 1), vocabulary, c.frameCount);
        EXPECT_EQ(result.tokens, c.tokens);
        EXPECT_EQ(result.frames, c.frames);
    }
}

TEST(CtcGreedyDecoderTests, TiesGoToTheLowestClass) {
    ml::MultiArray array({1, 2, 4}, ml::DataType::Float32);
    for (int64_t i = 0; i < 8; ++i) array.setValue(i, 1.0);  // frame 0: all equal
    array.setValue(4 + 2, 3.0);
    array.setValue(4 + 1, 3.0);  // frame 1: classes 1 and 2 tie
    EXPECT_EQ(CtcGreedyDecoder::decode(array, 3, 2).tokens, (std::vector<int64_t>{0, 1}));
}

TEST(CtcGreedyDecoderTests, StridedLogitsDecodeLikePackedOnes) {
    // Classes along the last dimension with a gap: class stride 2, frame stride 10.
    std::vector<float> storage(3 * 10, -1.0f);
    const std::vector<int64_t> best{2, 4, 1};
    for (int64_t t = 0; t < 3; ++t) storage[static_cast<size_t>(t * 10 + best[static_cast<size_t>(t)] * 2)] = 4.0f;
    const auto strided = ml::MultiArray::wrap(storage.data(), {1, 3, 5}, ml::DataType::Float32, {30, 10, 2}, {});
    const auto result = CtcGreedyDecoder::decode(strided, 4, 3);
    EXPECT_EQ(result.tokens, (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(result.frames, (std::vector<int64_t>{0, 2}));
}

TEST(CtcGreedyDecoderTests, RefusesWrongShapesSizesAndTypes) {
    using Code = CtcDecodeErrorCode;
    auto failure = [](const ml::MultiArray& array, int64_t vocabulary) -> std::pair<Code, QString> {
        try {
            CtcGreedyDecoder::decode(array, vocabulary, 10);
        } catch (const CtcGreedyDecoder::DecodeError& e) {
            return {e.kind(), e.message()};
        }
        return {};
    };
    EXPECT_EQ(failure(ml::MultiArray({2, 3, 5}, ml::DataType::Float32), 4),
              std::make_pair(Code::unexpectedShape,
                             QStringLiteral("CTC logits had shape [2, 3, 5], expected [1, frames, vocabulary].")));
    EXPECT_EQ(failure(ml::MultiArray({3, 5}, ml::DataType::Float32), 4).first, Code::unexpectedShape);
    EXPECT_EQ(failure(ml::MultiArray({1, 3, 6}, ml::DataType::Float32), 4),
              std::make_pair(Code::vocabularyMismatch,
                             QStringLiteral("CTC logits carry 6 classes but the vocabulary has 5. "
                                            "The model and vocab.json are from different versions.")));
    EXPECT_EQ(failure(ml::MultiArray({1, 3, 5}, ml::DataType::Float16), 4),
              std::make_pair(Code::unexpectedDataType, QStringLiteral("CTC logits were float16, expected float32.")));
    EXPECT_EQ(failure(ml::MultiArray({1, 3, 5}, ml::DataType::Float64), 4).first, Code::unexpectedDataType);
}
