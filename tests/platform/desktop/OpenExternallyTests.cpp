// What the application opens with the desktop's default application.
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/desktop/OpenExternally.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

// Run as the child of the test below: an application in a session without a bus, which starts its own,
// opens a link, and quits.
TEST(OpenExternallyChild, OpensALinkAndQuits) {
    if (qEnvironmentVariableIsEmpty("CORVELLA_TEST_OPENER_RECORD")) GTEST_SKIP() << "only as the child of a test";
    ASSERT_TRUE(platform::dbus::PrivateSessionBus::startIfMissing());
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_TRUE(platform::openExternally(QUrl(QStringLiteral("https://example.org/a%20b?c=d"))));
    EXPECT_TRUE(platform::openExternally(QUrl::fromLocalFile(QStringLiteral("/tmp/some folder"))));
    // A relative address could pass for one of the opener's options.
    EXPECT_FALSE(platform::openExternally(QUrl(QStringLiteral("--help"))));
    platform::dbus::PrivateSessionBus::end();
}

// A program the application opens (a browser, a file manager) lives on after it, in the session the
// application was started in: never on the bus of the application's own, whose end takes down a GLib
// program that inherited its address.
TEST(OpenExternally, AnOpenedProgramGetsTheEnvironmentTheApplicationWasStartedWith) {
    QTemporaryDir dir;
    const QString bin = dir.path() + "/bin", record = dir.path() + "/opened";
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/run"));
    // The desktop's opener, standing in: it says what it was given.
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(
        "#!/bin/sh\n"
        "printf '%s|%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-none}\" \"$1\" >> \"$CORVELLA_TEST_OPENER_RECORD\"\n");
    opener.close();
    ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess application;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("XDG_RUNTIME_DIR", dir.path() + "/run");
    env.insert("PATH", bin + ':' + env.value("PATH"));
    env.insert("CORVELLA_TEST_OPENER_RECORD", record);
    application.setProcessEnvironment(env);
    application.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=OpenExternallyChild.OpensALinkAndQuits"});
    ASSERT_TRUE(application.waitForFinished(30'000));
    ASSERT_EQ(application.exitCode(), 0) << application.readAll().constData();

    const auto lines = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split('\n') : QList<QByteArray>();
    };
    ASSERT_TRUE(testsupport::spinUntil([&] { return lines().size() == 2; }, 20s));
    QList<QByteArray> opened = lines();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, QList<QByteArray>({"none|/tmp/some folder", "none|https://example.org/a%20b?c=d"}));
}

// Whether the desktop's opener opened a folder is told by how it ended: xdg-open exits with a failure when
// none of the desktop's ways could open it, after it started well.
TEST(OpenExternally, AnOpenerThatEndsInFailureIsToldApartFromOneThatOpened) {
    QTemporaryDir dir;
    // The PATH as it was comes back however the test ends.
    const auto restorePath = qScopeGuard([was = qgetenv("PATH")] { qputenv("PATH", was); });
    const struct {
        const char* name;
        const char* opener;  // the stand-in's script, none for no opener at all
        bool opened;
    } cases[] = {
        {"an opener that opened it", "#!/bin/sh\nexit 0\n", true},
        {"an opener that found no way", "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n",
         false},
        {"no opener", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bin = dir.path() + '/' + QString::fromLatin1(c.name).replace(' ', '-');
        ASSERT_TRUE(QDir().mkpath(bin));
        if (c.opener) {
            QFile opener(bin + "/xdg-open");
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write(c.opener);
            opener.close();
            ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Only the stand-in's folder, and what a shell script needs.
        qputenv("PATH", (bin + ":/usr/bin:/bin").toLocal8Bit());
        QObject asker;
        std::optional<bool> answer;
        platform::openExternally(QUrl::fromLocalFile(dir.path()), &asker, [&](bool opened) { answer = opened; });
        EXPECT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, 20s));
        EXPECT_EQ(answer, c.opened);
    }
}
