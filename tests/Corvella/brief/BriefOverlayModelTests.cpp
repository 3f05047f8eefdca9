#include "Corvella/brief/BriefOverlayModel.h"
#include "Corvella/brief/BriefPanelGeometry.h"
#include "tests/Corvella/brief/BriefFixture.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;

TEST(BriefPanelPlacement, DefaultRememberedAndFittedPlaces) {
    namespace G = BriefPanelGeometry;
    const QRect visible(0, 32, 1920, 1048);
    const QPoint top = G::defaultTopLeft(visible);
    EXPECT_EQ(top.x() + G::panelWidth, 1920 + 20) << "the panel reaches 20 beyond the right edge";
    EXPECT_EQ(top.y() + G::marginTop, 32 + 14) << "the card's top is 14 below the visible top";

    const int h = 371, primary = 1080;
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(G::rememberedTopLeft(u"1200,700"_qs, h, primary, {screen}), QPoint(1200, primary - 700 - h));
    EXPECT_EQ(G::originText(QPoint(1200, primary - 700 - h), h, primary), u"1200,700"_qs);
    for (const QString& bad : {u"1200"_qs, u"x,y"_qs, u"1,2,3"_qs, u""_qs})
        EXPECT_FALSE(G::rememberedTopLeft(bad, h, primary, {screen})) << bad.toStdString();
    EXPECT_FALSE(G::rememberedTopLeft(u"3000,700"_qs, h, primary, {screen})) << "a display that is gone";
    EXPECT_TRUE(G::rememberedTopLeft(u"-35,700"_qs, h, primary, {screen})) << "within 1 point of the edge";
    EXPECT_FALSE(G::rememberedTopLeft(u"-36,700"_qs, h, primary, {screen}));

    EXPECT_EQ(G::fittedHeight(300.2), 371);
    EXPECT_EQ(G::fittedHeight(300.6), 371);
    EXPECT_EQ(G::fittedHeight(301.2), 372);
}

TEST_F(BriefTest, TheOverlayReadsTheDirectorsState) {
    brief::BriefOverlayModel model(director.get());
    EXPECT_EQ(model.statusLine(), u"Listening"_qs);
    server.readings = {
        {readingAnswer(u"Who signs?\nWhen?\nHow much?"_qs, u"COVERED\n1 | Dana signs it off herself"_qs), 1s},
        {readingAnswer(u"Who signs?\nWhen?\nHow much?"_qs, u"COVERED\n1 | Dana signs it off herself"_qs), 1s}};
    startMeeting();
    EXPECT_TRUE(model.showsAsk());
    say(500);
    advance(3s);
    EXPECT_EQ(model.statusLine(), u"3 still to ask"_qs);
    EXPECT_EQ(model.aimLine(), u"Agree the launch"_qs);
    recorder.transcript += u" Dana signs it off herself "_qs + QString(300, u'w');
    recorder.elapsedNow = 65.6;
    advance(47s);
    EXPECT_EQ(model.openPoints().size(), 2);
    ASSERT_EQ(model.coveredPoints().size(), 1);
    EXPECT_EQ(model.coveredPoints()[0].toMap()[u"quote"_qs], u"Dana signs it off herself"_qs);

    const QVariantList whos = model.whoOptions();
    EXPECT_EQ(whos[1].toMap()[u"symbol"_qs], u"checkmark"_qs) << "the current who";
    EXPECT_EQ(whos[0].toMap()[u"symbol"_qs], u"sparkle.magnifyingglass"_qs);
    model.choosePurpose(u"review"_qs);
    EXPECT_EQ(model.kindTitle(), u"Client · Review"_qs);

    stopMeeting();
    EXPECT_EQ(model.statusLine(), u"Scoring the call"_qs);
    EXPECT_FALSE(model.showsAsk());
    EXPECT_TRUE(model.openPoints().isEmpty()) << "the list shows only while live";
}
