#include "Corvella/reader/BodyMerges.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "tests/Corvella/reader/ReaderFixture.h"
#include "tests/support/QuitAsTheApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace corvella::testing {
namespace {

// How typing kept across a sudden end comes back: judged part by part, over what the note's file held,
// and put back exactly once whoever reads it first (the launch or a reader).
class KeptTypingTest : public ReaderTest {
protected:
    // Makes the note's folder refuse writes, whoever runs the test (root writes through modes): its files
    // move out and the folder becomes a link out of the library.
    void blockNoteFolder(const QUuid& id) {
        ASSERT_TRUE(QDir().rename(folderOf(id), elsewhere()));
        ASSERT_TRUE(QFile::link(elsewhere(), folderOf(id)));
    }
    void unblockNoteFolder(const QUuid& id) {
        ASSERT_TRUE(QFile::remove(folderOf(id)));
        ASSERT_TRUE(QDir().rename(elsewhere(), folderOf(id)));
    }
    QString elsewhere() const { return home.path() + u"/elsewhere"_qs; }
    // The process ends without a commit: what the keeper wrote is all that is left.
    void typeAndDie(const QUuid& id, const std::function<void(NoteReaderModel&)>& type) {
        auto r = reader(id);
        type(*r);
        ASSERT_TRUE(testsupport::spinUntil([&] { return NoteDraftKeeper::read(id).has_value(); }));
    }
    // A new process on the same folders; `meanwhile` runs between the two.
    void relaunch(const std::function<void()>& meanwhile = nullptr) {
        {
            const testsupport::QuitAsTheApp quit;
            quit();
            library->folder().drain();
            library.reset();
        }
        if (meanwhile) meanwhile();
        open();
    }
    int restore() { return testsupport::await(restoreKeptTyping(*library)); }
    QStringList draftsOf(const QUuid& id) const {
        QStringList held;
        for (const QString& folder : NoteDraftKeeper::folders())
            if (QFileInfo::exists(folder + u'/' + QFileInfo(NoteDraftKeeper::draftFile(id)).fileName()))
                held << folder;
        return held;
    }
};

// Done while the notes folder cannot be written, typing goes on, then any end: the next launch puts the
// typing back once. The draft's base stayed what the file held, so it is typed over the stored note,
// not over a body that never reached the disk.
TEST_F(KeptTypingTest, TypingOnAfterAFailedSaveComesBackOnce) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    blockNoteFolder(note.id);
    typeAndDie(note.id, [&](NoteReaderModel& r) {
        r.setDraftBody(u"body one"_qs);
        r.submitTitle();  // Done
        ASSERT_TRUE(testsupport::spinUntil([&] { return r.notice().contains(u"could not save"_qs); }));
        r.setDraftBody(u"body one two"_qs);
        EXPECT_TRUE(testsupport::spinUntil([&] { return NoteDraftKeeper::read(note.id)->body.text == u"body one two"_qs; }));
    });
    // The quit's last try fails too.
    relaunch([&] { unblockNoteFolder(note.id); });
    ASSERT_EQ(onDisk(note.id)->body, u"body"_qs);
    EXPECT_EQ(restore(), 1);
    EXPECT_EQ(onDisk(note.id)->body, u"body one two"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
    auto again = reader(note.id);
    EXPECT_TRUE(again->notice().isEmpty()) << again->notice().toStdString();
    EXPECT_EQ(again->draftBody(), u"body one two"_qs);
}

// A reader opened on a note while the launch's write of its restored typing waits in the queue: the note
// in memory holds the typing, its file does not, so the draft stays. The write then fails (the folder is
// still read-only): the next launch still has the typing.
TEST_F(KeptTypingTest, ANoteOpenedWhileItsRestoreWaitsKeepsTheDraft) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"body, typed before the kill"_qs); });
    relaunch();
    blockNoteFolder(note.id);
    {
        testsupport::QueueGate<LibraryFolder> held(library->folder());
        auto restoring = restoreKeptTyping(*library);
        ASSERT_TRUE(testsupport::spinUntil([&] { return stored(note.id).body == u"body, typed before the kill"_qs; }));
        auto r = reader(note.id);
        EXPECT_TRUE(r->notice().isEmpty()) << "the note in memory holds it already";
        // The reader's keeper writes the draft again, over the version the file holds.
        EXPECT_TRUE(testsupport::spinUntil([&] {
            const auto kept = NoteDraftKeeper::read(note.id);
            return kept && kept->body.base == u"body"_qs && kept->body.text == u"body, typed before the kill"_qs;
        })) << "its file does not hold it";
    }
    drain();
    QCoreApplication::processEvents();  // what the failed write queued for this thread
    ASSERT_FALSE(draftsOf(note.id).isEmpty()) << "the failed write left only the draft";
    relaunch([&] { unblockNoteFolder(note.id); });
    EXPECT_EQ(restore(), 1);
    EXPECT_EQ(onDisk(note.id)->body, u"body, typed before the kill"_qs);
}

// A draft of only a title or a comment, over a body that changed since: the untyped body is no typing.
// It neither comes back nor doubles the body at the next edit.
TEST_F(KeptTypingTest, ADraftOfATitleOrACommentLeavesABodyChangedSinceAlone) {
    struct Case {
        const char* name;
        bool comment;
    };
    for (const Case c : {Case{"title", false}, Case{"comment", true}}) {
        SCOPED_TRACE(c.name);
        Note made = written(u"Plan"_qs, u"alpha beta"_qs);
        made.addHighlight(u"alpha"_qs, 0);
        const Note note = add(made);
        const QString highlight = note.highlights.first().id.toString(QUuid::WithoutBraces);
        drain();
        typeAndDie(note.id, [&](NoteReaderModel& r) {
            if (c.comment)
                r.typeComment(highlight, QString(), u"ask Ana"_qs);
            else
                r.setDraftTitle(u"Plan for Monday"_qs);
        });
        // Meanwhile the body grew on another machine.
        Note grown = *onDisk(note.id);
        grown.body = u"alpha beta gamma"_qs;
        put(grown);
        relaunch();
        EXPECT_EQ(restore(), 1);
        EXPECT_EQ(onDisk(note.id)->body, u"alpha beta gamma"_qs);
        if (c.comment)
            EXPECT_EQ(onDisk(note.id)->highlights.first().comment, u"ask Ana"_qs);
        else
            EXPECT_EQ(onDisk(note.id)->title, u"Plan for Monday"_qs);
        auto r = reader(note.id);
        EXPECT_TRUE(r->notice().isEmpty()) << r->notice().toStdString();
        r->setDraftBody(u"alpha BETA gamma"_qs);
        r->back();
        drain();
        EXPECT_EQ(onDisk(note.id)->body, u"alpha BETA gamma"_qs);
    }
}

