#include "Corvella/calls/CalendarMonitor.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/SerialExecutor.h"
#include "TessalineUtils/SettingsKey.h"

#include <QPointer>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcCalendarMonitor)
CORVELLA_LOG(lcCalendarMonitor, "CalendarMonitor")

namespace corvella::calls {

using namespace std::chrono_literals;

namespace {
CalendarMonitor* sharedMonitor = nullptr;
}  // namespace

struct CalendarMonitor::Loaded {
    QList<MeetingEvent> meetings;
    QList<MeetingEvent> today;
};

CalendarMonitor::CalendarMonitor(std::shared_ptr<CalendarAccess> access, tessaline::Preferences& prefs,
                                 tessaline::Clock* clock, Worker worker, QObject* parent)
    : QObject(parent), access_(std::move(access)), prefs_(prefs), clock_(clock), worker_(std::move(worker)) {
    if (!worker_) {
        ownWorker_ = std::make_unique<tessaline::SerialExecutor>(QStringLiteral("calendar-reload"));
        worker_ = [w = ownWorker_.get()](std::function<void()> job) { w->post(std::move(job)); };
    }
}

CalendarMonitor::~CalendarMonitor() {
    stopWatching();
    // A reload under way hands its result to this object: let it finish while the object is whole.
    ownWorker_.reset();
    if (sharedMonitor == this) sharedMonitor = nullptr;
}

CalendarMonitor* CalendarMonitor::shared() {
    return sharedMonitor;
}

void CalendarMonitor::setShared(CalendarMonitor* monitor) {
    sharedMonitor = monitor;
}

tessaline::Clock& CalendarMonitor::clock() const {
    return clock_ ? *clock_ : tessaline::Clock::system();
}

bool CalendarMonitor::isEnabled() const {
    return prefs_.boolValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled));
}

void CalendarMonitor::refresh() {
    if (!isEnabled()) {
        stopWatching();
        return;
    }
    if (access_->authorization() != platform::CalendarAuthorization::notDetermined) {
        settleAccess();
        return;
    }
    // Not known yet, as while the store connects: neither flag claims anything until the answer comes.
    QPointer<CalendarMonitor> self(this);
    access_->requestAccess([self](bool) {
        if (self) self->settleAccess();
    });
}

QList<TodayCalendar::Meeting> CalendarMonitor::todaysMeetings() const {
    QList<Meeting> out;
    for (const MeetingEvent& e : today_) out << Meeting{e.title, e.start, e.end};
    return out;
}

QMetaObject::Connection CalendarMonitor::followChanges(QObject* context, std::function<void()> onChange) {
    return connect(this, &CalendarMonitor::changed, context, std::move(onChange));
}

void CalendarMonitor::settleAccess() {
    // Switched off while access was asked for: that change's refresh has stopped everything already.
    if (!isEnabled()) return;
    const bool granted = access_->isAuthorized();
    assign(isAuthorized_, granted);
    assign(needsPermission_, !granted);
    if (granted) {
        watch();
        return;
    }
    // Access taken away: nothing may begin from what was read while it was there.
    const bool permission = needsPermission_;
    stopWatching();
    assign(needsPermission_, permission);
}

void CalendarMonitor::watch() {
    QPointer<CalendarMonitor> self(this);
    access_->observeChanges([self] {
        if (self) self->scheduleReload();
    });
    reload();
    startTicker();
    scheduleMidnight();
}

void CalendarMonitor::stopWatching() {
    ++*generation_;
    for (auto* timer : {&ticker_, &pendingRefresh_, &midnight_}) {
        if (*timer) (*timer)->cancel();
        timer->reset();
    }
    access_->stopObserving();
    assign(meetings_, {});
    assign(today_, {});
    assign(armed_, {});
    assign(isAuthorized_, false);
    assign(needsPermission_, false);
}

