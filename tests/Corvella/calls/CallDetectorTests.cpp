#include "Corvella/calls/CallDetector.h"

#include <gtest/gtest.h>

#include <QMap>

namespace corvella::calls {
namespace {

using namespace std::chrono_literals;
using platform::audio::CaptureClient;

class MapResolver final : public ApplicationResolver {
public:
    QMap<std::int64_t, DesktopApplication> byPid;
    int lookups = 0;
    std::optional<DesktopApplication> applicationFor(std::int64_t pid) override {
        ++lookups;
        if (!byPid.contains(pid)) return std::nullopt;
        return byPid.value(pid);
    }
    std::optional<DesktopApplication> application(const QString&) override { return std::nullopt; }
};

constexpr std::int64_t ownPid = 100;
constexpr std::int64_t zoomPid = 201;
constexpr std::int64_t firefoxPid = 202;
constexpr std::int64_t editorPid = 203;
constexpr std::int64_t teamsPid = 204;

class CallDetectorTest : public ::testing::Test {
protected:
    tessaline::ManualClock clock;
    std::shared_ptr<platform::audio::FakeCaptureClientList> clients =
        std::make_shared<platform::audio::FakeCaptureClientList>();
    std::shared_ptr<MapResolver> apps = std::make_shared<MapResolver>();
    CallDetector detector{{clients, apps, &clock, ownPid}, 6s, 20s};
    QList<QString> events;

    void SetUp() override {
        apps->byPid[ownPid] = {u"zoom"_qs, u"Zoom"_qs, {}};  // even posing as a call app, it is ours
        apps->byPid[zoomPid] = {u"Zoom"_qs, u"Zoom Workplace"_qs, {}};
        apps->byPid[firefoxPid] = {u"firefox-esr"_qs, u"Firefox ESR"_qs, {}};
        apps->byPid[editorPid] = {u"org.gnome.TextEditor"_qs, u"Text Editor"_qs, {}};
        apps->byPid[teamsPid] = {u"teams-for-linux"_qs, u"Teams"_qs, {}};
        detector.onCallBegan = [this](const Call& c) { events << u"began "_qs + c.name; };
        detector.onCallEnded = [this](const Call& c) { events << u"ended "_qs + c.name; };
    }