// A reader left (and gone) before the write of what it showed was heard: a save shown again and left, or
// "Add to Note…" on its way. Its draft goes once the file holds it, as when the reader stays; left behind,
// the next launch would judge it against the note changed since and bring it back a second time.
TEST_F(KeptTypingTest, AReaderGoneBeforeItsNotesWriteIsHeardLeavesNoDraft) {
    struct Case {
        const char* name;
        std::function<void(const Note&)> change;
        const char* body;
    };
    const Case cases[] = {
        {"typed, left, opened again and left while the save waits",
         [this](const Note& note) {
             reader(note.id)->setDraftBody(u"alpha beta typed"_qs);  // gone: its typing is saved
             reader(note.id)->back();
         },
         "alpha beta typed"},
        {"added to while shown, left before the write",
         [this](const Note& note) {
             auto r = reader(note.id);
             library->appendDraft({u"added"_qs, std::nullopt, {}, {}}, *library->lookupNote(note.id));
             ASSERT_TRUE(testsupport::spinUntil([&] { return r->draftBody().endsWith(u"added"_qs); }));
             r->back();
         },
         "alpha beta\n\nadded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(u"Plan"_qs, u"alpha beta"_qs));
        drain();
        {
            testsupport::QueueGate<LibraryFolder> held(library->folder());
            c.change(note);
            ASSERT_FALSE(draftsOf(note.id).isEmpty()) << "the file does not hold it yet";
        }
        drain();
        EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
        // Changed elsewhere in the middle, then a new launch: the note holds what it held, once.
        Note changed = *onDisk(note.id);
        ASSERT_EQ(changed.body, QString::fromUtf8(c.body));
        changed.body.replace(u"beta"_qs, u"BETA"_qs);
        put(changed);
        relaunch();
        EXPECT_EQ(restore(), 0);
        EXPECT_EQ(onDisk(note.id)->body, changed.body);
        EXPECT_EQ(reader(note.id)->draftBody(), changed.body);
    }
}

// Each part is judged on its own, by one rule, wherever the draft is read.
TEST(KeptTypingJudge, EachPartIsJudgedOnItsOwn) {
    Note stored;
    stored.title = u"Plan"_qs;
    stored.body = u"alpha beta gamma"_qs;
    struct Case {
        const char* name;
        TypedPart body;
        const char* bodyAfter;
        bool bringsBack, changedSince;
    };
    const Case cases[] = {
        {"not typed, the note changed since", {u"alpha beta"_qs, u"alpha beta"_qs}, "alpha beta gamma", false, false},
        {"already in", {u"alpha"_qs, u"alpha beta gamma"_qs}, "alpha beta gamma", false, false},
        {"typed over what is stored", {u"alpha beta gamma"_qs, u"alpha beta gamma delta"_qs},
         "alpha beta gamma delta", true, false},
        {"changed since, elsewhere in the text", {u"alpha beta"_qs, u"ALPHA beta"_qs}, "ALPHA beta gamma", true, true},
        {"changed since at the start, typed at the end", {u"beta gamma"_qs, u"beta gamma delta"_qs},
         "alpha beta gamma delta", true, true},
        // Another copy of the app merged the typing in and typed beside it: the same change, taken once.
        {"the file took the typing in, with more after it", {u"alpha"_qs, u"alpha beta"_qs}, "alpha beta gamma",
         false, false},
        {"the file took the typing in, with more before it", {u"gamma"_qs, u"alpha gamma"_qs}, "alpha beta gamma",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptTypingVerdict verdict = judgeKeptTyping(stored, KeptTyping{c.body, {}, {}, {}});
        EXPECT_EQ(verdict.note.body, QString::fromUtf8(c.bodyAfter));
        EXPECT_EQ(verdict.bringsBack, c.bringsBack);
        EXPECT_EQ(verdict.changedSince, c.changedSince);
        EXPECT_EQ(verdict.note.title, u"Plan"_qs);
    }
}

// Where both changed the same words, the note keeps what it holds and nothing is merged: the reader
// shows the typing beside it.
TEST(KeptTypingJudge, WordsChangedOnBothSidesAreAConflict) {
    Note stored;
    stored.title = u"Plan"_qs;
    stored.body = u"we meet at ten"_qs;
    const KeptTypingVerdict verdict =
        judgeKeptTyping(stored, KeptTyping{{u"we meet at nine"_qs, u"we meet at eleven"_qs}, {}, {}, {}});
    EXPECT_TRUE(verdict.conflicted);
    EXPECT_TRUE(verdict.needed());
    EXPECT_FALSE(verdict.bringsBack);
    EXPECT_EQ(verdict.note.body, stored.body);
}

// A draft an older build wrote (the file's version as "base", what the typing was typed over as "over")
// still gives its typing back, merged over "over".
TEST(KeptTypingJudge, AnOlderBuildsDraftStillGivesItsTypingBack) {
    const QByteArray older = R"({"base": "alpha\n\nadded", "over": "alpha", "text": "alpha typed",
                                 "saving": "alpha", "lineage": ["00"]})";
    const std::optional<KeptTyping> kept = decodeKeptTyping(older);
    ASSERT_TRUE(kept);
    Note stored;
    stored.body = u"alpha\n\nadded"_qs;
    const KeptTypingVerdict verdict = judgeKeptTyping(stored, *kept);
    EXPECT_TRUE(verdict.bringsBack);
    EXPECT_EQ(verdict.note.body, u"alpha typed\n\nadded"_qs);
    // A draft whose base is not the version its digest names is damaged.
    QJsonObject damaged = QJsonDocument::fromJson(encodeKeptTyping(KeptTyping{{u"alpha"_qs, u"alpha typed"_qs}, {}, {}, {}})).object();
    ASSERT_TRUE(damaged.contains(u"baseDigest"_qs));
    damaged.insert(u"base"_qs, u"alphA"_qs);
    EXPECT_FALSE(decodeKeptTyping(QJsonDocument(damaged).toJson()));
}

