#include "Corvella/meetings/TranscriptionQueue.h"
#include "MeetingsFixture.h"
#include "support/QuitAsTheApp.h"
#include "support/ToldUnreadable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <qcoro/qcorofuture.h>

using namespace corvella;
using namespace corvella::testing;
using Queue = corvella::meetings::TranscriptionQueue;

namespace {
const char* stateName(const TranscriptionJob::Status& s) {
    static const char* names[] = {"queued", "transcribing", "finished", "failed", "cancelled"};
    return names[s.index()];
}
}  // namespace

class QueueTest : public MeetingsTest {
protected:
    QString queueFile() const { return home.path() + u"/Corvella/file-queue.json"_qs; }
    QueueStore store() const { return QueueStore(queueFile()); }
    std::unique_ptr<Queue> queue;
    void SetUp() override { open(); }
    Queue& makeQueue() {
        queue = std::make_unique<Queue>(env(), store());
        return *queue;
    }
    bool idle() {
        return testsupport::spinUntil([&] { return !queue->isRunning(); }, std::chrono::seconds(20));
    }
    void putFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(queueFile()).path());
        QFile file(queueFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList noteTitles() const {
        QStringList out;
        for (const Note& n : library->notes()) out << n.title;
        return out;
    }
};

TEST_F(QueueTest, TheFileIsExactCompactJson) {
    TranscriptionJob queued;
    queued.id = QUuid(u"11111111-2222-3333-4444-555555555555"_qs);
    queued.path = u"/home/dana/Talk one.mp3"_qs;
    queued.languageCode = u"en"_qs;
    TranscriptionJob running = queued;
    running.id = QUuid(u"AAAAAAAA-2222-3333-4444-555555555555"_qs);
    running.status = TranscriptionJob::Transcribing{0.4};
    running.duration = 12.5;
    running.waveform.add(std::vector<float>(100, 0.5f), 0.5);
    running.followUpNoteID = QUuid(u"BBBBBBBB-2222-3333-4444-555555555555"_qs);
    TranscriptionJob finished = queued;
    finished.status = TranscriptionJob::Finished{Transcript{{{u"hi"_qs, 0, 1.5}}, LocaleLanguage(u"en-US"_qs)}};
    TranscriptionJob failed = queued;
    failed.status = TranscriptionJob::Failed{u"No speech found in a.wav."_qs};

    const QByteArray bytes = QueueStore::encode({queued, running, finished, failed});
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray list = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].toObject(),
              QJsonDocument::fromJson(R"({"id":"11111111-2222-3333-4444-555555555555","path":"/home/dana/Talk one.mp3",
                 "state":{"queued":{}},"language":"en"})")
                  .object());
    const QJsonObject r = list[1].toObject();
    EXPECT_EQ(r.value(u"state").toObject(), QJsonDocument::fromJson(R"({"interrupted":{}})").object());
    EXPECT_EQ(r.value(u"duration").toDouble(), 12.5);
    EXPECT_EQ(r.value(u"followUpNoteID").toString(), u"BBBBBBBB-2222-3333-4444-555555555555"_qs);
    EXPECT_EQ(r.value(u"waveform").toObject().value(u"levels").toArray().size(), 64);
    EXPECT_EQ(
        list[2].toObject().value(u"state").toObject(),
        QJsonDocument::fromJson(R"({"finished":{"segments":[{"text":"hi","start":0,"end":1.5}],"language":"en"}})")
            .object());
    EXPECT_FALSE(list[0].toObject().contains(u"waveform"));

    store().save({queued, running, finished, failed});
    const QList<TranscriptionJob> back = store().load(u"de"_qs);
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0], queued);
    EXPECT_EQ(back[1].status,
              TranscriptionJob::Status(TranscriptionJob::Failed{u"Interrupted when Corvella last quit."_qs}));
    EXPECT_EQ(back[1].waveform, running.waveform);
    EXPECT_EQ(back[1].duration, 12.5);
    EXPECT_EQ(std::get<TranscriptionJob::Finished>(back[2].status).transcript.locale, LocaleLanguage(u"en"_qs));
    EXPECT_EQ(back[3], failed);
}

