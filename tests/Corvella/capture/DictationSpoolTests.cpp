#include "Corvella/capture/DictationSpool.h"
#include "platform/audiofile/AudioFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace corvella;

namespace {

struct FakeLibrary final : DictationAdoptionLibrary {
    QString recordings;
    std::vector<Note> saved;
    std::vector<QUuid> deleted;
    bool failFolder = false;
    Note createRecordingNote() override { return {QUuid::createUuid(), QDateTime::currentDateTimeUtc()}; }
    QString newWorkingRecordingURL(const QUuid& id) override {
        if (failFolder) throw std::runtime_error("no folder");
        QDir().mkpath(recordings);
        return recordings + "/" + id.toString(QUuid::WithoutBraces).toUpper() + ".caf";
    }
    void saveNote(const Note& note) override { saved.push_back(note); }
    void deletePermanently(const QUuid& id) override { deleted.push_back(id); }
};

QString writeFile(const QString& name, qint64 bytes) {
    QDir().mkpath(DictationSpool::folder());
    const QString path = DictationSpool::folder() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(bytes, '\0'));
    return path;
}

QString writeSpool(int frames, float level = 0.2f) {
    QDir().mkpath(DictationSpool::folder());
    const QString path =
        DictationSpool::folder() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".caf";
    platform::audiofile::PcmFileWriter w(path, 16000, 1);
    std::vector<float> s(std::size_t(frames), level);
    w.write(s.data(), frames);
    return path;
}

}  // namespace

TEST(DictationSpool, EmptyThresholdMeansNoFrames) {
    testsupport::IsolatedHome home;
    const qint64 empty = DictationSpool::emptyFileSize();
    EXPECT_GT(empty, 0);
    EXPECT_EQ(QFileInfo(writeSpool(0)).size(), empty);
    EXPECT_GT(QFileInfo(writeSpool(1)).size(), empty);
}

TEST(DictationSpool, AdoptionKeepsAudioAndLeavesWhatItCannotJudge) {
    testsupport::IsolatedHome home;
    FakeLibrary library;
    library.recordings = home.path() + "/Recordings in progress";
    const QString withAudio = writeSpool(16000);
    const QString empty = writeSpool(0);
    const QString justAbove = writeFile("ABOVE.caf", DictationSpool::emptyFileSize() + 1);
    const QString upper = writeFile("UPPER.CAF", 100000);
    const QString tmp = writeFile("x.caf.tmp", 100000);
    const QString dangling = DictationSpool::folder() + "/GONE.caf";
    QFile::link(home.path() + "/nowhere", dangling);  // its size cannot be read
    const QString active = writeSpool(8000);
    DictationSpool::registerInUse(active);

    const auto before = QFileInfo(withAudio).lastModified().toUTC();
    const auto notes = DictationSpool::adoptLeftovers(library);
    DictationSpool::unregisterInUse(active);

    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(library.saved.size(), 2u);
    EXPECT_FALSE(QFile::exists(withAudio));
    EXPECT_FALSE(QFile::exists(justAbove));
    EXPECT_FALSE(QFile::exists(empty)) << "a spool without frames is removed";
    EXPECT_TRUE(QFile::exists(upper));
    EXPECT_TRUE(QFile::exists(tmp));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink()) << "unknown size: left for the next pass";
    EXPECT_TRUE(QFile::exists(active));
    bool datedFromFile = false;
    for (const auto& n : notes) datedFromFile = datedFromFile || n.createdAt == before;
    EXPECT_TRUE(datedFromFile);
    EXPECT_EQ(QDir(library.recordings).entryList(QDir::Files).size(), 2);
    int readable = 0;
    for (const auto& n : notes) {
        try {
            const auto moved = platform::audiofile::readAudioFile(
                library.recordings + "/" + n.id.toString(QUuid::WithoutBraces).toUpper() + ".caf");
            readable += moved.frames == 16000;
        } catch (const std::exception&) {
        }
    }
    EXPECT_EQ(readable, 1) << "the spool with audio arrives whole";
}

// The dictation key held at a quit or a sleep with nothing said leaves a spool of a silent
// microphone: it becomes no memo. A word late in a long spool still makes one.
TEST(DictationSpool, AdoptionDropsSpoolsInWhichNothingWasHeard) {
    testsupport::IsolatedHome home;
    FakeLibrary library;
    library.recordings = home.path() + "/Recordings in progress";
    const QString silent = writeSpool(19456, 0.0f);
    const QString hiss = writeSpool(16000, 0.001f);
    const QString lateWord = [] {
        const QString path = writeSpool(0);
        platform::audiofile::PcmFileWriter w(path, 16000, 1);
        std::vector<float> s(std::size_t(5 * 16000), 0.0f);
        s.back() = 0.05f;
        w.write(s.data(), std::int64_t(s.size()));
        return path;
    }();
    const auto notes = DictationSpool::adoptLeftovers(library);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_FALSE(QFile::exists(silent));
    EXPECT_FALSE(QFile::exists(hiss));
    EXPECT_FALSE(QFile::exists(lateWord)) << "moved to its memo";
    EXPECT_EQ(QDir(library.recordings).entryList(QDir::Files).size(), 1);
}

TEST(DictationSpool, FailedMoveDeletesTheNoteAndKeepsTheFile) {
    testsupport::IsolatedHome home;
    FakeLibrary library;
    library.failFolder = true;
    const QString spool = writeSpool(4000);
    EXPECT_TRUE(DictationSpool::adoptLeftovers(library).isEmpty());
    EXPECT_EQ(library.deleted.size(), 1u);
    EXPECT_TRUE(library.saved.empty());
    EXPECT_TRUE(QFile::exists(spool));
    library.failFolder = false;
    library.recordings = home.path() + "/rec";
    EXPECT_EQ(DictationSpool::adoptLeftovers(library).size(), 1) << "tried again at the next pass";
}