// Two copies of one draft (a removal that failed once left the older): the newest comes back once, and
// the older goes with it instead of being merged in when the note opens.
TEST_F(KeptTypingTest, AnOlderCopyGoesWithTheNewestOnceItIsOnDisk) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    const QString name = QFileInfo(NoteDraftKeeper::draftFile(note.id)).fileName();
    const QStringList folders = NoteDraftKeeper::folders();
    for (const auto& [folder, text, age] : {std::tuple{folders.last(), "body L OLDER-L", 60},
                                            std::tuple{folders.first(), "body L OLDER-L NEWER-L", 10}}) {
        QDir().mkpath(folder);
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeKeptTyping(KeptTyping{{u"body"_qs, QString::fromUtf8(text)}, {}, {}, {}}));
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(restore(), 1);
    EXPECT_EQ(onDisk(note.id)->body, u"body L OLDER-L NEWER-L"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); })) << draftsOf(note.id).join(u' ').toStdString();
    auto r = reader(note.id);
    EXPECT_TRUE(r->notice().isEmpty()) << r->notice().toStdString();
    EXPECT_EQ(r->draftBody(), u"body L OLDER-L NEWER-L"_qs);
}

// The drafts folder reached under a second name (a trailing slash, a link): the copy "in the other folder"
// is the very file just written, and it stays.
TEST_F(KeptTypingTest, ADraftsFolderUnderTwoNamesKeepsItsOneCopy) {
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    ASSERT_FALSE(data.isEmpty());
    const QString link = home.path() + u"/state-link"_qs;
    ASSERT_TRUE(QFile::link(data, link));
    for (const QString& state : {data + u'/', link, data}) {
        SCOPED_TRACE(state.toStdString());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        EXPECT_EQ(NoteDraftKeeper::folders().size(), 2) << NoteDraftKeeper::folders().join(u' ').toStdString();
        const Note note = add(written(u"Plan"_qs, u"body"_qs));
        drain();
        typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"body and typing"_qs); });
        const auto kept = NoteDraftKeeper::read(note.id);
        ASSERT_TRUE(kept) << "the typing is on disk";
        EXPECT_EQ(kept->body.text, u"body and typing"_qs);
    }
    qputenv("XDG_STATE_HOME", savedState);
}

// The launch reads drafts off the interface thread, and sets aside once (never deletes) what it cannot
// read and what is larger than any note may be, where Settings shows it; the draft of a note deleted for
// good here goes aside when the note goes. A note the read did not find keeps its draft waiting.
TEST_F(KeptTypingTest, DraftsThatCannotComeBackAreSetAsideOnceAndNeverDeleted) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    const QString folder = NoteDraftKeeper::folder();
    QDir().mkpath(folder);
    const auto put = [&](const QUuid& id, const QByteArray& bytes, qint64 size = -1) {
        QFile file(NoteDraftKeeper::draftFile(id));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (size > 0) file.resize(size);  // sparse: no disk spent
        return QFileInfo(file).fileName();
    };
    const QString absent = put(QUuid::createUuid(), encodeKeptTyping(KeptTyping{{u""_qs, u"of a note not found"_qs}, {}, {}, {}}));
    QStringList aside;
    aside << put(note.id, "{\"base\": ");
    const Note large = add(written(u"Large"_qs, u"short"_qs));
    aside << put(large.id, "{\"base\":\"short\",\"text\":\"", tessaline::recordSizeLimit + 1);
    drain();

    EXPECT_EQ(restore(), 0);
    EXPECT_EQ(QDir(folder).entryList({u"*.json"_qs}, QDir::Files), QStringList{absent});
    QStringList setAside = QDir(folder + u" Set Aside"_qs).entryList(QDir::Files);
    aside.sort();
    EXPECT_EQ(setAside, aside);
    EXPECT_EQ(NoteDraftKeeper::setAsideFiles().size(), 2);
    EXPECT_EQ(onDisk(note.id)->body, u"body"_qs);

    // Deleted for good, from the Trash: nothing will open the note again.
    const Note deleted = add(written(u"Old"_qs, u"old"_qs));
    drain();
    typeAndDie(deleted.id, [](NoteReaderModel& r) { r.setDraftBody(u"old and typed"_qs); });
    library->moveToTrash(deleted.id, clock.now());
    EXPECT_TRUE(draftsOf(deleted.id).size() == 1) << "a note in the Trash keeps its typing";
    library->emptyTrash();
    EXPECT_TRUE(draftsOf(deleted.id).isEmpty());
    EXPECT_EQ(NoteDraftKeeper::setAsideFiles().size(), 3);

    // Without its notes folder the library knows of no note: no draft is taken for one of a note gone.
    relaunch();
    QDir(root).removeRecursively();
    open();
    EXPECT_EQ(restore(), 0);
    EXPECT_EQ(QDir(folder).entryList({u"*.json"_qs}, QDir::Files), QStringList{absent});
}

// A change that reaches the note's file under unsaved typing ("Add to Note…" on the note the reader shows,
// another computer's version read by the folder watch), then a sudden end: the reader merged the typing with
// the change as it came, and the draft grows from the version the file holds, so the next launch puts the
// merge back, once, and neither is lost.
TEST_F(KeptTypingTest, AChangeUnderUnsavedTypingSurvivesASuddenEnd) {
    struct Case {
        const char* name;
        bool addToNote;
    };
    for (const Case c : {Case{"Add to Note", true}, Case{"another computer's version", false}}) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(u"Plan"_qs, u"alpha"_qs));
        drain();
        typeAndDie(note.id, [&](NoteReaderModel& r) {
            r.setDraftBody(u"alpha beta"_qs);
            ASSERT_TRUE(testsupport::spinUntil([&] { return NoteDraftKeeper::read(note.id).has_value(); }));
            if (c.addToNote) {
                library->appendDraft({u"gamma"_qs, std::nullopt, {}, {}}, stored(note.id));
            } else {
                Note elsewhere = *onDisk(note.id);
                elsewhere.body = u"alpha\n\ngamma"_qs;
                put(elsewhere);
                testsupport::await(library->reload(FolderChange::of({folderOf(note.id) + u"/note.json"_qs})));
            }
            drain();
            ASSERT_EQ(onDisk(note.id)->body, u"alpha\n\ngamma"_qs);
            EXPECT_EQ(r.draftBody(), u"alpha beta\n\ngamma"_qs);
            // The keeper has written the draft again over the changed file.
            ASSERT_TRUE(testsupport::spinUntil(
                [&] { return NoteDraftKeeper::read(note.id)->body.base == u"alpha\n\ngamma"_qs; }));
        });
        relaunch();
        EXPECT_EQ(restore(), 1);
        EXPECT_EQ(onDisk(note.id)->body, u"alpha beta\n\ngamma"_qs);
        auto r = reader(note.id);
        EXPECT_EQ(r->draftBody(), u"alpha beta\n\ngamma"_qs);
        r->back();
        drain();
        EXPECT_EQ(onDisk(note.id)->body, u"alpha beta\n\ngamma"_qs);
    }
}

