#include "TessalineTranscription/ASR/DecodeBias.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessaline;

TEST(DecodeBiasTests, LanguagesAndScripts) {
    EXPECT_EQ(Languages::fromRawValue(QStringLiteral("sr")), Language::serbian);
    EXPECT_EQ(Languages::script(Language::serbian), Script::cyrillic);
    EXPECT_EQ(Languages::fromRawValue(QStringLiteral("ja")), std::nullopt);
    EXPECT_EQ(Languages::allCases().size(), 18u);
    EXPECT_EQ(Languages::rawValue(Languages::allCases().front()), "en");
}

TEST(DecodeBiasTests, ScriptTests) {
    using namespace TokenLanguageFilter;
    struct Case {
        QString text;
        bool foreignToLatin;
        bool foreignToCyrillic;
    };
    const std::vector<Case> cases{
        {QStringLiteral("\u2581"), false, false},   {QStringLiteral("\u2581\u043f\u0440\u0438"), true, false},
        {QStringLiteral("\u2581abc"), false, true}, {QStringLiteral("caf\u00e9"), false, true},
        {QStringLiteral("\u20ac"), false, false},   {QStringLiteral("12,"), false, false},
        {QStringLiteral("\u2019"), true, true},     {QStringLiteral("\U0001F600"), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isForeignToLatin(c.text), c.foreignToLatin) << c.text.toStdString();
        EXPECT_EQ(isForeignToCyrillic(c.text), c.foreignToCyrillic) << c.text.toStdString();
    }
    const QString cyrillic = QStringLiteral("\u2581\u0434\u0430");
    EXPECT_FALSE(isOffScript(cyrillic, {Script::latin, Script::cyrillic}));
    EXPECT_TRUE(isOffScript(cyrillic, {Script::latin}));
}

TEST(DecodeBiasTests, LanguageFilterMarginAndProbability) {
    const Vocabulary vocabulary{
        {1, QStringLiteral("\u2581\u0434\u0430")}, {2, QStringLiteral("\u2581da")}, {3, QStringLiteral("\u2581x")}};
    const std::vector<int64_t> ids{1, 2, 3};
    const std::set<Script> latin{Script::latin};

    const std::vector<float> logits{5, 4, 1};
    const auto r =
        TokenLanguageFilter::replacement(ids, logits, vocabulary, latin, TokenLanguageFilter::corroboratedBiasMargin);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->token, 2);
    const double expected = std::exp(-1.0) / (1 + std::exp(-1.0) + std::exp(-4.0));
    EXPECT_NEAR(r->probability, expected, 1e-6);

    const std::vector<float> close{5, 4.01f, 1};
    EXPECT_TRUE(TokenLanguageFilter::replacement(ids, close, vocabulary, latin, 1.0f).has_value());
    EXPECT_FALSE(TokenLanguageFilter::replacement(ids, logits, vocabulary, latin, 1.0f).has_value());
    EXPECT_FALSE(TokenLanguageFilter::replacement(ids, logits, vocabulary, {}, 1.0f).has_value());
    EXPECT_FALSE(TokenLanguageFilter::replacement(ids, logits, vocabulary, latin, 0.0f).has_value());

    const std::vector<float> infiniteTop{INFINITY, 4, 1};
    const auto inf = TokenLanguageFilter::replacement(ids, infiniteTop, vocabulary, latin, 1.0f);
    ASSERT_TRUE(inf.has_value());
    EXPECT_EQ(inf->probability, 0.0f);
}

TEST(DecodeBiasTests, FrenchBlocklist) {
    Vocabulary vocabulary{{506, QStringLiteral("\u2581blocked")},
                          {1502, QStringLiteral("\u2581alsoblocked")},
                          {10, QStringLiteral("\u2581ok")},
                          {11, QStringLiteral("\u2581\u0434\u0430")}};
    const auto blocklist = TokenBlocklist::forVocabulary(vocabulary);
    ASSERT_TRUE(blocklist.has_value());
    EXPECT_EQ(blocklist->blockedIds, (std::unordered_set<int64_t>{506, 1502}));
    EXPECT_FALSE(TokenBlocklist::forVocabulary({{10, QStringLiteral("a")}}).has_value());

    const std::vector<int64_t> ids{506, 8192, 1502, 11, 10, 77};
    const std::vector<float> logits{9, 8.9f, 8.8f, 8.7f, 8.5f, 8.6f};
    const auto r = TokenBlocklist::replacement(506, ids, logits, vocabulary, 8192, *blocklist, 1.0f);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->token, 10);  // blank, blocked, Cyrillic and unknown ids are passed over

    // A blocked token whose candidates all fail the tests stays as it was.
    const std::vector<int64_t> none{8192, 1502, 11, 77};
    const std::vector<float> noneLogits{9, 8, 7, 6};
    EXPECT_FALSE(TokenBlocklist::replacement(506, none, noneLogits, vocabulary, 8192, *blocklist, 1.0f));
    EXPECT_FALSE(TokenBlocklist::replacement(10, ids, logits, vocabulary, 8192, *blocklist, 1.0f));
}
