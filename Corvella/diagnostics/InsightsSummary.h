#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <utility>

namespace corvella {

struct DayCounters {
    qint64 words = 0;
    double spokenSeconds = 0;
    double savedSeconds = 0;  // may be negative
    qint64 sessions = 0;
    bool operator==(const DayCounters&) const = default;
    DayCounters& operator+=(const DayCounters& o) {
        words += o.words;
        spokenSeconds += o.spokenSeconds;
        savedSeconds += o.savedSeconds;
        sessions += o.sessions;
        return *this;
    }
    friend DayCounters operator+(DayCounters a, const DayCounters& b) { return a += b; }

    // Grouped for the current locale: 12,345.
    QString formattedWords() const;
    // (value, unit); the unit may be empty ("None").
    std::pair<QString, QString> timeSavedParts() const;
};

struct DevicePayload {
    // Other devices reject a platform text they do not know, so this one always writes "mac".
    enum class Platform { mac, iPhone, iPad };
    QString deviceName;
    Platform platform = Platform::mac;
    QMap<QString, DayCounters> days;  // day key -> counters
    DayCounters retired;
    bool operator==(const DevicePayload&) const = default;

    DayCounters total() const;
    // Moves every day older than 400 days before `date` into `retired`; the cutoff day stays.
    void retireDays(const QDateTime& date, const QTimeZone& zone);

    QByteArray toJson() const;
    // None when a member is missing, of the wrong type, or the platform is unknown.
    static std::optional<DevicePayload> fromJson(const QByteArray& json);
    static QString platformText(Platform p);
};

// "yyyy-MM-dd" of `moment` in `zone`, zero-padded, so that text order is date order.
QString dayKey(const QDateTime& moment, const QTimeZone& zone);

struct InsightsSummary {
    struct Bar {
        QString day;
        QDateTime date;
        DayCounters counters;
        bool operator==(const Bar&) const = default;
    };
    struct DeviceLine {
        QString name;
        DevicePayload::Platform platform = DevicePayload::Platform::mac;
        DayCounters counters;
        bool operator==(const DeviceLine&) const = default;
        QString identity() const { return name + DevicePayload::platformText(platform); }
    };
    static constexpr qint64 kStreakCap = 400;

    DayCounters allTime;
    QList<Bar> recentDays;  // oldest first, today last
    qint64 streak = 0;
    QList<DeviceLine> devices;  // most words first
    bool operator==(const InsightsSummary&) const = default;

    static InsightsSummary empty() { return {}; }
    static InsightsSummary build(const QMap<QString, DevicePayload>& payloads, const QDateTime& now,
                                 const QTimeZone& zone);
    static void mergeDays(QMap<QString, DayCounters>& merged, const DevicePayload& payload);
    static qint64 countStreak(const QMap<QString, DayCounters>& merged, const QDateTime& now, const QTimeZone& zone);
    static QList<DeviceLine> deviceLines(const QMap<QString, DevicePayload>& payloads);
};

}  // namespace corvella