// Typing into a long note (36 million characters) whose save failed, typed on, then a kill: the typing comes
// back at the next launch. Its draft holds the body twice (what the typing grew from, and the typing), within
// what a draft is read up to, where it held it four times and was set aside.
TEST_F(KeptTypingTest, TheTypingOfALongNoteComesBack) {
    const QString body = QString(u"a long note "_qs).repeated(3'000'000);
    const Note note = add(written(u"Plan"_qs, body));
    drain();
    typeAndDie(note.id, [&](NoteReaderModel& r) {
        r.setDraftBody(body + u"typed"_qs);
        blockNoteFolder(note.id);
        r.submitTitle();  // Done, and the write fails
        ASSERT_TRUE(testsupport::spinUntil([&] { return r.notice().contains(u"could not save"_qs); }));
        r.setDraftBody(r.draftBody() + u" and typed on"_qs);
        NoteDraftKeeper::anyTypingAtRisk();  // writes what each keeper holds now
        ASSERT_TRUE(NoteDraftKeeper::read(note.id)->body.text.endsWith(u"typed and typed on"_qs));
    });
    relaunch([&] { unblockNoteFolder(note.id); });
    EXPECT_EQ(restore(), 1);
    EXPECT_TRUE(onDisk(note.id)->body.endsWith(u"a long note typed and typed on"_qs));
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
}

// A save's draft of a long body is encoded, digested and written on the drafts' writer thread (it held the
// interface for seconds), a short one's in place; either way each save's version is told once it is on disk,
// and two saves in a row land in their order.
TEST_F(KeptTypingTest, ALongBodysDraftIsWrittenOffTheInterfaceThreadInOrder) {
    struct Case {
        qsizetype length;
        bool onInterfaceThread;
    };
    for (const Case& c : {Case{100, true}, Case{NoteDraftKeeper::writtenInPlaceUpTo, false}}) {
        SCOPED_TRACE(c.length);
        const QString body = QString(u'a').repeated(c.length);
        const Note note = add(written(u"Plan"_qs, body));
        drain();
        NoteDraftKeeper keeper;
        keeper.setLibrary(library.get());
        std::mutex lock;
        QList<QThread*> encodedOn;
        keeper.setEncoder([&](const KeptTyping& kept) {
            const std::lock_guard guard(lock);
            encodedOn << QThread::currentThread();
            return encodeKeptTyping(kept);
        });
        NoteBodyDraft draft;
        draft.load(body);
        draft.setText(body + u" typed"_qs);
        keeper.follow(note.id, draft);
        QList<tessaline::FileStamp> told;
        Note saved = note;
        for (const QString& typed : {u" typed"_qs, u" typed on"_qs}) {
            saved.body = body + typed;
            keeper.saving(saved, [&](const tessaline::FileStamp& stamp) { told << stamp; });
        }
        // Told on this thread as each write is taken in (a wait for them, as at quit, would run a write not
        // yet begun on the waiting thread).
        ASSERT_TRUE(testsupport::spinUntil([&] { return told.size() == 2; }));
        const std::optional<KeptTyping> kept = NoteDraftKeeper::read(note.id);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->body.text, saved.body);
        EXPECT_EQ(kept->stamp, told.last());
        const std::lock_guard guard(lock);
        ASSERT_EQ(encodedOn.size(), 2);
        for (QThread* thread : encodedOn) EXPECT_EQ(thread == QThread::currentThread(), c.onInterfaceThread);
    }
}

// A change from elsewhere meets typing in a long note: the merge runs off the interface thread (it held it for
// seconds at tens of millions of characters). What is typed while it runs, and Done meanwhile, are not lost:
// the merge is asked again with them once it is back. Where the two cannot both be placed, the typing stands
// beside the note.
TEST_F(KeptTypingTest, ALongBodysMergeRunsOffTheInterfaceThreadAndTypingMeanwhileStays) {
    struct Case {
        const char* name;
        QString typed;      // at the end of the body
        QString elsewhere;  // the body's last paragraph changed elsewhere
        QString saved;      // the body's end on disk after Done
        bool beside;
    };
    const Case cases[] = {
        {"both placed", u"last typed"_qs, u"last"_qs, u"last typed and typed on"_qs, false},
        {"in conflict", u"last typed"_qs, u"last changed"_qs, u"last changed"_qs, true},
    };
    QString body;
    for (int i = 0; body.size() <= BodyMerges::mergedInPlaceUpTo; ++i) body += u"Paragraph %1.\n\n"_qs.arg(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(u"Plan"_qs, body + u"last"_qs));
        drain();
        auto r = reader(note.id);
        std::mutex lock;
        QList<QThread*> mergedOn;
        QSemaphore go;
        r->bodyMerges().setMerge([&](const QString& ancestor, const QString& mine, const QString& theirs) {
            {
                const std::lock_guard guard(lock);
                mergedOn << QThread::currentThread();
            }
            // Held until the test has typed on; merged on this thread (as before) it is not held.
            if (QThread::currentThread() != qApp->thread()) go.acquire();
            return merge3(ancestor, mine, theirs);
        });
        r->setDraftBody(body + c.typed);
        Note changed = *onDisk(note.id);
        changed.body = u"Changed elsewhere.\n\n"_qs + body + c.elsewhere;
        put(changed);
        testsupport::await(library->reload(FolderChange::of({folderOf(note.id) + u"/note.json"_qs})));
        // Typed on and Done while the merge runs.
        r->setDraftBody(r->draftBody() + u" and typed on"_qs);
        r->submitTitle();
        go.release(100);
        const QString saved = u"Changed elsewhere.\n\n"_qs + body + c.saved;
        ASSERT_TRUE(testsupport::spinUntil([&] { return r->draftBody() == saved; })) << r->draftBody().right(60).toStdString();
        drain();
        EXPECT_EQ(onDisk(note.id)->body, saved);
        const auto beside = [&] {
            for (const Note& n : library->notes())
                if (n.title.endsWith(u"(your typing)"_qs)) return std::optional(n);
            return std::optional<Note>();
        };
        // Kept on the drafts' thread, behind the draft's writes.
        if (c.beside) ASSERT_TRUE(testsupport::spinUntil([&] { return beside().has_value(); }));
        EXPECT_EQ(beside().has_value(), c.beside);
        if (c.beside) {
            EXPECT_EQ(beside()->body, body + u"last typed and typed on"_qs);
            EXPECT_TRUE(r->noticeOpensNote());
            library->deletePermanently(beside()->id);
        }
        const std::lock_guard guard(lock);
        ASSERT_FALSE(mergedOn.isEmpty());
        for (QThread* thread : mergedOn) EXPECT_NE(thread, qApp->thread());
        r.reset();
        drain();
    }
}

