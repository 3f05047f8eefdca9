#include "Corvella/brief/BriefDirector.h"

#include "Corvella/brief/BriefDirectorLog.h"
#include "Corvella/brief/BriefText.h"
#include "Corvella/library/NotesLibrary.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QPointer>

namespace corvella::brief {

void BriefDirector::readNow() {
    if (!stage_.isFollowing() || isDismissed_) return;
    auto reading = readWhenAsked();
    Q_UNUSED(reading);
}

QCoro::Task<> BriefDirector::readWhenAsked() {
    BriefRecorder* r = recorder();
    if (!r || r->phase() == MeetingRecorder::Phase::idle) co_return;
    if (isThinking_) {
        wantsAsk_ = true;
        co_return;
    }
    auto reading = takeReading(r->liveTranscript(), true);
    co_await std::move(reading);
}

bool BriefDirector::wantsCue() const {
    return !isDismissed_ && !cueStopped_ && deps_.prefs &&
           deps_.prefs->boolValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::meetingCoachEnabled),
                                  false) &&
           kindState_ != KindState::open && brief_.kind.isSelling();
}

QCoro::Task<> BriefDirector::takeReading(QString transcript, bool asked) {
    const BriefText::Graphemes chars(transcript);
    const QString fresh = asked ? transcript : chars.dropFirst(readLength_);
    if (fresh.trimmed().isEmpty()) co_return;

    BriefReading::MaterialInput input;
    input.profile = deps_.profile ? deps_.profile() : Profile::empty(clock().now());
    input.brief = brief_;
    BriefRecorder* r = recorder();
    if (const auto id = r ? r->noteID() : std::nullopt; id && deps_.library)
        if (const auto note = deps_.library->lookupNote(*id)) input.noteTitle = note->title;
    input.peopleOnCall = r ? r->participantCount() : 1;
    input.transcript = transcript;
    input.readLength = readLength_;
    input.elapsed = elapsed_;
    input.kindSettled = kindState_ != KindState::open;
    if (readings_ == 0) input.lastCall = previousCall_;
    if (asked) input.coachContext = contextStore_.load().coachSection(brief_.kind.who);
    const QString material = BriefReading::readingMaterial(input);
    assign(lastPayload_, material);

    tessaline::Clock& clock = *deps_.clock;
    const tessaline::Duration requestedAt = clock.continuous();
    const double requestElapsed = elapsed_;
    const bool cueWanted = asked && wantsCue();
    assign(isThinking_, true);
    const quint64 generation = generation_;
    QPointer<BriefDirector> self(this);

    using CueResult = MeetingIntelligence::Result<std::optional<CoachCue>>;
    std::optional<QCoro::Task<CueResult>> cueRequest;
    if (cueWanted) cueRequest.emplace(deps_.intelligence->coachCue(transcript));
    auto reading = deps_.intelligence->readBrief(material, asked ? LiveLine::askedSlots() : LiveLine::listeningSlots());
    const MeetingIntelligence::Result<BriefReading> result = co_await std::move(reading);
    const bool inTime = clock.continuous() - requestedAt <= inTimeLimit;
    std::optional<CueResult> cue;
    if (cueRequest) cue = co_await std::move(*cueRequest);

    // A reading asked for a meeting the director has let go of belongs to nothing it holds now.
    if (!self || self->generation_ != generation) co_return;
    self->assign(self->isThinking_, false);
    if (!self->stage_.isFollowing()) co_return;

    const double stretchStart = self->stretchBeganAt_;
    self->readLength_ = chars.count();
    self->lastReadAt_ = clock.continuous();
    self->stretchBeganAt_ = requestElapsed;
    if (!result) {
        self->readingFailed(result.error());
        if (result.error().isFinal()) self->wantsAsk_ = false;
    } else {
        self->failures_ = 0;
        self->assign(self->notice_, std::optional<QString>());
        self->applyReading(*result, transcript, stretchStart);
        self->applyLiveAndCue(result->live, cue, inTime, requestedAt);
        if (asked) self->afterAsk();
    }

    if (!self->wantsAsk_) co_return;
    self->wantsAsk_ = false;
    BriefRecorder* now = self->recorder();
    if (!now || now->phase() == MeetingRecorder::Phase::idle || self->isDismissed_) co_return;
    auto again = self->takeReading(now->liveTranscript(), true);
    co_await std::move(again);
}

