#include "Corvella/reader/NoteBrief.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

namespace corvella::testing {
namespace {

NoteBrief briefOf(const char* json) {
    return NoteBrief::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(NoteBrief, ContentAndTheOrderOfAnsweredPoints) {
    const NoteBrief brief = briefOf(R"({"purpose":"Sell","points":[
        {"id":"00000000-0000-0000-0000-000000000001","text":"budget","coveredAt":125},
        {"id":"00000000-0000-0000-0000-000000000002","text":"timeline"},
        {"id":"00000000-0000-0000-0000-000000000003","text":"team","coveredAt":30},
        {"id":"00000000-0000-0000-0000-000000000004","text":"risks","coveredAt":30,"quote":"we worry"}],
        "debrief":{"score":4,"verdict":"","wentWell":["a","a"],"missed":[]},"unknownKey":1})");
    EXPECT_TRUE(brief.hasContent());
    QStringList covered;
    for (const auto& p : brief.coveredPoints()) covered << p.text;
    EXPECT_EQ(covered, (QStringList{u"team"_qs, u"risks"_qs, u"budget"_qs}));
    ASSERT_EQ(brief.openPoints().size(), 1);
    EXPECT_EQ(brief.openPoints().first().text, u"timeline"_qs);
    ASSERT_TRUE(brief.debrief);
    EXPECT_EQ(brief.debrief->score, 4);
    EXPECT_EQ(brief.debrief->wentWell, (QStringList{u"a"_qs, u"a"_qs}));
}

TEST(NoteBrief, ABlankBriefHasNoContentEvenWithADebrief) {
    struct Case {
        const char* json;
        bool content;
        std::optional<int> score;
    };
    const QList<Case> cases = {
        {R"({"purpose":"  \n ","points":[],"debrief":{"score":3,"verdict":"ok"}})", false, 3},
        {R"({"purpose":"x"})", true, std::nullopt},
        {R"({"points":[{"text":"p"}],"debrief":{"score":9}})", true, std::nullopt},
        {R"({"points":[{"text":"p"}],"debrief":{"score":2.5}})", true, std::nullopt},
        {R"({})", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const NoteBrief brief = briefOf(c.json);
        EXPECT_EQ(brief.hasContent(), c.content);
        EXPECT_EQ(brief.debrief ? brief.debrief->score : std::nullopt, c.score);
    }
}

}  // namespace
}  // namespace corvella::testing
