#include "FakeServices.h"
#include "LibraryFixture.h"

#include <sys/file.h>

using namespace corvella;
using namespace corvella::testing;

namespace {

NoteSegment segment(const QString& text, double start, double end) {
    NoteSegment s;
    s.text = text;
    s.start = start;
    s.end = end;
    return s;
}

}  // namespace

class RecordingTest : public LibraryTest {
protected:
    FakeAudioJoin joiner;
    FakeCheckpointer checkpoints;
    NotesLibrary& openWithFakes() { return open(LibraryServices{.audioJoin = &joiner, .checkpointer = &checkpoints}); }
    NotesLibrary::FiledRecording file(const Note& note, QList<NoteSegment> segments, std::optional<QString> audio,
                                      std::optional<double> duration) {
        return testsupport::await(library->fileRecording(note, segments, audio, duration));
    }
};

TEST_F(RecordingTest, AFirstRecordingIsKeptUnshifted) {
    openWithFakes();
    Note note = library->createRecordingNote(NoteKind::memo, QString(), QString());
    EXPECT_FALSE(note.title.isEmpty());
    auto filed =
        file(note, {segment(u"hello"_qs, 0, 2), segment(u"  "_qs, 2, 3)}, makeFile(u"take.caf"_qs, "pcm"), 12.5);
    EXPECT_EQ(filed.note.audioFileName, u"audio.caf"_qs);
    EXPECT_EQ(filed.note.duration, 12.5);
    ASSERT_EQ(filed.note.transcript.size(), 1);  // blank segments dropped
    EXPECT_EQ(filed.note.transcript[0].start, 0);
    EXPECT_EQ(filed.replacedFileName, std::nullopt);
    EXPECT_EQ(library->recordingURL(filed.note), folderOf(note.id) + u"/audio.caf"_qs);
    EXPECT_EQ(library->folderSizes(), 3);
}

TEST_F(RecordingTest, AFollowUpIsJoinedAndShifted) {
    openWithFakes();
    Note note = library->createRecordingNote(NoteKind::meeting, u"Standup"_qs, QString());
    auto first = file(note, {segment(u"one"_qs, 0, 290)}, makeFile(u"first.m4a"_qs, "AAA"), 300);
    ASSERT_EQ(first.note.audioFileName, u"audio.m4a"_qs);

    auto second = file(first.note, {segment(u"two"_qs, 1, 5)}, makeFile(u"second.m4a"_qs, "BB"), 60);
    EXPECT_EQ(second.note.audioFileName, u"audio-2.m4a"_qs);
    EXPECT_EQ(second.replacedFileName, u"audio.m4a"_qs);
    EXPECT_EQ(second.note.duration, 360);
    EXPECT_EQ(second.note.transcript.last().start, 301.5);
    EXPECT_EQ(joiner.lastInputs.first(), folderOf(note.id) + u"/audio.m4a"_qs);

    // The replaced file goes after the delay unless the note still names it.
    library->removeReplacedRecording(u"audio-2.m4a"_qs, note.id, std::chrono::seconds(0));
    EXPECT_TRUE(QFileInfo::exists(folderOf(note.id) + u"/audio-2.m4a"_qs));
    library->removeReplacedRecording(u"audio.m4a"_qs, note.id, std::chrono::seconds(30));
    clock.advance(std::chrono::seconds(29));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(folderOf(note.id) + u"/audio.m4a"_qs));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(folderOf(note.id) + u"/audio.m4a"_qs); }));
}

TEST_F(RecordingTest, AFailedJoinKeepsTheOldAudio) {
    openWithFakes();
    Note note = library->createRecordingNote(NoteKind::memo, u"Memo"_qs, QString());
    auto first = file(note, {}, makeFile(u"first.m4a"_qs, "AAA"), 300);
    joiner.fail = true;
    auto second = file(first.note, {segment(u"two"_qs, 1, 5)}, makeFile(u"second.m4a"_qs, "BB"), 60);
    EXPECT_EQ(second.note.audioFileName, u"audio.m4a"_qs);
    EXPECT_EQ(second.note.duration, 360);
    EXPECT_EQ(second.note.transcript.last().start, 301);
    EXPECT_EQ(second.replacedFileName, std::nullopt);
}

