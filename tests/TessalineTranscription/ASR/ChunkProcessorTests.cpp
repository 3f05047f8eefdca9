#include "TessalineTranscription/ASR/ChunkProcessor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline;
using Entry = ChunkProcessor::TokenEntry;
using Plan = ChunkProcessor::ChunkPlan;

namespace {
ChunkProcessor processorFor(int64_t totalSamples) {
    ChunkProcessor p;
    p.totalSamples = totalSamples;
    return p;
}

// Token ids of a merged list.
std::vector<int64_t> ids(const std::vector<Entry>& entries) {
    std::vector<int64_t> out;
    for (const auto& e : entries) out.push_back(e.token);
    return out;
}

// A vocabulary of words: 1 "▁the", 2 "▁The", 3 "▁cat", 4 "▁sat", 5 "▁on", 6 "▁mat", 7 "ter" (continues a word),
// 8 "." (punctuation), 9 "s".
const Vocabulary& words() {
    static const Vocabulary v{
        {1, QStringLiteral("\u2581the")}, {2, QStringLiteral("\u2581The")}, {3, QStringLiteral("\u2581cat")},
        {4, QStringLiteral("\u2581sat")}, {5, QStringLiteral("\u2581on")},  {6, QStringLiteral("\u2581mat")},
        {7, QStringLiteral("ter")},       {8, QStringLiteral(".")},         {9, QStringLiteral("s")}};
    return v;
}
}  // namespace

TEST(ChunkProcessorTests, PlansWithTheManagersSettings) {
    EXPECT_EQ(processorFor(240001).makePlans(),
              (std::vector<Plan>{{0, 238080, false, 0}, {215040, 240001, true, 1280}}));
    EXPECT_EQ(processorFor(320000).makePlans(),
              (std::vector<Plan>{{0, 238080, false, 0}, {206080, 320000, true, 1280}}));
    const auto sixty = processorFor(960000).makePlans();
    ASSERT_EQ(sixty.size(), 5u);
    const int64_t starts[] = {0, 206080, 412160, 618240, 824320};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sixty[i].chunkStart, starts[i]);
        EXPECT_EQ(sixty[i].contextSamples, i == 0 ? 0 : 1280);
    }
    EXPECT_EQ(sixty.back().chunkEnd, 960000);
    EXPECT_TRUE(sixty.back().isLastChunk);
    EXPECT_TRUE(processorFor(0).makePlans().empty());
}

