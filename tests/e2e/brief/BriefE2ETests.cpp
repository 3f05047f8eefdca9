#include "servertrust/PinnedSession.h"
#include "servertrust/ServiceEnvironment.h"
#include "tests/Corvella/brief/BriefFixture.h"
#include "tests/e2e/server/TestHttpsServer.h"
#include "tests/servertrust/TestPKI.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;
using tessaline::PinnedSession;

namespace {
// The server's answers over loopback HTTPS: readings, one cue and a debrief, each by what was asked.
QByteArray briefServerAnswer(const TestHttpsServer::Request& r, QStringList& seen) {
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    if (r.path == "/v1/coach") {
        seen << u"cue"_qs;
        return TestHttpsServer::response(
            200,
            R"({"cue":{"moment":"price","say":"Tie the price to the hours saved","next":"Ask what a week costs"}})");
    }
    const QString prompt = body.value(u"prompt"_qs).toString();
    QString text;
    if (prompt.startsWith(u"You are given a conversation that has ended"_qs)) {
        seen << u"debrief"_qs;
        text =
            u"SCORE\n4\nVERDICT\nThe pilot was agreed for May.\nWENT WELL\n- Asked who signs\nMISSED\n- Never "
            u"asked about the budget\nTHEIR BUSINESS\nBuilds booking software for clinics."_qs;
    } else {
        seen << u"reading"_qs;
        text =
            u"WHO\nPROSPECT\nPURPOSE\nPROPOSE\nCONFIDENCE\nHIGH\nAIM\nAgree a paid pilot\nASK\nWho signs the "
            u"order?\nWhat would the pilot cost them?"_qs;
    }
    return TestHttpsServer::response(200, QJsonDocument(QJsonObject{{u"text"_qs, text}}).toJson());
}
}  // namespace

// A whole call on the system clock: the brief reads the transcript through the real client, asks for a
// cue, and at the end the note holds the call record, the brief and the scored debrief.
TEST(BriefE2E, AWholeCallLeavesItsBriefCallRecordAndDebriefInTheNote) {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs(home.path() + u"/prefs.ini"_qs);
    prefs.setValue(u"meeting_brief_enabled"_qs, true);
    prefs.setValue(u"meeting_coach_enabled"_qs, true);
    NotesLibrary library(NoteStore{home.path() + u"/library/Notes"_qs, false}, NotesLocation::local,
                         NotesLibrary::Environment{&tessaline::Clock::system(), &prefs, {}});

    TestHttpsServer server(TestPKI::shared().leafServerConfiguration());
    TestPKI::shared().trustLoopbackServers();
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QStringList seen;
    server.handler = [&](const TestHttpsServer::Request& r) -> std::optional<QByteArray> {
        return briefServerAnswer(r, seen);
    };
    EnhancementClient client;
    client.session = std::make_shared<PinnedSession>(30);
    client.secret = u"e2e-signing-key"_qs;
    client.deviceIDProvider = [] { return u"0123456789abcdef0123456789abcdef"_qs; };
    client.consent = [](EnhancementClient::Purpose) { return true; };
    client.baseURL = QUrl(u"https://localhost:%1"_qs.arg(server.serverPort()));
    MeetingIntelligence intelligence(client);

    FakeBriefRecorder recorder;
    QList<Profile> learnt;
    brief::BriefDirector::Dependencies deps;
    deps.library = &library;
    deps.intelligence = &intelligence;
    deps.recorder = [&]() -> BriefRecorder* { return &recorder; };
    deps.profile = [] { return Profile{}; };
    deps.updateProfile = [&](const Profile& p) { learnt << p; };
    deps.prefs = &prefs;
    deps.profileFolder = home.path() + u"/Profile"_qs;
    brief::BriefDirector director(std::move(deps));

    Note note;
    note.kind = NoteKind::meeting;
    note.title = u"Pilot proposal"_qs;
    note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc();
    library.saveNote(note, false);
    recorder.note = note.id;
    recorder.phaseNow = MeetingRecorder::Phase::recording;
    recorder.transcript = u"We would like to start a pilot in May, and Dana signs the order. "_qs.repeated(8);
    director.followPhaseChange(MeetingRecorder::Phase::recording);

    ASSERT_TRUE(
        testsupport::spinUntil([&] { return director.stage().kind == brief::BriefDirector::Stage::Kind::live; }, 20s));
    EXPECT_EQ(director.brief().aim, u"Agree a paid pilot"_qs);
    EXPECT_EQ(director.kindState(), brief::BriefDirector::KindState::open);
    director.chooseKind(CallWho::client, CallPurpose::propose);
    director.readNow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return director.cue().has_value(); }, 20s));
    EXPECT_EQ(director.cue()->say, u"Tie the price to the hours saved"_qs);

    Note finished = *library.lookupNote(note.id);
    finished.body = recorder.transcript;
    library.saveNote(finished, false);
    recorder.phaseNow = MeetingRecorder::Phase::idle;
    director.followPhaseChange(MeetingRecorder::Phase::idle);
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return director.stage().kind == brief::BriefDirector::Stage::Kind::rated; }, 20s));

    testsupport::await(library.drain());
    QFile file(home.path() + u"/library/Notes/"_qs + note.id.toString(QUuid::WithoutBraces).toUpper() +
               u"/note.json"_qs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject briefJson = stored.value(u"brief"_qs).toObject();
    EXPECT_EQ(briefJson.value(u"purpose"_qs).toString(), u"Agree a paid pilot"_qs);
    EXPECT_EQ(briefJson.value(u"call"_qs).toObject().value(u"purpose"_qs).toString(), u"propose"_qs);
    EXPECT_EQ(briefJson.value(u"points"_qs).toArray().size(), 2);
    EXPECT_EQ(briefJson.value(u"debrief"_qs).toObject().value(u"score"_qs).toInt(), 4);
    EXPECT_FALSE(briefJson.value(u"debrief"_qs).toObject().contains(u"business"_qs));
    const QJsonObject record = stored.value(u"callRecord"_qs).toObject();
    EXPECT_TRUE(record.value(u"userChangedKind"_qs).toBool());
    EXPECT_EQ(record.value(u"settled"_qs).toObject().value(u"who"_qs).toString(), u"client"_qs);
    EXPECT_EQ(record.value(u"firstRead"_qs).toObject().value(u"purpose"_qs).toString(), u"propose"_qs);
    ASSERT_EQ(learnt.size(), 1);
    EXPECT_EQ(learnt[0].whatYouDo, u"Builds booking software for clinics."_qs);
    EXPECT_TRUE(seen.contains(u"cue"_qs));
    EXPECT_EQ(seen.last(), u"debrief"_qs);
}