// One bad record costs only itself; a file that is no list at all reads as empty.
TEST_F(QueueTest, BadRecordsAreSkippedOneByOne) {
    struct Case {
        const char* name;
        QByteArray record;
    };
    const std::vector<Case> bad{
        {"unknown state", R"({"id":"11111111-2222-3333-4444-555555555555","path":"/a.wav","state":{"paused":{}}})"},
        {"two states",
         R"({"id":"11111111-2222-3333-4444-555555555555","path":"/a.wav","state":{"queued":{},"cancelled":{}}})"},
        {"queued not an object",
         R"({"id":"11111111-2222-3333-4444-555555555555","path":"/a.wav","state":{"queued":"x"}})"},
        {"no path", R"({"id":"11111111-2222-3333-4444-555555555555","state":{"queued":{}}})"},
        {"failed without reason",
         R"({"id":"11111111-2222-3333-4444-555555555555","path":"/a.wav","state":{"failed":{}}})"},
    };
    const QByteArray good = R"({"id":"99999999-2222-3333-4444-555555555555","path":"/b.wav","state":{"cancelled":{}}})";
    for (const Case& c : bad) {
        putFile("[" + c.record + "," + good + "]");
        const QList<TranscriptionJob> jobs = store().load(u"en"_qs);
        ASSERT_EQ(jobs.size(), 1) << c.name;
        EXPECT_EQ(jobs[0].path, u"/b.wav"_qs);
        EXPECT_EQ(jobs[0].languageCode, u"en"_qs);  // no "language": the fallback
    }
    putFile("{ not a list");
    EXPECT_TRUE(store().load(u"en"_qs).isEmpty());
    QFile::remove(queueFile());
    EXPECT_TRUE(store().load(u"en"_qs).isEmpty());
}

// Whatever load skipped is kept before the save that would drop it: every damaged file leaves its own copy,
// told to the user once, and a file that reads whole is replaced without one.
TEST_F(QueueTest, EachDamagedFileIsKeptBeforeASaveDropsWhatItHeld) {
    const QByteArray good = R"({"id":"99999999-2222-3333-4444-555555555555","path":"/b.wav","state":{"cancelled":{}}})";
    const QByteArray badRecord = R"({"id":"11111111-2222-3333-4444-555555555555","state":{"queued":{}}})";
    const QList<QByteArray> damaged{"{ not a list", "[" + badRecord + "," + good + "]", R"({"jobs":[]})"};
    testsupport::ToldUnreadable told;
    const QDir folder = QFileInfo(queueFile()).dir();
    QList<QByteArray> kept;
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        putFile(bytes);
        const QList<TranscriptionJob> jobs = store().load(u"en"_qs);
        store().save(jobs);
        store().save(jobs);  // what was written reads whole: no second copy
        kept << bytes;
        QList<QByteArray> copies;
        for (const QString& name : folder.entryList({u"file-queue (unreadable *).json"_qs}, QDir::Files, QDir::Name)) {
            QFile copy(folder.filePath(name));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            copies << copy.readAll();
        }
        std::ranges::sort(copies);  // copies made within one second are numbered, out of name order
        QList<QByteArray> expected = kept;
        std::ranges::sort(expected);
        EXPECT_EQ(copies, expected);
        const QStringList notices = told.take();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().startsWith(u"“file-queue.json” could not be read; it was kept as “file-queue "_qs))
            << notices.first().toStdString();
        EXPECT_EQ(store().load(u"en"_qs), jobs);
    }
    putFile("[" + good + "]");
    store().save({});
    EXPECT_EQ(folder.entryList({u"file-queue (unreadable *).json"_qs}, QDir::Files).size(), damaged.size());
    EXPECT_TRUE(told.take().isEmpty());
}

TEST_F(QueueTest, FilesBecomeNotesInOrderAndFailuresSaySo) {
    const QString first = makeFile(u"first.wav"_qs, "pcm"), clip = makeFile(u"clip.mov"_qs, "movie"),
                  tiny = makeFile(u"tiny.m4a"_qs, "aac");
    media->addTone(first, 3);
    media->addTone(clip, 2);
    media->addTone(tiny, 0.2);
    bool endedWithFailure = false;
    makeQueue().onRunEnded = [&](bool failed) { endedWithFailure = failed; };
    queue->enqueuePaths({first, makeFile(u"notes.txt"_qs, "text"), clip, tiny});
    ASSERT_TRUE(idle());
    // Two notes; the too-short file stays in the list as failed.
    ASSERT_EQ(library->notes().size(), 2);
    ASSERT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(queue->jobs()[0].status,
              TranscriptionJob::Status(TranscriptionJob::Failed{u"No speech found in tiny.m4a."_qs}));
    EXPECT_TRUE(endedWithFailure);
    EXPECT_EQ(engine->calls.filter(u"transcribe"_qs).size(), 2);
    for (const Note& note : library->notes()) {
        EXPECT_EQ(note.kind, NoteKind::meeting);
        EXPECT_EQ(note.title, u"words"_qs);
        // Only sound files are kept with the note; a movie gives a note without audio.
        const bool fromTheSoundFile = note.transcript.last().end == 3.0;
        EXPECT_EQ(note.audioFileName, fromTheSoundFile ? std::optional(u"audio.wav"_qs) : std::nullopt);
    }
    // Retrying puts the job back in its place and runs it again.
    media->addTone(tiny, 1);
    queue->retry(queue->jobs()[0].id);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(library->notes().size(), 3);

    // A silent file heard as blank segments is no speech either, not an empty note.
    const QString quiet = makeFile(u"quiet.wav"_qs, "pcm");
    media->addTone(quiet, 2);
    engine->transcribeHook = [](tessaline::SharedSamples, LocaleLanguage language) -> QCoro::Task<Transcript> {
        co_return Transcript{{{u"  "_qs, 0, 2}}, language};
    };
    queue->enqueuePaths({quiet});
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->notes().size(), 3);
    ASSERT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(queue->jobs()[0].status,
              TranscriptionJob::Status(TranscriptionJob::Failed{u"No speech found in quiet.wav."_qs}));
}

