#pragma once

#include "Corvella/brief/BriefDirector.h"
#include "Corvella/brief/BriefText.h"
#include "TessalineUtils/SettingsKey.h"
#include "tests/Corvella/library/LibraryFixture.h"

#include <QCoreApplication>
#include <deque>

namespace corvella::testing {

// What the director reads of the recorder, set by each test.
struct FakeBriefRecorder final : BriefRecorder {
    MeetingRecorder::Phase phaseNow = MeetingRecorder::Phase::idle;
    double elapsedNow = 0;
    QString transcript;
    std::optional<QUuid> note;
    int people = 2;
    QStringList domains;
    std::optional<QString> own;
    QStringList keys;
    bool call = true;

    MeetingRecorder::Phase phase() const override { return phaseNow; }
    double elapsed() const override { return elapsedNow; }
    QString liveTranscript() const override { return transcript; }
    std::optional<QUuid> noteID() const override { return note; }
    int participantCount() const override { return people; }
    QStringList attendeeDomains() const override { return domains; }
    std::optional<QString> ownDomain() const override { return own; }
    QStringList memoryKeys() const override { return keys; }
    bool isCall() const override { return call; }
};

struct FakeBriefPanel final : BriefPanelHost {
    int* shown;
    int* hidden;
    FakeBriefPanel(int* s, int* h) : shown(s), hidden(h) {}
    void show() override { ++*shown; }
    void rememberOrigin() override {}
    void orderOut() override { ++*hidden; }
};

// The server as the brief sees it: scripted answers, each after a delay on the manual clock.
struct ScriptedBriefServer {
    struct Answer {
        std::optional<QString> text;  // none: the client error below
        std::chrono::seconds delay{1};
        EnhancementClient::ErrorKind error = EnhancementClient::ErrorKind::server;
    };
    tessaline::ManualClock& clock;
    std::deque<Answer> readings;
    std::deque<Answer> debriefs;
    std::deque<std::optional<CoachCue>> cues;
    QStringList prompts;
    QStringList materials;
    int cueRequests = 0;

    MeetingIntelligence::Generate generate() {
        return [this](QString prompt, QString material, bool deep, EnhancementClient::Purpose, int,
                      tessaline::CancellationToken) -> QCoro::Task<QString> {
            prompts << prompt;
            materials << material;
            std::deque<Answer>& queue = deep ? debriefs : readings;
            Answer next = queue.empty() ? Answer{u"WHO\nOTHER"_qs} : queue.front();
            if (!queue.empty()) queue.pop_front();
            auto waiting = clock.sleep(next.delay);
            co_await std::move(waiting);
            if (!next.text) throw EnhancementClient::ClientError(next.error, u"boom"_qs);
            co_return *next.text;
        };
    }
    MeetingIntelligence::Coach coach() {
        return [this](QString, tessaline::CancellationToken) -> QCoro::Task<std::optional<CoachCue>> {
            ++cueRequests;
            std::optional<CoachCue> cue = cues.empty() ? std::nullopt : cues.front();
            if (!cues.empty()) cues.pop_front();
            auto waiting = clock.sleep(std::chrono::seconds(1));
            co_await std::move(waiting);
            co_return cue;
        };
    }
};

class BriefTest : public LibraryTest {
protected:
    FakeBriefRecorder recorder;
    ScriptedBriefServer server{clock};
    MeetingIntelligence intelligence{server.generate(), server.coach(), clock};
    Profile storedProfile;
    QList<Profile> profileUpdates;
    int shown = 0, hidden = 0;
    std::unique_ptr<brief::BriefDirector> director;

    void SetUp() override {
        open();
        prefs.setValue(u"meeting_brief_enabled"_qs, true);
        brief::BriefDirector::Dependencies deps;
        deps.library = library.get();
        deps.intelligence = &intelligence;
        deps.recorder = [this]() -> BriefRecorder* { return &recorder; };
        deps.profile = [this] { return storedProfile; };
        deps.clientDomains = [] { return QSet<QString>{u"client.io"_qs}; };
        deps.updateProfile = [this](const Profile& p) { profileUpdates << p; };
        deps.clock = &clock;
        deps.prefs = &prefs;
        deps.profileFolder = home.path() + u"/Profile"_qs;
        deps.makePanel = [this](brief::BriefDirector&) { return std::make_unique<FakeBriefPanel>(&shown, &hidden); };
        director = std::make_unique<brief::BriefDirector>(std::move(deps));
    }

    // A meeting note being recorded on a call.
    QUuid startMeeting(const QString& title = u"Acme sync"_qs) {
        Note note = makeNote(title, clock.now());
        note.kind = NoteKind::meeting;
        library->saveNote(note, false);
        recorder.note = note.id;
        recorder.phaseNow = MeetingRecorder::Phase::recording;
        director->followPhaseChange(MeetingRecorder::Phase::recording);
        return note.id;
    }
    void say(qsizetype characters) { recorder.transcript += QString(characters, u'w'); }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        settle();
    }
    // The recording stops: its note gets the transcript, and the recorder goes idle.
    void stopMeeting(const QString& transcript = u"We talked about the launch."_qs) {
        if (recorder.note) {
            if (auto note = library->lookupNote(*recorder.note)) {
                note->body = transcript;
                library->saveNote(*note, false);
            }
        }
        recorder.phaseNow = MeetingRecorder::Phase::idle;
        director->followPhaseChange(MeetingRecorder::Phase::idle);
        settle();
    }
    std::optional<MeetingBrief> storedBrief(const QUuid& id) const {
        const auto note = library->lookupNote(id);
        return note ? MeetingBrief::read(note->brief, clock.now()) : std::nullopt;
    }
};

inline QString readingAnswer(const QString& questions, const QString& extra = {}) {
    return u"WHO\nCLIENT\nPURPOSE\nCHECK-IN\nCONFIDENCE\nLOW\nAIM\nAgree the launch\nASK\n"_qs + questions + u"\n"_qs +
           extra;
}

}  // namespace corvella::testing
