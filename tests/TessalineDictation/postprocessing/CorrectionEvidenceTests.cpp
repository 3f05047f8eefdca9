#include "TessalineDictation/postprocessing/CorrectionEvidence.h"
#include "TessalineDictation/postprocessing/TypedCorrectionReplay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tessaline::CorrectionCandidate;
using tessaline::CorrectionEvidence;
using tessaline::TypedCorrectionReplay;
using tessaline::TypedKey;
using tessaline::WordReplacement;

namespace {

// A small dictionary standing in for the spell checker.
const QSet<QString> realWords{u"there"_s, u"their"_s, u"car"_s,    u"over"_s,  u"is"_s,
                              u"the"_s,   u"a"_s,     u"accept"_s, u"except"_s};
const auto isReal = [](const QString& w) { return realWords.contains(w); };

CorrectionCandidate cand(QString o, QString c, std::optional<QString> prev = {}, std::optional<QString> next = {}) {
    return {std::move(o), std::move(c), std::move(prev), std::move(next)};
}

TEST(Evidence, UnknownWordsAndFormChangesAreLearnedAtOnce) {
    CorrectionEvidence e;
    const auto kube = cand(u"Kubernetis"_s, u"Kubernetes"_s, u"run"_s, u"here"_s);
    EXPECT_EQ(e.record(kube, isReal), kube);  // unchanged, context kept
    EXPECT_EQ(e.record(cand(u"iphone"_s, u"iPhone"_s), [](const QString&) { return true; }),
              cand(u"iphone"_s, u"iPhone"_s));
    EXPECT_TRUE(e.pairs.isEmpty());
}

TEST(Evidence, RealWordPairsNeedTwoSightingsAndTakeSharedContext) {
    struct Case {
        const char* name;
        CorrectionCandidate first, second, promoted;
    };
    const Case cases[] = {
        {"same next word", cand(u"there"_s, u"their"_s, u"over"_s, u"car"_s),
         cand(u"There"_s, u"their"_s, u"is"_s, u"car"_s), cand(u"there car"_s, u"their car"_s)},
        {"same previous word", cand(u"there"_s, u"their"_s, u"over"_s, u"car"_s),
         cand(u"there"_s, u"their"_s, u"over"_s, u"is"_s), cand(u"over there"_s, u"over their"_s)},
        {"nothing shared", cand(u"there"_s, u"their"_s, u"a"_s, u"car"_s), cand(u"there"_s, u"their"_s),
         cand(u"there"_s, u"their"_s)},
    };
    for (const auto& c : cases) {
        CorrectionEvidence e;
        EXPECT_EQ(e.record(c.first, isReal), std::nullopt) << c.name;
        ASSERT_EQ(e.pairs.size(), 1) << c.name;
        EXPECT_EQ(e.pairs[0].sightings, 1);
        EXPECT_EQ(e.pairs[0].trigger, u"there"_s);
        EXPECT_EQ(e.record(c.second, isReal), c.promoted) << c.name;
        EXPECT_TRUE(e.pairs.isEmpty()) << c.name;  // promoted pairs leave the evidence
    }
}

TEST(Evidence, SurvivalsHoldPromotionBack) {
    CorrectionEvidence e;
    e.record(cand(u"there"_s, u"their"_s), isReal);
    e.recordSurvivals(u"over there now"_s, u"Over there, now"_s);
    e.recordSurvivals(u"there"_s, u"elsewhere"_s);  // not in the final text: no survival
    ASSERT_EQ(e.pairs[0].survivals, 1);
    e.pairs[0].survivals = 2;
    EXPECT_EQ(e.record(cand(u"there"_s, u"their"_s), isReal), std::nullopt);  // 2 sightings, 2 survivals
    EXPECT_EQ(e.record(cand(u"there"_s, u"their"_s), isReal), cand(u"there"_s, u"their"_s));
}

TEST(Evidence, KeepsAtMostTwoHundredPairsDroppingTheStalest) {
    CorrectionEvidence e;
    const auto anyReal = [](const QString&) { return true; };
    for (int k = 0; k < 200; ++k) e.record(cand(u"word%1"_s.arg(k), u"other%1"_s.arg(k)), anyReal);
    ASSERT_EQ(e.pairs.size(), 200);
    // a sighting of an existing pair moves it to the end and drops nothing
    e.pairs[0].survivals = 5;  // keeps it from being promoted
    e.record(cand(u"word0"_s, u"other0"_s), anyReal);
    ASSERT_EQ(e.pairs.size(), 200);
    EXPECT_EQ(e.pairs.last().trigger, u"word0"_s);
    EXPECT_EQ(e.pairs.first().trigger, u"word1"_s);
    // a new pair drops the front one
    e.record(cand(u"fresh"_s, u"fresher"_s), anyReal);
    ASSERT_EQ(e.pairs.size(), 200);
    EXPECT_EQ(e.pairs.first().trigger, u"word2"_s);
    EXPECT_EQ(e.pairs.last().trigger, u"fresh"_s);
}

TEST(Evidence, ForgetMergeAndJson) {
    CorrectionEvidence e;
    e.pairs = {{u"there"_s, u"their"_s, 1, 0, {{u"a"_s, {}}}},
               {u"accept"_s, u"except"_s, 1, 0, {}},
               {u"there"_s, u"they're"_s, 1, 0, {}}};
    CorrectionEvidence other;
    other.pairs = {{u"accept"_s, u"except"_s, 2, 1, {{{}, u"x"_s}, {{}, u"y"_s}}}, {u"new"_s, u"knew"_s, 1, 0, {}}};
    e.merge(other);
    ASSERT_EQ(e.pairs.size(), 4);
    EXPECT_EQ(e.pairs[2], (CorrectionEvidence::Pair{u"accept"_s, u"except"_s, 3, 1, {{{}, u"x"_s}, {{}, u"y"_s}}}));
    EXPECT_EQ(e.pairs[3].trigger, u"new"_s);

    EXPECT_EQ(CorrectionEvidence::fromJson(toJson(e)), e);
    EXPECT_EQ(
        QJsonDocument(toJson(CorrectionEvidence{{{u"t"_s, u"r"_s, 1, 0, {{u"p"_s, {}}}}}}))
            .toJson(QJsonDocument::Compact),
        R"({"pairs":[{"recent":[{"previous":"p"}],"replacement":"r","sightings":1,"survivals":0,"trigger":"t"}]})");
    const QJsonObject missing{{u"pairs"_s, QJsonArray{QJsonObject{{u"trigger"_s, u"t"_s}}}}};
    EXPECT_THROW(CorrectionEvidence::fromJson(missing), tessaline::CorrectionEvidenceDecodingError);

    e.forget(u" There\n"_s);
    ASSERT_EQ(e.pairs.size(), 2);
    EXPECT_EQ(e.pairs[0].trigger, u"accept"_s);
}

TEST(Evidence, AuditDropsDemotesAndKeeps) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const auto result = CorrectionEvidence::audit({WordReplacement::raw(a, {u"their"_s, u"kubernetis"_s}, u"there"_s),
                                                   WordReplacement::raw(b, {u"accept"_s, u"over"_s}, u"Acceptify"_s)},
                                                  isReal);
    // kubernetis -> there is not a correction; their -> there is demoted; the entry disappears
    ASSERT_EQ(result.kept.size(), 1);
    EXPECT_EQ(result.kept[0], WordReplacement::raw(b, {u"accept"_s}, u"Acceptify"_s));  // a name stays
    ASSERT_EQ(result.demoted.pairs.size(), 1);
    EXPECT_EQ(result.demoted.pairs[0], (CorrectionEvidence::Pair{u"their"_s, u"there"_s, 1, 0, {{}}}));
}

