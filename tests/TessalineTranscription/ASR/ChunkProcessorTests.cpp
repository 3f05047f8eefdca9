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

TEST(ChunkProcessorTests, LaterChunkIsAppendedWithoutAlignment) {
    const auto p = processorFor(320000);
    const std::vector<Entry> left{{1, 10, 1}, {3, 20, 1}};
    const std::vector<Entry> right{{4, 21, 1}, {5, 30, 1}};
    EXPECT_EQ(ids(p.mergeChunks(left, right, nullptr, nullptr)), (std::vector<int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(ids(p.mergeChunks({}, right, nullptr, nullptr)), (std::vector<int64_t>{4, 5}));
}

TEST(ChunkProcessorTests, CaseFoldedOverlapAligns) {
    const auto p = processorFor(320000);  // window 2 s, tolerance 1 s
    const auto starts = ChunkProcessor::wordBoundaryTokens(words());
    const auto caseMap = ChunkProcessor::caseFoldMap(words());
    EXPECT_EQ(caseMap.at(2), 1);  // the lower-case spelling represents the group
    // Left ends "... the cat sat"; right starts "The cat sat on mat" (capitalised after the cut).
    const std::vector<Entry> left{{5, 100, 1}, {1, 150, 1}, {3, 155, 1}, {4, 160, 1}};
    const std::vector<Entry> right{{2, 150, 1}, {3, 156, 1}, {4, 160, 1}, {5, 170, 1}, {6, 175, 1}};
    EXPECT_EQ(ids(p.mergeChunks(left, right, &starts, &caseMap)), (std::vector<int64_t>{5, 1, 3, 4, 5, 6}));
    EXPECT_EQ(ids(p.mergeChunks(left, right, &starts, nullptr)).size(), 6u);  // the run "cat sat" still aligns
}

TEST(ChunkProcessorTests, SingleTokenZonesFallBackToMidpointCut) {
    const auto p = processorFor(320000);
    const auto starts = ChunkProcessor::wordBoundaryTokens(words());
    // Left: "▁the" at 100, "▁cat" at 120; right: "▁sat" at 118 and later tokens outside the zone.
    const std::vector<Entry> left{{1, 100, 1}, {3, 120, 1}};
    const std::vector<Entry> right{{4, 118, 1}, {5, 160, 1}};
    // The right zone holds one token. leftEnd 121 and rightStart 118 frames put the cut at 119.5 frames:
    // the left keeps what starts before it, the right gives what starts after it.
    const auto merged = p.mergeChunks(left, right, &starts, nullptr);
    EXPECT_EQ(ids(merged), (std::vector<int64_t>{1, 5}));
    // A cut inside a word moves on to the next word start, so the left keeps the whole word.
    const std::vector<Entry> inWord{{1, 100, 1}, {7, 120, 1}, {3, 121, 1}};
    EXPECT_EQ(ids(p.mergeChunks(inWord, right, &starts, nullptr)), (std::vector<int64_t>{1, 7, 5}));
}

TEST(ChunkProcessorTests, StraddlingWordIsTakenWholeFromTheRight) {
    const auto p = processorFor(320000);
    const auto starts = ChunkProcessor::wordBoundaryTokens(words());
    // Left: "the cat sat ma" (cut inside "mat" as "▁ma"? here "▁mat" then nothing); right: "cat sat ▁mat ter s".
    // Aligned: cat, sat, mat; right entry after the last aligned one ("ter") continues the word "▁mat".
    const std::vector<Entry> left{{1, 100, 1}, {3, 110, 1}, {4, 120, 1}, {6, 130, 1}};
    const std::vector<Entry> right{{3, 110, 0.5f}, {4, 120, 0.5f}, {6, 130, 0.5f}, {7, 131, 0.5f}, {9, 132, 0.5f}};
    const auto merged = p.mergeChunks(left, right, &starts, nullptr);
    EXPECT_EQ(ids(merged), (std::vector<int64_t>{1, 3, 4, 6, 7, 9}));
    // The word "▁mat ter s" comes from the right chunk (its confidences), not the left's "▁mat".
    EXPECT_FLOAT_EQ(merged[3].confidence, 0.5f);
}

TEST(ChunkProcessorTests, CombineOrdersTimestampsAndDropsInWordPunctuation) {
    const auto p = processorFor(320000);
    Vocabulary v = words();
    const std::unordered_set<int64_t> punctuation{8};
    // Two chunks that do not overlap in time; a "." before "ter" (inside a word) goes, a final "." stays,
    // one before a word start stays.
    const std::vector<std::vector<Entry>> chunks{{{1, 10, 1}, {8, 12, 1}, {7, 13, 1}},
                                                 {{8, 100, 1}, {3, 101, 1}, {8, 102, 1}}};
    const auto merged = p.combine(chunks, v, punctuation);
    EXPECT_EQ(ids(merged), (std::vector<int64_t>{1, 7, 8, 3, 8}));
    for (size_t i = 1; i < merged.size(); ++i) EXPECT_GE(merged[i].timestamp, merged[i - 1].timestamp);

    const std::vector<std::vector<Entry>> unordered{{{1, 10, 1}, {3, 9, 1}}};
    const auto single = p.combine(unordered, v, punctuation);
    EXPECT_EQ(single[1].timestamp, 10);
}
