#include "TessalineUtils/Preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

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

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QStringList keptCopies(const QString& folder) {
    return QDir(folder).entryList({"prefs (unreadable *).conf"}, QDir::Files);
}

}  // namespace

// Text that QSettings would drop, or run on into another value, without a word: the file is copied aside
// before anything is written over it, written anew from what could be read, and the user is told once.
TEST_F(PreferencesTest, ADamagedFileIsCopiedAsideAndToldOnce) {
    struct Case {
        const char* what;
        QByteArray text;
    };
    const QList<Case> cases{
        {"a line that is no pair", "[General]\nkept=1\ngarbage\nlater=2\n"},
        {"a trailing backslash joins the next line", "[General]\nkept=1\\\nlater=2\n"},
        {"an open quote swallows the lines after it", "[General]\nkept=\"1\nlater=2\n"},
        {"an unclosed section", "[General]\nkept=1\n[broken\nlater=2\n"},
        {"a pair without a key", "[General]\nkept=1\n=lost\n"},
        {"bytes that are not UTF-8", "[General]\nkept=1\nlater=\xff\xfe\n"},
        {"zeros where the text was", QByteArray(64, '\0')},
        // Read as nothing, and written back as "@Invalid()" at the next change.
        {"a value of a type QSettings does not know", "[General]\nkept=1\nodd=@Variant(\\0\\0\\x3\\xe8\\0)\n"},
        {"a value cut short", "[General]\nkept=1\nodd=@Variant(\\0\\0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath("prefs.conf");
        put(path, c.text);
        {
            Preferences prefs(path);
            const std::optional<QString> notice = prefs.takeUnreadableNotice();
            ASSERT_TRUE(notice.has_value());
            EXPECT_FALSE(prefs.takeUnreadableNotice().has_value()) << "told once";
            const QStringList kept = keptCopies(folder.path());
            ASSERT_EQ(kept.size(), 1);
            EXPECT_TRUE(notice->contains(kept.first())) << notice->toStdString();
            EXPECT_EQ(contents(folder.filePath(kept.first())), c.text);
            prefs.setValue("new", 3);
        }
        Preferences reopened(path);
        EXPECT_FALSE(reopened.takeUnreadableNotice().has_value()) << "written anew, the file reads cleanly";
        EXPECT_EQ(keptCopies(folder.path()).size(), 1);
        EXPECT_EQ(reopened.integer("new"), 3);
        EXPECT_FALSE(contents(path).contains("@Invalid")) << contents(path).constData();
    }
}

TEST_F(PreferencesTest, WhatQSettingsWritesAndHandEditsAreNotTakenForDamage) {
    {
        Preferences prefs(file());
        prefs.setValue("quotes", QStringLiteral("say \"hi\" \\ back\\"));
        prefs.setValue("padded", QStringLiteral("  spaces, commas ;semi  "));
        prefs.setValue("lines", QStringLiteral("one\ntwo\r\n\tthree\\"));
        prefs.setValue("unicode", QStringLiteral("héllo ✓ 𝄞"));
        prefs.setValue("bytes", QByteArray("\0\x01\xff\xfe\"\\", 6));
        prefs.setValue("list", QStringList{"a,b", "\"c\"", ""});
        prefs.setValue("when", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
        prefs.setValue("group/odd key=[x]", 1.5);
        prefs.setValue("history", QString(5000, u'x'));
    }
    // A byte order mark, comments, blank lines, spaces around "=" and Windows line ends, as an editor may leave.
    put(file(), "\xEF\xBB\xBF" + contents(file()) + "; a comment\r\n\r\n[Other]\r\nk = v ; why\r\n");
    Preferences reopened(file());
    EXPECT_FALSE(reopened.takeUnreadableNotice().has_value());
    EXPECT_TRUE(keptCopies(dir.path()).isEmpty());
    EXPECT_EQ(reopened.string("lines"), QStringLiteral("one\ntwo\r\n\tthree\\"));
    EXPECT_EQ(reopened.string("Other/k"), QStringLiteral("v"));
}

TEST_F(PreferencesTest, AFileDamagedWhileRunningIsCopiedAsideBeforeTheNextWrite) {
    Preferences prefs(file());
    prefs.setValue("mine", 1);
    QSignalSpy told(&prefs, &Preferences::keptUnreadableFile);
    const QByteArray theirs = "[General]\nmine=1\ntheirs=2\nsomething another program left\n";
    put(file(), theirs);
    prefs.setValue("next", 3);
    prefs.setValue("after", 4);
    ASSERT_EQ(told.count(), 1);
    const QStringList kept = keptCopies(dir.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(dir.filePath(kept.first())), theirs);
    EXPECT_FALSE(prefs.takeUnreadableNotice().has_value()) << "told through the signal, not again";

    Preferences reopened(file());
    EXPECT_FALSE(reopened.takeUnreadableNotice().has_value());
    EXPECT_EQ(reopened.integer("theirs"), 2);
    EXPECT_EQ(reopened.integer("next"), 3);
    EXPECT_EQ(reopened.integer("after"), 4);
}

TEST_F(PreferencesTest, AFailedWriteSaysWhy) {
    struct Case {
        const char* what;
        QString path;
        std::function<void()> setUp;
        QString says;
    };
    const QString folderPath = dir.filePath("folder.conf");
    const QString lockedPath = dir.filePath("locked.conf");
    const QString underFile = dir.filePath("blocker/prefs.conf");
    const QList<Case> cases{
        {"a folder where the file should be", folderPath, [&] { QDir().mkpath(folderPath); },
         QStringLiteral("The settings file “%1” is a folder.").arg(folderPath)},
        {"a file where the folder should be", underFile, [&] { put(dir.filePath("blocker"), "x"); },
         QStringLiteral("The settings could not be saved to “%1” (the folder is read-only or the disk is full).")
             .arg(underFile)},
        {"a file no one may read", lockedPath,
         [&] {
             put(lockedPath, "[General]\na=1\n");
             QFile::setPermissions(lockedPath, {});
         },
         QStringLiteral("The settings file “%1” cannot be read.").arg(lockedPath)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        if (c.path == lockedPath && ::geteuid() == 0) continue;  // permissions do not hold back root
        Preferences prefs(c.path);
        QSignalSpy failed(&prefs, &Preferences::writeFailed);
        prefs.setValue("b", 2);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.first().first().toString(), c.says);
    }
}

TEST_F(PreferencesTest, ADamagedFileThatCannotBeCopiedAsideIsLeftAsItIs) {
    if (::geteuid() == 0) GTEST_SKIP() << "a read-only folder does not hold back root";
    const QString folder = dir.filePath("readonly");
    QDir().mkpath(folder);
    const QString path = folder + "/prefs.conf";
    const QByteArray damaged = "[General]\nkept=1\nnot a setting\n";
    put(path, damaged);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        Preferences prefs(path);
        const std::optional<QString> notice = prefs.takeUnreadableNotice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->contains("could not be copied aside")) << notice->toStdString();
        // This run keeps its settings, elsewhere.
        prefs.setValue("new", 3);
        EXPECT_EQ(prefs.integer("new"), 3);
        EXPECT_EQ(prefs.integer("kept"), 1);
    }
    EXPECT_EQ(contents(path), damaged);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A FIFO at the settings path held the launch in open(); a link to a device was read without end and
// called "read-only or the disk is full". Neither blocks now, and the user is told what is in the way.
TEST_F(PreferencesTest, SomethingOtherThanAFileAtThePathIsNamedAndNeverBlocks) {
    struct Case {
        const char* what;
        std::function<bool(const QByteArray&)> make;
        QString kind;
    };
    const QList<Case> cases{
        {"a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; }, "a FIFO"},
        {"a link to a device", [](const QByteArray& path) { return ::symlink("/dev/zero", path.constData()) == 0; },
         "a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString path = here.filePath("prefs.conf");
        const QByteArray native = QFile::encodeName(path);
        ASSERT_TRUE(c.make(native));
        struct stat device {};
        ::stat("/dev/zero", &device);
        auto opening = std::async(std::launch::async, [&] { return std::make_unique<Preferences>(path); });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "opening the settings blocked";
            // Lets a blocked open and read go, so the test ends.
            while (opening.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                for (const int flags : {O_RDONLY, O_WRONLY})
                    if (const int fd = ::open(native.constData(), flags | O_NONBLOCK); fd >= 0) ::close(fd);
            continue;
        }
        const std::unique_ptr<Preferences> prefs = opening.get();
        const QString says = QStringLiteral("The settings file “%1” is %2.").arg(path, c.kind);
        EXPECT_EQ(prefs->writeError(), says);
        const std::optional<QString> notice = prefs->takeUnreadableNotice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->startsWith(says)) << notice->toStdString();

        // Told at launch, not again on the first change; the run keeps its values.
        QSignalSpy failed(prefs.get(), &Preferences::writeFailed);
        prefs->setValue("a", 1);
        EXPECT_EQ(failed.count(), 0);
        EXPECT_EQ(prefs->integer("a"), 1);
        struct stat after {};
        ::stat("/dev/zero", &after);
        EXPECT_EQ(after.st_mode, device.st_mode) << "the device's mode was changed";
    }
}