TEST(Replay, FollowsTypingUntilItCannot) {
    TypedCorrectionReplay r(u"helo"_s);
    r.handle(TypedKey::backspace());
    r.handle(TypedKey::character(u"l"_s));
    r.handle(TypedKey::character(u"o"_s));
    EXPECT_EQ(r.current, u"hello"_s);
    EXPECT_TRUE(r.hasEdits());
    r.handle(TypedKey::submit());
    EXPECT_TRUE(r.isSubmitted);
    EXPECT_EQ(r.current, u"hello"_s);

    TypedCorrectionReplay back(u"ab"_s);
    back.handle(TypedKey::character(u"c"_s));
    back.handle(TypedKey::backspace());
    EXPECT_FALSE(back.hasEdits());

    TypedCorrectionReplay accent(u"cafe\u0301 \U0001F44D\U0001F3FD"_s);
    accent.handle(TypedKey::backspace());  // the thumb and its skin tone
    EXPECT_EQ(accent.current, u"cafe\u0301 "_s);
    accent.handle(TypedKey::backspace());
    accent.handle(TypedKey::backspace());  // e with its accent
    EXPECT_EQ(accent.current, u"caf"_s);

    TypedCorrectionReplay empty(QString{});
    empty.handle(TypedKey::backspace());
    EXPECT_EQ(empty.current, std::nullopt);
    empty.handle(TypedKey::character(u"x"_s));
    EXPECT_EQ(empty.current, std::nullopt);

    TypedCorrectionReplay arrow(u"x"_s);
    arrow.handle(TypedKey::unmodellable());
    EXPECT_EQ(arrow.current, std::nullopt);
    EXPECT_FALSE(arrow.hasEdits());
}

}  // namespace
