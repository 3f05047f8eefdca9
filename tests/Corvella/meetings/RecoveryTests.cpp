#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecovery.h"
#include "Corvella/shell/WorkingFileLock.h"
#include "MeetingsFixture.h"

#include <future>

using namespace corvella;
using namespace corvella::testing;
using Checkpoint = corvella::meetings::MeetingCheckpoint;
using Checkpointer = corvella::meetings::MeetingCheckpointer;
using MeetingRecovery::PutAway;

class RecoveryTest : public MeetingsTest {
protected:
    void SetUp() override { open(); }
    int transcriptions() const { return int(engine->calls.filter(u"transcribe"_qs).size()); }
    static void resize(const QString& path, qint64 size) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(size));
    }
};

TEST_F(RecoveryTest, PutAwayOutcomes) {
    // Attached, also for a note in the trash.
    Note trashed = library->createRecordingNote(NoteKind::memo, QString(), QString());
    library->moveToTrash(trashed.id, clock.now());
    const QString w1 = inProgress(trashed.id);
    writeWorking(w1, 16000 * 3);
    Checkpointer::write(Checkpoint{}, w1);
    const PutAway attached = testsupport::await(MeetingRecovery::putAway(w1, trashed.id, env()));
    EXPECT_EQ(attached.kind, PutAway::Kind::attached);
    EXPECT_EQ(library->lookupNoteIncludingTrash(trashed.id)->audioFileName, u"audio.m4a"_qs);
    EXPECT_EQ(media->encoded(folderOf(trashed.id) + u"/audio.m4a"_qs)->size(), 48000u);
    EXPECT_FALSE(QFile::exists(w1));
    EXPECT_FALSE(QFile::exists(Checkpointer::checkpointURL(w1)));

    // Nothing to keep: an empty working file goes, the note stays as it was.
    Note empty = library->createRecordingNote(NoteKind::memo, QString(), QString());
    const QString w2 = inProgress(empty.id);
    writeWorking(w2, 0);
    EXPECT_EQ(testsupport::await(MeetingRecovery::putAway(w2, empty.id, env())).kind, PutAway::Kind::nothingToKeep);
    EXPECT_FALSE(QFile::exists(w2));
    EXPECT_FALSE(QFile::exists(folderOf(empty.id) + u"/audio.m4a"_qs));
    EXPECT_EQ(library->lookupNote(empty.id)->audioFileName, std::nullopt);

    // Note gone before: nothing touched.
    const QUuid nobody = QUuid::createUuid();
    const QString w3 = inProgress(nobody);
    writeWorking(w3, 1600);
    EXPECT_EQ(testsupport::await(MeetingRecovery::putAway(w3, nobody, env())).kind, PutAway::Kind::noteGone);
    EXPECT_TRUE(QFile::exists(w3));
    EXPECT_FALSE(QFileInfo::exists(folderOf(nobody)));

    // Encoding fails: the working file and its checkpoint stay.
    Note failing = library->createRecordingNote(NoteKind::memo, QString(), QString());
    const QString w4 = inProgress(failing.id);
    writeWorking(w4, 1600);
    Checkpointer::write(Checkpoint{}, w4);
    media->failEncoding(true);
    EXPECT_EQ(testsupport::await(MeetingRecovery::putAway(w4, failing.id, env())).kind, PutAway::Kind::failed);
    EXPECT_TRUE(QFile::exists(w4));
    EXPECT_TRUE(QFile::exists(Checkpointer::checkpointURL(w4)));
}

// The note's folder already held its record and an attachment: a note that vanished from the
// library while the audio was encoded loses only the new audio file, never its folder.
TEST_F(RecoveryTest, PutAwayOfAVanishedNoteRemovesOnlyWhatItWrote) {
    for (const bool folderExisted : {true, false}) {
        SCOPED_TRACE(folderExisted);
        Note note = library->createRecordingNote(NoteKind::meeting, QString(), QString());
        drain();
        const QString folder = folderOf(note.id);
        if (folderExisted) {
            QFile keep(folder + u"/photo.jpg"_qs);
            ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        } else {
            QDir(folder).removeRecursively();
        }
        const QString w = inProgress(note.id);
        writeWorking(w, 16000);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> encoding = false;
        media->setBeforeFinish([&] {
            encoding = true;
            released.wait();
        });
        std::optional<PutAway> outcome;
        auto run = [&]() -> QCoro::Task<> {
            auto putting = MeetingRecovery::putAway(w, note.id, env());
            outcome = co_await std::move(putting);
        };
        auto running = run();
        ASSERT_TRUE(testsupport::spinUntil([&] { return encoding.load(); }));
        // Gone from memory only (as after a location switch), or for good with its folder.
        library->deletePermanently(note.id);
        drain();
        if (folderExisted) {
            // Its folder is still there (another copy of the library wrote it back meanwhile).
            QDir().mkpath(folder);
            QFile keep(folder + u"/photo.jpg"_qs);
            ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        }
        release.set_value();
        ASSERT_TRUE(testsupport::spinUntil([&] { return outcome.has_value(); }));
        media->setBeforeFinish({});
        EXPECT_EQ(outcome->kind, PutAway::Kind::noteGone);
        EXPECT_FALSE(QFile::exists(folder + u"/audio.m4a"_qs));
        EXPECT_EQ(QFile::exists(folder + u"/photo.jpg"_qs), folderExisted);
        EXPECT_EQ(QFileInfo::exists(folder), folderExisted);
        EXPECT_TRUE(QFile::exists(w));
    }
}

