#pragma once

#include "Corvella/calls/MeetingEvent.h"
#include "Corvella/settings/CalendarPaneModel.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace corvella::calls {

// Watches the calendar around now and reports each meeting once, when it begins. Main thread.
class CalendarMonitor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY changed)
    Q_PROPERTY(bool needsPermission READ needsPermission NOTIFY changed)
public:
    CalendarMonitor(std::shared_ptr<CalendarAccess> access, tessaline::Preferences& prefs,
                    tessaline::Clock* clock = nullptr, QObject* parent = nullptr);
    ~CalendarMonitor() override;

    static CalendarMonitor* shared();
    static void setShared(CalendarMonitor* monitor);

    const QList<MeetingEvent>& meetings() const { return meetings_; }
    const QList<MeetingEvent>& today() const { return today_; }
    const QSet<QString>& armed() const { return armed_; }
    bool isAuthorized() const { return isAuthorized_; }
    bool needsPermission() const { return needsPermission_; }
    bool isTicking() const { return ticker_.has_value(); }

    std::function<void(const MeetingEvent&)> onMeetingBegan;

    // The only switch on or off: reads "calendar_enabled" and the store's access.
    void refresh();
    void markArmed(const QString& id);
    // After the computer wakes: the day may have changed and meetings may have begun meanwhile.
    void handleWake();

signals:
    void changed();

private:
    bool isEnabled() const;
    void watch();
    void stopWatching();
    void reload();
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
};

}  // namespace corvella::calls