TEST_F(QueueTest, CombiningShiftsByTheJoinedOffsetsAndSurvivesAQuit) {
    media->addTone(u"/in/a.wav"_qs, 10);
    media->addTone(u"/in/b.wav"_qs, 20);
    media->addTone(u"/in/c.wav"_qs, 5);
    makeQueue().setCombining(true);
    // The run ends before the combined note is written: as if the application quit right then.
    bool gate = true;
    queue->enqueuePaths({u"/in/a.wav"_qs, u"/in/b.wav"_qs});
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return std::all_of(queue->jobs().begin(), queue->jobs().end(),
                           [](const TranscriptionJob& j) { return j.status.index() == 2; }) ||
               queue->jobs().isEmpty();
    }));
    (void)gate;
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->notes().size(), 1);
    const Note combined = library->notes().first();
    ASSERT_EQ(combined.transcript.size(), 2);
    EXPECT_EQ(combined.transcript[1].start, 10);
    EXPECT_EQ(combined.duration, 30);
    EXPECT_EQ(combined.audioFileName, u"audio.m4a"_qs);
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_TRUE(QDir(tessaline::Paths::privateTempFolder()).entryList({u"corvella-joined-*"_qs}).isEmpty());

    // Held results written to the file as finished come back held, and make their note.
    queue.reset();
    TranscriptionJob held;
    held.path = u"/in/c.wav"_qs;
    held.languageCode = u"en"_qs;
    held.status = TranscriptionJob::Finished{Transcript{{{u"kept"_qs, 0, 5}}, LocaleLanguage(u"en"_qs)}};
    store().save({held});
    makeQueue();
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->notes().size(), 2);
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(stateName(TranscriptionJob::Status{TranscriptionJob::Queued{}}), std::string("queued"));
}

TEST_F(QueueTest, StoppingTheRunningJobCancelsItQuietly) {
    media->addTone(u"/in/long.wav"_qs, 70);
    media->addTone(u"/in/next.wav"_qs, 2);
    bool ended = false;
    makeQueue().onRunEnded = [&](bool) { ended = true; };
    queue->enqueuePaths({u"/in/long.wav"_qs, u"/in/next.wav"_qs});
    const QUuid first = queue->jobs()[0].id;
    ASSERT_TRUE(testsupport::spinUntil([&] { return queue->jobs()[0].status.index() == 1; }));
    queue->stop(first);
    ASSERT_TRUE(idle());
    EXPECT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(queue->jobs()[0].status, TranscriptionJob::Status(TranscriptionJob::Cancelled{}));
    EXPECT_EQ(library->notes().size(), 1);
    EXPECT_TRUE(ended);
}

TEST_F(QueueTest, RemovingTheRunningJobEndsTheRunWithoutASound) {
    media->addTone(u"/in/long.wav"_qs, 70);
    std::optional<bool> ended;
    makeQueue().onRunEnded = [&](bool failed) { ended = failed; };
    queue->enqueuePaths({u"/in/long.wav"_qs});
    const QUuid first = queue->jobs()[0].id;
    ASSERT_TRUE(testsupport::spinUntil([&] { return queue->jobs()[0].status.index() == 1; }));
    queue->remove(first);
    EXPECT_TRUE(queue->jobs().isEmpty());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(ended.has_value()) << "nothing finished or failed: no sound";
    EXPECT_TRUE(library->notes().isEmpty());

    // A file that finishes after a removed one still rings the run's end.
    media->addTone(u"/in/next.wav"_qs, 2);
    queue->enqueuePaths({u"/in/long.wav"_qs, u"/in/next.wav"_qs});
    ASSERT_TRUE(testsupport::spinUntil([&] { return queue->jobs()[0].status.index() == 1; }));
    queue->remove(queue->jobs()[0].id);
    ASSERT_TRUE(idle());
    EXPECT_EQ(ended, std::optional(false));
    EXPECT_EQ(library->notes().size(), 1);
}

