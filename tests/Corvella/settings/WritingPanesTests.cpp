#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/EnhancementPolicy.h"
#include "Corvella/server/ServerLaunch.h"
#include "Corvella/server/TranslationMapping.h"
#include "Corvella/settings/AboutYouModel.h"
#include "Corvella/settings/ArchivePaneModel.h"
#include "Corvella/settings/CalendarPaneModel.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/settings/NotesPaneModel.h"
#include "Corvella/settings/RecordingPaneModel.h"
#include "Corvella/settings/RewritingModel.h"
#include "TessalineUI/Symbols.h"
#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include "tests/support/TestSupport.h"
#include "TessalineUtils/TimerWaits.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

using namespace corvella;

namespace {

QVariantMap firstWhere(const QVariantList& rows, const QString& field, const QString& value) {
    for (const QVariant& r : rows)
        if (r.toMap().value(field).toString() == value) return r.toMap();
    return {};
}

QStringList column(const QVariantList& rows, const char* field) {
    QStringList out;
    for (const QVariant& r : rows) out << r.toMap().value(QString::fromLatin1(field)).toString();
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A private home with its own settings file and a tasks library in the local folder.
struct PaneHome : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)};
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.ini")};
    std::unique_ptr<TasksLibrary> tasks;

    PaneHome() {
        tessaline::Preferences::setStandardForTesting(&prefs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"local"_qs);
        tasks = std::make_unique<TasksLibrary>(NotesLocation::local, std::nullopt,
                                               TasksLibrary::Environment{&clock, &prefs});
    }
    ~PaneHome() override {
        testsupport::await(tasks->drain());
        tasks.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    QString profileFile() const { return tasks->profileStore().directory + u"/profile.json"_qs; }
};

// A calendar monitor whose answers the test sets.
struct ScriptedMonitor : CalendarMonitorSeam {
    bool permission = false;
    QList<Meeting> list;
    int refreshes = 0;
    bool needsPermission() const override { return permission; }
    QList<Meeting> meetings() const override { return list; }
    void refresh() override { ++refreshes; }
};

using CalendarPane = PaneHome;
using RecordingPane = PaneHome;

}  // namespace

TEST_F(CalendarPane, AddingNormalisesTheDomainAndReplacesItsClient) {
    CalendarPaneModel pane(*tasks, prefs, clock, nullptr);
    struct Case {
        const char* domain;
        const char* client;
        QMap<QString, QString> after;
    };
    const Case cases[] = {
        {"  Ann.Lee@Example.COM ", "  Example Ltd ", {{u"example.com"_qs, u"Example Ltd"_qs}}},
        {"example.com", "Example Group", {{u"example.com"_qs, u"Example Group"_qs}}},
        {"zeta.io", "Zeta", {{u"example.com"_qs, u"Example Group"_qs}, {u"zeta.io"_qs, u"Zeta"_qs}}},
        {"@", "Nobody", {{u"example.com"_qs, u"Example Group"_qs}, {u"zeta.io"_qs, u"Zeta"_qs}}},
        {"someone@", "Nobody", {{u"example.com"_qs, u"Example Group"_qs}, {u"zeta.io"_qs, u"Zeta"_qs}}},
        {"acme.org",
         "Acme",
         {{u"acme.org"_qs, u"Acme"_qs}, {u"example.com"_qs, u"Example Group"_qs}, {u"zeta.io"_qs, u"Zeta"_qs}}},
    };
    for (const Case& c : cases) {
        const QString domain = QString::fromUtf8(c.domain), client = QString::fromUtf8(c.client);
        EXPECT_TRUE(CalendarPaneModel::canAdd(domain, client)) << c.domain;
        pane.addClient(domain, client);
        EXPECT_EQ(tasks->clients().domains, c.after) << c.domain;
        EXPECT_EQ(tasks->clientStore().load().domains, c.after) << "written at once: " << c.domain;
    }
    // Rows go by domain, whatever the client names or the order of adding.
    EXPECT_EQ(column(pane.clients(), "domain"), (QStringList{u"acme.org"_qs, u"example.com"_qs, u"zeta.io"_qs}));
    pane.removeClient(u" ZETA.io"_qs);
    EXPECT_EQ(column(pane.clients(), "client"), (QStringList{u"Acme"_qs, u"Example Group"_qs}));
    for (auto [d, c] : {std::pair{" \t", "Acme"}, std::pair{"acme.org", "\t "}, std::pair{"", ""}})
        EXPECT_FALSE(CalendarPaneModel::canAdd(QString::fromUtf8(d), QString::fromUtf8(c))) << d << '|' << c;
}

TEST_F(CalendarPane, ArmingReadsUnknownTextsAsAskMeAndWritesOnlyWhenPicked) {
    prefs.setValue(u"calendar_arming"_qs, u"sometimes"_qs);
    CalendarPaneModel pane(*tasks, prefs, clock, nullptr);
    EXPECT_EQ(pane.arming(), u"offer"_qs);
    EXPECT_EQ(pane.armingExplanation(), u"A panel appears when a meeting starts, and waits."_qs);
    EXPECT_EQ(prefs.string(u"calendar_arming"_qs), u"sometimes"_qs) << "unchanged until the user picks";
    pane.setArming(u"record"_qs);
    EXPECT_EQ(prefs.string(u"calendar_arming"_qs), u"record"_qs);
    EXPECT_EQ(pane.armingExplanation(), u"Recording begins on its own. Everyone on the call should know."_qs);
    prefs.setValue(u"calendar_arming"_qs, u"nothing"_qs);
    pane.reload();
    EXPECT_EQ(pane.arming(), u"nothing"_qs) << "a choice made elsewhere shows when the page opens again";
}

TEST_F(CalendarPane, TheSwitchAsksTheMonitorAndKeepsEverythingElseStored) {
    ScriptedMonitor monitor;
    CalendarPaneModel pane(*tasks, prefs, clock, &monitor);
    EXPECT_FALSE(pane.calendarEnabled());
    pane.addClient(u"acme.org"_qs, u"Acme"_qs);
    prefs.setValue(u"calendar_writes_blocks"_qs, false);
    pane.setCalendarEnabled(true);
    EXPECT_TRUE(prefs.boolValue(u"calendar_enabled"_qs));
    EXPECT_EQ(monitor.refreshes, 1);
    pane.setCalendarEnabled(false);
    EXPECT_EQ(monitor.refreshes, 2);
    EXPECT_EQ(tasks->clients().domains.size(), 1);
    EXPECT_FALSE(prefs.boolValue(u"calendar_writes_blocks"_qs, true));
}

