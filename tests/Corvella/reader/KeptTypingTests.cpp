#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "tests/Corvella/reader/ReaderFixture.h"
#include "tests/support/QuitAsTheApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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
        QTest::qWait(NoteDraftKeeper::pauseMs * 2);
        EXPECT_EQ(NoteDraftKeeper::read(note.id)->body.text, u"body one two"_qs);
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
        QTest::qWait(NoteDraftKeeper::pauseMs * 2);
        EXPECT_FALSE(draftsOf(note.id).isEmpty()) << "its file does not";
    }
    drain();
    QTest::qWait(NoteDraftKeeper::pauseMs * 2);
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
        {"not typed, the note changed since", {u"alpha beta"_qs, u"alpha beta"_qs, {}}, "alpha beta gamma", false, false},
        {"already in", {u"alpha"_qs, u"alpha beta gamma"_qs, {}}, "alpha beta gamma", false, false},
        {"typed over what is stored", {u"alpha beta gamma"_qs, u"alpha beta gamma delta"_qs, {}},
         "alpha beta gamma delta", true, false},
        {"typed over the user's own save", {u"alpha"_qs, u"alpha beta gamma delta"_qs, u"alpha beta gamma"_qs},
         "alpha beta gamma delta", true, false},
        {"typed on after a save that reached the disk, then a line added elsewhere",
         {u"alpha"_qs, u"alpha beta, typed"_qs, u"alpha beta"_qs},
         "alpha beta, typed gamma", true, true},
        {"changed since", {u"alpha beta"_qs, u"alpha BETA"_qs, {}}, "alpha BETA gamma", true, true},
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
        file.write(encodeKeptTyping(KeptTyping{{u"body"_qs, QString::fromUtf8(text), {}}, {}, {}, {}}));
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
        QTest::qWait(NoteDraftKeeper::pauseMs);
        const auto kept = NoteDraftKeeper::read(note.id);
        ASSERT_TRUE(kept) << "the typing is on disk";
        EXPECT_EQ(kept->body.text, u"body and typing"_qs);
    }
    qputenv("XDG_STATE_HOME", savedState);
}

// The launch reads drafts off the interface thread, and sets aside once (never deletes) what it cannot
// read, what is larger than any note may be, and the drafts of notes deleted for good; a library that
// could not read its folder says nothing of which notes are gone, and leaves them.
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
    const QString gone = put(QUuid::createUuid(), encodeKeptTyping(KeptTyping{{u""_qs, u"of a note gone"_qs, {}}, {}, {}, {}}));
    QStringList aside{gone};
    aside << put(note.id, "{\"base\": ");
    const Note large = add(written(u"Large"_qs, u"short"_qs));
    aside << put(large.id, "{\"base\":\"short\",\"text\":\"", tessaline::recordSizeLimit + 1);
    drain();

    EXPECT_EQ(restore(), 0);
    EXPECT_TRUE(QDir(folder).entryList({u"*.json"_qs}, QDir::Files).isEmpty());
    QStringList setAside = QDir(folder + u" Set Aside"_qs).entryList(QDir::Files);
    aside.sort();
    EXPECT_EQ(setAside, aside);
    EXPECT_EQ(onDisk(note.id)->body, u"body"_qs);

    // Without its notes folder the library knows of no note: a draft is not taken for one of a note gone.
    put(QUuid::createUuid(), encodeKeptTyping(KeptTyping{{u""_qs, u"kept"_qs, {}}, {}, {}, {}}));
    relaunch();
    QDir(root).removeRecursively();
    open();
    EXPECT_EQ(restore(), 0);
    EXPECT_EQ(QDir(folder).entryList({u"*.json"_qs}, QDir::Files).size(), 1);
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
