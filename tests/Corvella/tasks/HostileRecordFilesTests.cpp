// The day's focus and the client list beside the tasks, when another program left a FIFO or a link
// leading out of the folder in place of their files: read as nothing without blocking, and a save
// replaces the entry without touching what a link pointed at.
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/ClientDirectory.h"
#include "Corvella/tasks/DailyFocus.h"
#include "tests/support/HostileEntries.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace corvella;

TEST(HostileRecordFiles, FocusDaysAndClientListPassOverFifosAndOutwardLinks) {
    for (const auto& c : testsupport::hostileEntries()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/library");
        const FocusStore focus{root + QStringLiteral("/Focus")};
        const ClientDirectoryStore clients{root};
        QDir().mkpath(focus.directory);
        // What the links point at: valid records, so that following a link would read and rewrite them.
        DailyFocus day;
        day.day = QStringLiteral("2026-03-01");
        day.outcome = QStringLiteral("ship");
        day.committedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        const QString outsideDay = dir.path() + QStringLiteral("/day.json");
        const QString outsideClients = dir.path() + QStringLiteral("/clients.json");
        ClientDirectory someClients;
        someClients.setClient(QStringLiteral("Acme"), QStringLiteral("acme.example"));
        for (const auto& [path, bytes] : {std::pair{outsideDay, RecordCoders::encode(toJson(day))},
                                          std::pair{outsideClients, RecordCoders::encode(toJson(someClients))}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        const auto snapshot = [&] {
            QList<QPair<QByteArray, unsigned>> out;
            for (const QString& path : {outsideDay, outsideClients}) {
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                struct stat st {};
                ::stat(QFile::encodeName(path).constData(), &st);
                out.append({f.readAll(), unsigned(st.st_mode)});
            }
            return out;
        };
        const auto before = snapshot();
        ASSERT_TRUE(c.place(*focus.file(day.day), outsideDay));
        ASSERT_TRUE(c.place(clients.file(), outsideClients));

        EXPECT_TRUE(focus.readDays().isEmpty());
        EXPECT_FALSE(focus.readDay(day.day).has_value());
        EXPECT_TRUE(clients.load().domains.isEmpty());

        DailyFocus mine = day;
        mine.outcome = QStringLiteral("mine");
        focus.write(mine);
        ClientDirectory mineClients;
        mineClients.setClient(QStringLiteral("Mine"), QStringLiteral("mine.example"));
        clients.save(mineClients);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(QFileInfo(*focus.file(day.day)).isSymLink());
        EXPECT_EQ(focus.readDay(day.day).value_or(DailyFocus()).outcome, QStringLiteral("mine"));
        EXPECT_EQ(clients.load(), mineClients);
    }
}
