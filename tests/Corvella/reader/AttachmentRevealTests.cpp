#include "tests/Corvella/reader/ReaderFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QThread>

namespace corvella::testing {
namespace {

// A session bus of this test process alone, so that the file manager on it is the test's stand-in.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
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

// Catches what would be opened with the desktop's default application.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class AttachmentReveal : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        thread.start();
        manager.moveToThread(&thread);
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
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ReaderTest::TearDown();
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
    OpenedUrls opened;
    bool served = false;
};

TEST_F(AttachmentReveal, ShowInFilesSelectsTheFileInTheFileManager) {
    serveFileManager();
    Note note;
    const QString path = notePicture(note);
    auto r = reader(note.id);
    r->revealFile(path);
    EXPECT_EQ(manager.shown(), QStringList{QUrl::fromLocalFile(path).toString()});
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_TRUE(r->notice().isEmpty());

    // A path that is not one of the note's files is shown nowhere.
    r->revealFile(home.path() + u"/elsewhere.png"_qs);
    EXPECT_EQ(manager.shown().size(), 1);
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(AttachmentReveal, WithoutAFileManagerOnTheBusTheFolderOpens) {
    Note note;
    const QString path = notePicture(note);
    auto r = reader(note.id);
    r->revealFile(path);
    EXPECT_TRUE(manager.shown().isEmpty());
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(library->store().noteFolder(note.id))});
}

}  // namespace
}  // namespace corvella::testing

#include "AttachmentRevealTests.moc"
#include "moc_ReaderFixture.cpp"
