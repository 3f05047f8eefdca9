#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/settings/CaptureActionsModel.h"
#include "Corvella/settings/GeneralPaneModel.h"
#include "Corvella/settings/HistoryPaneModel.h"
#include "Corvella/settings/InstalledApp.h"
#include "Corvella/settings/LanguagesPaneModel.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/pasteboard/Pasteboard.h"

#include "tests/support/DesktopEntryFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace corvella;
namespace DL = corvella::DictationLanguages;

namespace {

// A private preferences file as the process-wide store, and an environment that records actions.
struct Settings : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    int applied = 0;
    QStringList languages;
    std::shared_ptr<platform::FakeLoginItem> loginItem = std::make_shared<platform::FakeLoginItem>();
    std::unique_ptr<SettingsEnvironment> environment;

    Settings() {
        tessaline::Preferences::setStandardForTesting(&prefs);
        SettingsActions actions;
        actions.applyDictationSettings = [this] { ++applied; };
        actions.setDictationLanguage = [this](const QString& code) { languages << code; };
        actions.loginItem = loginItem;
        environment = std::make_unique<SettingsEnvironment>(std::move(actions));
        SettingsEnvironment::setCurrent(environment.get());
    }
    ~Settings() override {
        SettingsEnvironment::setCurrent(nullptr);
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    void pick(const QStringList& codes) { DL::save(codes, prefs, DictationNeighbours{}); }
    static QList<DL::Offered> offered(const QStringList& codes) {
        QList<DL::Offered> out;
        for (const QString& c : codes) out.append({c, DL::displayName(c)});
        return out;
    }
    static QStringList field(const QVariantList& rows, const char* name) {
        QStringList out;
        for (const QVariant& r : rows) out << r.toMap().value(QString::fromLatin1(name)).toString();
        return out;
    }
};

const QStringList everyone{"en", "fr", "de", "ja", "ko", "it"};

}  // namespace

TEST_F(Settings, LanguageRowsShowTheLetterOfTheirGroup) {
    struct Case {
        QStringList picked;
        QStringList letters;  // per shown row, "" for none
    };
    const Case cases[] = {
        {{"en", "fr", "ja"}, {"", "", "A"}},
        {{"ja", "en", "fr"}, {"", "E", "E"}},
        {{"en"}, {""}},
    };
    for (const Case& c : cases) {
        pick(c.picked);
        LanguagesPaneModel model(offered(everyone));
        EXPECT_EQ(field(model.rows(), "code"), c.picked);
        EXPECT_EQ(field(model.rows(), "letter"), c.letters) << c.picked.join(u',').toStdString();
    }
    prefs.setValue(QStringLiteral("dictation_key"), QStringLiteral("shiftRight"));
    EXPECT_EQ(LanguagesPaneModel(offered(everyone)).keySymbol(), QStringLiteral("Shift"));
}

TEST_F(Settings, ALanguageNoRecogniserHereHearsIsListedButNotAdded) {
    pick({"en", "ko"});
    QList<DictationLanguages::Offered> offers = offered(everyone);
    for (auto& o : offers) o.available = o.code != u"ko" && o.code != u"it";
    LanguagesPaneModel model(offers);
    EXPECT_EQ(field(model.rows(), "available"), (QStringList{"true", "false"}));
    const QVariantList addable = model.addableShared() + model.addableOwn();
    const auto italian = std::find_if(addable.begin(), addable.end(),
                                      [](const QVariant& v) { return v.toMap().value("code").toString() == u"it"; });
    ASSERT_NE(italian, addable.end());
    EXPECT_FALSE(italian->toMap().value("available").toBool());
    model.add(QStringLiteral("it"));
    EXPECT_EQ(model.selected(), (QStringList{"en", "ko"}));
    model.remove(QStringLiteral("ko"));
    EXPECT_EQ(model.selected(), QStringList{"en"});
}

TEST_F(Settings, DraggingTargetsAndOffsetsFollowTheStride) {
    pick({"en", "fr", "de"});
    LanguagesPaneModel model(offered(everyone));
    const double stride = 44;
    struct Case {
        double strides;
        int target;
        std::vector<double> offsets;  // of rows 1 and 2 while row 0 is dragged
    };
    const Case cases[] = {
        {0.4, 0, {0, 0}},           {0.5, 1, {-stride, 0}}, {1.5, 2, {-stride, -stride}}, {1.6, 2, {-stride, -stride}},
        {9, 2, {-stride, -stride}}, {-3, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.dragTarget(0, c.strides * stride, stride), c.target) << c.strides;
        EXPECT_EQ(model.rowOffset(0, 0, c.strides * stride, stride), c.strides * stride);
        EXPECT_EQ(model.rowOffset(1, 0, c.strides * stride, stride), c.offsets[0]) << c.strides;
        EXPECT_EQ(model.rowOffset(2, 0, c.strides * stride, stride), c.offsets[1]) << c.strides;
    }
    EXPECT_EQ(model.rowOffset(0, 2, -1.6 * stride, stride), stride) << "rows between move down for an upward drag";
    EXPECT_EQ(model.dragTarget(0, 50, 0), -1);

    model.moveRow(0, model.dragTarget(0, 1.6 * stride, stride));
    EXPECT_EQ(DL::loadCodes(prefs), (QStringList{"fr", "de", "en"}));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(languages, QStringList{"fr"});
    model.moveUp(0);
    model.moveDown(2);
    model.moveRow(1, 1);
    EXPECT_EQ(applied, 1) << "moves past the ends and onto itself store nothing";
}

