#pragma once

#include "Corvella/taskviews/TodayCalendar.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

namespace tessaline {
class Clock;
class Preferences;
}  // namespace tessaline

namespace corvella {

class TasksLibrary;

// What happens when a calendar meeting starts; stored by raw value under "calendar_arming".
enum class MeetingArming { nothing, offer, record };

namespace MeetingArmings {
QString rawValue(MeetingArming arming);
// An absent or unknown stored text reads as `offer`.
MeetingArming current(tessaline::Preferences& defaults);
QString title(MeetingArming arming);
QString explanation(MeetingArming arming);
}  // namespace MeetingArmings

// The Calendar pane's view of the calendar monitor, which belongs to call detection. Until that
// subsystem installs its monitor the pane sees no permission problem and no meetings.
class CalendarMonitorSeam : public QObject {
    Q_OBJECT
public:
    using Meeting = CalendarMeeting;
    using QObject::QObject;

    virtual bool needsPermission() const = 0;
    virtual QList<Meeting> meetings() const = 0;
    // Follows "calendar_enabled": asks for access when it is on, stops watching when it is off.
    virtual void refresh() = 0;
    // Opens the system's calendar permission, where there is one.
    virtual void openPermissionSettings() {}

    static CalendarMonitorSeam* shared();
    static void setShared(CalendarMonitorSeam* monitor);

    // The meeting under way or the next to come, earliest start first.
    static std::optional<Meeting> nextMeeting(const QList<Meeting>& meetings, const QDateTime& now);

signals:
    void changed();
};

// The Calendar pane: the calendar switch, what a starting meeting does, and the client directory.
class CalendarPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool calendarEnabled READ calendarEnabled WRITE setCalendarEnabled NOTIFY calendarEnabledChanged)
    // Raw value of the arming choice, read at creation and on `reload`.
    Q_PROPERTY(QString arming READ arming WRITE setArming NOTIFY armingChanged)
    Q_PROPERTY(QString armingExplanation READ armingExplanation NOTIFY armingChanged)
    // [{value, title}] in declaration order.
    Q_PROPERTY(QVariantList armingOptions READ armingOptions CONSTANT)
    // [{domain, client}] by domain.
    Q_PROPERTY(QVariantList clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(bool needsPermission READ needsPermission NOTIFY monitorChanged)
    // "Next: <title>, at <time>." or empty.
    Q_PROPERTY(QString nextMeeting READ nextMeeting NOTIFY monitorChanged)
public:
    explicit CalendarPaneModel(QObject* parent = nullptr);
    CalendarPaneModel(TasksLibrary& tasks, tessaline::Preferences& defaults, tessaline::Clock& clock,
                      CalendarMonitorSeam* monitor, QObject* parent = nullptr);

    bool calendarEnabled() const;
    void setCalendarEnabled(bool on);
    QString arming() const;
    void setArming(const QString& raw);
    QString armingExplanation() const;
    QVariantList armingOptions() const;
    QVariantList clients() const;
    bool needsPermission() const;
    QString nextMeeting() const;

    // Re-reads the arming choice, so one made elsewhere shows.
    Q_INVOKABLE void reload();
    // Whether "Add" may be pressed: both fields hold something besides spaces and tabs.
    Q_INVOKABLE static bool canAdd(const QString& domain, const QString& client);
    Q_INVOKABLE void addClient(const QString& domain, const QString& client);
    Q_INVOKABLE void removeClient(const QString& domain);
    Q_INVOKABLE void openPermissionSettings();

signals:
    void calendarEnabledChanged();
    void armingChanged();
    void clientsChanged();
    void monitorChanged();

private:
    TasksLibrary& tasks_;
    tessaline::Preferences& defaults_;
    tessaline::Clock& clock_;
    QPointer<CalendarMonitorSeam> monitor_;
    MeetingArming arming_;
};

}  // namespace corvella
