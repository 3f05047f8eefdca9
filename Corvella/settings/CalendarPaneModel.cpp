#include "Corvella/settings/CalendarPaneModel.h"

#include "Corvella/tasks/ClientDirectory.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QLocale>
#include <QVariantMap>
#include <algorithm>

namespace corvella {

namespace {
const QString calendarEnabledKey = QStringLiteral("calendar_enabled");
const QString calendarArmingKey = QStringLiteral("calendar_arming");
constexpr MeetingArming allArmings[] = {MeetingArming::nothing, MeetingArming::offer, MeetingArming::record};
CalendarMonitorSeam* sharedCalendarMonitor = nullptr;

QString trimmedOfSpacesAndTabs(const QString& text) {
    qsizetype from = 0, to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}
}  // namespace

QString MeetingArmings::rawValue(MeetingArming arming) {
    switch (arming) {
        case MeetingArming::nothing:
            return QStringLiteral("nothing");
        case MeetingArming::offer:
            return QStringLiteral("offer");
        case MeetingArming::record:
            return QStringLiteral("record");
    }
    return QStringLiteral("offer");
}

MeetingArming MeetingArmings::current(tessaline::Preferences& defaults) {
    const QString stored = defaults.string(calendarArmingKey).value_or(QString());
    for (MeetingArming a : allArmings)
        if (rawValue(a) == stored) return a;
    return MeetingArming::offer;
}

QString MeetingArmings::title(MeetingArming arming) {
    switch (arming) {
        case MeetingArming::nothing:
            return QCoreApplication::translate("CalendarPane", "Do nothing");
        case MeetingArming::offer:
            return QCoreApplication::translate("CalendarPane", "Ask me");
        case MeetingArming::record:
            return QCoreApplication::translate("CalendarPane", "Start recording");
    }
    return {};
}

QString MeetingArmings::explanation(MeetingArming arming) {
    switch (arming) {
        case MeetingArming::nothing:
            return QCoreApplication::translate("CalendarPane", "Meetings show up here and nothing else happens.");
        case MeetingArming::offer:
            return QCoreApplication::translate("CalendarPane", "A panel appears when a meeting starts, and waits.");
        case MeetingArming::record:
            return QCoreApplication::translate("CalendarPane",
                                               "Recording begins on its own. Everyone on the call should know.");
    }
    return {};
}

CalendarMonitorSeam* CalendarMonitorSeam::shared() {
    return sharedCalendarMonitor;
}
void CalendarMonitorSeam::setShared(CalendarMonitorSeam* monitor) {
    sharedCalendarMonitor = monitor;
}

std::optional<CalendarMonitorSeam::Meeting> CalendarMonitorSeam::nextMeeting(const QList<Meeting>& meetings,
                                                                             const QDateTime& now) {
    std::optional<Meeting> best;
    for (const Meeting& m : meetings) {
        if (m.end <= now) continue;
        if (!best || m.start < best->start) best = m;
    }
    return best;
}

CalendarPaneModel::CalendarPaneModel(QObject* parent)
    : CalendarPaneModel(TasksLibrary::shared(), tessaline::Preferences::standard(), tessaline::Clock::system(),
                        CalendarMonitorSeam::shared(), parent) {}

CalendarPaneModel::CalendarPaneModel(TasksLibrary& tasks, tessaline::Preferences& defaults, tessaline::Clock& clock,
                                     CalendarMonitorSeam* monitor, QObject* parent)
    : QObject(parent),
      tasks_(tasks),
      defaults_(defaults),
      clock_(clock),
      monitor_(monitor),
      arming_(MeetingArmings::current(defaults)) {
    connect(&tasks_, &TasksLibrary::clientsChanged, this, &CalendarPaneModel::clientsChanged);
    connect(&defaults_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == calendarEnabledKey) emit calendarEnabledChanged();
    });
    if (monitor_) connect(monitor_, &CalendarMonitorSeam::changed, this, &CalendarPaneModel::monitorChanged);
}

bool CalendarPaneModel::calendarEnabled() const {
    return defaults_.boolValue(calendarEnabledKey, false);
}

void CalendarPaneModel::setCalendarEnabled(bool on) {
    defaults_.setValue(calendarEnabledKey, on);
    emit calendarEnabledChanged();
    // The monitor asks for access or stops watching; its answer arrives through `changed`.
    if (monitor_) monitor_->refresh();
}

QString CalendarPaneModel::arming() const {
    return MeetingArmings::rawValue(arming_);
}

void CalendarPaneModel::setArming(const QString& raw) {
    for (MeetingArming a : allArmings) {
        if (MeetingArmings::rawValue(a) != raw) continue;
        arming_ = a;
        defaults_.setValue(calendarArmingKey, raw);
        emit armingChanged();
        return;
    }
}

QString CalendarPaneModel::armingExplanation() const {
    return MeetingArmings::explanation(arming_);
}

QVariantList CalendarPaneModel::armingOptions() const {
    QVariantList out;
    for (MeetingArming a : allArmings)
        out.append(QVariantMap{{QStringLiteral("value"), MeetingArmings::rawValue(a)},
                               {QStringLiteral("title"), MeetingArmings::title(a)}});
    return out;
}

QVariantList CalendarPaneModel::clients() const {
    QVariantList out;
    for (const auto& [domain, client] : tasks_.clients().entries())
        out.append(QVariantMap{{QStringLiteral("domain"), domain}, {QStringLiteral("client"), client}});
    return out;
}

bool CalendarPaneModel::needsPermission() const {
    return monitor_ && monitor_->needsPermission();
}

QString CalendarPaneModel::nextMeeting() const {
    if (!monitor_) return {};
    const auto next = CalendarMonitorSeam::nextMeeting(monitor_->meetings(), clock_.now());
    if (!next) return {};
    const QString time = QLocale().toString(next->start.toLocalTime().time(), QLocale::ShortFormat);
    return QCoreApplication::translate("CalendarPane", "Next: %1, at %2.").arg(next->title, time);
}

void CalendarPaneModel::reload() {
    const MeetingArming stored = MeetingArmings::current(defaults_);
    if (stored == arming_) return;
    arming_ = stored;
    emit armingChanged();
}

bool CalendarPaneModel::canAdd(const QString& domain, const QString& client) {
    return !trimmedOfSpacesAndTabs(domain).isEmpty() && !trimmedOfSpacesAndTabs(client).isEmpty();
}

void CalendarPaneModel::addClient(const QString& domain, const QString& client) {
    ClientDirectory copy = tasks_.clients();
    copy.setClient(client, domain);
    // Written even when nothing changed, like every other edit of the list.
    tasks_.updateClients(copy);
}

void CalendarPaneModel::removeClient(const QString& domain) {
    ClientDirectory copy = tasks_.clients();
    if (const auto key = ClientDirectory::normalizedDomain(domain)) copy.domains.remove(*key);
    tasks_.updateClients(copy);
}

void CalendarPaneModel::openPermissionSettings() {
    if (monitor_) monitor_->openPermissionSettings();
}

}  // namespace corvella

#include "moc_CalendarPaneModel.cpp"
