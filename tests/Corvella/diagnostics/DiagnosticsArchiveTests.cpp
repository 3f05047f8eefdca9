#include "Corvella/diagnostics/DiagnosticsArchive.h"

#include <gtest/gtest.h>
#include <utime.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace corvella;

namespace {
void archiveTouch(const QString& path, qint64 modified) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("{}");
    f.close();
    utimbuf times{time_t(modified), time_t(modified)};
    utime(QFile::encodeName(path).constData(), &times);
}
}  // namespace

TEST(DiagnosticsArchiveTest, NamesAndTheNewestTwenty) {
    const QDateTime end(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc());
    EXPECT_TRUE(QRegularExpression("^2026-03-02T08-00-00Z-[0-9A-F]{8}\\.json$")
                    .match(DiagnosticsArchive::fileName(end))
                    .hasMatch());
    EXPECT_NE(DiagnosticsArchive::fileName(end), DiagnosticsArchive::fileName(end));

    QTemporaryDir dir;
    DiagnosticsArchive archive(dir.filePath("Diagnostics"));
    archive.didReceive({});
    EXPECT_TRUE(QDir(archive.folder()).exists()) << "an empty delivery still makes the folder";

    // Made one after another, most of these share a creation date (the file system's clock is
    // coarse); their modification dates then say which is older.
    for (int i = 0; i < 20; ++i)
        archiveTouch(archive.folder() + QString("/old-%1.json").arg(i, 2, 10, QChar('0')), 1'000'000 + i);
    for (const char* other : {"/keep.JSON", "/.hidden.json", "/notes.txt"}) archiveTouch(archive.folder() + other, 1);
    tessaline::DiagnosticPayload payload;
    payload.timeStampBegin = payload.timeStampEnd = end;
    archive.didReceive({payload});

    const QStringList json = QDir(archive.folder()).entryList({"*.json"}, QDir::Files | QDir::CaseSensitive);
    EXPECT_EQ(json.size(), 20);
    EXPECT_TRUE(QFile::exists(archive.folder() + "/keep.JSON"));
    EXPECT_TRUE(QFile::exists(archive.folder() + "/.hidden.json"));
    EXPECT_TRUE(QFile::exists(archive.folder() + "/notes.txt"));
    EXPECT_FALSE(json.contains("old-00.json")) << "the oldest goes";
    EXPECT_TRUE(json.contains("old-01.json"));
}
