#include "Corvella/brief/BriefPanel.h"
#include "tests/Corvella/brief/BriefFixture.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;

namespace {
struct BriefViewsTest : BriefTest {
    brief::BriefPanel* panel = nullptr;

    void SetUp() override {
        BriefTest::SetUp();
        BriefDirectorPanel();
    }
    void BriefDirectorPanel() {
        brief::BriefDirector::Dependencies deps;
        deps.library = library.get();
        deps.intelligence = &intelligence;
        deps.recorder = [this]() -> BriefRecorder* { return &recorder; };
        deps.profile = [this] { return storedProfile; };
        deps.clock = &clock;
        deps.prefs = &prefs;
        deps.profileFolder = home.path() + u"/Profile"_qs;
        deps.makePanel = [this](brief::BriefDirector& d) {
            auto made = std::make_unique<brief::BriefPanel>(d, prefs, std::make_unique<platform::FakePanelWindowing>(),
                                                            [] { return QGuiApplication::primaryScreen(); });
            panel = made.get();
            return made;
        };
        director = std::make_unique<brief::BriefDirector>(std::move(deps));
    }
    void paint() {
        testsupport::spinUntil([] { return false; }, 300ms);
    }
    QQuickItem* find(const QString& text) const {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            if (item->isVisible() && item->property("text").toString() == text) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = walk(child)) return found;
            return nullptr;
        };
        QQuickItem* root = panel->window()->rootObject();
        return root ? walk(root) : nullptr;
    }
    // With CORVELLA_BRIEF_SHOTS set, a picture of the panel over a mid-grey desktop.
    void shot(const QString& name) {
        const QString folder = qEnvironmentVariable("CORVELLA_BRIEF_SHOTS");
        if (folder.isEmpty()) return;
        paint();
        QImage image = panel->window()->grabWindow();
        QImage framed(image.size(), QImage::Format_ARGB32);
        framed.fill(QColor(0x6B7078));
        QPainter painter(&framed);
        painter.drawImage(0, 0, image);
        painter.end();
        framed.save(folder + u'/' + name);
    }
};
}  // namespace

TEST_F(BriefViewsTest, ThePanelShowsEveryStageAndFollowsTheCard) {
    startMeeting();
    ASSERT_TRUE(panel);
    paint();
    ASSERT_TRUE(panel->isVisible());
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->window()->x() + 400, visible.right() + 1 + 20);
    EXPECT_TRUE(find(u"Working out what this call is"_qs));
    EXPECT_TRUE(find(u"Listening"_qs));
    shot(u"brief-listening.png"_qs);

    server.readings = {{readingAnswer(u"Who signs off on the budget?\nWhen does the pilot start?\nWhat would stop "
                                      u"them saying yes?"_qs,
                                      u"LIVE\nANSWER | Yes, the pilot can start on the 3rd"_qs),
                        1s}};
    say(500);
    director->readNow();
    advance(2s);
    paint();
    EXPECT_TRUE(find(u"3 still to ask"_qs));
    EXPECT_TRUE(find(u"Yes, the pilot can start on the 3rd"_qs));
    EXPECT_TRUE(find(u"When does the pilot start?"_qs));
    const int tall = panel->window()->height();
    shot(u"brief-live.png"_qs);

    director->toggleCollapsed();
    paint();
    EXPECT_FALSE(find(u"When does the pilot start?"_qs)) << "the folded list is gone";
    EXPECT_LT(panel->window()->height(), tall) << "the panel follows the card's height";
    director->toggleCollapsed();

    server.debriefs = {
        {u"SCORE\n4\nVERDICT\nThe pilot date was agreed and the budget owner named.\nWENT WELL\n- "
         u"Asked who signs\nMISSED\n- Never tested the timeline"_qs,
         1s}};
    stopMeeting();
    advance(1s);
    paint();
    EXPECT_TRUE(find(u"How it went"_qs));
    EXPECT_TRUE(find(u"Kept with the note."_qs));
    shot(u"brief-rated.png"_qs);

    director->close();
    paint();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(prefs.string(u"meeting_brief_origin"_qs)) << "the panel remembers where it was";
}