// Done, then Quit, while a long body's merge with a change from elsewhere runs: the quit waits for the merge,
// and the note on disk holds both.
TEST_F(KeptTypingTest, QuitAfterDoneWaitsForALongMerge) {
    QString body;
    for (int i = 0; body.size() <= BodyMerges::mergedInPlaceUpTo; ++i) body += u"Paragraph %1.\n\n"_qs.arg(i);
    const Note note = add(written(u"Plan"_qs, body + u"last"_qs));
    drain();
    auto r = reader(note.id);
    QSemaphore go;
    r->bodyMerges().setMerge([&](const QString& ancestor, const QString& mine, const QString& theirs) {
        go.acquire();
        return merge3(ancestor, mine, theirs);
    });
    r->setDraftBody(body + u"last typed"_qs);
    Note changed = *onDisk(note.id);
    changed.body = u"Changed elsewhere.\n\n"_qs + body + u"last"_qs;
    put(changed);
    testsupport::await(library->reload(FolderChange::of({folderOf(note.id) + u"/note.json"_qs})));
    r->submitTitle();
    go.release(100);
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        library->folder().drain();
    }
    EXPECT_EQ(onDisk(note.id)->body, u"Changed elsewhere.\n\n"_qs + body + u"last typed"_qs);
}

// Done, then another note at once, while a long body's merge with a change from elsewhere runs: the save of
// the note left is finished once the merge is back, title and all.
TEST_F(KeptTypingTest, DoneOnALongNoteLeftDuringItsMergeIsSavedOnceTheMergeIsBack) {
    QString body;
    for (int i = 0; body.size() <= BodyMerges::mergedInPlaceUpTo; ++i) body += u"Paragraph %1.\n\n"_qs.arg(i);
    const Note note = add(written(u"Plan"_qs, body + u"last"_qs));
    const Note other = add(written(u"Other"_qs, u"short"_qs));
    drain();
    auto r = reader(note.id);
    QSemaphore go;
    r->bodyMerges().setMerge([&](const QString& ancestor, const QString& mine, const QString& theirs) {
        go.acquire();
        return merge3(ancestor, mine, theirs);
    });
    r->setDraftBody(body + u"last typed"_qs);
    r->setDraftTitle(u"Plan, renamed"_qs);
    Note changed = *onDisk(note.id);
    changed.body = u"Changed elsewhere.\n\n"_qs + body + u"last"_qs;
    put(changed);
    testsupport::await(library->reload(FolderChange::of({folderOf(note.id) + u"/note.json"_qs})));
    r->submitTitle();
    r->setNoteID(other.id);
    go.release(100);
    const QString saved = u"Changed elsewhere.\n\n"_qs + body + u"last typed"_qs;
    EXPECT_TRUE(testsupport::spinUntil([&] { return stored(note.id).body == saved; }));
    drain();
    EXPECT_EQ(onDisk(note.id)->body, saved);
    EXPECT_EQ(onDisk(note.id)->title, u"Plan, renamed"_qs);
    EXPECT_EQ(r->draftBody(), u"short"_qs);
}