TEST_F(CalendarPane, TheNoteNamesTheMeetingUnderWayOrNextAndNothingOnceAllAreOver) {
    ScriptedMonitor monitor;
    CalendarPaneModel pane(*tasks, prefs, clock, &monitor);
    const QDateTime now = clock.now();
    monitor.list = {{u"Standup"_qs, now.addSecs(-3600), now.addSecs(-1800)},
                    {u"Review"_qs, now.addSecs(3600), now.addSecs(5400)},
                    {u"Planning"_qs, now.addSecs(-600), now.addSecs(1200)}};
    EXPECT_TRUE(pane.nextMeeting().startsWith(u"Next: Planning, at "_qs)) << pane.nextMeeting().toStdString();
    monitor.list.removeLast();
    EXPECT_TRUE(pane.nextMeeting().startsWith(u"Next: Review, at "_qs));
    monitor.list.removeLast();
    EXPECT_TRUE(pane.nextMeeting().isEmpty());
    monitor.permission = true;
    EXPECT_TRUE(pane.needsPermission());
}

namespace {

// Drafting through a scripted server answer; counts the requests.
struct AboutYou : PaneHome {
    int requests = 0;
    std::function<QString()> answer = [] { return u"WHO YOU ARE\nA baker\nWHAT YOU DO\nBakes bread"_qs; };
    std::unique_ptr<TaskIntelligence> intelligence = std::make_unique<TaskIntelligence>(
        [this](QString, QString, bool, EnhancementClient::Purpose, int,
               tessaline::CancellationToken) -> QCoro::Task<QString> {
            ++requests;
            co_return answer();
        },
        clock);
    QList<Note> notes() const {
        Note n;
        n.id = QUuid::createUuid();
        n.title = u"Market day"_qs;
        n.createdAt = clock.now();
        n.body = u"Sold out of sourdough again."_qs;
        return {n};
    }
    std::unique_ptr<AboutYouModel> open() {
        return std::make_unique<AboutYouModel>(*tasks, intelligence.get(), [this] { return notes(); });
    }
    QJsonObject storedProfile() const {
        QFile f(profileFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

}  // namespace

TEST_F(AboutYou, OpeningSavesOnceAndEveryKeystrokeReachesLibraryAndFile) {
    Profile earlier = Profile::empty(clock.now());
    earlier.whoYouAre = u"Someone"_qs;
    tasks->profileStore().save(earlier);
    const QDateTime written = Profile::fromJson(storedProfile(), clock.now()).updatedAt;
    clock.advance(std::chrono::seconds(2));
    auto pane = open();
    EXPECT_EQ(pane->field(u"whoYouAre"_qs), u"Someone"_qs);
    EXPECT_GT(Profile::fromJson(storedProfile(), clock.now()).updatedAt, written)
        << "taking the library's profile counts as an edit";
    pane->setField(u"whoYouAre"_qs, u"A"_qs);
    pane->setField(u"whoYouAre"_qs, u"An"_qs);
    EXPECT_EQ(tasks->profile().whoYouAre, u"An"_qs);
    EXPECT_EQ(Profile::fromJson(storedProfile(), clock.now()).whoYouAre, u"An"_qs);
    // A change arriving from elsewhere is adopted by the boxes, and not written back.
    Profile elsewhere = tasks->profile();
    elsewhere.avoid = u"Night shifts"_qs;
    tasks->setProfile(elsewhere);
    EXPECT_EQ(pane->field(u"avoid"_qs), u"Night shifts"_qs);
    EXPECT_TRUE(Profile::fromJson(storedProfile(), clock.now()).avoid.isEmpty());
}

TEST_F(AboutYou, FillingTakesOnlyBlankBoxesAndSaysWhenThereIsNothingToFill) {
    auto pane = open();
    pane->setField(u"whoYouAre"_qs, u"Me, as I wrote it"_qs);
    pane->setField(u"whatYouDo"_qs, u" \n\t "_qs);  // only white space counts as blank
    testsupport::await(pane->fillFromNotes());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(pane->outcome(), u"filled"_qs);
    EXPECT_EQ(tasks->profile().whoYouAre, u"Me, as I wrote it"_qs);
    EXPECT_EQ(tasks->profile().whatYouDo, u"Bakes bread"_qs);
    EXPECT_EQ(pane->field(u"whatYouDo"_qs), u"Bakes bread"_qs);

    for (const char* key : {"shortTermGoals", "longTermGoals"}) pane->setField(QString::fromLatin1(key), u"Grow"_qs);
    // "What to avoid" stays blank and plays no part.
    testsupport::await(pane->fillFromNotes());
    EXPECT_EQ(requests, 1) << "no request when every drafted box has text";
    EXPECT_EQ(pane->outcome(), u"nothingToFill"_qs);
}

TEST_F(AboutYou, AFailedFillLeavesTheBoxesAndShowsWhy) {
    answer = [] { return u"Nothing useful here."_qs; };
    auto pane = open();
    const Profile before = tasks->profile();
    testsupport::await(pane->fillFromNotes());
    EXPECT_EQ(pane->outcome(), u"failed"_qs);
    EXPECT_EQ(pane->failure(), TaskIntelligence::Failure{TaskIntelligence::FailureKind::profileEmpty}.message());
    EXPECT_EQ(tasks->profile(), before);
    EXPECT_FALSE(pane->isLearning());
}

TEST_F(AboutYou, AFillGoesOnAfterThePaneCloses) {
    intelligence = std::make_unique<TaskIntelligence>(
        [this](QString, QString, bool, EnhancementClient::Purpose, int,
               tessaline::CancellationToken) -> QCoro::Task<QString> {
            auto turn = tessaline::sleepFor(std::chrono::milliseconds(20));
            co_await std::move(turn);
            co_return answer();
        },
        clock);
    auto pane = open();
    pane->fill();
    EXPECT_TRUE(pane->isLearning());
    pane.reset();
    ASSERT_TRUE(testsupport::spinUntil([&] { return tasks->profile().whoYouAre == u"A baker"_qs; }));
    EXPECT_EQ(Profile::fromJson(storedProfile(), clock.now()).whoYouAre, u"A baker"_qs);
}

namespace {

struct CoachContext : ::testing::Test {
    testsupport::IsolatedHome home;
    CallContextStore store{home.path() + u"/Profile"_qs};
    QJsonObject stored() const {
        QFile f(store.file());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QString textFile(const QString& name, const QByteArray& bytes) const {
        const QString path = home.path() + u"/chosen/"_qs + name;
        writeFile(path, bytes);
        return path;
    }
};

}  // namespace

TEST_F(CoachContext, NotesAreStoredTrimmedAndCutPerKindAndBlankOnesRemoved) {
    CoachContextModel pane(store);
    EXPECT_EQ(pane.who(), u"client"_qs) << "the page always opens on Client";
    const QString longNote = u"  "_qs + QString(1600, u'x') + u"\n"_qs;
    pane.setNote(longNote);
    EXPECT_EQ(pane.note(), longNote) << "the editor keeps what was typed";
    EXPECT_EQ(stored()[u"notes"_qs].toObject()[u"client"_qs].toString(), QString(1500, u'x'));
    pane.setWho(u"team"_qs);
    EXPECT_TRUE(pane.note().isEmpty());
    pane.setNote(u"Weekly sync"_qs);
    pane.setWho(u"client"_qs);
    EXPECT_EQ(pane.note(), QString(1500, u'x')) << "the stored copy comes back";
    pane.setNote(u" \n "_qs);
    EXPECT_EQ(stored()[u"notes"_qs].toObject().keys(), QStringList{u"team"_qs});
    pane.setWho(u"other"_qs);
    EXPECT_EQ(pane.who(), u"client"_qs) << "\"Not sure\" is not offered";
    EXPECT_FALSE(column(pane.kinds(), "value").contains(u"other"_qs));

    CoachContextModel reopened(store);
    EXPECT_EQ(reopened.context().notesFor(CallWho::team), u"Weekly sync"_qs);
}

TEST_F(CoachContext, FilesAreCappedRefusedWhenNotTextAndRemovedById) {
    CoachContextModel pane(store);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool added;
    };
    const Case cases[] = {
        {"blank.txt", " \n\t ", false},
        {"latin1.txt", QByteArray("caf\xe9"), false},
        {"huge.txt", QByteArray(CoachContextModel::importByteLimit + 1, 'a'), false},
        {"prices.txt", "  " + QByteArray(7000, 'p') + "  ", true},
    };
    for (const Case& c : cases) {
        pane.addFile(textFile(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(pane.importFailed(), !c.added) << c.name;
    }
    ASSERT_EQ(pane.context().files.size(), 1);
    EXPECT_EQ(pane.context().files[0].text, QString(6000, u'p'));
    EXPECT_EQ(pane.context().files[0].name, u"prices.txt"_qs);

    const QString same = textFile(u"same.txt"_qs, "one");
    for (int i = 0; i < 5; ++i) pane.addFile(QUrl::fromLocalFile(same).toString());
    EXPECT_EQ(pane.context().files.size(), 5) << "a sixth file is never attached";
    EXPECT_FALSE(pane.canAddFile());
    EXPECT_TRUE(pane.importFailed());

    const QString firstSame = pane.files()[1].toMap()[u"id"_qs].toString();
    pane.removeFile(firstSame);
    EXPECT_EQ(pane.context().files.size(), 4);
    EXPECT_EQ(column(pane.files(), "name").count(u"same.txt"_qs), 3) << "only that copy goes";
    EXPECT_TRUE(pane.importFailed()) << "removing does not clear the warning";
    EXPECT_EQ(CallContextStore{store}.load(), pane.context());
}

TEST_F(CoachContext, ADamagedFileReadsEmptyAndIsSetAsideBeforeTheNextChangeIsWritten) {
    writeFile(store.file(), "{\"notes\": [1, 2]");
    CoachContextModel pane(store);
    EXPECT_EQ(pane.context(), CallContext{});
    pane.setNote(u"Be brief"_qs);
    EXPECT_EQ(store.load().notesFor(CallWho::client), u"Be brief"_qs);
    QFile aside(store.directory + u"/call-context-unreadable.json"_qs);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"notes\": [1, 2]"));
}

namespace {

// The Rewriting pane over a temporary settings file, with a scripted server answer.
struct Rewriting : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    DictationNeighbours letters;
    int applied = 0;
    QStringList sentInstructions;
    std::function<QCoro::Task<QString>(QString, QString, bool)> rewrite = [this](QString instruction, QString,
                                                                                 bool deep) -> QCoro::Task<QString> {
        sentInstructions << instruction;
        co_return deep ? u"deep answer"_qs : u"fast answer"_qs;
    };

    Rewriting() { installDictationNeighbours(letters, prefs, nullptr); }
    std::unique_ptr<RewritingModel> open(EnhancementPolicy* policy = nullptr) {
        RewritingServices services;
        services.policy = policy;
        services.applyDictationSettings = [this] { ++applied; };
        services.rewrite = [this](QString a, QString b, bool c) { return rewrite(a, b, c); };
        return std::make_unique<RewritingModel>(prefs, letters, services);
    }
    static PromptPreset preset(const QString& name, const QString& shortcut = {}) {
        PromptPreset p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.instruction = u"Tidy it."_qs;
        if (!shortcut.isEmpty()) p.shortcut = shortcut;
        return p;
    }
};

}  // namespace

TEST_F(Rewriting, RewriteKeysLeaveOutTheDictationKey) {
    struct Case {
        const char* dictationKey;
        QStringList offered;
    };
    const QStringList all{u"option"_qs,       u"optionLeft"_qs, u"command"_qs,
                          u"controlRight"_qs, u"fn"_qs,         u"shiftRight"_qs};
    const Case cases[] = {
        {nullptr, all.mid(1)},
        {"option", all.mid(1)},
        {"no-such-key", all.mid(1)},
        {"control", all},
        {"commandLeft", all},
        {"fn", {u"option"_qs, u"optionLeft"_qs, u"command"_qs, u"controlRight"_qs, u"shiftRight"_qs}},
    };
    for (const Case& c : cases) {
        if (c.dictationKey)
            prefs.setValue(u"dictation_key"_qs, QString::fromLatin1(c.dictationKey));
        else
            prefs.remove(u"dictation_key"_qs);
        auto pane = open();
        EXPECT_EQ(column(pane->rewriteKeyChoices(), "value"), c.offered) << (c.dictationKey ? c.dictationKey : "-");
    }
    prefs.remove(u"dictation_key"_qs);
    auto pane = open();
    EXPECT_EQ(column(pane->rewriteKeyChoices(), "title").first(), u"Left Alt"_qs);
    EXPECT_EQ(pane->dictationKeyName(), u"Right Alt"_qs);
}

TEST_F(Rewriting, ModeAndKeyChangesReapplyTheDictationSettingsAndEveryTimeIsExact) {
    auto pane = open();
    EXPECT_FALSE(pane->everyTime());
    pane->setRewriteMode(u"everyTime"_qs);
    EXPECT_TRUE(pane->everyTime());
    pane->setRewriteKey(u"fn"_qs);
    pane->setRewriteKey(u"fn"_qs);
    EXPECT_EQ(applied, 2) << "only real changes";
    prefs.setValue(u"rewrite_mode"_qs, u"EveryTime"_qs);
    EXPECT_FALSE(pane->everyTime());
    EXPECT_EQ(prefs.string(u"rewrite_key"_qs), u"fn"_qs) << "the mode never touches the key";
}

TEST_F(Rewriting, DefaultPresetFallsBackToTheFirstGeneralPresetWithoutWriting) {
    PromptPreset bound = preset(u"Mail"_qs);
    bound.boundBundleIdentifier = u"org.example.Mail"_qs;
    const PromptPreset first = preset(u""_qs), second = preset(u"Notes"_qs);
    PromptPreset::saveAll(prefs, {bound, first, second});
    const QString firstId = first.id.toString(QUuid::WithoutBraces).toUpper();
    for (const QString& stored : {QString(), u"not a uuid"_qs, QUuid::createUuid().toString(),
                                  bound.id.toString(QUuid::WithoutBraces).toUpper()}) {
        prefs.setValue(u"default_preset_id"_qs, stored);
        auto pane = open();
        EXPECT_EQ(pane->defaultPresetId(), firstId) << stored.toStdString();
        EXPECT_EQ(prefs.string(u"default_preset_id"_qs), stored);
    }
    auto pane = open();
    EXPECT_EQ(column(pane->generalPresets(), "title"), (QStringList{u"Untitled"_qs, u"Notes"_qs}));
    pane->setDefaultPreset(second.id.toString(QUuid::WithoutBraces).toUpper());
    pane->deletePreset(second.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(pane->defaultPresetId(), firstId);
    EXPECT_EQ(prefs.string(u"default_preset_id"_qs), second.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(Rewriting, TheEditorOffersOnlyFreeLettersAndKeepsItsOwn) {
    PromptPreset::saveAll(prefs, {preset(u"Email"_qs, u" d "_qs), preset(u"Notes"_qs, u"N"_qs)});
    DictationLanguages::saveShortcuts({{u"ja"_qs, u"日本語"_qs, u"E"_qs, std::nullopt}}, prefs);
    TranslationMapping::saveAll(prefs, {{u"S"_qs, u"es"_qs, u"Español"_qs}});
    auto pane = open();
    pane->open(pane->presets()[0].id.toString());
    EXPECT_EQ(pane->editor()[u"letter"_qs].toString(), u"D"_qs);
    const QStringList letters = pane->availableLetters();
    EXPECT_TRUE(letters.contains(u"D"_qs));
    for (const char* held : {"N", "E", "S"}) EXPECT_FALSE(letters.contains(QString::fromLatin1(held))) << held;
    EXPECT_EQ(letters.size(), 23);

    pane->setLetter(u"Q"_qs);
    EXPECT_EQ(PromptPreset::loadAll(prefs)[0].shortcut, u"Q"_qs) << "stored at once";
    pane->setLetter(QString());
    EXPECT_EQ(PromptPreset::loadAll(prefs)[0].shortcut, std::nullopt);
    EXPECT_EQ(pane->editor()[u"letter"_qs].toString(), QString());
}

TEST_F(Rewriting, TheFirstInstructionEditDropsTheSampleForGood) {
    PromptPreset sampled = preset(u"Polish"_qs);
    sampled.sample = PromptPreset::Sample{u"um hi"_qs, u"Hi."_qs};
    PromptPreset::saveAll(prefs, {sampled});
    auto pane = open();
    pane->open(sampled.id.toString());
    EXPECT_TRUE(pane->editor()[u"hasSample"_qs].toBool());
    pane->tryIt();
    EXPECT_EQ(pane->trialState(), u"done"_qs);
    pane->setInstruction(u"Tidy it.!"_qs);
    EXPECT_EQ(pane->trialState(), u"idle"_qs);
    pane->setInstruction(u"Tidy it."_qs);
    EXPECT_FALSE(pane->editor()[u"hasSample"_qs].toBool());
    EXPECT_EQ(PromptPreset::loadAll(prefs)[0].sample, std::nullopt);
    EXPECT_EQ(PromptPreset::loadAll(prefs)[0].instruction, u"Tidy it."_qs);

    // Without a sample a shown result stays through edits.
    pane->tryIt();
    pane->setInstruction(u"Shorter."_qs);
    EXPECT_EQ(pane->trialState(), u"done"_qs);
    EXPECT_EQ(pane->trialText(), u"fast answer"_qs);
}

TEST_F(Rewriting, TrialsReportEachFailureAndAClosedEditorIsNotWritten) {
    PromptPreset::saveAll(prefs, {preset(u"Polish"_qs)});
    using Kind = EnhancementClient::ErrorKind;
    struct Case {
        std::function<void()> fail;
        QString message;
    };
    const Case cases[] = {
        {[] { throw EnhancementClient::ClientError::server(u"busy"_qs); }, u"The server said: busy"_qs},
        {[] { throw EnhancementClient::ClientError(Kind::consentRequired); }, u"Allow sending this text first."_qs},
        {[] { throw EnhancementClient::ClientError(Kind::offline); },
         u"No answer from the server. Check your connection and try again."_qs},
        {[] { throw EnhancementClient::ClientError(Kind::timedOut); }, u"The server took too long. Try again."_qs},
        {[] { throw EnhancementClient::DecodingError(u"The answer has no \"text\"."_qs); },
         u"The answer has no \"text\"."_qs},
    };
    for (const Case& c : cases) {
        rewrite = [fail = c.fail](QString, QString, bool) -> QCoro::Task<QString> {
            fail();
            co_return QString();
        };
        auto pane = open();
        pane->open(pane->presets()[0].id.toString());
        pane->tryIt();
        EXPECT_EQ(pane->trialState(), u"failed"_qs);
        EXPECT_EQ(pane->trialText(), c.message);
    }

    rewrite = [](QString, QString, bool) -> QCoro::Task<QString> {
        auto turn = tessaline::sleepFor(std::chrono::milliseconds(10));
        co_await std::move(turn);
        co_return u"late"_qs;
    };
    auto pane = open();
    const QString id = pane->presets()[0].id.toString();
    pane->open(id);
    pane->tryIt();
    EXPECT_EQ(pane->trialState(), u"running"_qs);
    pane->back();
    pane->open(id);
    EXPECT_EQ(pane->trialState(), u"idle"_qs);
    testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(pane->trialState(), u"idle"_qs) << "the earlier trial writes nothing";
}

TEST_F(Rewriting, ALongInstructionIsSentCutAtACharacterBoundaryAndEmptyOnesCannotRun) {
    PromptPreset longOne = preset(u"Long"_qs);
    longOne.instruction = QString(3999, u'a') + u"😀"_qs + u"tail"_qs;
    PromptPreset blank = preset(u"Blank"_qs);
    blank.instruction = u" \n "_qs;
    PromptPreset::saveAll(prefs, {longOne, blank});
    auto pane = open();
    pane->open(longOne.id.toString());
    pane->tryIt();
    ASSERT_EQ(sentInstructions.size(), 1);
    EXPECT_EQ(sentInstructions[0], QString(3999, u'a'));
    pane->open(blank.id.toString());
    EXPECT_FALSE(pane->editor()[u"canTry"_qs].toBool());
    pane->tryIt();
    EXPECT_EQ(sentInstructions.size(), 1);
    EXPECT_EQ(pane->trialState(), u"idle"_qs);
}

TEST_F(Rewriting, AddingRestoringAndDeletingStoreTheWholeList) {
    PromptPreset::saveAll(prefs, {preset(u"Mine"_qs)});
    auto pane = open();
    EXPECT_TRUE(pane->canRestore());
    pane->addPreset();
    ASSERT_EQ(pane->presets().size(), 2);
    EXPECT_EQ(pane->presets()[1].name, u"New preset"_qs);
    EXPECT_EQ(pane->presets()[1].instruction, QString());
    EXPECT_EQ(pane->editing(), pane->presets()[1].id.toString(QUuid::WithoutBraces).toUpper()) << "opens at once";
    EXPECT_EQ(PromptPreset::loadAll(prefs), pane->presets());

    // A translation holding a built-in's letter: the restored preset comes without it.
    const QList<PromptPreset> builtIns = PromptPreset::builtIns(prefs);
    QString builtInLetter;
    for (const PromptPreset& b : builtIns)
        if (b.shortcutLetter()) builtInLetter = *b.shortcutLetter();
    ASSERT_FALSE(builtInLetter.isEmpty());
    TranslationMapping::saveAll(prefs, {{builtInLetter, u"es"_qs, u"Español"_qs}});
    pane->back();
    pane->restoreBuiltIns();
    EXPECT_FALSE(pane->canRestore());
    EXPECT_EQ(pane->presets().size(), builtIns.size() + 2);
    for (const PromptPreset& p : pane->presets()) EXPECT_NE(p.shortcutLetter(), builtInLetter) << p.name.toStdString();
    EXPECT_EQ(PromptPreset::loadAll(prefs), pane->presets());

    // Deleting from the editor goes back first, then the preset leaves the stored list.
    const QString openId = pane->presets()[0].id.toString(QUuid::WithoutBraces).toUpper();
    pane->open(openId);
    QStringList order;
    QObject::connect(pane.get(), &RewritingModel::editingChanged, [&] { order << u"back"_qs; });
    QObject::connect(pane.get(), &RewritingModel::presetsChanged, [&] { order << u"delete"_qs; });
    pane->deleteOpenPreset();
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), u"back"_qs);
    EXPECT_TRUE(pane->editing().isEmpty());
    EXPECT_TRUE(firstWhere(pane->presetsVariant(), u"id"_qs, openId).isEmpty());
    EXPECT_EQ(PromptPreset::loadAll(prefs).size(), builtIns.size() + 1);
}

TEST_F(Rewriting, BlockingStoresThePolicysWholeSetAndIgnoresRepeats) {
    prefs.remove(u"enhancement_blocklist"_qs);
    EnhancementPolicy policy(prefs, false, EnhancementPolicy::loadBlocklist(prefs));
    auto pane = open(&policy);
    EXPECT_EQ(QSet<QString>(pane->blockedIdentifiers().begin(), pane->blockedIdentifiers().end()),
              EnhancementPolicy::defaultBlocklist());
    pane->addBlocked(u"org.example.Diary"_qs);
    QSet<QString> expected = EnhancementPolicy::defaultBlocklist();
    expected.insert(u"org.example.Diary"_qs);
    EXPECT_EQ(EnhancementPolicy::loadBlocklist(prefs), expected) << "default entries stored too";
    EXPECT_TRUE(std::is_sorted(pane->blockedIdentifiers().begin(), pane->blockedIdentifiers().end()));
    const QStringList before = pane->blockedIdentifiers();
    pane->addBlocked(u"org.example.Diary"_qs);
    pane->addBlocked(u"../escape"_qs);
    EXPECT_EQ(pane->blockedIdentifiers(), before);
    pane->removeBlocked(u"org.example.Diary"_qs);
    EXPECT_EQ(policy.blocklist(), EnhancementPolicy::defaultBlocklist());
    EXPECT_TRUE(pane->blockedVariant().isEmpty()) << "apps not installed here are not listed";

    pane->setEnabled(true);
    EXPECT_TRUE(policy.isEnabled());
    EXPECT_TRUE(prefs.boolValue(u"enhancement_enabled"_qs));
}

namespace {

// The notes library in a private home, with a synced folder configured beside it.
struct NotesPane : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)};
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.ini")};
    std::unique_ptr<NotesLibrary> library;
    QList<NotesLocation> movedTo;
    std::optional<bool> backupAnswer;
    bool fileManager = true;
    // The application's own way of showing a folder, not the stand-in below.
    bool desktopReveal = false;
    QStringList revealed;
    int presented = 0;