TEST_F(Settings, ReorderingActsOnShownRowsAndKeepsCodesWithoutARow) {
    // "nl" arrived from another machine; no engine here offers it, so it has no row.
    pick({"en", "nl", "fr", "de"});
    LanguagesPaneModel model(offered(everyone));
    EXPECT_EQ(field(model.rows(), "code"), (QStringList{"en", "fr", "de"}));
    model.moveDown(1);  // fr below de
    EXPECT_EQ(DL::loadCodes(prefs), (QStringList{"en", "nl", "de", "fr"}));
    model.moveUp(1);  // de to the top
    EXPECT_EQ(DL::loadCodes(prefs), (QStringList{"de", "nl", "en", "fr"}));
    EXPECT_EQ(languages.last(), QStringLiteral("de"));
}

TEST_F(Settings, AddingRemovingAndOutsideChanges) {
    pick({"en"});
    LanguagesPaneModel model(offered(everyone));
    EXPECT_EQ(field(model.addableShared(), "code"), (QStringList{"fr", "de", "it"}));
    EXPECT_EQ(field(model.addableOwn(), "code"), (QStringList{"ja", "ko"}));
    model.remove(QStringLiteral("en"));
    EXPECT_EQ(applied, 0) << "the last language stays";
    model.add(QStringLiteral("ja"));
    EXPECT_EQ(DL::loadCodes(prefs), (QStringList{"en", "ja"}));
    EXPECT_EQ(field(model.rows(), "letter"), (QStringList{"", "A"}));
    model.remove(QStringLiteral("en"));
    EXPECT_EQ(languages.last(), QStringLiteral("ja"));
    EXPECT_TRUE(DL::loadShortcuts(prefs).isEmpty()) << "one group left: no letters";
    EXPECT_EQ(applied, 2);

    // Another process or pane changes the list: the pane follows instead of writing its stale copy.
    pick({"ko", "fr"});
    EXPECT_EQ(model.selected(), (QStringList{"ko", "fr"}));
    model.add(QStringLiteral("it"));
    EXPECT_EQ(DL::loadCodes(prefs), (QStringList{"ko", "fr", "it"}));
}

TEST_F(Settings, LoginSwitchRevertsWithoutApplyingTheRevert) {
    GeneralPaneModel general;
    EXPECT_FALSE(general.launchAtLogin());
    general.setLaunchAtLogin(true);
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("launch_at_login")));
    EXPECT_EQ(loginItem->registered, 1);

    loginItem->failure = QStringLiteral("read-only folder");
    general.setLaunchAtLogin(false);
    EXPECT_TRUE(general.launchAtLogin()) << "back on, as the user had it";
    EXPECT_EQ(loginItem->unregistered, 1);
    EXPECT_EQ(loginItem->registered, 1) << "the switch-back is not applied to the login item";

    general.setLaunchAtLogin(true);
    EXPECT_EQ(loginItem->registered, 1) << "already on: nothing to apply";
}

TEST_F(Settings, TheSharedFolderIsChosenInTheGeneralPane) {
    qunsetenv("CORVELLA_CloudSyncFolder");
    GeneralPaneModel general;
    int changes = 0;
    QObject::connect(&general, &GeneralPaneModel::sharedFolderChanged, [&] { ++changes; });
    std::optional<QString> answer;
    general.askForFolder = [&](const QString&) { return answer; };
    EXPECT_TRUE(general.sharedFolder().isEmpty());
    EXPECT_FALSE(general.chooseSharedFolder()) << "cancelled";
    answer = dir.path() + QStringLiteral("/absent");
    EXPECT_FALSE(general.chooseSharedFolder()) << "not a folder";
    answer = dir.path() + QStringLiteral("/Syncthing");
    QDir().mkpath(*answer);
    ASSERT_TRUE(general.chooseSharedFolder());
    EXPECT_EQ(general.sharedFolder(), *answer);
    EXPECT_EQ(NotesLocations::syncedFolder(), *answer) << "the notes' synced folder is the same";
    EXPECT_GE(changes, 1);
    // Once the notes live there, choosing another would leave them behind.
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), QStringLiteral("iCloud"));
    EXPECT_FALSE(general.canChooseSharedFolder());
    EXPECT_FALSE(general.chooseSharedFolder());
}

