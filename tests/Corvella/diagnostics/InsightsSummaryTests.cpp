#include "Corvella/diagnostics/InsightsSummary.h"
#include "Corvella/diagnostics/InsightsViewModel.h"

#include <gtest/gtest.h>
#include <QLocale>

using namespace corvella;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int y, int m, int d, int h = 15, int min = 30) {
    return QDateTime(QDate(y, m, d), QTime(h, min), kBerlin);
}

DevicePayload device(QString name, DevicePayload::Platform platform, QMap<QString, DayCounters> days,
                     DayCounters retired = {}) {
    return {std::move(name), platform, std::move(days), retired};
}

DayCounters words(qint64 n, qint64 sessions = 1) {
    return {n, 0, 0, sessions};
}

}  // namespace

TEST(InsightsTimeSaved, PartsFromSavedSeconds) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double seconds;
        const char* value;
        const char* unit;
    };
    const Case cases[] = {
        {-3, "None", ""},       {0.4, "None", ""},      {0.5, "1", "second"},     {2, "2", "seconds"},
        {59.5, "1", "minute"},  {119, "1", "minute"},   {120, "2", "minutes"},    {3599, "59", "minutes"},
        {3600, "1.0", "hours"}, {5400, "1.5", "hours"}, {35999, "10.0", "hours"}, {36000, "10", "hours"},
        {37800, "11", "hours"},
    };
    for (const Case& c : cases) {
        const auto [value, unit] = DayCounters{0, 0, c.seconds, 0}.timeSavedParts();
        EXPECT_EQ(value, QString(c.value)) << c.seconds;
        EXPECT_EQ(unit, QString(c.unit)) << c.seconds;
    }
    EXPECT_EQ(words(12345).formattedWords(), "12,345");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DayCounters({0, 0, 5400, 0}).timeSavedParts().first, "1,5");
    QLocale::setDefault(QLocale::c());
}

TEST(InsightsSummaryTest, FourteenBarsKeepTheClockTimeAcrossDaylightSaving) {
    // Summer time starts in Berlin on 2026-03-29; days are calendar days, not 24-hour steps.
    const QDateTime now = berlin(2026, 4, 2);
    const auto s = InsightsSummary::build({{"me", device("Studio", DevicePayload::Platform::mac, {})}}, now, kBerlin);
    ASSERT_EQ(s.recentDays.size(), 14);
    EXPECT_EQ(s.recentDays.first().day, "2026-03-20");
    EXPECT_EQ(s.recentDays.last().day, "2026-04-02");
    for (const auto& bar : s.recentDays) {
        EXPECT_EQ(bar.date.toTimeZone(kBerlin).time(), QTime(15, 30)) << bar.day.toStdString();
        EXPECT_EQ(dayKey(bar.date, kBerlin), bar.day);
        EXPECT_EQ(bar.counters, DayCounters{});
    }
    EXPECT_EQ(s.streak, 0);
    EXPECT_EQ(s.devices.size(), 1);
    EXPECT_EQ(s.allTime, DayCounters{});

    // Late on the evening before the change, the day is still the local one.
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 3, 28), QTime(23, 30), kBerlin), kBerlin), "2026-03-28");
    EXPECT_EQ(dayKey(QDateTime(QDate(12, 1, 2), QTime(0, 0), QTimeZone::utc()), QTimeZone::utc()), "0012-01-02");
}

TEST(InsightsSummaryTest, StreakSumsDevicesAndOrder) {
    const QDateTime now = berlin(2026, 3, 30);
    struct Case {
        const char* name;
        QMap<QString, DayCounters> days;
        qint64 streak;
    };
    const Case cases[] = {
        {"yesterday and before", {{"2026-03-29", words(5)}, {"2026-03-28", words(5)}}, 2},
        {"and today", {{"2026-03-30", words(1)}, {"2026-03-29", words(5)}, {"2026-03-28", words(5)}}, 3},
        {"a gap ends it", {{"2026-03-29", words(5)}, {"2026-03-27", words(5)}}, 1},
        {"no sessions is no day", {{"2026-03-29", words(5, 0)}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            InsightsSummary::build({{"a", device("A", DevicePayload::Platform::mac, c.days)}}, now, kBerlin).streak,
            c.streak)
            << c.name;

    QMap<QString, DayCounters> long_;
    for (int i = 0; i < 450; ++i) long_.insert(dayKey(now.addDays(-i), kBerlin), words(1));
    EXPECT_EQ(InsightsSummary::build({{"a", device("A", DevicePayload::Platform::mac, long_)}}, now, kBerlin).streak,
              400);

    const QMap<QString, DevicePayload> three{
        {"x", device("Studio", DevicePayload::Platform::mac, {{"2026-03-30", words(500)}})},
        {"y", device("Studio", DevicePayload::Platform::iPad, {{"2026-03-30", words(1000)}}, words(200, 3))},
        {"z", device("Phone", DevicePayload::Platform::iPhone, {{"2026-03-10", words(80)}})},
    };
    const auto s = InsightsSummary::build(three, now, kBerlin);
    EXPECT_EQ(s.recentDays.last().counters, words(1500, 2)) << "one day, both devices";
    EXPECT_EQ(s.streak, 1);
    EXPECT_EQ(s.allTime.words, 1780) << "retired days count all-time";
    EXPECT_EQ(s.allTime.sessions, 6);
    ASSERT_EQ(s.devices.size(), 3);
    EXPECT_EQ(s.devices[0].counters.words, 1200);
    EXPECT_EQ(s.devices[0].identity(), "StudioiPad");
    EXPECT_EQ(s.devices[1].identity(), "Studiomac");
    EXPECT_EQ(s.devices[2].counters.words, 80);
}

TEST(InsightsPayload, RetirementBoundaryAndStrictJson) {
    const QTimeZone utc = QTimeZone::utc();
    DevicePayload p = device("Studio", DevicePayload::Platform::mac,
                             {{"2025-01-24", words(1)}, {"2025-01-25", words(2)}, {"2026-02-28", words(4)}}, words(8));
    const DayCounters before = p.total();
    p.retireDays(QDateTime(QDate(2026, 3, 1), QTime(12, 0), utc), utc);
    EXPECT_EQ(p.days.keys(), (QStringList{"2025-01-25", "2026-02-28"}));
    EXPECT_EQ(p.retired, words(9, 2));
    EXPECT_EQ(p.total(), before);

    EXPECT_EQ(DevicePayload::fromJson(p.toJson()), p);
    EXPECT_TRUE(p.toJson().contains("\"platform\":\"mac\""));
    const QByteArray good = p.toJson();
    const QByteArray bad[] = {
        QByteArray(good).replace("\"mac\"", "\"linux\""),
        QByteArray(good).replace("\"retired\"", "\"retiredX\""),
        QByteArray(good).replace("\"words\":2}", "\"words\":2.5}"),
        QByteArray(good).replace("\"sessions\":", "\"sessionsX\":"),
        "[]",
    };
    for (const QByteArray& json : bad) EXPECT_FALSE(DevicePayload::fromJson(json)) << json.toStdString();
}

TEST(InsightsView, BarHeights) {
    struct Case {
        qint64 words, peak;
        bool grown, reduceMotion;
        double height;
    };
    const Case cases[] = {
        {50, 100, false, false, 0}, {50, 100, true, false, 52},   {50, 100, false, true, 52}, {0, 100, true, false, 0},
        {3, 100, true, false, 4},   {100, 100, true, false, 104}, {1, 1, true, false, 104},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(InsightsViewModel::barHeight(c.words, c.peak, c.grown, c.reduceMotion), c.height) << c.words;
}