    NotesPane() {
        tessaline::Preferences::setStandardForTesting(&prefs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer),
                       home.path() + u"/Synced"_qs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"local"_qs);
        QDir().mkpath(home.path() + u"/Synced"_qs);
        library = std::make_unique<NotesLibrary>(std::nullopt, NotesLocation::local,
                                                 NotesLibrary::Environment{&clock, &prefs, {}});
    }
    ~NotesPane() override {
        testsupport::await(library->drain());
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    std::unique_ptr<NotesPaneModel> open(bool withLibraryWindow = true) {
        NotesPaneServices services;
        if (withLibraryWindow) services.presentLibrary = [this] { ++presented; };
        // Called once the notes have moved: where they are then.
        services.tasks = [this]() -> TasksLibrary* {
            movedTo << library->location();
            return nullptr;
        };
        services.backUp = [this](const QString&) { return backupAnswer; };
        services.reveal = [this](const QString& folder, std::function<void(bool)> answered) {
            revealed << folder;
            answered(fileManager);
        };
        if (desktopReveal) services.reveal = NotesPaneServices::fromEnvironment().reveal;
        return std::make_unique<NotesPaneModel>(*library, prefs, services);
    }
};

}  // namespace

TEST_F(NotesPane, CountsNotesOutsideTheTrash) {
    auto pane = open();
    EXPECT_EQ(pane->countText(), u"Nothing yet."_qs);
    Note first = library->createRecordingNote(NoteKind::memo, u"One"_qs, u"text"_qs);
    EXPECT_EQ(pane->countText(), u"1 note."_qs);
    for (int i = 0; i < 11; ++i) library->createRecordingNote(NoteKind::memo, u"More"_qs, u"text"_qs);
    Note archived = library->createRecordingNote(NoteKind::memo, u"Archived"_qs, u"text"_qs);
    archived.captureState = CaptureState::archived;
    library->saveNote(archived, true);
    library->moveToTrash(first.id, clock.now());
    EXPECT_EQ(pane->countText(), u"12 notes."_qs);
    EXPECT_TRUE(pane->recordingsText().isEmpty()) << "no audio files, no total";
    pane->openLibrary();
    EXPECT_EQ(presented, 1);
    open(false)->openLibrary();
    EXPECT_EQ(presented, 1);
}

