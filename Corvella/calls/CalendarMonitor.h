#pragma once

#include "Corvella/calls/MeetingEvent.h"
#include "Corvella/settings/CalendarPaneModel.h"
#include "Corvella/taskviews/TodayCalendar.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <QObject>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tessaline {
class SerialExecutor;
}

namespace corvella::calls {

// Watches the calendar around now and reports each meeting once, when it begins. Main thread, except that a
// reload reads and expands the calendar on a worker and hands the lists back. The Today pane's day shows
// what it read.
class CalendarMonitor final : public QObject, public TodayCalendar {
    Q_OBJECT
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY changed)
    Q_PROPERTY(bool needsPermission READ needsPermission NOTIFY changed)
public:
    // Runs a reload's reading of the calendar off the main thread. Without one the monitor keeps a worker
    // thread of its own; a given one must not run jobs after the monitor is gone.
    using Worker = std::function<void(std::function<void()>)>;

    CalendarMonitor(std::shared_ptr<CalendarAccess> access, tessaline::Preferences& prefs,
                    tessaline::Clock* clock = nullptr, Worker worker = {}, QObject* parent = nullptr);
    ~CalendarMonitor() override;

    static CalendarMonitor* shared();
    static void setShared(CalendarMonitor* monitor);

    const QList<MeetingEvent>& meetings() const { return meetings_; }
    const QList<MeetingEvent>& today() const { return today_; }
    const QSet<QString>& armed() const { return armed_; }
    bool isAuthorized() const override { return isAuthorized_; }
    bool needsPermission() const { return needsPermission_; }
    bool isTicking() const { return ticker_.has_value(); }

    std::function<void(const MeetingEvent&)> onMeetingBegan;

    // The only switch on or off: reads "calendar_enabled" and the store's access.
    void refresh() override;
    QList<Meeting> todaysMeetings() const override;
    QMetaObject::Connection followChanges(QObject* context, std::function<void()> onChange) override;
    void markArmed(const QString& id);
    // After the computer wakes: the day may have changed and meetings may have begun meanwhile.
    void handleWake();

signals:
    void changed();
    // A reload's lists have been taken in.
    void reloaded();

private:
    bool isEnabled() const;
    void settleAccess();
    void watch();
    void stopWatching();
    struct Loaded;
    void reload();
    void apply(quint64 generation, const Loaded& loaded);
    void scheduleReload();
    void startTicker();
    void scheduleMidnight();
    void checkForStartedMeetings();
    tessaline::Clock& clock() const;
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
    }

    std::shared_ptr<CalendarAccess> access_;
    tessaline::Preferences& prefs_;
    tessaline::Clock* clock_;
    QList<MeetingEvent> meetings_;
    QList<MeetingEvent> today_;
    QSet<QString> armed_;
    bool isAuthorized_ = false;
    bool needsPermission_ = false;
    std::optional<tessaline::TimerHandle> ticker_;
    std::optional<tessaline::TimerHandle> pendingRefresh_;
    std::optional<tessaline::TimerHandle> midnight_;
    // Bumped by every reload and by stopping: a result of an older number is dropped.
    std::shared_ptr<std::atomic<quint64>> generation_ = std::make_shared<std::atomic<quint64>>(0);
    std::unique_ptr<tessaline::SerialExecutor> ownWorker_;
    Worker worker_;
};

}  // namespace corvella::calls
