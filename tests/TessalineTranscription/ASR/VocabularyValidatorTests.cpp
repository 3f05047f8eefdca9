#include "TessalineTranscription/ASR/VocabularyValidator.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {
// {"0": "t0", ...} over the given ids.
QByteArray vocabularyJson(const std::vector<int64_t>& ids) {
    QByteArray json = "{";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) json += ",";
        json += "\"" + QByteArray::number(static_cast<qlonglong>(ids[i])) + "\":\"t\"";
    }
    return json + "}";
}
std::vector<int64_t> range(int64_t from, int64_t to, std::optional<int64_t> skip = std::nullopt) {
    std::vector<int64_t> ids;
    for (int64_t i = from; i < to; ++i)
        if (i != skip) ids.push_back(i);
    return ids;
}
}  // namespace

TEST(VocabularyValidatorTests, RefusalsInCheckOrder) {
    struct Case {
        const char* name;
        QByteArray data;
        int64_t minimum;
        VocabularyError expected;
    };
    auto withNegative = range(0, 4096);
    withNegative.push_back(-1);
    const std::vector<Case> cases{
        {"empty object", "{}", 4096, VocabularyError::emptyVocabulary()},
        {"array", "[\"a\"]", 4096, VocabularyError::unparseable()},
        {"number value", "{\"0\": 1}", 1, VocabularyError::unparseable()},
        {"key with space", "{\"1 \": \"a\"}", 1, VocabularyError::unparseable()},
        {"only a sign", "{\"+\": \"a\"}", 1, VocabularyError::unparseable()},
        {"empty key", "{\"\": \"a\"}", 1, VocabularyError::unparseable()},
        {"out of range", "{\"99999999999999999999\": \"a\"}", 1, VocabularyError::unparseable()},
        {"not json", "{", 1, VocabularyError::unparseable()},
        {"small", vocabularyJson(range(0, 4095)), 4096, VocabularyError::suspiciousTokenCount(4095)},
        {"small with a gap", vocabularyJson(range(0, 100, 7)), 4096, VocabularyError::suspiciousTokenCount(99)},
        {"gap at 7", vocabularyJson(range(0, 4097, 7)), 4096, VocabularyError::missingContiguousIds(7)},
        {"no zero", vocabularyJson(range(1, 4097)), 4096, VocabularyError::missingContiguousIds(0)},
        {"negative id", vocabularyJson(withNegative), 4096, VocabularyError::missingContiguousIds(0)},
    };
    for (const auto& c : cases) {
        const auto result = VocabularyValidator::validate(c.data, c.minimum);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name << ": " << result.error().description().toStdString();
    }
}

TEST(VocabularyValidatorTests, AcceptsContiguousIdsWithSignsAndMinimum) {
    EXPECT_TRUE(VocabularyValidator::validate(vocabularyJson(range(0, 4095)), 4095).has_value());
    const auto full = VocabularyValidator::validate(vocabularyJson(range(0, 8192)));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), 8192u);
    const auto signed_ = VocabularyValidator::validate("{\"+0\": \"a\", \"1\": \"\u2581b\"}", 2);
    ASSERT_TRUE(signed_.has_value());
    EXPECT_EQ(signed_->at(1), QStringLiteral("\u2581b"));
}

TEST(VocabularyValidatorTests, PlainTextualForm) {
    EXPECT_EQ(VocabularyError::missingContiguousIds(17).description(), "missingContiguousIds(firstGap: 17)");
    EXPECT_EQ(VocabularyError::suspiciousTokenCount(12).description(), "suspiciousTokenCount(12)");
    EXPECT_EQ(VocabularyError::unparseable().description(), "unparseable");
    EXPECT_EQ(VocabularyError::emptyVocabulary().description(), "emptyVocabulary");
}
