#pragma once

#include "Corvella/calls/CalendarMonitor.h"
#include "Corvella/calls/CallDetector.h"
#include "Corvella/shell/ShellSeams.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <QColor>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace corvella::calls {

// What the prompt's card shows.
class CallPromptModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(bool isShowing READ isShowing WRITE setShowing NOTIFY isShowingChanged)
public:
    using QObject::QObject;
    QString detail() const { return detail_; }
    // A theme icon name or an image path; empty shows the calendar badge.
    QString icon() const { return icon_; }
    bool isShowing() const { return isShowing_; }
    void setDetail(const QString& detail);
    void setIcon(const QString& icon);
    void setShowing(bool showing);

signals:
    void detailChanged();
    void iconChanged();
    void isShowingChanged();

private:
    QString detail_;
    QString icon_;
    bool isShowing_ = false;
};

// The record button's red and the dismiss label's white.
inline QColor callPromptRed() {
    return QColor::fromRgb(217, 48, 37);
}
inline QColor callPromptSoftWhite() {
    return QColor::fromRgbF(1, 1, 1, 0.92);
}

// The panel that shows the card.
class CallPromptPresenter {
public:
    virtual ~CallPromptPresenter() = default;
    virtual void present() = 0;
    virtual void orderOut() = 0;
};

// The meeting recorder as the prompt drives it.
class CallRecorder {
public:
    using Phase = corvella::MeetingRecorder::Phase;
    struct StartRequest {
        QString title;
        std::optional<QString> client;
        int participantCount = 1;
        QStringList attendeeDomains;
        std::optional<QString> ownDomain;
        QStringList memoryKeys;
        bool onCall = true;
        bool operator==(const StartRequest&) const = default;
    };
    virtual ~CallRecorder() = default;
    virtual Phase phase() const = 0;
    // On the continuous clock.
    virtual std::optional<tessaline::Duration> startedAt() const = 0;
    virtual std::optional<QUuid> noteID() const = 0;
    // True when a recording under way has just become a call.
    virtual bool noteCallStarted(const QString& app) = 0;
    virtual void start(StartRequest request) = 0;
    virtual void stop() = 0;
};

// Offers to record a call the detector noticed or a calendar meeting that began, records a meeting
// at once when the arming says so, and stops the recording made for a call when the call ends.
class CallPromptController final : public QObject, public corvella::CallPromptController {
    Q_OBJECT
public:
    using PanelFactory = std::function<std::unique_ptr<CallPromptPresenter>(
        CallPromptModel& model, std::function<void()> onRecord, std::function<void()> onDismiss)>;
    struct Dependencies {
        CallDetector* detector = nullptr;
        CalendarMonitor* monitor = nullptr;
        tessaline::Preferences* prefs = nullptr;
        tessaline::Clock* clock = nullptr;        // none: the system clock
        std::function<CallRecorder*()> recorder;  // none until the recorder exists
        std::function<std::optional<QString>(const MeetingEvent&)> clientFor;
        std::function<QStringList(const QString& eventID, const QStringList& attendees)> memoryKeys;
        std::function<QString(const QString& applicationID)> iconFor;
        // The app-wide brief director, told when a recording has just become a call; none until it exists.
        std::function<corvella::BriefDirector*()> briefDirector;
        PanelFactory makePanel;
    };

    explicit CallPromptController(Dependencies deps, QObject* parent = nullptr);
    ~CallPromptController() override;

    CallPromptModel& model() { return model_; }
    const Dependencies& dependencies() const { return deps_; }
    bool isOffering() const { return isOffering_; }
    bool isWatching() const { return isWatching_; }
    const std::optional<MeetingEvent>& pendingMeeting() const { return pendingMeeting_; }
    const std::optional<Call>& pendingCall() const { return pendingCall_; }

    void applySettings();
    void callBegan(const Call& call);
    void callEnded();
    void meetingBegan(const MeetingEvent& event);
    void offer(const QString& detail);
    void withdrawOffer() override;
    void record();

    // Only a recording that began no earlier than 2 minutes before the call is stopped with it.
    static bool shouldStop(CallRecorder::Phase phase, std::optional<tessaline::Duration> startedAt,
                           tessaline::Duration callBeganAt);
    // The offer's line for a meeting: its title, with the head count from two people on.
    static QString meetingDetail(const MeetingEvent& event);

private:
    CallRecorder* recorder() const { return deps_.recorder ? deps_.recorder() : nullptr; }
    tessaline::Clock& clock() const;

    Dependencies deps_;
    CallPromptModel model_;
    std::optional<MeetingEvent> pendingMeeting_;
    std::optional<Call> pendingCall_;
    std::optional<tessaline::Duration> callBeganAt_;
    std::unique_ptr<CallPromptPresenter> panel_;
    std::optional<tessaline::TimerHandle> withdrawal_;
    bool isWatching_ = false;
    bool isOffering_ = false;
    QMetaObject::Connection settingsObserver_;
};

}  // namespace corvella::calls
