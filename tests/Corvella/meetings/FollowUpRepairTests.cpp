#include "Corvella/meetings/AudioJoin.h"
#include "Corvella/meetings/FollowUpAudioRepair.h"
#include "MeetingsFixture.h"

#include <future>

using namespace corvella;
using namespace corvella::testing;

class FollowUpRepairTest : public MeetingsTest {
protected:
    std::unique_ptr<MediaAudioJoin> join = std::make_unique<MediaAudioJoin>(media);

    void SetUp() override { open(LibraryServices{.audioJoin = join.get()}); }

    // A meeting note whose folder holds `audio` as its recording (when given) and `attachments`;
    // every file listed in `seconds` exists on disk and decodes to that many seconds.
    Note noteWith(std::optional<QString> audio, QStringList attachments, const QMap<QString, double>& seconds) {
        Note note = library->createRecordingNote(NoteKind::meeting, u"Planning"_qs, QString());
        note.audioFileName = audio;
        if (!attachments.isEmpty()) {
            NoteSource source;
            source.attachmentNames = attachments;
            note.source = source;
        }
        library->saveNote(note, false);
        QDir().mkpath(folderOf(note.id));
        for (auto it = seconds.begin(); it != seconds.end(); ++it) {
            const QString path = folderOf(note.id) + u'/' + it.key();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("sound");
            media->addTone(path, it.value());
        }
        return *library->lookupNote(note.id);
    }
};

TEST_F(FollowUpRepairTest, WhichAttachmentsAreRecordings) {
    Note note;
    NoteSource source;
    source.attachmentNames = {u"audio-2.m4a"_qs, u"Audio-3.m4a"_qs, u"audio.txt"_qs,   u"audio"_qs,
                              u"audio-4.zzz"_qs, u"audio-5.caf"_qs, u"audio-6.mov"_qs, u"recording.m4a"_qs,
                              u"audio-7.ogg"_qs, u"audio-2.m4a"_qs};
    note.source = source;
    EXPECT_EQ(FollowUpAudioRepair::audioAttachments(note),
              (QStringList{u"audio-2.m4a"_qs, u"audio-5.caf"_qs, u"audio-7.ogg"_qs, u"audio-2.m4a"_qs}));
    EXPECT_TRUE(FollowUpAudioRepair::audioAttachments(Note{}).isEmpty());
}

TEST_F(FollowUpRepairTest, RecordingsBecomeOneAndTheOldFilesGo) {
    const Note both = noteWith(u"audio.m4a"_qs, {u"audio-2.m4a"_qs, u"photo.jpg"_qs, u"audio-3.wav"_qs},
                               {{u"audio.m4a"_qs, 10}, {u"audio-2.m4a"_qs, 20}, {u"audio-3.wav"_qs, 30}});
    const Note onlyAttachments =
        noteWith(std::nullopt, {u"audio-2.m4a"_qs}, {{u"audio-2.m4a"_qs, 5}, {u"audio.m4a"_qs, 1}});
    const Note plain = noteWith(u"audio.m4a"_qs, {}, {{u"audio.m4a"_qs, 3}});
    clock.advance(std::chrono::hours(1));

    EXPECT_EQ(testsupport::await(FollowUpAudioRepair::run(*library)), 2);

    const Note repaired = *library->lookupNote(both.id);
    ASSERT_TRUE(repaired.audioFileName);
    EXPECT_FALSE(
        (QStringList{u"audio.m4a"_qs, u"audio-2.m4a"_qs, u"audio-3.wav"_qs}).contains(*repaired.audioFileName));
    EXPECT_EQ(repaired.source->attachmentNames, QStringList{u"photo.jpg"_qs});
    EXPECT_EQ(repaired.duration, 60);
    EXPECT_EQ(repaired.updatedAt, both.updatedAt);
    EXPECT_EQ(media->encoded(folderOf(both.id) + u'/' + *repaired.audioFileName)->size(), 60u * 16000);
    EXPECT_EQ(QDir(folderOf(both.id)).entryList({u"audio*"_qs}, QDir::Files), QStringList{*repaired.audioFileName});

    // A stray "audio.m4a" the note does not name is not one of its recordings, and is kept.
    const Note fromAttachments = *library->lookupNote(onlyAttachments.id);
    EXPECT_EQ(fromAttachments.duration, 5);
    EXPECT_TRUE(fromAttachments.source->attachmentNames.isEmpty());
    EXPECT_TRUE(QFile::exists(folderOf(onlyAttachments.id) + u"/audio.m4a"_qs));
    EXPECT_NE(fromAttachments.audioFileName, u"audio.m4a"_qs);

    EXPECT_EQ(*library->lookupNote(plain.id), plain);
    // Nothing is left to repair at the next launch.
    EXPECT_EQ(testsupport::await(FollowUpAudioRepair::run(*library)), 0);
}

// Names read from note.json stay inside the note's folder, and a missing file leaves the note alone
// until it comes back.
TEST_F(FollowUpRepairTest, MissingOrOutsideFilesLeaveTheNoteAlone) {
    const Note outside = noteWith(u"../elsewhere.m4a"_qs, {u"audio-2.m4a"_qs}, {{u"audio-2.m4a"_qs, 2}});
    QFile elsewhere(folderOf(outside.id) + u"/../elsewhere.m4a"_qs);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.close();
    const Note missing = noteWith(u"audio.m4a"_qs, {u"audio-2.m4a"_qs}, {{u"audio.m4a"_qs, 2}});

    EXPECT_EQ(testsupport::await(FollowUpAudioRepair::run(*library)), 0);
    EXPECT_EQ(*library->lookupNote(outside.id), outside);
    EXPECT_TRUE(elsewhere.exists());
    EXPECT_EQ(*library->lookupNote(missing.id), missing);
    EXPECT_EQ(media->encodersMade(), 0);

    QFile back(folderOf(missing.id) + u"/audio-2.m4a"_qs);
    ASSERT_TRUE(back.open(QIODevice::WriteOnly));
    media->addTone(back.fileName(), 3);
    EXPECT_TRUE(testsupport::await(FollowUpAudioRepair::repair(missing, *library)));
    EXPECT_EQ(library->lookupNote(missing.id)->duration, 5);
}

TEST_F(FollowUpRepairTest, ANoteChangedDuringTheJoinIsLeftAsItNowIs) {
    const Note note = noteWith(u"audio.m4a"_qs, {u"audio-2.m4a"_qs}, {{u"audio.m4a"_qs, 2}, {u"audio-2.m4a"_qs, 2}});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> joining = false;
    media->setBeforeFinish([&] {
        joining = true;
        released.wait();
    });
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<> {
        auto repairing = FollowUpAudioRepair::repair(note, *library);
        result = co_await std::move(repairing);
    };
    auto running = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return joining.load(); }));
    Note changed = *library->lookupNote(note.id);
    changed.source->attachmentNames.append(u"notes.pdf"_qs);
    library->saveNote(changed, true);
    release.set_value();
    ASSERT_TRUE(testsupport::spinUntil([&] { return result.has_value(); }));
    media->setBeforeFinish({});

    EXPECT_FALSE(*result);
    EXPECT_EQ(*library->lookupNote(note.id), *library->lookupNote(changed.id));
    EXPECT_EQ(library->lookupNote(note.id)->audioFileName, u"audio.m4a"_qs);
    EXPECT_TRUE(QFile::exists(folderOf(note.id) + u"/audio-2.m4a"_qs));
    // The joined file stays beside them.
    EXPECT_EQ(QDir(folderOf(note.id)).entryList({u"audio*"_qs}, QDir::Files).size(), 3);
}