    void recording(std::initializer_list<std::int64_t> pids) {
        clients->clients.clear();
        std::uint32_t index = 0;
        for (std::int64_t pid : pids) clients->clients.push_back(CaptureClient{index++, pid, true, true});
        clients->emitChange();
    }
    void advance(double seconds) {
        clock.advance(std::chrono::duration_cast<tessaline::Duration>(std::chrono::duration<double>(seconds)));
    }
};

TEST_F(CallDetectorTest, ConfirmsAtSixSecondsAndReleasesAtTwenty) {
    detector.startWatching();
    recording({zoomPid});
    EXPECT_EQ(detector.candidate(), (Call{u"Zoom"_qs, u"Zoom Workplace"_qs}));
    advance(5.9);
    EXPECT_FALSE(detector.inCall());
    advance(0.1);
    ASSERT_TRUE(detector.inCall());
    EXPECT_EQ(events, QList<QString>{u"began Zoom Workplace"_qs});
    EXPECT_EQ(detector.currentCallName(), u"Zoom Workplace"_qs);

    recording({});
    advance(19.9);
    EXPECT_TRUE(detector.inCall());
    advance(0.1);
    EXPECT_FALSE(detector.inCall());
    EXPECT_EQ(events, (QList<QString>{u"began Zoom Workplace"_qs, u"ended Zoom Workplace"_qs}));
    EXPECT_FALSE(detector.isPolling()) << "no poll without a call or a candidate";
}

TEST_F(CallDetectorTest, ShortHoldsAndShortPausesMakeNoCallbacks) {
    detector.startWatching();
    recording({zoomPid});
    advance(5);
    recording({});
    advance(30);
    EXPECT_TRUE(events.isEmpty()) << "a hold under 6 s is never a call";
    EXPECT_FALSE(detector.candidate());

    recording({zoomPid});
    advance(6);
    recording({});
    advance(15);
    recording({zoomPid});  // back within 20 s: the same call goes on
    advance(60);
    EXPECT_EQ(events, QList<QString>{u"began Zoom Workplace"_qs});
}

TEST_F(CallDetectorTest, WhoCountsAsAHolder) {
    struct Case {
        const char* what;
        std::vector<CaptureClient> clients;
        std::optional<QString> holder;
    };
    const std::vector<Case> cases{
        {"own process", {{0, ownPid, true, true}}, std::nullopt},
        {"not a call application", {{0, editorPid, true, true}}, std::nullopt},
        {"corked stream", {{0, zoomPid, true, false}}, std::nullopt},
        {"no process id", {{0, std::nullopt, false, true}}, std::nullopt},
        {"unknown process", {{0, 999, true, true}}, std::nullopt},
        {"browser", {{0, firefoxPid, true, true}}, u"firefox-esr"_qs},
        {"first in list order wins", {{0, firefoxPid, true, true}, {1, zoomPid, true, true}}, u"firefox-esr"_qs},
        {"skips to the next qualifying",
         {{0, editorPid, true, true}, {1, teamsPid, true, true}},
         u"teams-for-linux"_qs},
    };
    for (const Case& c : cases) {
        CallDetector fresh{{clients, apps, &clock, ownPid}, 6s, 20s};
        clients->clients = c.clients;
        fresh.evaluate();
        const auto candidate = fresh.candidate();
        EXPECT_EQ(candidate ? std::optional(candidate->bundleIdentifier) : std::nullopt, c.holder) << c.what;
    }
}

TEST_F(CallDetectorTest, TableIdentifiers) {
    struct Case {
        QString id;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {u"us.zoom.xos"_qs, u"us.zoom.xos"_qs},
        {u"US.ZOOM.XOS"_qs, u"us.zoom.xos"_qs},
        {u"com.google.Chrome.helper"_qs, u"com.google.Chrome"_qs},
        {u"COM.GOOGLE.CHROME.HELPER.Renderer"_qs, u"com.google.Chrome"_qs},
        {u"com.google.Chromeless"_qs, std::nullopt},
        {u"us.zoom.Zoom"_qs, u"us.zoom.xos"_qs},
        {u"firefox-esr"_qs, u"org.mozilla.firefox"_qs},
        {u"chromium"_qs, u"com.google.Chrome"_qs},
        {u"org.gnome.TextEditor"_qs, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CallDetector::tableIdentifier(c.id), c.expected) << c.id.toStdString();
}

TEST_F(CallDetectorTest, ASecondApplicationTakesOverWithoutAnEnd) {
    detector.startWatching();
    recording({zoomPid});
    advance(6);
    recording({teamsPid});
    EXPECT_EQ(detector.call()->name, u"Zoom Workplace"_qs);
    advance(5.9);
    EXPECT_EQ(detector.call()->name, u"Zoom Workplace"_qs);
    advance(0.1);
    EXPECT_EQ(detector.call()->name, u"Teams"_qs);
    EXPECT_EQ(events, (QList<QString>{u"began Zoom Workplace"_qs, u"began Teams"_qs}));
}

TEST_F(CallDetectorTest, PollingNoticesAStreamThatChangedUnannounced) {
    detector.startWatching();
    recording({zoomPid});
    advance(6);
    // The server's word of the end gets lost: the 2 s poll still sees it.
    clients->clients.clear();
    advance(2);
    advance(20);
    EXPECT_FALSE(detector.inCall());
    EXPECT_EQ(events.last(), u"ended Zoom Workplace"_qs);
}

TEST_F(CallDetectorTest, StopWatchingForgetsQuietlyAndLeavesNothingInstalled) {
    detector.startWatching();
    detector.startWatching();
    EXPECT_EQ(clients->watcherCount(), 1);
    recording({zoomPid});
    advance(6);
    detector.stopWatching();
    EXPECT_FALSE(detector.inCall());
    EXPECT_EQ(clients->watcherCount(), 0);
    EXPECT_FALSE(detector.isPolling());
    const int reads = clients->listReads;
    clients->emitChange();
    advance(60);
    EXPECT_EQ(clients->listReads, reads) << "nothing runs after stopWatching";
    EXPECT_EQ(events, QList<QString>{u"began Zoom Workplace"_qs});
}

TEST_F(CallDetectorTest, AStreamListThatCannotBeWatchedLeavesTheDetectorInert) {
    clients->refuseWatching = true;
    clients->clients = {{0, zoomPid, true, true}};
    detector.startWatching();
    EXPECT_FALSE(detector.isWatching());
    EXPECT_EQ(clients->listReads, 0);
    clients->refuseWatching = false;
    detector.startWatching();
    EXPECT_TRUE(detector.candidate());
}

}  // namespace
}  // namespace corvella::calls
