#include "Corvella/calls/CallPromptController.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/SettingsKey.h"

#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcCallPrompt)
CORVELLA_LOG(lcCallPrompt, "CallPrompt")

namespace corvella::calls {

using namespace std::chrono_literals;

void CallPromptModel::setDetail(const QString& detail) {
    if (detail_ == detail) return;
    detail_ = detail;
    emit detailChanged();
}

void CallPromptModel::setIcon(const QString& icon) {
    if (icon_ == icon) return;
    icon_ = icon;
    emit iconChanged();
}

void CallPromptModel::setShowing(bool showing) {
    if (isShowing_ == showing) return;
    isShowing_ = showing;
    emit isShowingChanged();
}

CallPromptController::CallPromptController(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
    QPointer<CallPromptController> self(this);
    deps_.detector->onCallBegan = [self](const Call& call) {
        if (self) self->callBegan(call);
    };
    deps_.detector->onCallEnded = [self](const Call&) {
        if (self) self->callEnded();
    };
    deps_.monitor->onMeetingBegan = [self](const MeetingEvent& event) {
        if (self) self->meetingBegan(event);
    };
    // Only the keys that change what happens here; a panel dragged about must not reread the calendar.
    static const QStringList watchedKeys{
        tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notetakerOffersToRecordCalls),
        tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled), QStringLiteral("calendar_arming")};
    settingsObserver_ = connect(deps_.prefs, &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (watchedKeys.contains(key)) applySettings();
    });
    applySettings();
}

// The detector and the monitor live as long as the process; their callbacks find this object gone.
CallPromptController::~CallPromptController() {
    disconnect(settingsObserver_);
    if (withdrawal_) withdrawal_->cancel();
}

tessaline::Clock& CallPromptController::clock() const {
    return deps_.clock ? *deps_.clock : tessaline::Clock::system();
}

void CallPromptController::applySettings() {
    const bool watch =
        tessaline::SettingsKeys::readBool(true, tessaline::SettingsKey::notetakerOffersToRecordCalls, *deps_.prefs);
    if (watch != isWatching_) {
        isWatching_ = watch;
        if (watch) {
            deps_.detector->startWatching();
        } else {
            deps_.detector->stopWatching();
            withdrawOffer();
        }
    }
    deps_.monitor->refresh();
}

void CallPromptController::callBegan(const Call& call) {
    pendingMeeting_.reset();
    pendingCall_ = call;
    callBeganAt_ = clock().continuous();
    if (CallRecorder* rec = recorder(); rec && rec->noteCallStarted(call.name))
        if (corvella::BriefDirector* director = deps_.briefDirector ? deps_.briefDirector() : nullptr)
            director->followIfRecording();
    model_.setIcon(deps_.iconFor ? deps_.iconFor(call.bundleIdentifier) : QString());
    offer(tr("%1 is using your microphone.").arg(call.name));
}

QString CallPromptController::meetingDetail(const MeetingEvent& event) {
    if (event.attendees.size() < 2) return event.title;
    return tr("%1, with %2 people.").arg(event.title).arg(event.attendees.size());
}

void CallPromptController::meetingBegan(const MeetingEvent& event) {
    pendingMeeting_ = event;
    pendingCall_.reset();
    model_.setIcon(QString());
    if (MeetingArmings::current(*deps_.prefs) == MeetingArming::record) {
        // Recording unasked is for meetings the user took on; an invitation left open is offered instead.
        if (event.isOwnOrAccepted) {
            qCInfo(lcCallPrompt, "a calendar meeting started and arming is set to record");
            record();
            return;
        }
        qCInfo(lcCallPrompt, "a meeting the user has not accepted started; offering instead of recording");
    }
    offer(meetingDetail(event));
}

void CallPromptController::offer(const QString& detail) {
    if (CallRecorder* rec = recorder(); rec && rec->phase() != CallRecorder::Phase::idle) return;
    qCInfo(lcCallPrompt, "offering to record a call");
    model_.setDetail(detail);
    if (!panel_ && deps_.makePanel) {
        QPointer<CallPromptController> self(this);
        panel_ = deps_.makePanel(
            model_,
            [self] {
                if (self) self->record();
            },
            [self] {
                if (self) self->withdrawOffer();
            });
    }
    if (panel_) panel_->present();
    isOffering_ = true;
    if (withdrawal_) withdrawal_->cancel();
    QPointer<CallPromptController> self(this);
    withdrawal_ = clock().schedule(20s, this, [self] {
        if (self) self->withdrawOffer();
    });
}

void CallPromptController::withdrawOffer() {
    if (withdrawal_) withdrawal_->cancel();
    withdrawal_.reset();
    if (pendingMeeting_) {
        deps_.monitor->markArmed(pendingMeeting_->id);
        pendingMeeting_.reset();
    }
    pendingCall_.reset();
    if (isOffering_) {
        isOffering_ = false;
        model_.setShowing(false);
        if (panel_) panel_->orderOut();
    }
}

void CallPromptController::record() {
    const std::optional<MeetingEvent> meeting = pendingMeeting_;
    withdrawOffer();
    CallRecorder* rec = recorder();
    if (!rec) return;
    CallRecorder::StartRequest request;
    if (meeting) {
        request.title = meeting->title;
        if (deps_.clientFor) request.client = deps_.clientFor(*meeting);
        request.participantCount = int(meeting->attendees.size());
        request.attendeeDomains = meeting->attendeeDomains();
        request.ownDomain = meeting->ownDomain;
        if (deps_.memoryKeys) request.memoryKeys = deps_.memoryKeys(meeting->series(), meeting->attendees);
    }
    request.onCall = true;
    rec->start(std::move(request));
}

bool CallPromptController::shouldStop(CallRecorder::Phase phase, std::optional<tessaline::Duration> startedAt,
                                      tessaline::Duration callBeganAt) {
    using Phase = CallRecorder::Phase;
    if (phase != Phase::starting && phase != Phase::recording && phase != Phase::paused) return false;
    return startedAt && *startedAt >= callBeganAt - 120s;
}

void CallPromptController::callEnded() {
    withdrawOffer();
    const std::optional<tessaline::Duration> began = callBeganAt_;
    callBeganAt_.reset();
    CallRecorder* rec = recorder();
    if (!rec || !began || !shouldStop(rec->phase(), rec->startedAt(), *began)) return;
    qCInfo(lcCallPrompt, "the call ended; stopping the recording made during it");
    if (const std::optional<QUuid> note = rec->noteID(); note && onRecordingStopped) onRecordingStopped(*note);
    rec->stop();
}

}  // namespace corvella::calls

#include "moc_CallPromptController.cpp"