TEST_F(RecoveryTest, EmptyWorkingFileBoundaryAndUserText) {
    struct Case {
        qint64 size;
        QString body;
        bool noteKept;
        bool recovered;
    };
    for (const Case& c : {Case{4096, QString(), false, false}, Case{4096, u"typed while recording"_qs, true, false},
                         Case{4097, QString(), true, true}}) {
        SCOPED_TRACE(c.size);
        Note note = library->createRecordingNote(NoteKind::memo, QString(), c.body);
        const QString w = inProgress(note.id);
        writeWorking(w, 16000);
        resize(w, c.size);
        const std::optional<Note> result = testsupport::await(MeetingRecovery::recover(note, w, env()));
        EXPECT_EQ(result.has_value(), c.recovered);
        EXPECT_EQ(library->lookupNote(note.id).has_value(), c.noteKept);
        if (!c.recovered) {
            EXPECT_FALSE(QFile::exists(w));
        }
    }
}

TEST_F(RecoveryTest, ALockedWorkingFileIsLeftAlone) {
    Note note = library->createRecordingNote(NoteKind::memo, QString(), QString());
    const QString w = inProgress(note.id);
    writeWorking(w, 16000 * 40);
    auto held = WorkingFileLock::make(w);
    ASSERT_TRUE(held);
    EXPECT_EQ(testsupport::await(MeetingRecovery::recover(note, w, env())), std::nullopt);
    EXPECT_TRUE(QFile::exists(w));
    EXPECT_TRUE(library->lookupNote(note.id)->transcript.isEmpty());
    EXPECT_EQ(transcriptions(), 0);
}

TEST_F(RecoveryTest, RecoversFromTheCheckpointOnAndFinishesTheNote) {
    Note note = library->createRecordingNote(NoteKind::meeting, QString(), QString());
    const QString w = inProgress(note.id);
    writeWorking(w, 16000 * 40);
    Checkpoint checkpoint;
    checkpoint.segments = {noteSegment(u"settled"_qs, 0, 29)};
    checkpoint.decodedThrough = 30;
    checkpoint.languageCode = u"de"_qs;
    Checkpointer::write(checkpoint, w);

    const std::optional<Note> done = testsupport::await(MeetingRecovery::recover(note, w, env()));
    ASSERT_TRUE(done);
    ASSERT_EQ(done->transcript.size(), 2);
    EXPECT_EQ(done->transcript[0].text, u"settled"_qs);
    EXPECT_EQ(done->transcript[1].start, 30);  // only the ten seconds after the checkpoint
    EXPECT_NEAR(done->transcript[1].end, 40, 1e-9);
    EXPECT_EQ(engine->calls.filter(u"transcribe"_qs), QStringList{u"transcribe de"_qs});
    EXPECT_EQ(done->duration, 40);
    EXPECT_EQ(done->audioFileName, u"audio.m4a"_qs);
    EXPECT_EQ(done->title, u"settled words"_qs);
    EXPECT_FALSE(QFile::exists(w));
}

TEST_F(RecoveryTest, NothingNewIsDecodedTwice) {
    Note note = library->createRecordingNote(NoteKind::meeting, u"Meeting with Dana"_qs, QString());
    const QString w = inProgress(note.id);
    writeWorking(w, 16000 * 12);
    media->failEncoding(true);
    const std::optional<Note> first = testsupport::await(MeetingRecovery::recover(note, w, env()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, u"Meeting with Dana"_qs);  // a real title, not a placeholder
    EXPECT_EQ(transcriptions(), 1);
    EXPECT_EQ(Checkpointer::read(w)->decodedThrough, 12);

    media->failEncoding(false);
    const std::optional<Note> second = testsupport::await(MeetingRecovery::recover(*first, w, env()));
    EXPECT_EQ(transcriptions(), 1);
    EXPECT_EQ(second->transcript.size(), 1);
    EXPECT_EQ(second->audioFileName, u"audio.m4a"_qs);

    // A checkpoint past the end of the file reads nothing either.
    Note other = library->createRecordingNote(NoteKind::memo, QString(), QString());
    const QString w2 = inProgress(other.id);
    writeWorking(w2, 16000 * 5);
    Checkpoint beyond;
    beyond.segments = {noteSegment(u"all of it"_qs, 0, 5)};
    beyond.decodedThrough = 99;
    Checkpointer::write(beyond, w2);
    const std::optional<Note> third = testsupport::await(MeetingRecovery::recover(other, w2, env()));
    EXPECT_EQ(transcriptions(), 1);
    EXPECT_EQ(third->transcript.size(), 1);
}
