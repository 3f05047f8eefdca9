#pragma once

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace corvella::testing {

// Midday, so that the local day is the same in every zone the tests run in.
inline const QDateTime tasksStart(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// A tasks library in the private local folder, with a synced folder configured beside it.
class TasksTest : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock{tasksStart};
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.ini")};
    QString synced = home.path() + QStringLiteral("/Synced");
    std::unique_ptr<TasksLibrary> library;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer), synced);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"local"_qs);
    }
    void TearDown() override {
        if (library) drain();
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    QString localRoot() const { return NotesLocations::folder(NotesLocation::local); }
    QString syncedRoot() const { return NotesLocations::folder(NotesLocation::iCloud); }
    static QString taskFile(const QString& root, const QUuid& id) {
        return root + u"/Tasks/"_qs + RecordCoders::encodeUuid(id) + u".json"_qs;
    }

    TasksLibrary& open(NotesLocation location = NotesLocation::local) {
        library.reset();
        library = std::make_unique<TasksLibrary>(location, std::nullopt, TasksLibrary::Environment{&clock, &prefs});
        return *library;
    }
    void drain() { testsupport::await(library->drain()); }

    TaskItem makeTask(const QString& title, const QDateTime& created, TaskBucket bucket = TaskBucket::next) const {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.bucket = bucket;
        t.createdAt = created;
        t.updatedAt = created;
        return t;
    }
    // Writes a task file as another writer would.
    static void put(const QString& root, const TaskItem& task) {
        QDir().mkpath(root + u"/Tasks"_qs);
        QFile file(taskFile(root, task.id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RecordCoders::encode(toJson(task)));
    }
    static std::optional<TaskItem> onDisk(const QString& root, const QUuid& id) {
        QFile file(taskFile(root, id));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return TaskItem::fromJson(RecordCoders::decodeObject(file.readAll()));
    }
    static void putFile(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DailyFocus makeDay(const QString& key, FocusStatus status = FocusStatus::committed) const {
        DailyFocus d;
        d.day = key;
        d.outcome = u"Ship "_qs + key;
        d.status = status;
        d.committedAt = tasksStart;
        return d;
    }
    QString today() const { return dayKeyOf(clock.now()); }
    QString daysAgo(int n) const { return RecordCoders::dayKey(clock.now().toLocalTime().date().addDays(-n)); }
};

inline QStringList titles(const QList<TaskItem>& tasks) {
    QStringList out;
    for (const TaskItem& t : tasks) out << t.title;
    return out;
}

}  // namespace corvella::testing
