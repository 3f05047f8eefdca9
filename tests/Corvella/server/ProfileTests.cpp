#include "Corvella/notes/RecordCoders.h"
#include "Corvella/server/Profile.h"
#include "Corvella/server/ProfileLearning.h"
#include "Corvella/server/ProfileStore.h"
#include "support/TestSupport.h"
#include "support/ToldUnreadable.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace corvella;

namespace {

void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct StoreFixture {
    QTemporaryDir dir;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 250), Qt::UTC)};
    ProfileStore store{dir.path() + QStringLiteral("/Profile"), &clock};
    StoreFixture() { QDir().mkpath(store.directory); }
    QStringList files() const { return QDir(store.directory).entryList(QDir::Files, QDir::Name); }
};

}  // namespace

TEST(ProfileStore, ReadsLegacyKeys) {
    StoreFixture f;
    write(f.store.filePath(), R"({"business":"Bakery","learned":"  ","cycle":"Open shop","goals":"Hire",
        "vision":"Chain","notDoing":"Debt"})");
    const Profile p = f.store.load();
    EXPECT_EQ(p.whatYouDo, QStringLiteral("Bakery"));
    EXPECT_EQ(p.shortTermGoals, QStringLiteral("Open shop\nHire"));
    EXPECT_EQ(p.longTermGoals, QStringLiteral("Chain"));
    EXPECT_EQ(p.avoid, QStringLiteral("Debt"));
    EXPECT_EQ(p.whoYouAre, QString());
    EXPECT_EQ(p.updatedAt, f.clock.now());

    write(f.store.filePath(), R"({"whatYouDo":"","business":"Bakery"})");
    EXPECT_EQ(f.store.load().whatYouDo, QString());
}

