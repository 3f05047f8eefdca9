#include "Corvella/diagnostics/InsightsSummary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace corvella {

QString DayCounters::formattedWords() const {
    return QLocale().toString(words);
}

std::pair<QString, QString> DayCounters::timeSavedParts() const {
    const qint64 n = std::llround(savedSeconds);
    if (n < 1) return {QStringLiteral("None"), QString()};
    if (n < 60) return {QString::number(n), n == 1 ? QStringLiteral("second") : QStringLiteral("seconds")};
    if (n < 3600) return {QString::number(n / 60), n < 120 ? QStringLiteral("minute") : QStringLiteral("minutes")};
    const double h = double(n) / 3600.0;
    if (h < 10) return {QLocale().toString(h, 'f', 1), QStringLiteral("hours")};
    return {QString::number(std::llround(h)), QStringLiteral("hours")};
}

DayCounters DevicePayload::total() const {
    DayCounters sum = retired;
    for (const DayCounters& c : days) sum += c;
    return sum;
}

QString dayKey(const QDateTime& moment, const QTimeZone& zone) {
    const QDate d = moment.toTimeZone(zone).date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

void DevicePayload::retireDays(const QDateTime& date, const QTimeZone& zone) {
    const QDateTime cutoff = date.toTimeZone(zone).addDays(-400);
    if (!cutoff.isValid()) return;
    const QString cutoffKey = dayKey(cutoff, zone);
    for (auto it = days.begin(); it != days.end();) {
        if (it.key() < cutoffKey) {
            retired += it.value();
            it = days.erase(it);
        } else {
            ++it;
        }
    }
}

QString DevicePayload::platformText(Platform p) {
    switch (p) {
        case Platform::mac:
            return QStringLiteral("mac");
        case Platform::iPhone:
            return QStringLiteral("iPhone");
        case Platform::iPad:
            return QStringLiteral("iPad");
    }
    return {};
}

namespace {

QJsonObject insightsCountersJson(const DayCounters& c) {
    return {{QStringLiteral("words"), c.words},
            {QStringLiteral("spokenSeconds"), c.spokenSeconds},
            {QStringLiteral("savedSeconds"), c.savedSeconds},
            {QStringLiteral("sessions"), c.sessions}};
}

std::optional<qint64> insightsInteger(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != std::trunc(d) || std::abs(d) > 9.0e15) return std::nullopt;
    return qint64(d);
}

std::optional<DayCounters> insightsCounters(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto words = insightsInteger(o.value(QLatin1String("words")));
    const auto sessions = insightsInteger(o.value(QLatin1String("sessions")));
    const QJsonValue spoken = o.value(QLatin1String("spokenSeconds"));
    const QJsonValue saved = o.value(QLatin1String("savedSeconds"));
    if (!words || !sessions || !spoken.isDouble() || !saved.isDouble()) return std::nullopt;
    return DayCounters{*words, spoken.toDouble(), saved.toDouble(), *sessions};
}

}  // namespace

QByteArray DevicePayload::toJson() const {
    QJsonObject dayObject;
    for (auto it = days.begin(); it != days.end(); ++it) dayObject.insert(it.key(), insightsCountersJson(it.value()));
    const QJsonObject o{{QStringLiteral("deviceName"), deviceName},
                        {QStringLiteral("platform"), platformText(platform)},
                        {QStringLiteral("days"), dayObject},
                        {QStringLiteral("retired"), insightsCountersJson(retired)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DevicePayload> DevicePayload::fromJson(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue name = o.value(QLatin1String("deviceName"));
    const QJsonValue platform = o.value(QLatin1String("platform"));
    const QJsonValue days = o.value(QLatin1String("days"));
    const auto retired = insightsCounters(o.value(QLatin1String("retired")));
    if (!name.isString() || !platform.isString() || !days.isObject() || !retired) return std::nullopt;
    DevicePayload p;
    p.deviceName = name.toString();
    const QString text = platform.toString();
    if (text == QLatin1String("mac"))
        p.platform = Platform::mac;
    else if (text == QLatin1String("iPhone"))
        p.platform = Platform::iPhone;
    else if (text == QLatin1String("iPad"))
        p.platform = Platform::iPad;
    else
        return std::nullopt;
    const QJsonObject dayObject = days.toObject();
    for (auto it = dayObject.begin(); it != dayObject.end(); ++it) {
        const auto c = insightsCounters(it.value());
        if (!c) return std::nullopt;
        p.days.insert(it.key(), *c);
    }
    p.retired = *retired;
    return p;
}

void InsightsSummary::mergeDays(QMap<QString, DayCounters>& merged, const DevicePayload& payload) {
    for (auto it = payload.days.begin(); it != payload.days.end(); ++it) merged[it.key()] += it.value();
}

qint64 InsightsSummary::countStreak(const QMap<QString, DayCounters>& merged, const QDateTime& now,
                                    const QTimeZone& zone) {
    const QDateTime local = now.toTimeZone(zone);
    auto active = [&](const QDateTime& day) {
        const auto it = merged.find(dayKey(day, zone));
        return it != merged.end() && it->sessions >= 1;
    };
    // A today without dictations does not end the streak; it only does not add to it.
    qint64 streak = active(local) ? 1 : 0;
    QDateTime cursor = local.addDays(-1);
    while (cursor.isValid() && active(cursor)) {
        ++streak;
        if (streak >= kStreakCap) break;
        cursor = cursor.addDays(-1);
    }
    return std::min(streak, kStreakCap);
}

QList<InsightsSummary::DeviceLine> InsightsSummary::deviceLines(const QMap<QString, DevicePayload>& payloads) {
    QList<DeviceLine> lines;
    for (const DevicePayload& p : payloads) lines << DeviceLine{p.deviceName, p.platform, p.total()};
    return lines;
}

InsightsSummary InsightsSummary::build(const QMap<QString, DevicePayload>& payloads, const QDateTime& now,
                                       const QTimeZone& zone) {
    InsightsSummary s;
    QMap<QString, DayCounters> merged;
    for (const DevicePayload& p : payloads) {
        mergeDays(merged, p);
        s.allTime += p.total();
    }
    const QDateTime local = now.toTimeZone(zone);
    for (int i = 0; i < 14; ++i) {
        // Whole calendar days keep the clock time, across a daylight-saving change too.
        const QDateTime moment = local.addDays(i - 13);
        if (!moment.isValid()) continue;
        const QString key = dayKey(moment, zone);
        s.recentDays << Bar{key, moment, merged.value(key)};
    }
    s.streak = countStreak(merged, now, zone);
    s.devices = deviceLines(payloads);
    std::stable_sort(s.devices.begin(), s.devices.end(),
                     [](const DeviceLine& a, const DeviceLine& b) { return a.counters.words > b.counters.words; });
    return s;
}

}  // namespace corvella