TEST_F(NotesPane, TheArchivedRowsShowEachNotesKind) {
    const auto archive = [this](Note note) {
        note.captureState = CaptureState::archived;
        library->saveNote(note, true);
    };
    Note memo = library->createRecordingNote(NoteKind::memo, u"Memo"_qs, {});
    memo.audioFileName = u"audio.m4a"_qs;
    archive(memo);
    archive(library->createRecordingNote(NoteKind::meeting, u"Meeting"_qs, u"text"_qs));
    Note written;
    written.id = QUuid::createUuid();
    written.title = u"Written"_qs;
    written.body = u"Call Anna about the budget"_qs;
    written.createdAt = clock.now();
    archive(written);
    const QVariantList rows = ArchivePaneModel(*library, clock).archived();
    for (const auto& [title, symbol] :
         {std::pair{u"Memo"_qs, u"mic"_qs}, std::pair{u"Meeting"_qs, u"person.2.wave.2"_qs},
          std::pair{u"Written"_qs, u"text.alignleft"_qs}})
        EXPECT_EQ(firstWhere(rows, u"title"_qs, title).value(u"symbol"_qs).toString(), symbol) << title.toStdString();
}

TEST_F(NotesPane, ACancelledBackupClearsAnEarlierFailure) {
    auto pane = open();
    for (auto [answer, failed] :
         {std::pair{std::optional<bool>(false), true}, std::pair{std::optional<bool>(), false},
          std::pair{std::optional<bool>(false), true}, std::pair{std::optional<bool>(true), false}}) {
        backupAnswer = answer;
        pane->backUp();
        EXPECT_EQ(pane->backupFailed(), failed);
    }
    EXPECT_EQ(NotesPaneModel::byteCount(12'345'678), QLocale().toString(12.0, 'f', 0) + u" MB"_qs);
    EXPECT_EQ(NotesPaneModel::byteCount(2'500'000'000), QLocale().toString(2.5, 'f', 2) + u" GB"_qs);
}

TEST_F(NotesPane, ShowInFilesWithoutAFileManagerSaysSoUntilOneOpensIt) {
    auto pane = open();
    for (bool opens : {false, false, true}) {
        fileManager = opens;
        pane->showInFolder();
        EXPECT_EQ(pane->revealFailed(), !opens);
    }
    EXPECT_EQ(revealed.size(), 3);
    EXPECT_EQ(revealed.first(), NotesLibrary::rootFolder(library->location()));
}

// Typing that could not go back into a note is found from the pane, never only in a folder on disk. Without
// a file manager the pane says so under that button, not under Show in Files.
TEST_F(NotesPane, SetAsideTypingIsShownAndOpensItsFolder) {
    auto pane = open();
    EXPECT_TRUE(pane->setAsideText().isEmpty());
    pane->showSetAside();
    EXPECT_TRUE(revealed.isEmpty()) << "nothing to show";
    const QString folder = NoteDraftKeeper::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 2; ++i) {
        QFile draft(NoteDraftKeeper::draftFile(QUuid::createUuid()));
        ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
        draft.write("not a draft");
        draft.close();
        ASSERT_TRUE(NoteDraftKeeper::setAside(draft.fileName()));
    }
    EXPECT_TRUE(pane->setAsideText().startsWith(u"2 drafts of typing"_qs)) << pane->setAsideText().toStdString();
    pane->showSetAside();
    EXPECT_EQ(revealed, QStringList{folder + u" Set Aside"_qs});
    EXPECT_FALSE(pane->setAsideRevealFailed());
    for (bool opens : {false, true}) {
        fileManager = opens;
        pane->showSetAside();
        EXPECT_EQ(pane->setAsideRevealFailed(), !opens);
        EXPECT_FALSE(pane->revealFailed()) << "Show in Files would seem to have failed";
    }
    fileManager = false;
    pane->showInFolder();
    EXPECT_TRUE(pane->revealFailed());
    EXPECT_FALSE(pane->setAsideRevealFailed());
}

// Typing kept for a note this library does not hold (unreadable, deleted on another computer) waits for it
// at every launch: the pane says so, lists where each draft is, and opens its folder.
TEST_F(NotesPane, WaitingTypingIsListedWithWhereEachIsAndOpens) {
    auto pane = open();
    EXPECT_TRUE(pane->waitingText().isEmpty());
    const QString folder = NoteDraftKeeper::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const Note held = library->createRecordingNote(NoteKind::memo, u"Held"_qs, u"text"_qs);
    QStringList waiting;
    for (const QUuid& id : {held.id, QUuid::createUuid()}) {
        QFile draft(NoteDraftKeeper::draftFile(id));
        ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
        draft.write(encodeKeptTyping(KeptTyping{{QString(), u"typed"_qs}, {}, {}, {}}));
        if (id != held.id) waiting << draft.fileName();
    }
    EXPECT_TRUE(pane->waitingText().startsWith(u"1 draft of typing waits"_qs)) << pane->waitingText().toStdString();
    EXPECT_EQ(pane->waitingFiles(), waiting) << "the held note's draft is its own";
    pane->showWaiting(waiting.first());
    EXPECT_EQ(revealed, QStringList{folder});
    pane->showWaiting(u"/etc/passwd"_qs);
    EXPECT_EQ(revealed.size(), 1) << "only a waiting draft is shown";
}

// Through the desktop's own opener, xdg-open, standing in on the PATH: one that finds no way to open the
// folder ends in failure, and both buttons say so under them; one that opens it clears the word.
TEST_F(NotesPane, ShowInFilesAndShowSetAsideTypingSayWhenTheDesktopsOpenerFailed) {
    const QString bin = home.path() + u"/bin"_qs;
    ASSERT_TRUE(QDir().mkpath(bin));
    const auto opener = [&](int status) {
        QFile script(bin + u"/xdg-open"_qs);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QByteArray("#!/bin/sh\nexit ") + QByteArray::number(status) + '\n');
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    // The PATH as it was comes back however the test ends.
    const auto restorePath = qScopeGuard([was = qgetenv("PATH")] { qputenv("PATH", was); });
    qputenv("PATH", (bin + u":/usr/bin:/bin"_qs).toLocal8Bit());
    QDir().mkpath(NoteDraftKeeper::folder());
    QFile draft(NoteDraftKeeper::draftFile(QUuid::createUuid()));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.write("not a draft");
    draft.close();
    ASSERT_TRUE(NoteDraftKeeper::setAside(draft.fileName()));
    desktopReveal = true;
    auto pane = open();
    const struct {
        const char* name;
        std::function<void()> press;
        std::function<bool()> failed;
    } buttons[] = {
        {"Show in Files", [&] { pane->showInFolder(); }, [&] { return pane->revealFailed(); }},
        {"Show Set-Aside Typing", [&] { pane->showSetAside(); }, [&] { return pane->setAsideRevealFailed(); }},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.name);
        opener(3);
        button.press();
        EXPECT_TRUE(testsupport::spinUntil(button.failed, std::chrono::seconds(20)))
            << "the pane said nothing of the opener's failure";
        opener(0);
        button.press();
        EXPECT_TRUE(testsupport::spinUntil([&] { return !button.failed(); }, std::chrono::seconds(20)));
    }
}