TEST(ProfileStore, SaveWritesWholeSecondsAndEveryKey) {
    StoreFixture f;
    Profile p = Profile::empty(f.clock.now());
    p.whatYouDo = QStringLiteral("Bakes");
    p.shortTermGoals = QStringLiteral("Hire");
    f.store.save(p);
    const Profile back = f.store.load();
    EXPECT_EQ(back.whatYouDo, p.whatYouDo);
    EXPECT_EQ(back.updatedAt, RecordCoders::wholeSeconds(f.clock.now()));
    QFile file(f.store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(o.keys(), (QStringList{"avoid", "business", "cycle", "goals", "learned", "longTermGoals", "notDoing",
                                     "shortTermGoals", "updatedAt", "vision", "whatYouDo", "whoYouAre"}));
    EXPECT_EQ(o.value(QStringLiteral("updatedAt")).toString(), QStringLiteral("2026-03-04T10:20:30Z"));
    EXPECT_EQ(o.value(QStringLiteral("goals")).toString(), QStringLiteral("Hire"));
}

TEST(ProfileStore, FractionalDatesReadLeniently) {
    StoreFixture f;
    write(f.store.filePath(), R"({"whatYouDo":"x","updatedAt":"2026-01-02T03:04:05.678Z"})");
    const Profile p = f.store.load();
    EXPECT_EQ(p.whatYouDo, QStringLiteral("x"));
    EXPECT_EQ(p.updatedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
    EXPECT_EQ(f.files(), QStringList{QStringLiteral("profile.json")});
}

// Each unreadable profile set aside is told to the user once, with the name it was kept under.
TEST(ProfileStore, UnreadableFilesAreSetAsideUniquelyAndNeverOverwritten) {
    StoreFixture f;
    testsupport::ToldUnreadable told;
    write(f.store.filePath(), "{broken");
    EXPECT_EQ(f.store.load().whatYouDo, QString());
    f.store.load();
    write(f.store.filePath(), R"({"whatYouDo":5})");
    f.store.save(Profile::empty(f.clock.now()));
    f.store.load();
    EXPECT_EQ(f.files(), (QStringList{"profile-unreadable-2026-03-04-2.json", "profile-unreadable-2026-03-04.json",
                                      "profile.json"}));
    EXPECT_EQ(
        told.take(),
        (QStringList{"“profile.json” could not be read; it was kept as “profile-unreadable-2026-03-04.json”.",
                     "“profile.json” could not be read; it was kept as “profile-unreadable-2026-03-04-2.json”."}));

    // When no set-aside name is free the file stays, and a save does not write over it.
    for (int n = 3; n < 1000; ++n)
        write(f.store.directory + QStringLiteral("/profile-unreadable-2026-03-04-%1.json").arg(n), "{}");
    write(f.store.filePath(), "{again");
    Profile p = Profile::empty(f.clock.now());
    p.whatYouDo = QStringLiteral("new");
    f.store.save(p);
    QFile file(f.store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{again"));
    EXPECT_EQ(told.take(), QStringList());
}

TEST(Profile, PromptTextAndFillBlanks) {
    Profile p = Profile::empty({});
    p.whoYouAre = QStringLiteral(" \n");
    EXPECT_EQ(p.promptText(), QString());
    p.avoid = QStringLiteral("  meetings  ");
    EXPECT_EQ(p.promptText(), QStringLiteral("## What they want to avoid\nmeetings"));
    EXPECT_EQ(p.selfDescriptionSection(), QString());  // nothing about what they do

    Profile draft = Profile::empty({});
    draft.whoYouAre = QStringLiteral("Baker");
    draft.whatYouDo = QStringLiteral("   ");
    draft.avoid = QStringLiteral("ignored");
    p.whatYouDo = QStringLiteral("");
    p.fillBlanks(draft);
    EXPECT_EQ(p.whoYouAre, QStringLiteral("Baker"));
    EXPECT_EQ(p.whatYouDo, QString());
    EXPECT_EQ(p.avoid, QStringLiteral("  meetings  "));
}

TEST(ProfileBackground, RoomArithmeticAtItsBoundaries) {
    Profile p = Profile::empty({});
    p.whatYouDo = QString(3000, u'w');  // prompt text: "## What they do\n" + 3000 characters
    const QString text = p.promptText();
    struct Case {
        qsizetype promptLength;
        std::optional<qsizetype> room;  // none: unchanged
    } cases[] = {{2223, 1500}, {2224, 1499}, {3523, 200}, {3524, std::nullopt}};
    // A prompt of emoji with a skin tone: one character, four code units each.
    const QString wide = QStringLiteral("\U0001F44D\U0001F3FD");
    for (const Case& c : cases) {
        QString prompt;
        for (qsizetype i = 0; i < c.promptLength; ++i) prompt += wide;
        const QString result = appendingProfileBackground(prompt, p, 4000);
        if (!c.room) {
            EXPECT_EQ(result, prompt) << c.promptLength;
            continue;
        }
        ASSERT_TRUE(result.startsWith(prompt + QStringLiteral("\n\n# Background on the person you are working for\n")));
        EXPECT_TRUE(result.endsWith(QStringLiteral("\n\n") + text.left(*c.room))) << c.promptLength;
    }
    Profile noWork = p;
    noWork.whatYouDo.clear();
    noWork.whoYouAre = QStringLiteral("x");
    EXPECT_EQ(appendingProfileBackground(QStringLiteral("p"), noWork, 4000), QStringLiteral("p"));
    Profile small = p;
    small.whatYouDo = QStringLiteral("short");
    EXPECT_TRUE(appendingProfileBackground(QStringLiteral("p"), small, 4000)
                    .endsWith(QStringLiteral("\n\n## What they do\nshort")));
}

namespace {

struct Owner : ProfileLearning::ProfileOwner {
    Profile current = Profile::empty({});
    int saves = 0;
    std::function<void()> whileDrafting;
    Profile profile() const override { return current; }
    void updateProfile(const Profile& draft) override {
        Profile next = current;
        next.fillBlanks(draft);
        if (next == current) return;
        current = next;
        ++saves;
    }
};

}  // namespace

TEST(ProfileLearning, FillsOnlyBlanksAndPassesFailuresOn) {
    using ProfileLearning::Draft;
    using ProfileLearning::Outcome;
    Owner owner;
    owner.current.whatYouDo = QStringLiteral("  ");
    Profile drafted = Profile::empty({});
    drafted.whoYouAre = QStringLiteral("Drafted who");
    drafted.whatYouDo = QStringLiteral("Drafted work");
    int asked = 0;
    auto draft = [&](QString) -> QCoro::Task<Draft> {
        ++asked;
        owner.current.whoYouAre = QStringLiteral("Typed meanwhile");
        co_return Draft{drafted, {}};
    };
    auto input = [](const Profile&) { return QStringLiteral("material"); };
    Outcome outcome{};
    EXPECT_EQ(testsupport::await(ProfileLearning::fillFromNotes(owner, input, draft, &outcome)), std::nullopt);
    EXPECT_EQ(outcome, Outcome::filled);
    EXPECT_EQ(owner.current.whoYouAre, QStringLiteral("Typed meanwhile"));
    EXPECT_EQ(owner.current.whatYouDo, QStringLiteral("Drafted work"));

    // What they do is known now: nothing is asked.
    EXPECT_EQ(testsupport::await(ProfileLearning::fillFromNotes(owner, input, draft, &outcome)), std::nullopt);
    EXPECT_EQ(asked, 1);

    Owner failing;
    auto refuse = [](QString) -> QCoro::Task<Draft> { co_return Draft{std::nullopt, QStringLiteral("offline")}; };
    EXPECT_EQ(testsupport::await(ProfileLearning::fillFromNotes(failing, input, refuse, &outcome)),
              QStringLiteral("offline"));
    EXPECT_EQ(outcome, Outcome::failed);
    EXPECT_EQ(failing.saves, 0);
}