TEST(ChunkProcessorTests, PreparedChunkCarriesContextAndFrames) {
    ChunkProcessor p = processorFor(320000);
    std::vector<float> recording(320000, 0.0f);
    for (size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<float>(i % 1000) / 1000.0f;
    p.samples = recording;
    const auto chunk = p.prepareChunk({206080, 320000, true, 1280});
    ASSERT_TRUE(chunk.has_value());
    // The last chunk is encoded at its own length (whole encoder frames), not padded to a window.
    EXPECT_EQ(chunk->padded.size(), 115200u);
    EXPECT_EQ(chunk->originalLength, 320000 - 206080 + 1280);
    EXPECT_FLOAT_EQ(chunk->padded[0], p.samples[206080 - 1280]);
    EXPECT_FLOAT_EQ(chunk->padded.back(), p.samples.back());
    const auto ragged = p.prepareChunk({206080, 319000, true, 1280});
    ASSERT_TRUE(ragged.has_value());
    EXPECT_EQ(ragged->padded.size(), 115200u);
    EXPECT_FLOAT_EQ(ragged->padded[static_cast<size_t>(ragged->originalLength)], 0.0f);
    EXPECT_EQ(chunk->actualFrames, (320000 - 206080 + 1279) / 1280);
    EXPECT_EQ(chunk->contextFrames, 1);
    EXPECT_EQ(chunk->globalFrameOffset, 206080 / 1280);
}

TEST(ChunkProcessorTests, ChunksThatDoNotOverlapInWordsAreJoinedWhole) {
    const ChunkProcessor::Seam seam{161, 186};
    const std::vector<Entry> left{{1, 10, 1}, {3, 20, 1}};
    const std::vector<Entry> right{{4, 190, 1}, {5, 200, 1}};
    EXPECT_EQ(ids(ChunkProcessor::mergeChunks(left, right, seam, nullptr)), (std::vector<int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(ids(ChunkProcessor::mergeChunks({}, right, seam, nullptr)), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(ids(ChunkProcessor::mergeChunks(left, {}, seam, nullptr)), (std::vector<int64_t>{1, 3}));
}

// The overlap is frames 161 to 186 (its middle 173.5); a left entry has confidence 1 and a right one
// 0.5, so each case tells which window every kept word came from.
TEST(ChunkProcessorTests, AWordHeardByBothWindowsIsKeptOnceFromTheOneItLiesDeeperIn) {
    const ChunkProcessor::Seam seam{161, 186};
    const auto starts = ChunkProcessor::wordBoundaryTokens(words());
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> left, right;  // token, frame
        std::vector<std::pair<int64_t, float>> merged;         // token, confidence
    };
    const std::vector<Case> cases{
        {"same frame, left of the middle", {{1, 150}, {3, 170}}, {{3, 170}, {4, 178}}, {{1, 1}, {3, 1}, {4, .5f}}},
        {"same frame, right of the middle", {{1, 150}, {3, 176}}, {{3, 176}, {4, 190}}, {{1, 1}, {3, .5f}, {4, .5f}}},
        {"a frame apart across the middle", {{3, 173}}, {{3, 174}}, {{3, 1}}},
        {"a frame apart the other way", {{3, 174}}, {{3, 173}}, {{3, 1}}},
        {"two frames apart across the middle", {{3, 175}}, {{3, 173}}, {{3, .5f}}},
        // Begun before the right window: it hears the rest from its first frame.
        {"straddles the right window's start", {{1, 158}, {3, 170}}, {{1, 161}, {3, 170}}, {{1, 1}, {3, 1}}},
        {"its tail alone in the right window", {{1, 150}, {3, 170}}, {{7, 161}, {3, 170}}, {{1, 1}, {3, 1}}},
        {"cut off by the left window's end", {{1, 150}, {6, 185}}, {{6, 184}, {5, 190}}, {{1, 1}, {6, .5f}, {5, .5f}}},
        {"heard by the left alone, its own half", {{1, 165}}, {{4, 180}}, {{1, 1}, {4, .5f}}},
        {"heard by the left alone, deep in the right", {{1, 165}, {5, 182}}, {{4, 178}}, {{1, 1}, {4, .5f}}},
        {"heard by the right alone, deep in the left", {{1, 166}}, {{5, 162}, {4, 178}}, {{1, 1}, {4, .5f}}},
        // "the cat sat the cat sat": a repetition is not the overlap, wherever its copies lie.
        {"a phrase said twice over the seam",
         {{1, 150}, {3, 156}, {4, 162}, {1, 168}, {3, 174}},
         {{4, 162}, {1, 168}, {3, 174}, {4, 180}},
         {{1, 1}, {3, 1}, {4, 1}, {1, 1}, {3, .5f}, {4, .5f}}},
        {"the phrase's second copy after the seam",
         {{1, 160}, {3, 166}, {4, 172}},
         {{1, 160}, {3, 166}, {4, 172}, {1, 190}, {3, 196}, {4, 202}},
         {{1, 1}, {3, 1}, {4, 1}, {1, .5f}, {3, .5f}, {4, .5f}}},
        {"a word again one word later",
         {{3, 170}, {4, 174}, {3, 178}},
         {{4, 174}, {3, 178}, {5, 182}},
         {{3, 1}, {4, .5f}, {3, .5f}, {5, .5f}}},
        // "▁mat" cut short by the left window: the right's "▁mat ter s" comes whole.
        {"a word of several tokens",
         {{1, 150}, {6, 180}, {7, 181}},
         {{6, 180}, {7, 181}, {9, 182}},
         {{1, 1}, {6, .5f}, {7, .5f}, {9, .5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> left, right;
        for (const auto& [token, frame] : c.left) left.push_back({token, frame, 1});
        for (const auto& [token, frame] : c.right) right.push_back({token, frame, .5f});
        std::vector<std::pair<int64_t, float>> merged;
        for (const Entry& e : ChunkProcessor::mergeChunks(left, right, seam, &starts))
            merged.emplace_back(e.token, e.confidence);
        EXPECT_EQ(merged, c.merged);
    }
}

TEST(ChunkProcessorTests, SeamsLieWhereThePlansOverlap) {
    const auto plans = processorFor(960000).makePlans();
    const auto seam = ChunkProcessor::seamBetween(plans[0], plans[1]);
    EXPECT_EQ(seam.from, 206080 / 1280);
    EXPECT_EQ(seam.to, 238080 / 1280);
}

TEST(ChunkProcessorTests, CombineOrdersTimestampsAndDropsInWordPunctuation) {
    const auto p = processorFor(320000);
    Vocabulary v = words();
    const std::unordered_set<int64_t> punctuation{8};
    // Two chunks that do not overlap in time; a "." before "ter" (inside a word) goes, a final "." stays,
    // one before a word start stays.
    const std::vector<std::vector<Entry>> chunks{{{1, 10, 1}, {8, 12, 1}, {7, 13, 1}},
                                                 {{8, 190, 1}, {3, 191, 1}, {8, 192, 1}}};
    const auto merged = p.combine(chunks, v, punctuation);
    EXPECT_EQ(ids(merged), (std::vector<int64_t>{1, 7, 8, 3, 8}));
    for (size_t i = 1; i < merged.size(); ++i) EXPECT_GE(merged[i].timestamp, merged[i - 1].timestamp);

    const std::vector<std::vector<Entry>> unordered{{{1, 10, 1}, {3, 9, 1}}};
    const auto single = p.combine(unordered, v, punctuation);
    EXPECT_EQ(single[1].timestamp, 10);
}