void CalendarMonitor::scheduleReload() {
    if (pendingRefresh_) pendingRefresh_->cancel();
    QPointer<CalendarMonitor> self(this);
    pendingRefresh_ = clock().schedule(2s, this, [self] {
        if (!self) return;
        self->pendingRefresh_.reset();
        self->reload();
    });
}

void CalendarMonitor::reload() {
    if (!isEnabled() || !access_->isAuthorized()) return;
    const quint64 generation = ++*generation_;
    const QDateTime now = clock().now();
    auto job = [this, access = access_, latest = generation_, generation, now] {
        if (latest->load() != generation) return;  // a newer reload is on its way
        const QList<MeetingEvent> events = access->meetings(now.addSecs(-86400), now.addSecs(86400));
        Loaded loaded;
        for (const MeetingEvent& m : MeetingEvent::meetings(events))
            if (m.end > now) loaded.meetings << m;
        const QDate day = now.toLocalTime().date();
        for (const MeetingEvent& e : events)
            if (e.start.toLocalTime().date() == day && !e.isAllDay && !e.isDeclined) loaded.today << e;
        std::stable_sort(loaded.today.begin(), loaded.today.end(),
                         [](const MeetingEvent& a, const MeetingEvent& b) { return a.start < b.start; });
        QMetaObject::invokeMethod(
            this, [this, generation, loaded = std::move(loaded)] { apply(generation, loaded); }, Qt::QueuedConnection);
    };
    worker_(std::move(job));
}

void CalendarMonitor::apply(quint64 generation, const Loaded& loaded) {
    // Read before a newer reload, or before watching stopped: what it saw is no longer the calendar.
    if (generation != generation_->load()) return;
    assign(meetings_, loaded.meetings);
    assign(today_, loaded.today);

    QSet<QString> listed;
    for (const MeetingEvent& m : meetings_) listed.insert(m.id);
    assign(armed_, armed_ & listed);
    checkForStartedMeetings();
    emit reloaded();
}

void CalendarMonitor::startTicker() {
    if (ticker_) return;
    QPointer<CalendarMonitor> self(this);
    ticker_ = clock().schedule(30s, this, [self] {
        if (!self) return;
        self->ticker_.reset();
        self->startTicker();
        self->checkForStartedMeetings();
    });
}

void CalendarMonitor::scheduleMidnight() {
    if (midnight_) midnight_->cancel();
    const QDateTime now = clock().now().toLocalTime();
    const QDateTime next(now.date().addDays(1), QTime(0, 0));
    // A second past midnight, so that the reload surely reads the new day.
    const qint64 ms = std::max<qint64>(now.msecsTo(next), 0) + 1000;
    QPointer<CalendarMonitor> self(this);
    midnight_ = clock().schedule(std::chrono::milliseconds(ms), this, [self] {
        if (!self) return;
        self->midnight_.reset();
        self->reload();
        self->scheduleMidnight();
    });
}

void CalendarMonitor::handleWake() {
    if (!ticker_) return;
    reload();
    scheduleMidnight();
}

void CalendarMonitor::markArmed(const QString& id) {
    if (armed_.contains(id)) return;
    QSet<QString> next = armed_;
    next.insert(id);
    assign(armed_, next);
}

void CalendarMonitor::checkForStartedMeetings() {
    if (!isEnabled()) return;
    if (MeetingArmings::current(prefs_) == MeetingArming::nothing) return;
    const QDateTime now = clock().now();
    const QList<MeetingEvent> listed = meetings_;
    for (const MeetingEvent& m : listed) {
        if (m.start > now || m.end <= now || armed_.contains(m.id)) continue;
        markArmed(m.id);
        qCInfo(lcCalendarMonitor, "a meeting has started, %ld on it", long(m.attendees.size()));
        if (onMeetingBegan) onMeetingBegan(m);
    }
}

}  // namespace corvella::calls

#include "moc_CalendarMonitor.cpp"