TEST_F(NotesPane, ANewUserSeesThisComputerChosenWithoutAWarning) {
    for (auto key : {tessaline::SettingsKey::notesLocation, tessaline::SettingsKey::notesCloudContainer})
        prefs.remove(tessaline::SettingsKeys::rawValue(key));
    auto pane = open();
    EXPECT_EQ(pane->location(), u"local"_qs);
    EXPECT_FALSE(pane->syncedFolderMissing());
    EXPECT_EQ(library->location(), NotesLocation::local);
    // Someone who set up a synced folder that is not there sees it chosen, and why it is not used.
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer),
                   home.path() + u"/Unplugged"_qs);
    pane = open();
    EXPECT_EQ(pane->location(), u"iCloud"_qs);
    EXPECT_TRUE(pane->syncedFolderMissing());
    EXPECT_EQ(library->location(), NotesLocation::local);
}

TEST_F(NotesPane, TheSyncedFolderIsChosenInThePaneAndTheNotesMoveThere) {
    prefs.remove(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer));
    const Note note = library->createRecordingNote(NoteKind::memo, u"Kept"_qs, u"text"_qs);
    std::optional<QString> answer;
    QStringList asked;
    NotesPaneServices services;
    services.chooseFolder = [&](const QString& start) {
        asked << start;
        return answer;
    };
    NotesPaneModel pane(*library, prefs, services);
    // Without a folder, choosing "Synced folder" asks for one; cancelled, nothing changes.
    pane.choose(u"iCloud"_qs);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(pane.location(), u"local"_qs);
    EXPECT_TRUE(pane.syncedFolder().isEmpty());

    const QString nextcloud = home.path() + u"/Nextcloud"_qs;
    QDir().mkpath(nextcloud);
    answer = nextcloud;
    pane.choose(u"iCloud"_qs);
    EXPECT_EQ(pane.syncedFolder(), nextcloud);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isMoving(); }));
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    EXPECT_FALSE(pane.syncedFolderMissing());
    EXPECT_TRUE(QFileInfo::exists(nextcloud + u"/Corvella/Notes/"_qs + RecordCoders::encodeUuid(note.id)));
    // While the notes live there, another folder is not offered: they would be left behind.
    EXPECT_FALSE(pane.canChooseSyncedFolder());
    EXPECT_FALSE(pane.chooseSyncedFolder());

    // Back home, a folder that went missing can be chosen again.
    pane.choose(u"local"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isMoving(); }));
    EXPECT_TRUE(pane.canChooseSyncedFolder());
    answer = home.path() + u"/Syncthing"_qs;
    EXPECT_FALSE(pane.chooseSyncedFolder()) << "a folder that is not there is not taken";
    QDir().mkpath(*answer);
    EXPECT_TRUE(pane.chooseSyncedFolder());
    EXPECT_EQ(pane.syncedFolder(), *answer);
}