// Long typing that cannot be merged with a change from elsewhere is named, encoded and kept as its own note's
// draft on the drafts' thread, behind the writes on their way there, not on the interface thread.
TEST_F(KeptTypingTest, LongTypingPutBesideIsKeptOnTheDraftsThread) {
    QString body;
    for (int i = 0; body.size() <= BodyMerges::mergedInPlaceUpTo; ++i) body += u"Paragraph %1.\n\n"_qs.arg(i);
    const Note note = add(written(u"Plan"_qs, body + u"last"_qs));
    drain();
    auto r = reader(note.id);
    QSemaphore go;
    r->draftKeeper().setEncoder([&](const KeptTyping& kept) {
        go.tryAcquire(1, 30'000);
        return encodeKeptTyping(kept);
    });
    r->setDraftBody(body + u"last typed"_qs);
    r->submitTitle();  // its draft's write now holds the drafts' thread
    drain();
    r->setDraftBody(body + u"last typed on"_qs);
    Note changed = *onDisk(note.id);
    changed.body = body + u"last typed elsewhere"_qs;
    put(changed);
    testsupport::await(library->reload(FolderChange::of({folderOf(note.id) + u"/note.json"_qs})));
    ASSERT_TRUE(testsupport::spinUntil([&] { return r->draftBody() == changed.body; }));
    const auto beside = [&] {
        for (const Note& n : library->notes())
            if (n.title.endsWith(u"(your typing)"_qs)) return std::optional(n);
        return std::optional<Note>();
    };
    EXPECT_FALSE(beside()) << "put beside on the interface thread";
    go.release(100);
    ASSERT_TRUE(testsupport::spinUntil([&] { return beside().has_value(); }));
    EXPECT_EQ(beside()->body, body + u"last typed on"_qs);
    EXPECT_TRUE(r->noticeOpensNote());
    drain();
    EXPECT_EQ(onDisk(note.id)->body, changed.body);
}

// A long draft is read back and judged off the interface thread when its note opens (a 36 MB one held it
// for seconds): the reader shows the note as it is, not edited, until the typing is in; then as always.
TEST_F(KeptTypingTest, ALongDraftIsReadBackOffTheInterfaceThread) {
    const QString body = QString(u"a long note "_qs).repeated(NoteDraftKeeper::writtenInPlaceUpTo / 10);
    const Note note = add(written(u"Plan"_qs, body));
    drain();
    typeAndDie(note.id, [&](NoteReaderModel& r) { r.setDraftBody(body + u"typed"_qs); });
    relaunch();
    auto r = reader(note.id);
    EXPECT_EQ(r->draftBody(), body) << "read back on the interface thread";
    EXPECT_TRUE(r->typingComesBack());
    r->setDraftBody(body + u"lost"_qs);  // the view does not edit it meanwhile
    ASSERT_TRUE(testsupport::spinUntil([&] { return !r->typingComesBack(); }));
    EXPECT_EQ(r->draftBody(), body + u"typed"_qs);
    EXPECT_TRUE(r->notice().contains(u"is back"_qs)) << r->notice().toStdString();
    r->setDraftBody(r->draftBody() + u" on"_qs);
    r->back();
    drain();
    EXPECT_EQ(onDisk(note.id)->body, body + u"typed on"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
}

// A note a recorder keeps writing into (its summary, its transcript) while its long draft is read back: the
// typing comes back all the same, judged against the parts a draft holds.
TEST_F(KeptTypingTest, ALongDraftComesBackWhileItsNoteChangesElsewhere) {
    const QString body = QString(u"a long note "_qs).repeated(NoteDraftKeeper::writtenInPlaceUpTo / 10);
    const Note note = add(written(u"Plan"_qs, body));
    drain();
    typeAndDie(note.id, [&](NoteReaderModel& r) { r.setDraftBody(body + u"typed"_qs); });
    relaunch();
    auto r = reader(note.id);
    int written = 0;
    QTimer recorder;
    QObject::connect(&recorder, &QTimer::timeout, [&] {
        Note now = stored(note.id);
        NoteSummary summary;
        summary.overview = u"Overview %1"_qs.arg(++written);
        summary.generatedAt = clock.now();
        now.summary = summary;
        library->saveNote(now, false);
    });
    recorder.start(1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !r->typingComesBack(); }));
    recorder.stop();
    EXPECT_EQ(r->draftBody(), body + u"typed"_qs);
    drain();
}

// Leaving a long note while its draft is being written (Done, then another note at once) waits for nothing:
// the draft's writes go on behind, and it goes once the note on disk holds the typing.
TEST_F(KeptTypingTest, LeavingALongNoteWhileItsDraftIsWrittenWaitsForNothing) {
    const QString body = QString(u'a').repeated(NoteDraftKeeper::writtenInPlaceUpTo);
    const Note note = add(written(u"Plan"_qs, body));
    const Note other = add(written(u"Other"_qs, u"short"_qs));
    drain();
    auto r = reader(note.id);
    QSemaphore go;
    std::atomic<bool> encoded = false;
    r->draftKeeper().setEncoder([&](const KeptTyping& kept) {
        // A wait on this write from the interface thread would hold it until the write gives up waiting.
        go.tryAcquire(1, 30'000);
        encoded = true;
        return encodeKeptTyping(kept);
    });
    r->setDraftBody(body + u" typed"_qs);
    r->submitTitle();
    r->setNoteID(other.id);
    EXPECT_FALSE(encoded) << "the reader waited for the draft's write";
    go.release(100);
    drain();
    EXPECT_EQ(onDisk(note.id)->body, body + u" typed"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
    EXPECT_EQ(r->draftBody(), u"short"_qs);
}

// A write of a long draft waits behind another on the writer thread, and holds what the file held before that
// one (typing undone): it is written all the same. Judged against the draft as last taken in, it was skipped as
// already there, and the file kept the undone typing.
TEST_F(KeptTypingTest, ALongDraftWrittenBehindAnotherIsNotTakenForTheFileAsItWas) {
    const QString body = QString(u'a').repeated(NoteDraftKeeper::writtenInPlaceUpTo);
    const Note note = add(written(u"Plan"_qs, body));
    drain();
    NoteDraftKeeper keeper;
    keeper.setLibrary(library.get());
    NoteBodyDraft draft;
    draft.load(body);
    draft.setText(body + u" one"_qs);
    keeper.follow(note.id, draft);
    keeper.flush();
    ASSERT_EQ(NoteDraftKeeper::read(note.id)->body.text, body + u" one"_qs);
    QSemaphore go;
    keeper.setEncoder([&](const KeptTyping& kept) {
        go.tryAcquire(1, 30'000);
        return encodeKeptTyping(kept);
    });
    Note saved = note;
    for (const QString& typed : {u" one two"_qs, u" one"_qs}) {
        saved.body = body + typed;
        keeper.saving(saved, [](const tessaline::FileStamp&) {});
    }
    go.release(10);
    keeper.settle();
    EXPECT_EQ(NoteDraftKeeper::read(note.id)->body.text, body + u" one"_qs);
}

// Done merged a change from elsewhere into the typing, and the end came before that save reached the disk
// but after the change did: the file holds a version the typing grew from, which it replaces, once.
TEST_F(KeptTypingTest, ASaveThatMergedAChangeIsNotMergedAgain) {
    const Note note = add(written(u"Plan"_qs, u"alpha"_qs));
    drain();
    typeAndDie(note.id, [&](NoteReaderModel& r) {
        r.setDraftBody(u"alpha beta"_qs);
        library->appendDraft({u"gamma"_qs, std::nullopt, {}, {}}, stored(note.id));
        drain();
        blockNoteFolder(note.id);
        r.submitTitle();  // Done: merged, and the write fails
        ASSERT_TRUE(testsupport::spinUntil([&] { return r.notice().contains(u"could not save"_qs); }));
        r.setDraftBody(r.draftBody() + u" delta"_qs);
        ASSERT_TRUE(testsupport::spinUntil(
            [&] { return NoteDraftKeeper::read(note.id)->body.text == u"alpha beta\n\ngamma delta"_qs; }));
    });
    relaunch([&] { unblockNoteFolder(note.id); });
    EXPECT_EQ(restore(), 1);
    EXPECT_EQ(onDisk(note.id)->body, u"alpha beta\n\ngamma delta"_qs);
}

// A note the launch could not read (half-written by another program, replaced by a FIFO, its folder renamed
// away by a sync tool) keeps its draft; the launch that reads it again puts the typing back.
TEST_F(KeptTypingTest, ANoteUnreadableAtOneLaunchGetsItsTypingAtTheNext) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> hide;
        std::function<void(const QString& folder)> heal;
    };
    const auto file = [](const QString& folder) { return folder + u"/note.json"_qs; };
    const QString away = home.path() + u"/away"_qs;
    const Case cases[] = {
        {"half written",
         [&](const QString& f) {
             ASSERT_TRUE(QFile::rename(file(f), file(f) + u".whole"_qs));
             QFile half(file(f));
             ASSERT_TRUE(half.open(QIODevice::WriteOnly));
             half.write("{\"id\": ");
         },
         [&](const QString& f) {
             QFile::remove(file(f));
             ASSERT_TRUE(QFile::rename(file(f) + u".whole"_qs, file(f)));
         }},
        {"a FIFO",
         [&](const QString& f) {
             ASSERT_TRUE(QFile::rename(file(f), file(f) + u".whole"_qs));
             ASSERT_EQ(::mkfifo(QFile::encodeName(file(f)).constData(), 0600), 0);
         },
         [&](const QString& f) {
             QFile::remove(file(f));
             ASSERT_TRUE(QFile::rename(file(f) + u".whole"_qs, file(f)));
         }},
        {"its folder renamed away", [&](const QString& f) { ASSERT_TRUE(QDir().rename(f, away)); },
         [&](const QString& f) { ASSERT_TRUE(QDir().rename(away, f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(u"Plan"_qs, u"body"_qs));
        drain();
        typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"body, typed"_qs); });
        relaunch([&] { c.hide(folderOf(note.id)); });
        EXPECT_EQ(restore(), 0);
        EXPECT_EQ(draftsOf(note.id).size(), 1);
        relaunch([&] { c.heal(folderOf(note.id)); });
        EXPECT_EQ(restore(), 1);
        EXPECT_EQ(onDisk(note.id)->body, u"body, typed"_qs);
        EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
    }
    EXPECT_TRUE(NoteDraftKeeper::setAsideFiles().isEmpty());
}

// A note whose folder a sync tool renamed away at the launch and brought back later in the session: the read
// that finds it again puts its typing back, with no relaunch.
TEST_F(KeptTypingTest, ANoteFoundByALaterReadGetsItsTypingBack) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"body, typed"_qs); });
    const QString away = home.path() + u"/away"_qs;
    relaunch([&] { ASSERT_TRUE(QDir().rename(folderOf(note.id), away)); });
    EXPECT_EQ(restore(), 0);
    ASSERT_TRUE(QDir().rename(away, folderOf(note.id)));
    testsupport::await(library->reload(FolderChange::all()));
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
    EXPECT_EQ(onDisk(note.id)->body, u"body, typed"_qs);
}

