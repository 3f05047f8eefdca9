// What leaves this device, on a private Xvfb display: the About page's switch is where the
// refusals point, and while it is off the background titler sends nothing however often the
// library changes. A loopback HTTPS server stands in for Corvella's server and counts what reaches it.
// CORVELLA_E2E_SHOTS=<folder> also saves a picture of the About page.
#include "../../servertrust/TestPKI.h"
#include "../server/TestHttpsServer.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/NoteTitler.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/server/ServerConsent.h"
#include "Corvella/settings/SettingsState.h"
#include "Corvella/settings/SettingsWindow.h"
#include "TessalineUtils/Preferences.h"
#include "servertrust/PinnedSession.h"
#include "servertrust/ServiceEnvironment.h"
#include "support/LogCapture.h"
#include "support/NoteFolderWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

QAccessibleInterface* findControl(QAccessibleInterface* node, const QString& name, int depth = 0) {
    if (!node || depth > 60 || node->state().invisible) return nullptr;
    const auto role = node->role();
    if ((role == QAccessible::CheckBox || role == QAccessible::Button) && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (auto* found = findControl(node->child(i), name, depth + 1)) return found;
    return nullptr;
}

}  // namespace

TEST(SendingConsentE2E, TheAboutSwitchLetsSummariesGoAndNothingIsAskedWhileItIsOff) {
    ASSERT_TRUE(TestPKI::shared().ok());
    testsupport::LogCapture log;
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    tessaline::Preferences::setStandardForTesting(&prefs);
    QAccessible::setActive(true);

    // Notes still titled by their kind: each would be sent for a title.
    const QString folder = dir.filePath(QStringLiteral("Notes"));
    for (int i = 0; i < 12; ++i)
        testsupport::writeNoteFile(folder, QStringLiteral("Memo"),
                                   QStringLiteral("Ring the plumber about the boiler, number %1.").arg(i),
                                   QDateTime::currentDateTimeUtc().addDays(-1 - i));
    NotesLibrary library(NoteStore{folder, false}, NotesLocation::local,
                         NotesLibrary::Environment{nullptr, &prefs, {}});
    ASSERT_TRUE(testsupport::spinUntil([&] { return library.hasLoaded(); }, 30s));

    TestPKI::shared().trustLoopbackServers();
    TestHttpsServer server(TestPKI::shared().leafServerConfiguration());
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    server.handler = [&](const TestHttpsServer::Request&) -> std::optional<QByteArray> {
        ++requests;
        return TestHttpsServer::response(200, R"({"text":"Boiler repair"})");
    };
    EnhancementClient client;
    client.session = std::make_shared<tessaline::PinnedSession>(120);
    client.secret = QStringLiteral("e2e-signing-key");
    client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
    client.consent = ServerConsent(prefs).check();
    client.baseURL = QUrl(QStringLiteral("https://localhost:%1").arg(server.serverPort()));

    // The titler as the application makes it, on a clock the test turns.
    tessaline::ManualClock clock;
    NoteIntelligence intelligence(client, {}, clock);
    NoteTitler::Dependencies deps;
    deps.library.notes = [&] { return library.notes(); };
    deps.library.spaces = [&] { return library.spaces(); };
    deps.library.lookupNote = [&](const QUuid& id) { return library.lookupNote(id); };
    deps.library.saveWithoutStamp = [&](const Note& note) { library.saveNote(note, false); };
    deps.intelligence = &intelligence;
    deps.maySend = ServerConsent::maySend(client, EnhancementClient::Purpose::summaries);
    deps.clock = &clock;
    NoteTitler titler(std::move(deps));
    QObject::connect(&library, &NotesLibrary::notesChanged, &titler, &NoteTitler::libraryChanged);
    QObject::connect(&prefs, &tessaline::Preferences::changed, &titler, [&](const QString& key) {
        if (key == ServerConsent::storedKey()) titler.sendingChanged();
    });
    auto pass = [&] {
        clock.advance(NoteTitler::debounce);
        return testsupport::spinUntil([&] { return !titler.isRunning(); }, 30s);
    };
    auto untitled = [&] {
        const QList<Note>& notes = library.notes();
        return std::count_if(notes.begin(), notes.end(),
                             [](const Note& n) { return n.title == QStringLiteral("Memo"); });
    };

    // Off, as it starts: the library changes again and again and nothing is sent or logged as failed.
    for (int change = 0; change < 6; ++change) {
        Note touched = library.notes().at(change);
        touched.body += QStringLiteral(" Again.");
        library.saveNote(touched, true);
        ASSERT_TRUE(pass());
    }
    QTest::qWait(300);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(log.count(QStringLiteral("request failed")), 0);
    EXPECT_EQ(untitled(), 12);

    // The place the refusals name: About, under What leaves this device.
    SettingsWindow settings{SettingsActions{}};
    settings.show(SettingsSurface::about);
    QQuickWindow* window = settings.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            auto* pane = window->findChild<QQuickItem*>(QStringLiteral("settingsPane"));
            return pane && pane->property("status").toInt() == 1;
        },
        10s));
    QTest::qWait(100);
    QAccessibleInterface* summaries =
        findControl(QAccessible::queryAccessibleInterface(window), QStringLiteral("Summaries, titles and ideas"));
    ASSERT_TRUE(summaries) << "the About page has no switch for summaries";
    EXPECT_TRUE(findControl(QAccessible::queryAccessibleInterface(window), QStringLiteral("Questions you ask")));
    EXPECT_TRUE(findControl(QAccessible::queryAccessibleInterface(window), QStringLiteral("Tasks and your day")));
    auto* toggle = qobject_cast<QQuickItem*>(summaries->object());
    ASSERT_TRUE(toggle);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    QTest::qWait(100);
    if (const QString shots = qEnvironmentVariable("CORVELLA_E2E_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        window->grabWindow().save(QDir(shots).filePath(QStringLiteral("8-about-what-leaves-this-device.png")));
    }
    EXPECT_TRUE(ServerConsent(prefs).allows(EnhancementClient::Purpose::summaries));
    EXPECT_FALSE(ServerConsent(prefs).allows(EnhancementClient::Purpose::ask));

    // On: the next pass asks for each title once.
    ASSERT_TRUE(pass());
    ASSERT_TRUE(testsupport::spinUntil([&] { return untitled() == 0; }, 30s)) << requests << " requests";
    EXPECT_EQ(requests, 12);

    window->close();
    tessaline::ServiceEnvironment::install({});
    tessaline::Preferences::setStandardForTesting(nullptr);
}