TEST_F(NotesPane, MovesRunOneAfterAnotherAndTheLastChoiceWins) {
    auto pane = open();
    pane->choose(u"elsewhere"_qs);
    EXPECT_EQ(pane->location(), u"local"_qs) << "an unknown choice changes nothing";
    EXPECT_FALSE(pane->isMoving());

    pane->choose(u"iCloud"_qs);
    pane->choose(u"local"_qs);
    pane->choose(u"iCloud"_qs);
    EXPECT_EQ(pane->location(), u"iCloud"_qs) << "the card follows at once";
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane->isMoving(); }));
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    // The first move, then the one choice still waiting; never two at once.
    EXPECT_EQ(movedTo, (QList<NotesLocation>{NotesLocation::iCloud, NotesLocation::iCloud}));
}

TEST_F(NotesPane, TheIdeasMoveWithTheNotes) {
    IdeasLibrary ideas(NotesLocation::local, std::nullopt, {}, IdeasLibrary::Environment{&clock, &prefs});
    Idea idea;
    idea.id = QUuid::createUuid();
    idea.sentence = u"Travels"_qs;
    idea.createdAt = idea.updatedAt = clock.now();
    ideas.saveIdea(idea, false);
    NotesPaneServices services;
    services.ideas = [&ideas] { return &ideas; };
    NotesPaneModel pane(*library, prefs, services);
    pane.choose(u"iCloud"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isMoving(); }));
    EXPECT_EQ(ideas.location(), NotesLocation::iCloud);
    EXPECT_TRUE(QFileInfo::exists(ideas.store().recordFile(idea.id)));
    EXPECT_TRUE(ideas.store().directory.startsWith(NotesLocations::folder(NotesLocation::iCloud)));

    // A file where the ideas folder should go: the ideas stay behind and keep the failure to themselves.
    const QString blocked = NotesLocations::folder(NotesLocation::local) + u"/Ideas"_qs;
    QDir(blocked).removeRecursively();
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    pane.choose(u"local"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isMoving(); }));
    EXPECT_EQ(library->location(), NotesLocation::local);
    EXPECT_EQ(ideas.location(), NotesLocation::iCloud);
    EXPECT_TRUE(ideas.lastError());
    EXPECT_FALSE(library->lastError());
}

