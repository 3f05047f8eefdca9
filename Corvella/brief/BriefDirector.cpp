#include "Corvella/brief/BriefDirector.h"

#include "Corvella/brief/BriefDirectorLog.h"
#include "Corvella/brief/BriefText.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/CallRecord.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QJsonArray>
#include <QPointer>

CORVELLA_LOG(lcBriefDirector, "BriefDirector")

namespace corvella::brief {

BriefDirector::BriefDirector(Dependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      memory_{deps_.profileFolder},
      contextStore_{deps_.profileFolder},
      brief_(MeetingBrief::empty(deps_.clock->now())) {}

BriefDirector::~BriefDirector() {
    stopLoop();
    withdrawal_.cancel();
    nothingTask_.cancel();
}

BriefPanelHost* BriefDirector::panel() {
    if (!panel_ && deps_.makePanel) panel_ = deps_.makePanel(*this);
    return panel_.get();
}

void BriefDirector::followPhaseChange(MeetingRecorder::Phase phase) {
    if (phase == MeetingRecorder::Phase::idle) {
        if (stage_.kind != Stage::Kind::off) end();
    } else if (phase == MeetingRecorder::Phase::recording) {
        BriefRecorder* r = recorder();
        if (stage_.kind == Stage::Kind::off && r && r->isCall()) begin();
    }
}

void BriefDirector::followIfRecording() {
    BriefRecorder* r = recorder();
    if (stage_.kind == Stage::Kind::off && r && r->phase() == MeetingRecorder::Phase::recording) begin();
}

void BriefDirector::begin() {
    if (!deps_.prefs ||
        !tessaline::SettingsKeys::readBool(false, tessaline::SettingsKey::meetingBriefEnabled, *deps_.prefs))
        return;
    ++generation_;
    assign(brief_, MeetingBrief::empty(clock().now()));
    assign(kindState_, KindState::open);
    readings_ = 0;
    lastReadKind_ = guessedKind_ = firstReadKind_ = settledKind_ = std::nullopt;
    userChangedKind_ = false;
    previousCall_.clear();
    prepareKind();
    assign(stage_, Stage::of(Stage::Kind::listening));
    assign(isThinking_, false);
    assign(isCollapsed_, false);
    isDismissed_ = false;
    assign(notice_, std::optional<QString>());
    assign(lastPayload_, QString());
    readLength_ = 0;
    lastReadAt_.reset();
    stretchBeganAt_ = 0;
    failures_ = 0;
    assign(elapsed_, 0.0);
    assign(cue_, std::optional<CoachCue>());
    assign(live_, std::optional<LiveLine>());
    clearNothingNow();
    cueStopped_ = false;
    wantsAsk_ = false;
    if (BriefPanelHost* p = panel()) p->show();
    stopLoop();
    const tessaline::CancellationToken token = tessaline::CancellationToken::make();
    loop_ = token;
    auto following = runLoop(token);
    Q_UNUSED(following);
    qCInfo(lcBriefDirector, "the brief is following this meeting");
}

void BriefDirector::stopLoop() {
    if (loop_) loop_->cancel();
    loop_.reset();
}

bool BriefDirector::shouldRead(qsizetype length) const {
    const qsizetype fresh = length - readLength_;
    if (!lastReadAt_) return fresh > 399;
    return fresh >= 250 && clock().continuous() - *lastReadAt_ >= std::chrono::seconds(45);
}

QCoro::Task<> BriefDirector::runLoop(tessaline::CancellationToken token) {
    QPointer<BriefDirector> self(this);
    tessaline::Clock& clock = *deps_.clock;
    while (true) {
        try {
            auto waiting = clock.sleep(tick, token);
            co_await std::move(waiting);
        } catch (const tessaline::CancellationError&) {
        }
        if (!self) co_return;
        BriefRecorder* r = self->recorder();
        if (!r || r->phase() == MeetingRecorder::Phase::idle) co_return;
        self->assign(self->elapsed_, r->elapsed());
        if (!self->isDismissed_ && !self->isThinking_) {
            const QString transcript = r->liveTranscript();
            if (self->shouldRead(BriefText::Graphemes(transcript).count())) {
                auto reading = self->takeReading(transcript, false);
                co_await std::move(reading);
            }
        }
        if (token.isCancelled()) co_return;
    }
}

void BriefDirector::close() {
    if (stage_.kind == Stage::Kind::off) return;
    isDismissed_ = true;
    qCInfo(lcBriefDirector, "the brief was closed during the meeting");
    windDown();
}

void BriefDirector::windDown() {
    withdrawal_.cancel();
    assign(live_, std::optional<LiveLine>());
    assign(cue_, std::optional<CoachCue>());
    clearNothingNow();
    stopLoop();
    if (panel_) {
        panel_->rememberOrigin();
        panel_->orderOut();
    }
    ++generation_;
    assign(stage_, Stage::of(Stage::Kind::off));
    assign(isThinking_, false);
    assign(notice_, std::optional<QString>());
    assign(brief_, MeetingBrief::empty(clock().now()));
}

void BriefDirector::end() {
    stopLoop();
    assign(live_, std::optional<LiveLine>());
    assign(cue_, std::optional<CoachCue>());
    clearNothingNow();
    BriefRecorder* r = recorder();
    const std::optional<QUuid> noteID = r ? r->noteID() : std::nullopt;
    const std::optional<Note> note = noteID && deps_.library ? deps_.library->lookupNote(*noteID) : std::nullopt;
    if (!note || note->kind != NoteKind::meeting) {
        windDown();
        return;
    }
    recordCallKinds(*noteID);
    if (!brief_.hasContent() || note->fullText().isEmpty()) {
        windDown();
        return;
    }
    saveBriefInto(*noteID);
    assign(stage_, Stage::of(Stage::Kind::rating));
    auto debriefing = runDebrief(*noteID, generation_);
    Q_UNUSED(debriefing);
}

void BriefDirector::saveBriefInto(const QUuid& noteID) {
    std::optional<Note> note = deps_.library->lookupNote(noteID);
    if (!note) return;
    note->brief = toJson(brief_);
    deps_.library->saveNote(*note, false);
}

namespace {
// The stored call record when it reads as one; a malformed record counts as absent.
QJsonObject briefCallRecordBase(const std::optional<QJsonObject>& stored) {
    CallRecord record;
    if (stored) {
        try {
            record = CallRecord::fromJson(*stored);
        } catch (const RecordDecodingError&) {
        }
    }
    return toJson(record);
}
}  // namespace

void BriefDirector::recordCallKinds(const QUuid& noteID) {
    std::optional<Note> note = deps_.library->lookupNote(noteID);
    if (!note) return;
    QJsonObject record = briefCallRecordBase(note->callRecord);
    const auto put = [&](const QString& key, const std::optional<CallKind>& kind) {
        if (kind)
            record.insert(key, toJson(*kind));
        else
            record.remove(key);
    };
    put(u"guess"_qs, guessedKind_);
    put(u"firstRead"_qs, firstReadKind_);
    put(u"settled"_qs, settledKind_);
    record.insert(u"userChangedKind"_qs, userChangedKind_);
    note->callRecord = record;
    deps_.library->saveNote(*note, false);
}

QCoro::Task<> BriefDirector::runDebrief(QUuid noteID, quint64 generation) {
    QPointer<BriefDirector> self(this);
    const std::optional<Note> note = deps_.library->lookupNote(noteID);
    if (!note) {
        windDown();
        co_return;
    }
    const Profile profile = deps_.profile ? deps_.profile() : Profile::empty(clock().now());
    const QString material = BriefReading::debriefMaterial(profile, brief_, note->fullText());
    assign(lastPayload_, material);
    const CallKind kind = brief_.kind;
    auto asking = deps_.intelligence->writeDebrief(material, kind);
    const MeetingIntelligence::Result<Debrief> result = co_await std::move(asking);
    if (!self) co_return;
    if (!result) {
        qCCritical(lcBriefDirector, "the debrief failed: %s", qUtf8Printable(result.error().description()));
        if (self->generation_ == generation) self->windDown();
        co_return;
    }
    Debrief debrief = *result;
    const bool customer = CallWhos::isCustomer(kind.who);
    if (!customer) {
        debrief.score.reset();
        debrief.business.clear();
    }
    if (self->generation_ != generation) {
        self->storeLateDebrief(noteID, debrief);
        co_return;
    }
    self->brief_.debrief = debrief;
    emit self->changed();
    self->saveBriefInto(noteID);
    if (customer && self->deps_.updateProfile) {
        Profile learnt = Profile::empty(self->clock().now());
        learnt.whatYouDo = debrief.business;
        self->deps_.updateProfile(learnt);
    }
    self->assign(self->stage_, Stage{Stage::Kind::rated, debrief, {}});
    self->withdrawal_ = self->clock().schedule(withdrawAfter, self, [self] {
        if (self) self->windDown();
    });
}

void BriefDirector::storeLateDebrief(const QUuid& noteID, const Debrief& debrief) {
    // The meeting was let go meanwhile: the answer belongs to the brief already stored in its note, and
    // to nothing the director holds now.
    std::optional<Note> note = deps_.library->lookupNote(noteID);
    if (!note) return;
    std::optional<MeetingBrief> stored = MeetingBrief::read(note->brief, clock().now());
    if (!stored || stored->debrief) return;
    stored->debrief = debrief;
    note->brief = toJson(*stored);
    deps_.library->saveNote(*note, false);
}

}  // namespace corvella::brief

#include "moc_BriefDirector.cpp"