void BriefDirector::applyReading(const BriefReading& reading, const QString& transcript, double stretchStart) {
    ++readings_;
    MeetingBrief brief = brief_;
    if (kindState_ == KindState::open) {
        bool agrees = !reading.kind.isUnsure() && lastReadKind_ && reading.kind.who == lastReadKind_->who &&
                      reading.kind.purpose == lastReadKind_->purpose;
        if (reading.confidence == BriefReading::Confidence::high && reading.kind.who != CallWho::other && readings_ > 1)
            agrees = true;
        if (readings_ == 1) firstReadKind_ = reading.kind;
        lastReadKind_ = reading.kind;
        brief.kind = brief.kind.merging(reading.kind);
        if (agrees || readings_ > 2) {
            kindState_ = KindState::settled;
            settledKind_ = brief.kind;
        }
    }
    if (!reading.aim.isEmpty()) brief.aim = reading.aim;
    const BriefText::Graphemes chars(transcript);
    for (const BriefTick& tick : reading.covered) {
        if (tick.number < 1 || tick.number > brief.points.size()) continue;
        BriefPoint& point = brief.points[tick.number - 1];
        if (!point.isOpen()) continue;
        const QString heard = chars.dropFirst(point.heardFrom.value_or(0));
        if (!BriefPoint::quoteHeard(tick.quote, heard)) continue;
        point.coveredAt = stretchStart;
        point.quote = tick.quote;
    }
    brief.replaceOpenPoints(reading.questions, chars.count());
    brief.updatedAt = clock().now();
    assign(brief_, brief);
    if (brief_.hasContent()) assign(stage_, Stage::of(Stage::Kind::live));
}

void BriefDirector::applyLiveAndCue(const std::optional<LiveLine>& live,
                                    const std::optional<MeetingIntelligence::Result<std::optional<CoachCue>>>& cue,
                                    bool inTime, tessaline::Duration requestedAt) {
    std::optional<CoachCue> candidate;
    if (cue) {
        if (!*cue) {
            qCCritical(lcBriefDirector, "a cue failed: %s", qUtf8Printable(cue->error().description()));
            if (cue->error().isFinal()) cueStopped_ = true;
        } else {
            candidate = **cue;
        }
    }
    if (!inTime) {
        qCInfo(lcBriefDirector, "a live line arrived too late and was dropped");
        return;
    }
    assign(live_, live);
    const bool stale = clock().continuous() - requestedAt > inTimeLimit;
    assign(cue_, live || stale ? std::optional<CoachCue>() : candidate);
}

void BriefDirector::afterAsk() {
    if (live_ || cue_) {
        clearNothingNow();
        return;
    }
    assign(nothingNow_, true);
    nothingTask_.cancel();
    QPointer<BriefDirector> self(this);
    nothingTask_ = clock().schedule(nothingNowFor, this, [self] {
        if (self) self->assign(self->nothingNow_, false);
    });
}

void BriefDirector::clearNothingNow() {
    nothingTask_.cancel();
    nothingTask_ = {};
    assign(nothingNow_, false);
}

void BriefDirector::hideCard() {
    assign(live_, std::optional<LiveLine>());
    assign(cue_, std::optional<CoachCue>());
    clearNothingNow();
}

void BriefDirector::readingFailed(const MeetingIntelligence::Failure& failure) {
    ++failures_;
    qCCritical(lcBriefDirector, "a reading failed: %s", qUtf8Printable(failure.description()));
    const bool stops = failure.isFinal() || failures_ > 2;
    if (brief_.hasContent())
        assign(notice_, std::optional<QString>(failure.message()));
    else
        assign(stage_,
               stops ? Stage{Stage::Kind::failed, std::nullopt, failure.message()} : Stage::of(Stage::Kind::listening));
    if (stops) stopLoop();
}

}  // namespace corvella::brief