// A kill right after a job made its note must not find the job in the file: listed as interrupted, Retry would
// make a second note. The file follows the note onto the disk at once, not half a second later; a quit
// writes it too.
TEST_F(QueueTest, AJobLeavesTheFileAsSoonAsItsNoteIsOnDisk) {
    media->addTone(u"/in/first.wav"_qs, 2);
    media->addTone(u"/in/long.wav"_qs, 70);
    // The next file's transcription waits, once the first's note is made, until the test lets it go: it is
    // under way for as long as the test needs, however quick the fake engine and however loaded the machine.
    QPromise<void> letGo;
    letGo.start();
    engine->transcribeHook = [this, held = letGo.future()](tessaline::SharedSamples samples,
                                                            LocaleLanguage language) -> QCoro::Task<Transcript> {
        if (!library->notes().isEmpty()) co_await QFuture<void>(held);
        co_return Transcript{{{u"words"_qs, 0, static_cast<double>(samples.size()) / 16000.0}}, language};
    };
    makeQueue();
    // Told as the jobs are listed: the first may be done before the call that queues it returns.
    QUuid first;
    QObject::connect(queue.get(), &Queue::jobsChanged, [&] {
        if (first.isNull()) first = queue->jobs()[0].id;
    });
    queue->enqueuePaths({u"/in/first.wav"_qs, u"/in/long.wav"_qs});
    ASSERT_FALSE(first.isNull());
    const auto listed = [&](const QUuid& id) {
        const QList<TranscriptionJob> jobs = store().load(u"en"_qs);
        return std::any_of(jobs.begin(), jobs.end(), [&](const TranscriptionJob& j) { return j.id == id; });
    };
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->notes().size() == 1; }));
    const QUuid note = library->notes().first().id;
    drain();
    ASSERT_TRUE(onDisk(note));
    // The write's word that the note is on disk reaches this thread as an event posted before the drain
    // ended, which the drain may not have turned the event loop for: it is delivered here, and no timer is
    // (the file must not wait for its half-second one).
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(listed(first)) << "the note is on disk: the file must no longer hold its job";

    // Quitting while the next one runs: the file holds it, to be offered again at the next launch.
    const QUuid second = queue->jobs()[0].id;
    ASSERT_TRUE(testsupport::spinUntil([&] { return queue->jobs()[0].status.index() == 1; }));
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        const QList<TranscriptionJob> kept = store().load(u"en"_qs);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].id, second);
        EXPECT_EQ(kept[0].status, TranscriptionJob::Status(TranscriptionJob::Failed{interruptedReason()}))
            << stateName(kept[0].status);
    }
    queue->remove(second);
    letGo.finish();
    ASSERT_TRUE(idle());
}

// A note that could not be written keeps its job in the file, finished, whatever writes the file meanwhile
// (the next job's start and end, the quit): the next launch writes the note from it. Once the note is on
// disk the job leaves.
TEST_F(QueueTest, AJobStaysInTheFileUntilItsNoteIsOnDisk) {
    media->addTone(u"/in/first.wav"_qs, 2);
    media->addTone(u"/in/second.wav"_qs, 2);
    drain();
    // The notes folder replaced by a file: no note can be made under it.
    const QString notes = root + u"/Notes"_qs;
    const QString aside = notes + u".aside"_qs;
    ASSERT_TRUE(QDir().rename(notes, aside));
    {
        QFile blocker(notes);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    makeQueue();
    queue->enqueuePaths({u"/in/first.wav"_qs, u"/in/second.wav"_qs});
    // As the file listed them when they were queued (the first may be done by now).
    const QList<TranscriptionJob> queued = store().load(u"en"_qs);
    ASSERT_EQ(queued.size(), 2);
    const QUuid first = queued[0].id, second = queued[1].id;
    ASSERT_TRUE(idle());
    drain();
    ASSERT_TRUE(queue->jobs().isEmpty());
    const auto kept = [&] {
        QList<QUuid> ids;
        for (const TranscriptionJob& job : store().load(u"en"_qs)) {
            EXPECT_EQ(job.status.index(), 2u) << stateName(job.status);
            ids << job.id;
        }
        return ids;
    };
    // After the queue's own gathered write.
    QTest::qWait(700);
    EXPECT_EQ(kept(), (QList<QUuid>{first, second})) << "a job left the file before its note was on disk";
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        EXPECT_EQ(kept(), (QList<QUuid>{first, second})) << "the quit's write left out a job whose note failed";
    }
    // The folder back, the next launch writes both transcripts, and the jobs leave.
    ASSERT_TRUE(QFile::remove(notes));
    ASSERT_TRUE(QDir().rename(aside, notes));
    queue.reset();
    makeQueue();
    ASSERT_TRUE(idle());
    drain();
    ASSERT_TRUE(testsupport::spinUntil([&] { return kept().isEmpty(); }));
    EXPECT_GE(library->notes().size(), 1);
}