// A reader opened while the launch still reads the drafts brings the typing back itself; the launch leaves
// that draft alone, and what is typed on is in the note once.
TEST_F(KeptTypingTest, AReaderOpenedDuringTheRestoreOwnsItsDraft) {
    const Note note = add(written(u"Plan"_qs, u"orig"_qs));
    drain();
    typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"orig typed"_qs); });
    relaunch();
    // The scan waits for the long jobs' threads until the reader has opened.
    QSemaphore scanMayRun;
    const int threads = tessaline::longJobs().maxThreadCount();
    for (int i = 0; i < threads; ++i) tessaline::longJobs().start([&scanMayRun] { scanMayRun.acquire(); });
    auto restoring = restoreKeptTyping(*library);
    auto r = reader(note.id);
    EXPECT_EQ(r->draftBody(), u"orig typed"_qs);
    r->setDraftBody(u"orig typed more"_qs);
    scanMayRun.release(threads);
    EXPECT_EQ(testsupport::await(std::move(restoring)), 0);
    r->back();
    drain();
    EXPECT_EQ(onDisk(note.id)->body, u"orig typed more"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
}

// Typing kept by a sudden end over words another computer changed meanwhile cannot be merged: the launch does not
// leave it waiting in its draft until the note is opened, which may be never, but puts it beside the note at once
// and tells the library window; the draft goes once that note is on disk. A launch redone after a kill in between
// makes no second note, and the reader opened later shows the note as it is.
TEST_F(KeptTypingTest, TypingInConflictAtTheLaunchStandsBesideItsNoteAtOnce) {
    const Note note = add(written(u"Plan"_qs, u"we meet at nine"_qs));
    drain();
    typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"we meet at eleven"_qs); });
    const auto changedThere = [&] {
        Note there = *onDisk(note.id);
        there.body = u"we meet at ten"_qs;
        ASSERT_FALSE(tessaline::writeFileAtomically(folderOf(note.id) + u"/note.json"_qs,
                                                    RecordCoders::encode(toJson(there))));
    };
    const auto beside = [&]() -> std::optional<Note> {
        for (const Note& n : library->notes())
            if (n.id != note.id) return n;
        return std::nullopt;
    };
    relaunch(changedThere);
    const QStringList held = draftsOf(note.id);
    ASSERT_EQ(held.size(), 1);
    const QString draft = held.first() + u'/' + QFileInfo(NoteDraftKeeper::draftFile(note.id)).fileName();
    const QString copy = home.path() + u"/draft copy"_qs;
    ASSERT_TRUE(QFile::copy(draft, copy));
    EXPECT_EQ(restore(), 0) << "no note took typing back";
    ASSERT_TRUE(beside());
    const Note kept = *beside();
    EXPECT_EQ(kept.title, u"Plan (your typing)"_qs);
    EXPECT_EQ(kept.body, u"we meet at eleven"_qs);
    EXPECT_EQ(library->keptBeside(), (QList<NotesLibrary::KeptBeside>{{note.id, kept.id}}));
    drain();
    EXPECT_EQ(onDisk(kept.id)->body, kept.body);
    EXPECT_EQ(onDisk(note.id)->body, u"we meet at ten"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty() && draftsOf(kept.id).isEmpty(); }));

    // Killed once the note beside was on disk, before the draft went: the next launch finds both.
    relaunch([&] { ASSERT_TRUE(QFile::rename(copy, draft)); });
    EXPECT_EQ(restore(), 0);
    EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
    EXPECT_EQ(library->notes().size(), 2) << "the typing was put beside twice";
    EXPECT_EQ(onDisk(kept.id)->body, kept.body);
    auto r = reader(note.id);
    EXPECT_EQ(r->draftBody(), u"we meet at ten"_qs);
    EXPECT_TRUE(r->notice().isEmpty()) << r->notice().toStdString();
}