TEST_F(NotesPane, TheSharedTasksMoveOnlyOnceSomethingHasMadeThem) {
    // Another test of this process may have made the shared library and its folder.
    delete TasksLibrary::existing();
    QDir(NotesLocations::folder(NotesLocation::iCloud) + u"/Tasks"_qs).removeRecursively();
    NotesPaneModel pane(*library, prefs, NotesPaneServices::fromEnvironment());
    pane.choose(u"iCloud"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isMoving(); }));
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    EXPECT_EQ(TasksLibrary::existing(), nullptr) << "moving the notes makes no tasks library";
    EXPECT_FALSE(QFileInfo::exists(NotesLocations::folder(NotesLocation::iCloud) + u"/Tasks"_qs));

    // Made now, over the notes' new place: the next move takes its tasks along.
    std::unique_ptr<TasksLibrary> tasks(&TasksLibrary::shared());
    ASSERT_EQ(tasks->location(), NotesLocation::iCloud);
    TaskItem task;
    task.id = QUuid::createUuid();
    task.title = u"Send the deck"_qs;
    task.createdAt = task.updatedAt = clock.now();
    tasks->saveTask(task, false);
    testsupport::await(tasks->drain());
    pane.choose(u"local"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isMoving(); }));
    EXPECT_EQ(tasks->location(), NotesLocation::local);
    EXPECT_TRUE(QFileInfo::exists(tasks->taskStore().recordFile(task.id)));
    EXPECT_TRUE(tasks->taskStore().directory.startsWith(NotesLocations::folder(NotesLocation::local)));
    EXPECT_TRUE(tasks->task(task.id));
    testsupport::await(tasks->drain());
    tasks.reset();
    EXPECT_EQ(TasksLibrary::existing(), nullptr);
}

TEST_F(RecordingPane, AsksForAboutYouOnlyWhileWhatYouDoIsBlank) {
    RecordingPaneModel pane(*tasks);
    EXPECT_TRUE(pane.profileLacksWork());
    Profile profile = tasks->profile();
    for (auto [text, lacks] : {std::pair{" \n\t", true}, std::pair{"Bakes bread", false}, std::pair{"", true}}) {
        profile.whatYouDo = QString::fromUtf8(text);
        tasks->setProfile(profile);
        EXPECT_EQ(pane.profileLacksWork(), lacks) << text;
    }
    profile.whoYouAre = u"Someone"_qs;
    tasks->setProfile(profile);
    EXPECT_TRUE(pane.profileLacksWork()) << "only What you do counts";
}

// The picker offers only symbols we draw: a theme's icon or a "?" box would stand on a preset's tile.
TEST(PresetSymbols, EveryOfferedSymbolIsOurOwnDrawing) {
    const QStringList offered = RewritingModel::symbols();
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()).size(), offered.size()) << "no symbol offered twice";
    for (const QString& name : offered)
        EXPECT_EQ(tessaline::Symbols::sourceFor(name), tessaline::Symbols::Source::own) << name.toStdString();
}
