#include "TessalineUtils/Preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

using tessaline::Preferences;

class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/prefs.conf"; }
};

TEST_F(PreferencesTest, AbsentRegisteredAndStoredFalse) {
    Preferences prefs(file());
    prefs.registerDefaults({{"registered_flag", true}});
    EXPECT_FALSE(prefs.boolValue("absent_flag"));
    EXPECT_TRUE(prefs.boolValue("absent_flag", true));
    EXPECT_TRUE(prefs.boolValue("registered_flag"));

    prefs.setValue("registered_flag", false);
    EXPECT_FALSE(prefs.boolValue("registered_flag"));
    EXPECT_FALSE(prefs.boolValue("registered_flag", true));

    prefs.remove("registered_flag");
    EXPECT_TRUE(prefs.boolValue("registered_flag"));
}

TEST_F(PreferencesTest, RegisteredValuesAreNeverWrittenAndStoredValuesSurviveReopen) {
    {
        Preferences prefs(file());
        prefs.registerDefaults({{"registered_flag", true}});
        prefs.setValue("stored_flag", false);
        prefs.setValue("text", QStringLiteral("holdToRecord"));
        prefs.setValue("blob", QByteArray("{\"a\":1}"));
        prefs.setValue("when", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    }
    Preferences reopened(file());
    EXPECT_FALSE(reopened.contains("registered_flag"));
    EXPECT_FALSE(reopened.boolValue("stored_flag", true));
    EXPECT_EQ(reopened.string("text"), QStringLiteral("holdToRecord"));
    EXPECT_EQ(reopened.data("blob"), QByteArray("{\"a\":1}"));
    ASSERT_TRUE(reopened.date("when").has_value());
    EXPECT_EQ(reopened.date("when")->toSecsSinceEpoch(),
              QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toSecsSinceEpoch());
    // A text is not a date, and a date is not a blob.
    EXPECT_FALSE(reopened.date("text").has_value());
    EXPECT_FALSE(reopened.data("when").has_value());
}

TEST_F(PreferencesTest, ChangedFiresOnlyOnRealChangesAndAfterExternalWrites) {
    Preferences prefs(file());
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setValue("k", 1);
    prefs.setValue("k", 1);
    prefs.remove("missing");
    EXPECT_EQ(spy.count(), 1);

    // Another process rewrites the file.
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\nk=2\nnew_key=x\n");
    }
    spy.clear();
    prefs.sync();
    QStringList keys;
    for (auto& args : spy) keys << args.at(0).toString();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"k", "new_key"}));
    EXPECT_EQ(prefs.integer("k"), 2);
}

// The file holds the transcript history and the learned dictionary: owner-only, in an owner-only folder,
// whatever the process's umask.
TEST_F(PreferencesTest, FileAndFolderAreOwnerOnly) {
    const QString path = dir.path() + "/config/Corvella/prefs.conf";
    const mode_t old = ::umask(022);
    {
        Preferences prefs(path);
        prefs.setValue("history", QStringLiteral("what I said"));
        prefs.setValue("history", QStringLiteral("what I said next"));
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/config/Corvella").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PreferencesTest, AFailedWriteIsReportedOnce) {
    // A plain file where the folder should be: no write can succeed, even for root.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences prefs(dir.path() + "/blocker/prefs.conf");
    QSignalSpy failed(&prefs, &Preferences::writeFailed);
    prefs.setValue("a", 1);
    prefs.setValue("b", 2);
    prefs.remove("a");
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains("prefs.conf"));
    ASSERT_TRUE(prefs.writeError().has_value());
    // The values are still held for this run.
    EXPECT_EQ(prefs.integer("b"), 2);
}
