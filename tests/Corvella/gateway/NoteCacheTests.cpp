#include "Corvella/gateway/NoteFileCache.h"
#include "Corvella/gateway/RemoteLibrary.h"
#include "JSONPrinting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using corvella::gateway::JSONValue;
using corvella::gateway::NoteFileCache;
using corvella::gateway::RemoteLibrary;

namespace {

class NoteCacheTest : public ::testing::Test {
protected:
    NoteCacheTest() { QDir().mkpath(notes()); }
    QString notes() const { return tmp.path() + "/Notes"; }
    // Writes in place (same file, same inode), keeping the modification time it had.
    void writeInPlace(const QString& name, const QByteArray& bytes, bool keepTimes = true) {
        const QString path = notes() + "/" + name + "/note.json";
        QDir().mkpath(notes() + "/" + name);
        struct stat before {};
        const bool existed = ::stat(QFile::encodeName(path).constData(), &before) == 0;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(0);
        file.write(bytes);
        file.close();
        if (existed && keepTimes) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        }
    }
    static QByteArray record(const char* id, const char* title) {
        return QStringLiteral(R"({"id":"%1","title":"%2","createdAt":"2026-01-01T00:00:00Z"})").arg(id, title).toUtf8();
    }
    QTemporaryDir tmp;
};

TEST_F(NoteCacheTest, EveryChangeIsSeenAtTheNextRead) {
    NoteFileCache cache(notes());
    writeInPlace("a", record("a", "one"));
    EXPECT_EQ(cache.note("a")->stringMember("title"), "one");
    // Same size, same times, same inode: nothing but the notice tells them apart.
    writeInPlace("a", record("a", "two"));
    EXPECT_EQ(cache.note("a")->stringMember("title"), "two");

    writeInPlace("b", record("b", "bee"));
    EXPECT_EQ(cache.folderNames(), QStringList({"a", "b"}));
    // Replaced by a rename, as atomic saves do.
    QFile replacement(notes() + "/b/new.json");
    replacement.open(QIODevice::WriteOnly);
    replacement.write(record("b", "BEE"));
    replacement.close();
    QFile::remove(notes() + "/b/note.json");
    QFile::rename(notes() + "/b/new.json", notes() + "/b/note.json");
    EXPECT_EQ(cache.note("b")->stringMember("title"), "BEE");

    QDir(notes() + "/a").removeRecursively();
    EXPECT_EQ(cache.folderNames(), QStringList({"b"}));
    EXPECT_FALSE(cache.note("a"));
    writeInPlace("a", record("a", "back"));
    EXPECT_EQ(cache.note("a")->stringMember("title"), "back");
}

TEST_F(NoteCacheTest, LinkedRecordsAndAMovedFolderAreReadAfresh) {
    // A link within the notes folder is followed, and read again whenever its target changes.
    QDir().mkpath(notes() + "/shared");
    QFile target(notes() + "/shared/note.json");
    target.open(QIODevice::WriteOnly);
    target.write(record("l", "first"));
    target.close();
    QDir().mkpath(notes() + "/l");
    QFile::link(target.fileName(), notes() + "/l/note.json");

    NoteFileCache cache(notes());
    ASSERT_TRUE(cache.note("l"));
    EXPECT_EQ(cache.note("l")->stringMember("title"), "first");
    target.open(QIODevice::WriteOnly);
    target.write(record("l", "later"));
    target.close();
    EXPECT_EQ(cache.note("l")->stringMember("title"), "later");

    // One leading out of it, or to a FIFO, is no note.
    QTemporaryDir outside;
    QFile away(outside.filePath("note.json"));
    away.open(QIODevice::WriteOnly);
    away.write(record("o", "outside"));
    away.close();
    QDir().mkpath(notes() + "/o");
    QFile::link(away.fileName(), notes() + "/o/note.json");
    EXPECT_FALSE(cache.note("o"));
    QDir().mkpath(notes() + "/p");
    ASSERT_EQ(::mkfifo(QFile::encodeName(notes() + "/p/note.json").constData(), 0600), 0);
    EXPECT_FALSE(cache.note("p"));

    writeInPlace("m", record("m", "old library"));
    EXPECT_EQ(cache.note("m")->stringMember("title"), "old library");
    // Another library put where this one was.
    QDir().rename(notes(), tmp.path() + "/Notes.moved");
    QDir().mkpath(notes());
    writeInPlace("m", record("m", "new library"));
    EXPECT_EQ(cache.note("m")->stringMember("title"), "new library");
}

TEST_F(NoteCacheTest, TheLibraryAnswersTheSameWithAndWithoutIt) {
    for (int i = 0; i < 20; ++i)
        writeInPlace(QStringLiteral("n%1").arg(i, 2, 10, QChar('0')), record(qPrintable(QString::number(i)), "x"));
    RemoteLibrary plain;
    plain.root = tmp.path();
    RemoteLibrary cached = plain;
    cached.noteCache = std::make_shared<NoteFileCache>(notes());
    const auto listing = [](const RemoteLibrary& l) {
        return l.listNotes(QString("x"), std::nullopt, std::nullopt, std::nullopt, 50);
    };
    EXPECT_EQ(listing(cached), listing(plain));
    writeInPlace("n03", record("3", "y"));
    QDir(notes() + "/n05").removeRecursively();
    EXPECT_EQ(listing(cached), listing(plain));
    EXPECT_EQ(listing(cached).arrayIf()->size(), 18u);
}

}  // namespace
