#include "tests/Corvella/reader/ReaderFixture.h"

#include "TessalineUtils/OutsidePrograms.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace std::chrono_literals;

namespace corvella::testing {
namespace {

// A session bus of this test process alone, so that the file manager on it is the test's stand-in, and
// the desktop's opener standing in on the PATH. As the application does, the environment programs it
// opens get is kept before the bus changes its own.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(openers.isValid());
        qputenv("PATH", (openers.path() + u":/usr/bin:/bin"_qs).toLocal8Bit());
        tessaline::OutsidePrograms::keepStartingEnvironment();
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus.waitForReadyRead(10'000));
        address = QString::fromUtf8(bus.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    void TearDown() override {
        bus.kill();
        bus.waitForFinished();
    }
    QProcess bus;
    QString address;
    QTemporaryDir openers;
};
PrivateSessionBus* const sessionBus =
    static_cast<PrivateSessionBus*>(::testing::AddGlobalTestEnvironment(new PrivateSessionBus));

// Stands in for the desktop's file manager: records what it is asked to show. It answers from a
// thread of its own, as a file manager in another process would while the caller waits.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown() {
        QMutexLocker hold(&lock);
        return shown_;
    }
public slots:
    void ShowItems(const QStringList& uris, const QString&) {
        QMutexLocker hold(&lock);
        shown_ << uris;
    }

private:
    QMutex lock;
    QStringList shown_;
};

class AttachmentReveal : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        thread.start();
        manager.moveToThread(&thread);
        QFile::remove(openedRecord());
        useOpener(0);
    }
    void TearDown() override {
        if (served) {
            QDBusConnection connection = standIn();
            connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-file-manager"));
        }
        thread.quit();
        thread.wait();
        ReaderTest::TearDown();
    }
    // The desktop's opener, standing in: it notes what it was given and ends with `status`, as xdg-open ends
    // with a failure when none of the desktop's ways could open it.
    static void useOpener(int status) {
        QFile opener(sessionBus->openers.filePath(u"xdg-open"_qs));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                         .arg(openedRecord(), QString::number(status))
                         .toLocal8Bit());
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    static QString openedRecord() { return sessionBus->openers.filePath(u"opened"_qs); }
    static QStringList openedFolders() {
        QFile record(openedRecord());
        if (!record.open(QIODevice::ReadOnly)) return {};
        return QString::fromLocal8Bit(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QDBusConnection standIn() {
        return QDBusConnection::connectToBus(sessionBus->address, QStringLiteral("stand-in-file-manager"));
    }
    void serveFileManager() {
        QDBusConnection connection = standIn();
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        served = true;
    }
    // A note holding one picture; answers the picture's path.
    QString notePicture(Note& note) {
        note = written(u"Trip"_qs, u"The view from the pass."_qs);
        NoteSource source;
        source.kind = NoteSourceKind::image;
        source.capturedAt = clock.now();
        source.attachmentNames = {u"photo.png"_qs};
        note.source = source;
        note = add(note);
        drain();
        const QString path = library->store().noteFolder(note.id) + u"/photo.png"_qs;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a picture");
        return path;
    }

    QThread thread;
    StandInFileManager manager;
    bool served = false;
};

TEST_F(AttachmentReveal, ShowInFilesSelectsTheFileInTheFileManager) {
    serveFileManager();
    Note note;
    const QString path = notePicture(note);
    auto r = reader(note.id);
    r->revealFile(path);
    EXPECT_EQ(manager.shown(), QStringList{QUrl::fromLocalFile(path).toString()});
    EXPECT_TRUE(openedFolders().isEmpty());
    EXPECT_TRUE(r->notice().isEmpty());

    // A path that is not one of the note's files is shown nowhere.
    r->revealFile(home.path() + u"/elsewhere.png"_qs);
    EXPECT_EQ(manager.shown().size(), 1);
    EXPECT_TRUE(openedFolders().isEmpty());
}

TEST_F(AttachmentReveal, WithoutAFileManagerOnTheBusTheFolderOpens) {
    Note note;
    const QString path = notePicture(note);
    auto r = reader(note.id);
    r->revealFile(path);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !openedFolders().isEmpty(); }, 20s));
    EXPECT_TRUE(manager.shown().isEmpty());
    EXPECT_EQ(openedFolders(), QStringList{library->store().noteFolder(note.id)});
}

// The opener starting is no sign that anything opened the folder: when it ends in failure, the reader says
// that nothing could show it.
TEST_F(AttachmentReveal, AnOpenerThatFindsNoWaySaysSoInTheReader) {
    useOpener(3);
    Note note;
    const QString picture = notePicture(note);
    const QString folder = library->store().noteFolder(note.id);
    struct Case {
        const char* name;
        std::function<void(NoteReaderModel&)> reveal;
        QString shown;
        QString notice;
    };
    const std::vector<Case> cases{
        {"the note's folder", [](NoteReaderModel& r) { r.revealFolder(); }, QFileInfo(folder).path(),
         u"No file manager is set up to show the note's folder."_qs},
        {"one of its files", [&](NoteReaderModel& r) { r.revealFile(picture); }, folder,
         u"No file manager is set up to show the file."_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(openedRecord());
        auto r = reader(note.id);
        c.reveal(*r);
        ASSERT_TRUE(testsupport::spinUntil([&] { return !r->notice().isEmpty(); }, 20s));
        EXPECT_EQ(r->notice(), c.notice);
        EXPECT_EQ(openedFolders(), QStringList{c.shown});
    }
}

}  // namespace
}  // namespace corvella::testing

#include "AttachmentRevealTests.moc"
#include "moc_ReaderFixture.cpp"