// Another copy of the app writes a note while this one puts typing back into it: whichever looks at the
// file second finds the other's version and meets it; where both changed the same words the note keeps the
// file's and the typing is a note beside it. Neither text is lost, and both are in view.
TEST_F(KeptTypingTest, APutBackMeetsAnotherCopysWrite) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    typeAndDie(note.id, [](NoteReaderModel& r) { r.setDraftBody(u"body, typed here"_qs); });
    relaunch();
    const QString path = folderOf(note.id) + u"/note.json"_qs;
    Note theirs = *onDisk(note.id);
    theirs.body = u"body, typed there"_qs;
    std::atomic<bool> holding = false;
    // The other copy, as it writes: it holds the folder from its look at the file to its write, and writes
    // once this copy's write has had its chance to land.
    std::thread other([&] {
        const tessaline::FolderWriteLock lock(folderOf(note.id));
        holding = true;
        testsupport::spinUntil([&] { return onDisk(note.id)->body != u"body"_qs; }, std::chrono::milliseconds(300));
        EXPECT_FALSE(tessaline::writeFileAtomically(path, RecordCoders::encode(toJson(theirs))));
    });
    while (!holding) std::this_thread::yield();
    EXPECT_EQ(restore(), 1);
    other.join();
    EXPECT_EQ(onDisk(note.id)->body, u"body, typed there"_qs);
    EXPECT_TRUE(QDir(folderOf(note.id)).entryList({u"note (changed elsewhere*"_qs}, QDir::Files).isEmpty());
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->lookupNote(note.id)->body == u"body, typed there"_qs; }));
    const auto beside = std::ranges::find_if(library->notes(), [&](const Note& n) { return n.id != note.id; });
    ASSERT_NE(beside, library->notes().end());
    EXPECT_EQ(beside->title, u"Plan (your typing)"_qs);
    EXPECT_EQ(beside->body, u"body, typed here"_qs);
    EXPECT_EQ(onDisk(beside->id)->body, u"body, typed here"_qs);
    // The library window tells where the typing went.
    ASSERT_EQ(library->keptBeside().size(), 1);
    EXPECT_EQ(library->keptBeside()[0].beside, beside->id);
}

// What the drafts folders hold besides plain drafts: a name of a draft under another spelling of its id
// goes once the typing is back; a second name (a hard link) of a draft is not read again at every launch;
// a "Set Aside" that is no folder leaves an unreadable draft where it is.
TEST_F(KeptTypingTest, DraftsUnderOtherNamesAreReadOnce) {
    const QString folder = NoteDraftKeeper::folder();
    QDir().mkpath(folder);
    const Note lower = add(written(u"Lower"_qs, u"body"_qs));
    const Note linked = add(written(u"Linked"_qs, u"body"_qs));
    drain();
    const QString lowerName = folder + u'/' + lower.id.toString(QUuid::WithoutBraces).toLower() + u".json"_qs;
    {
        QFile file(lowerName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeKeptTyping(KeptTyping{{u"body"_qs, u"body, lower"_qs}, {}, {}, {}}));
    }
    {
        QFile file(NoteDraftKeeper::draftFile(linked.id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a draft");
    }
    // The same draft under its name in the older drafts folder.
    const QString older = NoteDraftKeeper::folders().last();
    ASSERT_NE(older, folder);
    QDir().mkpath(older);
    const QString second = older + u'/' + QFileInfo(NoteDraftKeeper::draftFile(linked.id)).fileName();
    ASSERT_EQ(::link(QFile::encodeName(NoteDraftKeeper::draftFile(linked.id)).constData(),
                     QFile::encodeName(second).constData()),
              0);
    // "Set Aside" is a file: nothing can be moved there, and the log says so.
    const QString aside = folder + u" Set Aside"_qs;
    {
        QFile block(aside);
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(restore(), 1);
    EXPECT_EQ(onDisk(lower.id)->body, u"body, lower"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(lowerName) && draftsOf(lower.id).isEmpty(); }));
    EXPECT_TRUE(QFileInfo::exists(NoteDraftKeeper::draftFile(linked.id))) << "left where it is";
    EXPECT_FALSE(QFileInfo::exists(second)) << "one draft, one name";

    ASSERT_TRUE(QFile::remove(aside));
    relaunch();
    EXPECT_EQ(restore(), 0);
    EXPECT_EQ(QDir(aside).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(folder).entryList({u"*.json"_qs}, QDir::Files).isEmpty());
}

// Typing no folder could take is tried again on its own: once a folder takes it, it is kept and the
// reader says so, with no key pressed.
TEST_F(KeptTypingTest, TypingNoFolderTookIsKeptAgainOnItsOwn) {
    const QStringList folders = NoteDraftKeeper::folders();
    const auto block = [](const QString& folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(QFileInfo(folder).path());
        QFile file(folder);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    for (const QString& folder : folders) block(folder);
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    auto r = reader(note.id);
    r->setDraftBody(u"body and typing"_qs);
    ASSERT_TRUE(testsupport::spinUntil([] { return NoteDraftKeeper::anyTypingAtRisk(); }));
    ASSERT_TRUE(QFile::remove(folders.first()));
    EXPECT_TRUE(testsupport::spinUntil([&] { return NoteDraftKeeper::read(note.id).has_value(); }));
    EXPECT_FALSE(NoteDraftKeeper::anyTypingAtRisk());
    EXPECT_TRUE(r->notice().contains(u"kept"_qs)) << r->notice().toStdString();
    for (const QString& folder : folders)
        if (QFileInfo(folder).isFile()) QFile::remove(folder);
}

}  // namespace
}  // namespace corvella::testing