TEST(LoginItem, WritesAQuotedEntryAtomicallyAndRemovesIt) {
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/my \"apps\"/$HOME/corvella\\bin 100%");
    EXPECT_EQ(platform::LoginItem::desktopEntry(program).split('\n')[4].toStdString(),
              "Exec=\"" + dir.path().toStdString() +
                  "/my \\\\\"apps\\\\\"/\\\\$HOME/corvella\\\\\\\\bin 100%%\" --autostart");

    const QString folder = dir.path() + QStringLiteral("/autostart");
    auto item = platform::LoginItem::xdg(program, folder);
    EXPECT_EQ(item->registerItem(), std::nullopt);
    QFile entry(folder + QStringLiteral("/com.corvella.app.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), platform::LoginItem::desktopEntry(program));
    entry.close();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"com.corvella.app.desktop"}) << "no temporary left";
    EXPECT_EQ(item->unregisterItem(), std::nullopt);
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(item->unregisterItem(), std::nullopt) << "nothing to remove is no failure";

    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(platform::LoginItem::xdg(program, blocker.fileName() + QStringLiteral("/autostart"))->registerItem());
    EXPECT_TRUE(platform::LoginItem::xdg(QStringLiteral("/a\nb"), folder)->registerItem());
}

TEST(InstalledApps, ReadNameAndIconOnlyFromPlainIdentifiers) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/applications"));
    QFile file(dir.path() + QStringLiteral("/applications/org.example.Editor.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[Desktop Entry]\nExec=rm -rf ~\nName=Editor\nIcon=accessories-text-editor\n"
        "[Desktop Action new]\nName=New Window\n");
    file.close();
    const auto entry = InstalledApp::entry(QStringLiteral("org.example.Editor"), {dir.path()});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Editor"));
    EXPECT_EQ(entry->icon, QStringLiteral("accessories-text-editor"));
    for (const char* bad : {"../applications/org.example.Editor", "a/b", "", ".hidden", "x y"})
        EXPECT_FALSE(InstalledApp::entry(QString::fromLatin1(bad), {dir.path()})) << bad;
    EXPECT_EQ(InstalledApp::displayName(QStringLiteral("org.example.Missing")), QStringLiteral("org.example.Missing"));
}

TEST(InstalledApps, AWindowClassFindsItsEntryByStartupClassOrFileName) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeDesktopEntry(dir.path(), QStringLiteral("debian-xterm.desktop"),
                                               "Name=XTerm\nIcon=mini.xterm\nStartupWMClass=XTerm\n"));
    ASSERT_TRUE(testsupport::writeDesktopEntry(dir.path(), QStringLiteral("gimp.desktop"),
                                               "Name=GNU Image Manipulation Program\nIcon=gimp\n"));
    struct Case {
        const char* identifier;
        const char* name;  // empty: not installed
    };
    for (const Case& c :
         {Case{"XTerm", "XTerm"}, Case{"xterm", "XTerm"}, Case{"Gimp", "GNU Image Manipulation Program"},
          Case{"debian-xterm", "XTerm"}, Case{"Missing", ""}}) {
        SCOPED_TRACE(c.identifier);
        const auto found = InstalledApp::entry(QString::fromLatin1(c.identifier), {dir.path()});
        EXPECT_EQ(found ? found->name : QString(), QString::fromUtf8(c.name));
    }
}

TEST(InstalledApps, RunningChoicesKeepTheFirstWindowOfEachAppWithAnIconSortedByName) {
    using InstalledApp::Running;
    // The second "org.example.Paint" window has no icon, but the first one decides; "Broken" never has one.
    int paintAsked = 0;
    const auto hasIcon = [&](const QString& id) {
        if (id == u"org.example.Paint") return ++paintAsked == 1;
        return id != u"Broken";
    };
    const QList<Running> running = {
        {u"org.example.Paint"_qs}, {u"com.corvella.app"_qs}, {QString()},    {u"Broken"_qs},
        {u"org.example.Paint"_qs}, {u"Blocked"_qs},          {u"2 Apps"_qs}, {u"10 Apps"_qs}};
    const auto choices = InstalledApp::runningChoices(running, {u"Blocked"_qs}, hasIcon);
    QStringList ids;
    for (const auto& c : choices) ids << c.id;
    // Not installed, so each is named by its identifier; numbers sort by value.
    EXPECT_EQ(ids, (QStringList{u"2 Apps"_qs, u"10 Apps"_qs, u"org.example.Paint"_qs}));
    EXPECT_EQ(paintAsked, 1);
}

