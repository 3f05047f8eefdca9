#include "TasksFixture.h"

using namespace corvella;
using namespace corvella::testing;

namespace {

QString repeated(const QString& piece, int times) {
    QString s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

TEST(TaskTitle, ClipsAtTheLimitOrTheLastBlankPastHalfOfIt) {
    const QString ell(QChar(0x2026));
    const QString noBlanks = repeated(u"x"_qs, 200);
    const QString blankAt100 = repeated(u"a"_qs, 100) + u' ' + repeated(u"b"_qs, 99);
    const QString blankAt30 = repeated(u"a"_qs, 30) + u' ' + repeated(u"b"_qs, 169);
    struct Case {
        QString text;
        int limit;
        QString expected;
    } cases[] = {
        {noBlanks, 120, repeated(u"x"_qs, 120) + ell},
        {blankAt100, 120, repeated(u"a"_qs, 100) + ell},
        // A blank too early would cut away most of the title: the hard cut stands.
        {blankAt30, 120, blankAt30.left(120) + ell},
        {repeated(u"word "_qs, 20), 58, repeated(u"word "_qs, 10) + u"word"_qs + ell},
        {repeated(u"y"_qs, 60), 60, repeated(u"y"_qs, 60)},
        {u"  call\nthe bank \n"_qs, 120, u"call the bank"_qs},
        {u" \n \n "_qs, 120, QString()},
        // Every line break a bus or command-line caller can send; a CR LF pair is one break.
        {u"call\r\nthe\rbank\u2028now\u2029then\vtea\fand\u0085cake"_qs, 120,
         u"call the bank now then tea and cake"_qs},
        {u"\r\u2029 pay rent \r\n"_qs, 120, u"pay rent"_qs},
        // Characters, not code units: six flags are six characters.
        {repeated(u"\U0001F1EB\U0001F1F7"_qs, 6), 6, repeated(u"\U0001F1EB\U0001F1F7"_qs, 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskItem::clipTitle(c.text, c.limit), c.expected) << c.text.left(20).toStdString();
}

TEST(TaskRecord, RoundTripsAndReadsLegacyValuesLeniently) {
    TaskItem t;
    t.id = QUuid::createUuid();
    t.title = u"Send the deck"_qs;
    t.bucket = TaskBucket::waiting;
    t.createdAt = tasksStart;
    t.updatedAt = tasksStart.addSecs(60);
    t.waitingOn = u"Ana"_qs;
    t.effort = TaskEffort::short_;
    t.noteID = QUuid::createUuid();
    t.scheduledStart = tasksStart.addSecs(3600);
    t.blockEventID = u"event-1"_qs;
    const QJsonObject json = toJson(t);
    EXPECT_EQ(json.value(u"effort"_qs).toString(), u"short"_qs);
    EXPECT_EQ(json.value(u"id"_qs).toString(), RecordCoders::encodeUuid(t.id));
    EXPECT_FALSE(json.contains(u"completedAt"_qs));
    EXPECT_FALSE(json.contains(u"project"_qs));
    EXPECT_EQ(TaskItem::fromJson(json), t);

    QJsonObject legacy = json;
    legacy.insert(u"bucket"_qs, u"inbox"_qs);
    legacy.insert(u"effort"_qs, u"huge"_qs);
    legacy.insert(u"colour"_qs, u"red"_qs);
    const TaskItem read = TaskItem::fromJson(legacy);
    EXPECT_EQ(read.bucket, TaskBucket::next);
    EXPECT_EQ(read.effort, std::nullopt);
    // Another program's member is kept for the save.
    EXPECT_EQ(toJson(read).value(u"colour"_qs), QJsonValue(u"red"_qs));

    QJsonObject broken = json;
    broken.remove(u"title"_qs);
    EXPECT_THROW(TaskItem::fromJson(broken), RecordDecodingError);
}

TEST(TaskRecord, MovingStampsAndClearsCompletion) {
    TaskItem t;
    t.createdAt = t.updatedAt = tasksStart;
    const QDateTime later = tasksStart.addSecs(600);
    t.move(TaskBucket::next, later);
    EXPECT_EQ(t.updatedAt, tasksStart);  // already there: nothing changes
    t.move(TaskBucket::done, later);
    EXPECT_EQ(t.completedAt, later);
    EXPECT_EQ(t.updatedAt, later);
    t.move(TaskBucket::later, later.addSecs(1));
    EXPECT_EQ(t.completedAt, std::nullopt);
}

TEST(TaskRecord, MatchesIgnoringCaseAndDiacriticsAcrossItsTexts) {
    TaskItem t;
    t.title = u"Réserver le café"_qs;
    t.project = u"Offsite"_qs;
    t.waitingOn = u"Zoë"_qs;
    struct Case {
        QString query;
        bool matches;
    } cases[] = {{u"  "_qs, true},  {u"CAFE"_qs, true},    {u"reserver"_qs, true},   {u"offsite"_qs, true},
                 {u"zoe"_qs, true}, {u"budget"_qs, false}, {u"  le café  "_qs, true}};
    for (const Case& c : cases) EXPECT_EQ(t.matches(c.query), c.matches) << c.query.toStdString();
}

TEST(TaskRecord, ContextTextAndPlacementReason) {
    TaskItem t;
    t.project = u"Launch"_qs;
    t.waitingOn = u"Ana"_qs;
    EXPECT_EQ(t.waitingOrProject(), u"Launch"_qs);  // not waiting: the name is not shown
    t.bucket = TaskBucket::waiting;
    EXPECT_EQ(t.waitingOrProject(), u"Waiting on Ana"_qs);
    t.waitingOn = u""_qs;
    EXPECT_EQ(t.waitingOrProject(), u"Launch"_qs);
    EXPECT_TRUE(t.needsWaitingOn());
    t.waitingOn = u" \n"_qs;
    EXPECT_TRUE(t.needsWaitingOn());

    t.placementReason = u"It unblocks Ana"_qs;
    EXPECT_EQ(t.appendingPlacementReason(u"Launch"_qs), u"Launch\nIt unblocks Ana"_qs);
    EXPECT_EQ(t.appendingPlacementReason(std::nullopt), u"It unblocks Ana"_qs);
    t.bucket = TaskBucket::done;
    EXPECT_EQ(t.appendingPlacementReason(u"Launch"_qs), u"Launch"_qs);
}

TEST(DayKey, OnlyExactRealDaysThatReadBackAreKeys) {
    struct Case {
        QString text;
        bool isKey;
    } cases[] = {
        {u"2026-03-10"_qs, true},
        {u"2024-02-29"_qs, true},
        {u"2026-02-29"_qs, false},  // rolled over by a lenient calendar
        {u"2026-3-10"_qs, false},
        {u"../../x"_qs, false},
        {u"2026-03-10/../../x"_qs, false},
        {u"2026-03-10.json"_qs, false},
        {u"\uFF12\uFF10\uFF12\uFF16-03-10"_qs, false},  // other digits
        {u""_qs, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDayKey(c.text), c.isKey) << c.text.toStdString();
}

TEST(DailyFocusRecord, SupportingTasksAreCappedAndNeverDeep) {
    DailyFocus day;
    auto task = [](std::optional<TaskEffort> effort) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.effort = effort;
        return t;
    };
    const TaskItem deep = task(TaskEffort::deep), a = task(TaskEffort::quick), b = task(std::nullopt),
                   c = task(TaskEffort::short_), d = task(TaskEffort::quick);
    EXPECT_FALSE(day.addSupporting(deep));
    EXPECT_TRUE(day.addSupporting(a));
    EXPECT_TRUE(day.addSupporting(a));  // already there: accepted without change
    EXPECT_TRUE(day.addSupporting(b));
    EXPECT_TRUE(day.addSupporting(c));
    EXPECT_FALSE(day.addSupporting(d));
    EXPECT_TRUE(day.addSupporting(c));
    EXPECT_EQ(day.supporting, (QList<QUuid>{a.id, b.id, c.id}));
    day.removeSupporting(b.id);
    day.removeSupporting(QUuid::createUuid());
    EXPECT_EQ(day.supporting, (QList<QUuid>{a.id, c.id}));
}

TEST(DailyFocusRecord, KeptShareCountsTheLastFourteenClosedDays) {
    QList<DailyFocus> days;
    days.append(DailyFocus{.day = u"2026-03-20"_qs, .status = FocusStatus::committed});
    for (int i = 0; i < 16; ++i) {
        // Five kept among the fourteen newest closed days; the two oldest (kept) fall outside.
        const bool kept = i < 5 || i >= 14;
        days.append(DailyFocus{.day = RecordCoders::dayKey(QDate(2026, 3, 19).addDays(-i)),
                               .status = kept ? FocusStatus::done : FocusStatus::missed});
    }
    EXPECT_EQ(DailyFocus::recentClosed(days).size(), 14);
    EXPECT_EQ(DailyFocus::recentClosed(days).first().day, u"2026-03-19"_qs);
    EXPECT_NEAR(*DailyFocus::keptShare(days), 5.0 / 14.0, 1e-9);
    EXPECT_EQ(qRound(*DailyFocus::keptShare(days) * 100), 36);
    EXPECT_EQ(DailyFocus::keptShare({days.first()}), std::nullopt);
}

TEST(DailyFocusRecord, OutcomesJoiningSeveralThings) {
    struct Case {
        QString outcome;
        bool several;
    } cases[] = {{u"Write and send the report"_qs, true},
                 {u"Draft, then review"_qs, true},
                 {u"Finir le plan et l'envoyer"_qs, true},
                 {u"Rock & roll"_qs, true},
                 {u"Understand the brand"_qs, false},
                 {u"Band practice"_qs, false},
                 {u"Ship the thing"_qs, false}};
    for (const Case& c : cases) EXPECT_EQ(outcomeJoinsSeveralThings(c.outcome), c.several) << c.outcome.toStdString();
}

TEST(ClientDirectoryRecord, DomainsAreNormalisedAndBlankClientsRemove) {
    struct Case {
        QString text;
        std::optional<QString> domain;
    } cases[] = {{u"  Ana@Example.COM "_qs, u"example.com"_qs},
                 {u"a@b@corp.io"_qs, u"corp.io"_qs},
                 {u"acme.org"_qs, u"acme.org"_qs},
                 {u"ana@"_qs, std::nullopt},
                 {u"  "_qs, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ClientDirectory::normalizedDomain(c.text), c.domain) << c.text.toStdString();

    ClientDirectory dir;
    dir.setClient(u" Acme "_qs, u"bob@ACME.org"_qs);
    dir.setClient(u"Beta"_qs, u"beta.io"_qs);
    dir.setClient(u"Ignored"_qs, u"   "_qs);
    EXPECT_EQ(dir.entries(),
              (QList<QPair<QString, QString>>{{u"acme.org"_qs, u"Acme"_qs}, {u"beta.io"_qs, u"Beta"_qs}}));
    dir.setClient(u"  "_qs, u"beta.io"_qs);
    EXPECT_EQ(dir.domains.size(), 1);
    EXPECT_EQ(ClientDirectory::fromJson(toJson(dir)), dir);
}