TEST_F(RecordingTest, OffsetsFromTheTranscriptAndNonAudioFiles) {
    openWithFakes();
    Note note = library->createRecordingNote(NoteKind::memo, u"Memo"_qs, QString());
    Note withTranscript = *library->lookupNote(note.id);
    withTranscript.transcript = {segment(u"earlier"_qs, 40, 42.5)};
    library->saveNote(withTranscript, false);
    auto filed = file(withTranscript, {segment(u"later"_qs, 0, 1)}, makeFile(u"notes.txt"_qs, "text"), std::nullopt);
    EXPECT_EQ(filed.note.transcript.last().start, 42.5);
    EXPECT_EQ(filed.note.audioFileName, std::nullopt);
    EXPECT_EQ(filed.note.duration, std::nullopt);

    library->moveToTrash(note.id, clock.now());
    auto gone = file(filed.note, {segment(u"x"_qs, 0, 1)}, std::nullopt, 3);
    EXPECT_EQ(gone.note, filed.note);
}

TEST_F(RecordingTest, KeepingARecordingNeverReplacesAnAttachment) {
    openWithFakes();
    NoteSource source;
    source.capturedAt = start;
    Note note = library->createCaptureNote(u"Has audio"_qs, QString(), source, std::nullopt,
                                           {makeFile(u"audio.m4a"_qs, "the user's own file")});
    ASSERT_EQ(note.source->attachmentNames, QStringList{u"audio.m4a"_qs});
    std::optional<QString> kept = library->keepRecording(makeFile(u"rec"_qs, "recording"), note.id);
    EXPECT_EQ(kept, u"audio-2.m4a"_qs);
    QFile attachment(folderOf(note.id) + u"/audio.m4a"_qs);
    ASSERT_TRUE(attachment.open(QIODevice::ReadOnly));
    EXPECT_EQ(attachment.readAll(), QByteArray("the user's own file"));

    // A failed copy leaves no name and no stray file behind.
    EXPECT_EQ(library->keepRecording(home.path() + u"/missing.caf"_qs, note.id), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folderOf(note.id) + u"/audio.caf"_qs));
}

TEST_F(RecordingTest, LeftoverRecordingsFindOrRecreateTheirNotes) {
    openWithFakes();
    const QString inProgress = NoteStore::recordingsInProgressFolder();
    QDir().mkpath(inProgress);
    auto working = [&](const QUuid& id) {
        QFile f(inProgress + u'/' + id.toString(QUuid::WithoutBraces).toUpper() + u".caf"_qs);
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    };
    Note trashed = library->createRecordingNote(NoteKind::memo, u"trashed"_qs, QString());
    library->moveToTrash(trashed.id, clock.now());
    working(trashed.id);
    const QUuid missing = QUuid::createUuid();
    working(missing);
    const QUuid live = QUuid::createUuid();
    const QString liveFile = working(live);
    int fd = ::open(QFile::encodeName(liveFile).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A lock held by a running recorder: flock locks belong to the open file, so a second open sees it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    checkpoints.checkpoint = MeetingCheckpoint{NoteKind::meeting, u"Planning"_qs, u"de"_qs, start.addSecs(-3600)};
    QList<NotesLibrary::LeftoverRecording> leftovers = library->leftoverRecordings();
    ::close(fd);
    ASSERT_EQ(leftovers.size(), 2);
    QHash<QUuid, Note> byId;
    for (const auto& l : leftovers) byId.insert(l.note.id, l.note);
    EXPECT_EQ(byId.value(trashed.id).title, u"trashed"_qs);
    Note remade = byId.value(missing);
    EXPECT_EQ(remade.kind, NoteKind::meeting);
    EXPECT_EQ(remade.title, u"Planning"_qs);
    EXPECT_EQ(remade.languageCode, u"de"_qs);
    EXPECT_EQ(remade.createdAt, start.addSecs(-3600));
    EXPECT_EQ(remade.captureState, CaptureState::filed);
    EXPECT_TRUE(library->lookupNote(missing));
}