// Settings → History and the reader show a dictation's time alike, in the system locale's clock, whatever
// ICU's default locale says (set here to the other clock).
TEST_F(Settings, HistoryAndTheReaderShowTheSystemClock) {
    const bool twelveHour = QLocale::system().timeFormat(QLocale::ShortFormat).contains(u'a', Qt::CaseInsensitive);
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(twelveHour ? "de_DE" : "en_US"), status);
    const QDateTime afternoon(QDate(2026, 12, 13), QTime(13, 29));
    const QString history = relativeShortDateTime(afternoon);
    const QString reader = noteDateStamp(afternoon, afternoon);
    icu::Locale::setDefault(saved, status);
    const QString clock = LocalizedDates::clockTime(afternoon);
    EXPECT_EQ(clock, QLocale::system().toString(QTime(13, 29), QLocale::ShortFormat));
    EXPECT_TRUE(history.endsWith(QStringLiteral(", ") + clock)) << history.toStdString();
    EXPECT_TRUE(reader.endsWith(QStringLiteral(" \u00B7 ") + clock)) << reader.toStdString();
}

TEST_F(Settings, HistoryCopiesClearsAndResetsItsCopiedLabel) {
    platform::FakePasteboard pasteboard;
    platform::Pasteboard::setGeneralForTesting(&pasteboard);
    tessaline::ManualClock clock;
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    store.record(QStringLiteral("older text"), std::nullopt, std::nullopt);
    store.record(QStringLiteral("Hello, world."), QStringLiteral("hello world"), QStringLiteral("org.example.Editor"));
    HistoryPaneModel history(store, clock);
    ASSERT_EQ(history.count(), 2);
    const QVariantMap newest = history.records().first().toMap();
    EXPECT_TRUE(newest.value(QStringLiteral("edited")).toBool());
    EXPECT_EQ(newest.value(QStringLiteral("appName")).toString(), QStringLiteral("org.example.Editor"));

    history.copyAll(false);
    EXPECT_TRUE(pasteboard.string().contains(QStringLiteral("hello world")));
    EXPECT_TRUE(history.didCopyAll());
    clock.advance(std::chrono::milliseconds(1000));
    history.copyAll(true);
    EXPECT_TRUE(pasteboard.string().contains(QStringLiteral("Hello, world.")));
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(history.didCopyAll()) << "the first choice's reset is not postponed by the second";

    history.copyOriginal(newest.value(QStringLiteral("id")).toString());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("hello world"));
    const QString olderID = history.records().last().toMap().value(QStringLiteral("id")).toString();
    history.copyOriginal(olderID);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("hello world")) << "no original: nothing copied";
    history.copyDelivered(olderID);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("older text"));

    history.forget(newest.value(QStringLiteral("id")).toString());
    EXPECT_EQ(history.count(), 1);
    history.clearAll();
    EXPECT_EQ(history.count(), 0);
    EXPECT_FALSE(prefs.data(QStringLiteral("transcript_history"))) << "the key is removed, not emptied";
    EXPECT_TRUE(history.isEnabled());
    platform::Pasteboard::setGeneralForTesting(nullptr);
}

// A shortcut runs this very program: by name when the search path finds it, else by its full path.
TEST(CaptureActions, CommandsRunThisProgramAndCopyWhole) {
    QTemporaryDir dir;
    const QString app = dir.filePath("corvella"), other = dir.filePath("other/corvella");
    QDir().mkpath(dir.filePath("other"));
    for (const QString& path : {app, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString spaced = dir.filePath("my apps/corvella");
    const QList<std::tuple<QString, QString, QString>> cases = {
        {app, app, "corvella"},        // installed where the search path looks
        {app, other, app},             // another program of that name comes first
        {app, QString(), app},         // not on the search path
        {spaced, QString(), "'" + spaced + "'"},
    };
    for (const auto& [path, found, expected] : cases)
        EXPECT_EQ(CaptureActionsModel::programText(path, found), expected) << path.toStdString();

    platform::FakePasteboard pasteboard;
    platform::Pasteboard::setGeneralForTesting(&pasteboard);
    CaptureActionsModel model;
    const QVariantList actions = model.actions();
    ASSERT_FALSE(actions.isEmpty());
    for (const QVariant& entry : actions) {
        const QVariantMap action = entry.toMap();
        EXPECT_TRUE(action["shown"].toString().startsWith("corvella --")) << action["shown"].toString().toStdString();
        EXPECT_TRUE(action["command"].toString().endsWith(action["shown"].toString().mid(8)));
    }
    model.copy(actions.first().toMap()["command"].toString());
    EXPECT_EQ(pasteboard.string(), actions.first().toMap()["command"].toString());
    platform::Pasteboard::setGeneralForTesting(nullptr);
}
