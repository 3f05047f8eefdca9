#include "Corvella/calls/MeetingEvent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>

namespace corvella::calls {

namespace {

// The address of a "mailto:" participant, as stored (case and spaces untouched); none otherwise.
std::optional<QString> mailAddressOf(const platform::CalendarParticipant& who) {
    if (!who.url.left(7).toLower().startsWith(QLatin1String("mailto:"))) return std::nullopt;
    const QString address = who.url.mid(7);
    if (!address.contains(u'@')) return std::nullopt;
    return address;
}

}  // namespace

const QSet<QString>& MeetingEvent::conferenceHosts() {
    static const QSet<QString> hosts{
        QStringLiteral("zoom.us"),        QStringLiteral("meet.google.com"), QStringLiteral("teams.microsoft.com"),
        QStringLiteral("teams.live.com"), QStringLiteral("webex.com"),       QStringLiteral("gotomeeting.com"),
        QStringLiteral("bluejeans.com"),  QStringLiteral("whereby.com"),     QStringLiteral("chime.aws"),
        QStringLiteral("meet.jit.si")};
    return hosts;
}

bool MeetingEvent::containsConferenceLink(const QString& text) {
    const QString lower = text.toLower();
    for (const QString& host : conferenceHosts()) {
        // Every occurrence counts: an early mention glued to other text must not hide the real link.
        for (qsizetype at = lower.indexOf(host); at >= 0; at = lower.indexOf(host, at + 1)) {
            if (at == 0) return true;
            const QChar before = lower[at - 1];
            // A carriage return and line feed make one character, which is no line feed.
            const bool lineFeed = before == u'\n' && !(at >= 2 && lower[at - 2] == u'\r');
            if (before == u'/' || before == u'.' || before == u'@' || before == u' ' || lineFeed) return true;
        }
    }
    return false;
}

std::optional<QString> MeetingEvent::domain(const QString& address) {
    const QString trimmed = address.trimmed().toLower();
    const qsizetype at = trimmed.lastIndexOf(u'@');
    if (at < 0 || at + 1 >= trimmed.size()) return std::nullopt;
    return trimmed.mid(at + 1);
}

QStringList MeetingEvent::attendeeDomains() const {
    QStringList domains;
    for (const QString& address : attendees)
        if (auto d = domain(address); d && !domains.contains(*d)) domains << *d;
    return domains;
}

bool MeetingEvent::isMeeting() const {
    return !isAllDay && !isDeclined && attendees.size() > 1 && (hasConferenceLink || attendeeDomains().size() > 1);
}

QList<MeetingEvent> MeetingEvent::meetings(const QList<MeetingEvent>& events) {
    QList<MeetingEvent> kept;
    for (const MeetingEvent& e : events)
        if (e.isMeeting()) kept << e;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const MeetingEvent& a, const MeetingEvent& b) { return a.start < b.start; });
    return kept;
}

std::optional<MeetingEvent> MeetingEvent::nextMeeting(const QList<MeetingEvent>& events, const QDateTime& date) {
    for (const MeetingEvent& m : meetings(events))
        if (m.end > date) return m;
    return std::nullopt;
}

MeetingEvent MeetingEvent::from(const platform::CalendarEvent& event) {
    MeetingEvent m;
    QStringList addresses;
    if (event.organizer)
        if (auto a = mailAddressOf(*event.organizer)) addresses << *a;
    for (const platform::CalendarParticipant& who : event.attendees)
        if (auto a = mailAddressOf(who)) addresses << *a;
    for (const QString& a : addresses)
        if (!m.attendees.contains(a.toLower())) m.attendees << a.toLower();

    QStringList conference;
    for (const QString& part : {event.url, event.notes, event.location})
        if (!part.isEmpty()) conference << part;
    m.hasConferenceLink = containsConferenceLink(conference.join(u'\n'));

    // An event without an id of its own still has to be the same meeting at every read.
    m.id = !event.occurrenceID.isEmpty() ? event.occurrenceID : event.id;
    if (m.id.isEmpty())
        m.id = QString::fromLatin1(
            QCryptographicHash::hash(
                (event.calendarID + u'\n' + event.start.toUTC().toString(Qt::ISODate) + u'\n' + event.title).toUtf8(),
                QCryptographicHash::Sha256)
                .toHex()
                .left(32));
    if (!event.id.isEmpty() && event.id != m.id) m.seriesID = event.id;
    m.title = event.title.isNull() ? QCoreApplication::translate("MeetingEvent", "Meeting") : event.title;
    m.start = event.start;
    m.end = event.end;
    m.isAllDay = event.allDay;

    const platform::CalendarParticipant* me = nullptr;
    for (const platform::CalendarParticipant& who : event.attendees)
        if (who.isCurrentUser) {
            me = &who;
            break;
        }
    using Status = platform::CalendarParticipant::Status;
    m.isDeclined = event.cancelled || (me ? me->status == Status::declined : event.declined);
    if (me)
        if (auto a = mailAddressOf(*me)) m.ownDomain = domain(*a);
    m.isOwnOrAccepted = !event.cancelled &&
                        ((event.organizer && event.organizer->isCurrentUser) || (me && me->status == Status::accepted));
    return m;
}

platform::CalendarAuthorization StoreCalendarAccess::authorization() const {
    return store_.authorization();
}

void StoreCalendarAccess::requestAccess(std::function<void(bool granted)> done) {
    store_.requestAccess(std::move(done));
}

QList<MeetingEvent> StoreCalendarAccess::meetings(const QDateTime& from, const QDateTime& to) {
    if (!isAuthorized()) return {};
    QList<MeetingEvent> out;
    for (const platform::CalendarEvent& e : store_.events(from, to)) out << MeetingEvent::from(e);
    return out;
}

void StoreCalendarAccess::observeChanges(std::function<void()> onChange) {
    stopObserving();
    store_.observeChanges(std::move(onChange));
}

void StoreCalendarAccess::stopObserving() {
    store_.stopObserving();
}

}  // namespace corvella::calls
