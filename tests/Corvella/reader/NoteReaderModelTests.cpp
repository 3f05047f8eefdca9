#include "Corvella/reader/AttachmentStrip.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/reader/NotePlayer.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskTriage.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/ShownText.h"
#include "tests/Corvella/library/FakeServices.h"
#include "tests/Corvella/reader/ReaderFixture.h"
#include "tests/support/QuitAsTheApp.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace corvella::testing {
namespace {

using ReaderModel = ReaderTest;

TEST_F(ReaderModel, OpensOnTheTabTheNoteCallsFor) {
    Note meeting = makeNote(u"Standup"_qs, clock.now());
    meeting.kind = NoteKind::meeting;
    meeting.transcript = {NoteSegment{QUuid::createUuid(), u"Hello all."_qs, 0, 2, std::nullopt}};
    meeting = add(meeting);
    auto r = reader(meeting.id);
    EXPECT_EQ(r->shownTab(), u"summary"_qs);
    EXPECT_FALSE(r->opensForWriting());

    Note memo = written(QString(), QString());
    memo.audioFileName = u"gone.m4a"_qs;
    const Note empty = add(memo);
    r->setNoteID(empty.id);
    // A memo whose recording file is missing, with nothing else, offers only Summary and Creations.
    EXPECT_EQ(r->shownTab(), u"summary"_qs);
    EXPECT_EQ(r->tabs().size(), 2);

    r->setNoteID(QUuid::createUuid());
    EXPECT_FALSE(r->found());
    EXPECT_EQ(r->tabs().size(), 3);
}

TEST_F(ReaderModel, ClosingDoesNotRevertABodyChangedMeanwhile) {
    const Note note = add(written(u"Plan"_qs, u"first"_qs));
    auto r = reader(note.id);
    // "Add to Note…" (or another machine) appends while the reader is open.
    Note changed = stored(note.id);
    changed.body += u"\n\nappended"_qs;
    library->saveNote(changed, true);
    EXPECT_EQ(r->draftBody(), u"first\n\nappended"_qs);
    r->leave();
    EXPECT_EQ(stored(note.id).body, u"first\n\nappended"_qs);

    // With the reader's own edit as well, neither side is lost: the change is merged into the typing as it
    // comes.
    r->setDraftBody(u"First!\n\nappended"_qs);
    Note again = stored(note.id);
    again.body += u"\n\nmore"_qs;
    library->saveNote(again, true);
    EXPECT_EQ(r->draftBody(), u"First!\n\nappended\n\nmore"_qs);
    r->leave();
    EXPECT_EQ(stored(note.id).body, u"First!\n\nappended\n\nmore"_qs);
}

// Typing over words another computer changed meanwhile is a conflict no merge can settle: the note keeps
// the file's text, and the typing stands in a note of its own beside it, which the notice names and opens.
// Whether the reader meets the change as it comes or only at Done.
TEST_F(ReaderModel, TypingOverWordsChangedElsewhereStandsBesideTheNote) {
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "met as it came" : "met at Done");
        const Note note = add(written(u"Plan"_qs, u"we meet at nine"_qs));
        auto r = reader(note.id);
        r->setDraftBody(u"we meet at ten"_qs);
        Note elsewhere = stored(note.id);
        elsewhere.body = u"we meet at eleven"_qs;
        if (seen) {
            library->saveNote(elsewhere, true);
        } else {
            // Written unheard by the reader: it meets the change at its save.
            const QSignalBlocker quiet(library.get());
            library->saveNote(elsewhere, true);
        }
        r->back();
        drain();
        EXPECT_EQ(stored(note.id).body, u"we meet at eleven"_qs);
        std::optional<Note> beside;
        for (const Note& n : library->notes())
            if (n.id != note.id && n.body == u"we meet at ten"_qs) beside = n;
        ASSERT_TRUE(beside) << "the typing is in a note of its own";
        EXPECT_EQ(beside->title, u"Plan (your typing)"_qs);
        EXPECT_TRUE(r->noticeOpensNote());
        EXPECT_TRUE(r->notice().contains(beside->title)) << r->notice().toStdString();
        QSignalSpy opened(r.get(), &NoteReaderModel::relatedNoteChosen);
        r->openNoticeNote();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QUuid::fromString(opened.first().first().toString()), beside->id);
        EXPECT_TRUE(testsupport::spinUntil([&] { return NoteDraftKeeper::copiesOf(beside->id).isEmpty(); }))
            << "its draft goes once it is on disk";
        library->deletePermanently(beside->id);
    }
}

TEST_F(ReaderModel, DraftsAreSavedOnlyWhenTheyDiffer) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    auto r = reader(note.id);
    clock.advance(std::chrono::seconds(10));
    r->back();
    EXPECT_EQ(stored(note.id).updatedAt, note.updatedAt);

    r->setDraftTitle(u"  New plan \n"_qs);
    QSignalSpy closed(r.get(), &NoteReaderModel::closeRequested);
    r->back();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(stored(note.id).title, u"New plan"_qs);
    EXPECT_GT(stored(note.id).updatedAt, note.updatedAt);
}

// A character heaped with 100,000 marks is shown with its first few; the note keeps them all, and a view
// handing the shown text back changes nothing.
TEST_F(ReaderModel, RunawayMarksAreShownCutAndKeptWhole) {
    const QString heap = u"a"_qs + QString(100'000, u'\u0301');
    const QString shown = u"a"_qs + QString(tessaline::shownMarksLimit, u'\u0301');
    const Note note = add(written(heap + u" title"_qs, u"Body "_qs + heap));
    auto r = reader(note.id);
    EXPECT_EQ(r->title(), shown + u" title"_qs);
    EXPECT_EQ(r->draftTitle(), shown + u" title"_qs);
    EXPECT_EQ(r->draftBody(), u"Body "_qs + shown);
    EXPECT_TRUE(r->bodyIsShortened());
    ASSERT_EQ(r->bodyBlocks()->rowCount(), 1);
    EXPECT_FALSE(r->bodyBlocks()->html(0).contains(heap));

    r->setDraftBody(r->draftBody());
    r->setDraftBody(u"typed over the shown text"_qs);
    r->commitDrafts();
    r->leave();
    EXPECT_EQ(stored(note.id).body, u"Body "_qs + heap);
    EXPECT_EQ(stored(note.id).title, heap + u" title"_qs);

    // Ordinary text is shown and edited as before.
    const Note plain = add(written(u"Plain"_qs, u"e\u0301t\u00e9"_qs));
    auto other = reader(plain.id);
    EXPECT_FALSE(other->bodyIsShortened());
    other->setDraftBody(u"edited"_qs);
    other->leave();
    EXPECT_EQ(stored(plain.id).body, u"edited"_qs);
}

// A title too long or too heaped with marks to lay out is shown cut, and renamed from the part shown:
// the field's text handed back as it is (or edited and put back) keeps the whole title, an edit makes
// the title what the field holds, and a new title replaces all of it.
TEST_F(ReaderModel, AShortenedTitleIsRenamedFromThePartShownAndNeverStoredCutUnasked) {
    const QString frog = QString::fromUcs4(U"\U0001F438");
    const struct {
        const char* what;
        QString title;
    } cases[] = {
        {"a character with 31 marks", u"Plan a"_qs + QString(tessaline::shownMarksLimit + 1, u'\u0301')},
        {"400,000 letters", QString(400'000, u'w')},
        {"50,000 emoji joined into one character", (frog + u"\u200D"_qs).repeated(50'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Note note = add(written(c.title, u"Body"_qs));
        auto r = reader(note.id);
        EXPECT_LE(r->title().size(), NoteReaderModel::shownTitleLimit + 1);
        EXPECT_LE(r->draftTitle().size(), NoteReaderModel::shownTitleLimit + 1);
        EXPECT_NE(r->draftTitle(), c.title) << "shown cut";
        const QString field = r->titleForEditing();
        EXPECT_TRUE(r->titleFieldHoldsPart());
        EXPECT_LE(field.size(), NoteReaderModel::shownTitleLimit);
        EXPECT_FALSE(field.endsWith(u"…"_qs));
        // As QML edits it: the field as it was, then a letter typed (the field holds what was typed,
        // whole) and taken back.
        r->setDraftTitle(field);
        r->setDraftTitle(field + u"x"_qs);
        EXPECT_EQ(r->titleForEditing(), field + u"x"_qs);
        EXPECT_FALSE(r->titleFieldHoldsPart());
        r->setDraftTitle(field);
        EXPECT_TRUE(r->titleFieldHoldsPart());
        r->submitTitle();
        EXPECT_EQ(stored(note.id).title, c.title);
        // The part shown, edited.
        r->setDraftTitle(field + u" (draft)"_qs);
        r->submitTitle();
        EXPECT_EQ(stored(note.id).title, field + u" (draft)"_qs);
        r->leave();
    }
    // A title given anew replaces a long one whole.
    const Note longOne = add(written(QString(400'000, u'w'), u"Body"_qs));
    auto renamed = reader(longOne.id);
    renamed->setDraftTitle(u"Plan B"_qs);
    renamed->submitTitle();
    EXPECT_EQ(stored(longOne.id).title, u"Plan B"_qs);
    // A title shown whole is renamed as before.
    const Note plain = add(written(u"Plan e\u0301"_qs, u"Body"_qs));
    auto r = reader(plain.id);
    EXPECT_EQ(r->draftTitle(), plain.title);
    EXPECT_FALSE(r->titleFieldHoldsPart());
    EXPECT_EQ(r->titleForEditing(), u"Plan e\u0301"_qs);
    r->setDraftTitle(r->draftTitle() + u"x"_qs);
    r->submitTitle();
    EXPECT_EQ(stored(plain.id).title, u"Plan e\u0301x"_qs);
}

// A long body is edited a part at a time: typing and commands in the part land at their place in the
// whole draft, the text around it is saved as it was, and a short body is edited whole as before.
TEST_F(ReaderModel, ALongBodyIsEditedAPartAtATime) {
    QString body;
    for (int i = 0; body.size() < 3 * NoteReaderModel::editWindowLength; ++i)
        body += u"Line %1 of a long meeting's notes.\n"_qs.arg(i, 5, 10, QChar(u'0'));
    const Note note = add(written(u"Long"_qs, body));
    auto r = reader(note.id);
    EXPECT_FALSE(r->hasTextBeforeEdited()) << "the editor starts at the top";
    EXPECT_TRUE(r->hasTextAfterEdited());
    EXPECT_LE(r->editedText().size(), NoteReaderModel::editWindowLength);

    r->editAround(int(body.size() / 2));
    const qsizetype start = r->editStart();
    const QString part = r->editedText();
    ASSERT_GT(start, 0);
    EXPECT_EQ(body.at(start - 1), u'\n') << "a part starts at a line's start";
    EXPECT_TRUE(part.endsWith(u"notes."_qs)) << "and ends at a line's end";
    EXPECT_LE(part.size(), NoteReaderModel::editWindowLength);
    EXPECT_EQ(body.mid(start, part.size()), part);

    // Typing at the part's end and a heading on its first line.
    r->setEditedText(part + u" And more."_qs);
    EXPECT_EQ(r->editStart(), start);
    EXPECT_EQ(r->editedText(), part + u" And more."_qs);
    const int caret = r->applyCommand(u"heading1"_qs, int(start), 0);
    EXPECT_GE(caret, start);
    QString expected = body;
    expected.insert(start + part.size(), u" And more."_qs);
    expected.insert(start, u"# "_qs);
    EXPECT_EQ(r->draftBody(), expected);
    EXPECT_TRUE(r->editedText().startsWith(u"# Line"_qs));

    // The next part overlaps this one; typing there lands after it.
    r->editLater();
    EXPECT_GT(r->editStart(), start);
    EXPECT_EQ(expected.mid(r->editStart(), r->editedText().size()), r->editedText());
    r->setEditedText(r->editedText() + u"!"_qs);
    expected.insert(r->editStart() + r->editedText().size() - 1, u"!"_qs);
    EXPECT_EQ(r->draftBody(), expected);
    r->leave();
    EXPECT_EQ(stored(note.id).body, expected);

    // A short body is the part.
    const Note shortNote = add(written(u"Short"_qs, u"A few lines.\nMore."_qs));
    auto other = reader(shortNote.id);
    other->editAround(8);
    EXPECT_EQ(other->editStart(), 0);
    EXPECT_EQ(other->editedText(), u"A few lines.\nMore."_qs);
    EXPECT_FALSE(other->hasTextBeforeEdited() || other->hasTextAfterEdited());
    other->setEditedText(u"Rewritten."_qs);
    other->leave();
    EXPECT_EQ(stored(shortNote.id).body, u"Rewritten."_qs);
}

// A key typed in a long body shows the change without reading the rest of the body again for marks to
// cut; a key that makes a character with runaway marks shows it cut.
TEST_F(ReaderModel, TypingInALongBodyLooksOnlyAroundTheChangeForMarksToCut) {
    QString body;
    for (int i = 0; body.size() < 50 * NoteReaderModel::editWindowLength; ++i)
        body += u"Line %1 of a long meeting's notes, Tiếng Việt có dấu.\n"_qs.arg(i);
    body += u"e"_qs + QString(tessaline::shownMarksLimit - 1, u'\u0301');
    const Note note = add(written(u"Long"_qs, body));
    auto r = reader(note.id);
    r->editAround(int(body.size()));
    ASSERT_EQ(r->draftBody(), body);
    const qsizetype before = tessaline::shownTextScanned();
    r->setEditedText(r->editedText() + u"\u0301"_qs);
    EXPECT_EQ(r->draftBody(), body + u"\u0301"_qs);
    EXPECT_FALSE(r->bodyIsShortened());
    EXPECT_LE(tessaline::shownTextScanned() - before, 2 * NoteReaderModel::editWindowLength)
        << "a key reads the part edited, not the whole body";
    r->setEditedText(r->editedText() + u"\u0301"_qs);
    EXPECT_TRUE(r->bodyIsShortened()) << "the 31st mark is more than is shown";
    EXPECT_EQ(r->draftBody(), body + u"\u0301"_qs);
}

TEST_F(ReaderModel, TypingIsKeptOnDiskUntilSavedAndComesBackAfterACrash) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    const QString draft = NoteDraftKeeper::draftFile(note.id);
    {
        auto r = reader(note.id);
        r->setDraftBody(u"body and forty seconds of typing"_qs);
        EXPECT_FALSE(QFile::exists(draft)) << "written once typing pauses";
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(draft); }));
        EXPECT_EQ(stored(note.id).body, u"body"_qs) << "the note itself waits for its commit";
        // The process dies here: the reader never reaches a commit.
    }
    // Meanwhile another program appended to the note.
    Note changed = stored(note.id);
    changed.body = u"body\nfrom elsewhere"_qs;
    library->saveNote(changed, false);

    auto again = reader(note.id);
    EXPECT_EQ(again->draftBody(), u"body and forty seconds of typing\nfrom elsewhere"_qs) << "shown merged";
    EXPECT_FALSE(again->notice().isEmpty());
    again->back();
    EXPECT_EQ(stored(note.id).body, u"body and forty seconds of typing\nfrom elsewhere"_qs)
        << "both the typing and the other change are kept";
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(draft); })) << "saved, the draft is removed";

    // Typed back to what is stored, there is nothing to keep; a later open shows the note as it is.
    again->setDraftBody(u"changed"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(draft); }));
    again->setDraftBody(stored(note.id).body);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(draft); }));
    EXPECT_TRUE(reader(note.id)->notice().isEmpty());
}

// At launch the reader may turn to a note (a note asked for on the command line) before the library has
// read it: the typing kept from before comes back once the note is there, and is not thrown away.
TEST_F(ReaderModel, TypingKeptForANoteNotReadYetComesBackWhenTheNoteArrives) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    const QString draft = NoteDraftKeeper::draftFile(note.id);
    {
        auto r = reader(note.id);
        r->setDraftBody(u"body and typing"_qs);
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(draft); }));
        // The process dies here.
    }
    library->moveToTrash(note.id, clock.now());  // the library does not hold it yet
    auto again = reader(note.id);
    EXPECT_TRUE(again->draftBody().isEmpty());
    library->restore(note.id);  // the library's read lands
    EXPECT_EQ(again->draftBody(), u"body and typing"_qs);
    EXPECT_FALSE(again->notice().isEmpty());
    QTest::qWait(NoteDraftKeeper::pauseMs * 2);
    EXPECT_TRUE(QFile::exists(draft)) << "the typing is still kept until it is saved";
    again->back();
    EXPECT_EQ(stored(note.id).body, u"body and typing"_qs);
}

TEST_F(ReaderModel, TheDraftGoesOnlyOnceTheNoteIsOnDisk) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    const QString draft = NoteDraftKeeper::draftFile(note.id);
    auto r = reader(note.id);
    {
        // Done right after typing, while the queue is held (as by a folder move): a kill now must not lose the typing.
        testsupport::QueueGate<LibraryFolder> held(library->folder());
        r->setDraftBody(u"body, typed just now"_qs);
        r->back();
        const auto kept = NoteDraftKeeper::read(note.id);
        ASSERT_TRUE(kept) << "the typing is on disk before the save is queued";
        EXPECT_EQ(kept->body.text, u"body, typed just now"_qs);
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFile::exists(draft)) << "the note is not on disk yet";
        EXPECT_EQ(onDisk(note.id)->body, u"body"_qs);
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(draft); }));
    EXPECT_EQ(onDisk(note.id)->body, u"body, typed just now"_qs);
}

// A write that fails (here: the note's folder turned into a link out of the library) says so, keeps the typing
// in memory and in the draft, and is written once the folder can take it again.
TEST_F(ReaderModel, AFailedSaveSaysSoKeepsTheTypingAndIsWrittenLater) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    const QString folder = folderOf(note.id), elsewhere = home.path() + u"/elsewhere"_qs;
    const QString draft = NoteDraftKeeper::draftFile(note.id);
    auto r = reader(note.id);
    ASSERT_TRUE(QDir().rename(folder, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));

    r->setDraftBody(u"body, typed on a full disk"_qs);
    r->back();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !r->notice().isEmpty(); }));
    EXPECT_TRUE(r->notice().contains(u"could not save"_qs)) << r->notice().toStdString();
    EXPECT_TRUE(library->lastWriteFailed(note.id));
    EXPECT_EQ(stored(note.id).body, u"body, typed on a full disk"_qs) << "kept in memory";
    const auto kept = NoteDraftKeeper::read(note.id);
    ASSERT_TRUE(kept) << "and in the draft";
    EXPECT_EQ(kept->body.text, u"body, typed on a full disk"_qs);

    // Space again: the next try writes the note and says so.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(elsewhere, folder));
    library->retryFailedWrites();
    drain();
    ASSERT_TRUE(testsupport::spinUntil([&] { return r->notice().contains(u"saved now"_qs); }));
    EXPECT_FALSE(library->lastWriteFailed(note.id));
    EXPECT_EQ(onDisk(note.id)->body, u"body, typed on a full disk"_qs);
    // The draft left behind brings nothing back: it holds what the note now holds.
    r.reset();
    EXPECT_TRUE(reader(note.id)->notice().isEmpty());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(draft); }));
}

// Typing committed by the quit is saved and its draft removed before the event loop ends: a draft left
// behind came back over the note's later change from another device, and leaving then wrote the typing twice.
TEST_F(ReaderModel, AQuitSavesTheTypingAndLeavesNoDraftBehind) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    const QString draft = NoteDraftKeeper::draftFile(note.id);
    auto r = reader(note.id);
    r->setDraftBody(u"body and typing"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(draft); }));
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        // Teardown: the window goes and leaves the note once more; the folder's queue finishes.
        r->leave();
        r.reset();
        library->folder().drain();
        EXPECT_EQ(onDisk(note.id)->body, u"body and typing"_qs);
        EXPECT_FALSE(QFile::exists(draft)) << "the typing is saved: its draft must not outlive the quit";
    }
    // Relaunched after another device added a line.
    Note changed = *onDisk(note.id);
    changed.body += u"\nadded on the laptop"_qs;
    put(changed);
    open();
    auto again = reader(note.id);
    EXPECT_TRUE(again->notice().isEmpty()) << again->notice().toStdString();
    EXPECT_EQ(again->draftBody(), u"body and typing\nadded on the laptop"_qs);
    again->back();
    EXPECT_EQ(stored(note.id).body, u"body and typing\nadded on the laptop"_qs);
}

// An edit the disk could not take stays on disk as the note's draft across a quit, and the next launch
// brings it back over the old note. The note opened again meanwhile holds the edit in memory: the draft
// then seemed to hold nothing more than the note, and went.
TEST_F(ReaderModel, AnEditThatCouldNotBeSavedIsBackAfterAQuit) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    const QString folder = folderOf(note.id), elsewhere = home.path() + u"/elsewhere"_qs;
    auto r = reader(note.id);
    ASSERT_TRUE(QDir().rename(folder, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    r->setDraftBody(u"body, typed on a full disk"_qs);
    r->back();
    ASSERT_TRUE(testsupport::spinUntil([&] { return r->notice().contains(u"stays here"_qs); }));
    r = reader(note.id);
    QTest::qWait(NoteDraftKeeper::pauseMs * 2);
    EXPECT_TRUE(QFile::exists(NoteDraftKeeper::draftFile(note.id))) << "the disk has nothing else of the edit";
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        r->leave();
        r.reset();
        library->folder().drain();
        library.reset();
    }
    // Relaunched, the old note back in its place as the disk still holds it.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(elsewhere, folder));
    ASSERT_EQ(onDisk(note.id)->body, u"body"_qs);
    open();
    auto again = reader(note.id);
    EXPECT_EQ(again->draftBody(), u"body, typed on a full disk"_qs);
    EXPECT_TRUE(again->notice().contains(u"is back"_qs)) << again->notice().toStdString();
}

TEST_F(ReaderModel, ATitleAndACommentBeingTypedComeBackAfterACrash) {
    Note note = written(u"Plan"_qs, u"the body of the plan"_qs);
    note.addHighlight(u"body"_qs, 4);
    note = add(note);
    const QString highlight = note.highlights.first().id.toString(QUuid::WithoutBraces);
    const QString draft = NoteDraftKeeper::draftFile(note.id);
    {
        auto r = reader(note.id);
        r->setDraftTitle(u"Plan for Monday"_qs);
        r->typeComment(highlight, QString(), u"ask Ana"_qs);
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(draft); }));
        // The process dies here.
    }
    EXPECT_EQ(stored(note.id).title, u"Plan"_qs);
    auto again = reader(note.id);
    EXPECT_EQ(again->draftTitle(), u"Plan for Monday"_qs);
    EXPECT_EQ(again->draftBody(), u"the body of the plan"_qs);
    EXPECT_EQ(again->keptComment(highlight, QString()), u"ask Ana"_qs);
    EXPECT_FALSE(again->notice().isEmpty());
    again->leaveComment(highlight, QString(), u"ask Ana"_qs);
    again->back();
    EXPECT_EQ(stored(note.id).title, u"Plan for Monday"_qs);
    EXPECT_EQ(stored(note.id).highlights.first().comment, u"ask Ana"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(draft); }));
}

// The next launch puts typing a sudden end left back into its note without the note being opened: the file
// on disk is whole again, and the draft goes once it is written. A note changed since keeps its draft for
// the reader, which merges the two when it opens; a draft the note already holds goes.
TEST_F(ReaderModel, TheNextLaunchPutsTypingASuddenEndLeftBackIntoItsNote) {
    Note plan = written(u"Plan"_qs, u"the body of the plan"_qs);
    plan.addHighlight(u"body"_qs, 4);
    plan = add(plan);
    const Note other = add(written(u"Other"_qs, u"other body"_qs));
    const Note saved = add(written(u"Saved"_qs, u"saved body"_qs));
    const QString highlight = plan.highlights.first().id.toString(QUuid::WithoutBraces);
    const auto typeAndDie = [&](const QUuid& id, const QString& body, const std::function<void(NoteReaderModel&)>& more) {
        auto r = reader(id);
        r->setDraftBody(body);
        if (more) more(*r);
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(NoteDraftKeeper::draftFile(id)); }));
    };
    typeAndDie(plan.id, u"the body of the plan, and more"_qs, [&](NoteReaderModel& r) {
        r.setDraftTitle(u"Plan for Monday"_qs);
        r.typeComment(highlight, QString(), u"ask Ana"_qs);
    });
    typeAndDie(other.id, u"other body, typed"_qs, nullptr);
    typeAndDie(saved.id, u"saved body, typed"_qs, nullptr);
    // Meanwhile another program changed one note, and one was saved but its draft was not yet removed.
    Note changed = stored(other.id);
    changed.body = u"other body\nfrom elsewhere"_qs;
    library->saveNote(changed, false);
    Note savedNow = stored(saved.id);
    savedNow.body = u"saved body, typed"_qs;
    library->saveNote(savedNow, false);
    drain();

    // What else the drafts folder holds is not a draft to put back or remove: a file of the user's, and the
    // draft of a note this library does not hold.
    const QString folder = NoteDraftKeeper::folder();
    QFile mine(folder + u"/chapter1.json"_qs);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("{\"base\":\"\",\"text\":\"mine\"}");
    mine.close();
    const QString elsewhere = NoteDraftKeeper::draftFile(QUuid::createUuid());
    ASSERT_TRUE(QFile::copy(NoteDraftKeeper::draftFile(saved.id), elsewhere));

    EXPECT_EQ(testsupport::await(restoreKeptTyping(*library)), 1);
    drain();
    EXPECT_TRUE(QFile::exists(folder + u"/chapter1.json"_qs));
    EXPECT_TRUE(QFile::exists(elsewhere)) << "a note this read did not find may be found by a later one";
    EXPECT_EQ(onDisk(plan.id)->body, u"the body of the plan, and more"_qs);
    EXPECT_EQ(onDisk(plan.id)->title, u"Plan for Monday"_qs);
    EXPECT_EQ(onDisk(plan.id)->highlights.first().comment, u"ask Ana"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return !QFile::exists(NoteDraftKeeper::draftFile(plan.id)) && !QFile::exists(NoteDraftKeeper::draftFile(saved.id));
    }));
    EXPECT_TRUE(reader(plan.id)->notice().isEmpty()) << "nothing more comes back";
    EXPECT_EQ(onDisk(saved.id)->body, u"saved body, typed"_qs);

    ASSERT_TRUE(QFile::exists(NoteDraftKeeper::draftFile(other.id)));
    EXPECT_EQ(onDisk(other.id)->body, u"other body\nfrom elsewhere"_qs);
    EXPECT_EQ(testsupport::await(restoreKeptTyping(*library)), 0) << "once; the changed note's draft waits for the reader";
    auto again = reader(other.id);
    EXPECT_FALSE(again->notice().isEmpty());
    again->back();
    EXPECT_EQ(stored(other.id).body, u"other body, typed\nfrom elsewhere"_qs);
}

// The notes folder still cannot be written at the next launch: the draft stays, and a later launch puts it back.
TEST_F(ReaderModel, TypingTheFolderCannotTakeAtTheLaunchWaitsForALaterOne) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    drain();
    {
        auto r = reader(note.id);
        r->setDraftBody(u"body, typed before the kill"_qs);
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(NoteDraftKeeper::draftFile(note.id)); }));
    }
    const QString folder = folderOf(note.id), elsewhere = home.path() + u"/elsewhere"_qs;
    ASSERT_TRUE(QDir().rename(folder, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_EQ(testsupport::await(restoreKeptTyping(*library)), 1);
    drain();
    QTest::qWait(100);
    EXPECT_TRUE(QFile::exists(NoteDraftKeeper::draftFile(note.id))) << "the disk has nothing else of the typing";
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        library->folder().drain();
        library.reset();
    }
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(elsewhere, folder));
    open();
    EXPECT_EQ(onDisk(note.id)->body, u"body"_qs);
    EXPECT_EQ(testsupport::await(restoreKeptTyping(*library)), 1);
    drain();
    EXPECT_EQ(onDisk(note.id)->body, u"body, typed before the kill"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(NoteDraftKeeper::draftFile(note.id)); }));
}

// A folder no draft can be written in, whoever runs the test (root writes through modes): a plain file
// where the folder would be.
void blockFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).path());
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QStringList draftsOf(const QUuid& id) {
    const QString name = QFileInfo(NoteDraftKeeper::draftFile(id)).fileName();
    QStringList held;
    for (const QString& folder : NoteDraftKeeper::folders())
        if (QFileInfo(folder + u'/' + name).isFile()) held << folder;
    return held;
}

// Typing is kept outside the notes' folder, which may be the very place that cannot be written: in the
// state folder, else the runtime folder, else the data folder's old place. With none of them, or only the
// runtime folder, the typing is at risk (a quit from the menu asks first) until its note is written.
TEST_F(ReaderModel, TypingIsKeptInTheFirstDraftsFolderThatTakesIt) {
    const QStringList folders = NoteDraftKeeper::folders();
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0], home.path() + u"/state/Corvella/Drafts"_qs);
    EXPECT_EQ(folders[1], home.path() + u"/run/Corvella/Drafts"_qs);
    EXPECT_EQ(folders[2], tessaline::Paths::dataFolder() + u"/Drafts"_qs);
    for (int blocked = 0; blocked <= folders.size(); ++blocked) {
        SCOPED_TRACE(blocked);
        for (int i = 0; i < blocked; ++i) blockFolder(folders[i]);
        const Note note = add(written(u"Plan"_qs, u"body"_qs));
        drain();
        auto r = reader(note.id);
        r->setDraftBody(u"body and typing"_qs);
        QTest::qWait(NoteDraftKeeper::pauseMs * 2);
        const QStringList expected = blocked < folders.size() ? QStringList{folders[blocked]} : QStringList{};
        EXPECT_EQ(draftsOf(note.id), expected);
        // The runtime folder is emptied at logout: typing kept only there is at risk too.
        EXPECT_EQ(NoteDraftKeeper::anyTypingAtRisk(), expected.isEmpty() || expected.first() == folders[1]);

        // Saved, the note holds it: nothing is at risk and no draft is left.
        r->back();
        drain();
        EXPECT_EQ(onDisk(note.id)->body, u"body and typing"_qs);
        EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); }));
        EXPECT_FALSE(NoteDraftKeeper::anyTypingAtRisk());
        for (const QString& folder : folders)
            if (QFileInfo(folder).isFile()) QFile::remove(folder);
    }
}

// What was kept in any drafts folder (the data folder's, by an older build, included) comes back into the
// note once: the latest written when several folders hold the note's draft, the text not doubled, and no
// draft left once the note is saved. A draft the note already holds brings nothing back.
TEST_F(ReaderModel, DraftsInAnyFolderComeBackOnceTheLatestWinning) {
    struct Kept {
        int folder;  // in NoteDraftKeeper::folders()
        const char* text;
        int age;  // seconds
    };
    struct Case {
        const char* name;
        std::vector<Kept> kept;
        const char* restored;  // none: nothing comes back
    };
    const Case cases[] = {
        {"kept by an older build", {{2, "body and typing", 60}}, "body and typing"},
        {"the same draft in two folders", {{0, "body and typing", 60}, {2, "body and typing", 60}}, "body and typing"},
        {"a later one in the runtime folder", {{0, "body and", 60}, {1, "body and typing", 10}}, "body and typing"},
        {"a later one in the state folder", {{0, "body and typing", 10}, {2, "body and", 60}}, "body and typing"},
        {"one the note already holds", {{2, "body", 60}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(u"Plan"_qs, u"body"_qs));
        drain();
        const QString name = QFileInfo(NoteDraftKeeper::draftFile(note.id)).fileName();
        for (const Kept& k : c.kept) {
            const QString folder = NoteDraftKeeper::folders()[k.folder];
            QDir().mkpath(folder);
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject{{u"base"_qs, u"body"_qs}, {u"text"_qs, QString::fromUtf8(k.text)}})
                           .toJson());
            file.flush();
            file.setFileTime(QDateTime::currentDateTime().addSecs(-k.age), QFileDevice::FileModificationTime);
        }
        auto r = reader(note.id);
        const QString restored = c.restored ? QString::fromUtf8(c.restored) : u"body"_qs;
        EXPECT_EQ(r->draftBody(), restored);
        EXPECT_EQ(r->notice().isEmpty(), !c.restored);
        r->back();
        drain();
        EXPECT_EQ(onDisk(note.id)->body, restored);
        EXPECT_TRUE(testsupport::spinUntil([&] { return draftsOf(note.id).isEmpty(); })) << draftsOf(note.id).join(u' ').toStdString();
        auto again = reader(note.id);
        EXPECT_TRUE(again->notice().isEmpty()) << "brought back twice";
        EXPECT_EQ(again->draftBody(), restored);
    }
}

TEST_F(ReaderModel, ARenameFromElsewhereShowsUnlessTheUserTyped) {
    const Note note = add(written(u"Old"_qs, u"body"_qs));
    auto r = reader(note.id);
    Note renamed = stored(note.id);
    renamed.title = u"Named by the titler"_qs;
    library->saveNote(renamed, false);
    EXPECT_EQ(r->draftTitle(), u"Named by the titler"_qs);

    r->setDraftTitle(u"Mine"_qs);
    renamed.title = u"Again"_qs;
    library->saveNote(renamed, false);
    EXPECT_EQ(r->draftTitle(), u"Mine"_qs);
}

TEST_F(ReaderModel, HighlightsSaveTheDraftAndClampOffsets) {
    const Note note = add(written(u"Plan"_qs, u"alpha beta"_qs));
    auto r = reader(note.id);
    r->setDraftBody(u"alpha beta gamma"_qs);
    r->highlight(u" gamma "_qs, 999);
    const Note after = stored(note.id);
    EXPECT_EQ(after.body, u"alpha beta gamma"_qs);
    ASSERT_EQ(after.highlights.size(), 1);
    EXPECT_EQ(after.highlights[0].quote, u"gamma"_qs);
    EXPECT_EQ(after.highlights[0].offset, after.body.size());

    r->highlight(u"   "_qs, 0);  // a blank passage adds nothing
    EXPECT_EQ(stored(note.id).highlights.size(), 1);
}

TEST_F(ReaderModel, TranscriptTurnsShowTheirHighlight) {
    Note memo = makeNote(u"Call"_qs, clock.now());
    memo.transcript = {NoteSegment{QUuid::createUuid(), u" We ship on Friday. "_qs, 0, 3, std::nullopt}};
    memo = add(memo);
    auto r = reader(memo.id);
    EXPECT_FALSE(r->transcriptTurns().first().toMap().value(u"highlighted"_qs).toBool());
    r->highlightTranscript(r->transcriptTurns().first().toMap().value(u"text"_qs).toString());
    EXPECT_TRUE(r->transcriptTurns().first().toMap().value(u"highlighted"_qs).toBool());
    EXPECT_EQ(stored(memo.id).highlights.first().offset, stored(memo.id).fullText().indexOf(u"We ship"_qs));
}

// A passage of the transcript is placed in the whole text, past a short body or with no body at all.
TEST_F(ReaderModel, ATranscriptHighlightStoresItsPlaceInTheWholeText) {
    struct Case {
        QString body;
        QString typed;  // a body draft not yet saved, saved with the highlight
    };
    for (const Case& c : {Case{QString(), QString()}, Case{u"Agenda"_qs, QString()},
                          Case{u"Agenda"_qs, u"Agenda for the week ahead, with room for questions"_qs}}) {
        SCOPED_TRACE(c.body.toStdString() + " / " + c.typed.toStdString());
        Note meeting = makeNote(u"Call"_qs, clock.now());
        meeting.kind = NoteKind::meeting;
        meeting.body = c.body;
        meeting.transcript = {NoteSegment{QUuid::createUuid(), u"Hello all."_qs, 0, 2, std::nullopt},
                              NoteSegment{QUuid::createUuid(), u"We ship on Friday."_qs, 2, 4, std::nullopt}};
        meeting = add(meeting);
        auto r = reader(meeting.id);
        if (!c.typed.isEmpty()) r->setDraftBody(c.typed);
        r->highlightTranscript(u" We ship on Friday. "_qs);
        const Note after = stored(meeting.id);
        ASSERT_EQ(after.highlights.size(), 1);
        const qsizetype expected = after.fullText().indexOf(u"We ship on Friday."_qs);
        EXPECT_GT(expected, after.body.size());
        EXPECT_EQ(after.highlights[0].offset, expected);
    }
}

TEST_F(ReaderModel, CommentsAreTrimmedAndAStaleFieldDoesNotOverwrite) {
    Note note = written(u"Plan"_qs, u"alpha"_qs);
    note.addHighlight(u"alpha"_qs, 0);
    note = add(note);
    const QString id = note.highlights.first().id.toString(QUuid::WithoutBraces).toUpper();
    auto r = reader(note.id);
    r->setComment(id, u"  why  "_qs);
    EXPECT_EQ(stored(note.id).highlights.first().comment, u"why"_qs);
    r->setComment(id, u"   "_qs);
    EXPECT_EQ(stored(note.id).highlights.first().comment, std::nullopt);

    // A row loaded with "" leaves untouched while another window wrote a comment meanwhile.
    r->setComment(id, u"from elsewhere"_qs);
    r->leaveComment(id, QString(), QString());
    EXPECT_EQ(stored(note.id).highlights.first().comment, u"from elsewhere"_qs);
    r->leaveComment(id, QString(), u"typed here"_qs);
    EXPECT_EQ(stored(note.id).highlights.first().comment, u"typed here"_qs);

    r->removeHighlight(id);
    EXPECT_TRUE(stored(note.id).highlights.isEmpty());
}

TEST_F(ReaderModel, ArchiveTogglesAndDeleteCloses) {
    Note note = written(u"Plan"_qs, u"x"_qs);
    note.captureState = CaptureState::inbox;
    note = add(note);
    auto r = reader(note.id);
    EXPECT_EQ(r->archiveTitle(), u"Archive"_qs);
    r->toggleArchive();
    EXPECT_EQ(stored(note.id).captureState, CaptureState::archived);
    EXPECT_EQ(r->archiveTitle(), u"Unarchive"_qs);
    r->toggleArchive();
    EXPECT_EQ(stored(note.id).captureState, CaptureState::filed);

    r->togglePin();
    EXPECT_TRUE(stored(note.id).starred);
    EXPECT_EQ(r->pinTitle(), u"Unpin Note"_qs);
    r->copyNoteID();
    EXPECT_EQ(copied, note.id.toString(QUuid::WithoutBraces).toUpper());

    QSignalSpy closed(r.get(), &NoteReaderModel::closeRequested);
    r->trash();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(library->lookupNote(note.id));
    EXPECT_FALSE(r->found());
}

TEST_F(ReaderModel, ExportReplacesTheChosenFileAndCleansUp) {
    const Note note = add(written(u"Plan: a/b"_qs, u"text"_qs));
    auto r = reader(note.id);
    const QString target = home.path() + u"/Plan.md"_qs;
    {
        QFile old(target);
        old.open(QIODevice::WriteOnly);
        old.write("old");
    }
    savePath = target;
    r->exportPiece(u"everything"_qs, u"markdown"_qs);
    EXPECT_EQ(suggested, u"Plan  a b.md"_qs);
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll().contains("text"));
    EXPECT_TRUE(r->notice().isEmpty());

    // Cancelling leaves nothing behind in the private temporary folder.
    savePath.reset();
    r->exportPiece(u"everything"_qs, u"markdown"_qs);
    const QString temp = tessaline::Paths::privateTempFolder();
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());

    // A destination that cannot be written is reported.
    savePath = home.path() + u"/missing/folder/Plan.md"_qs;
    r->exportPiece(u"everything"_qs, u"pdf"_qs);
    EXPECT_FALSE(r->notice().isEmpty());
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
}

TEST_F(ReaderModel, ShowInFilesWithoutAFileManagerSaysSo) {
    corvella::testing::FakeFileViewer viewer;
    LibraryServices services;
    services.fileViewer = &viewer;
    open(services);
    const Note note = add(written(u"Plan"_qs, u"text"_qs));
    auto r = reader(note.id);
    r->revealFolder();
    EXPECT_TRUE(r->notice().isEmpty());
    viewer.shows = false;
    r->revealFolder();
    EXPECT_EQ(r->notice(), u"No file manager is set up to show the note's folder."_qs);
    ASSERT_EQ(viewer.shown.size(), 2);
    EXPECT_EQ(viewer.shown[1], QStringList{folderOf(note.id)});
}

TEST_F(ReaderModel, LinksOpenOnlyForWebAndMail) {
    const Note note = add(written(u"Links"_qs, u"[a](https://a.org) [b](file:///etc/passwd)"_qs));
    auto r = reader(note.id);
    r->openLink(u"https://a.org"_qs);
    r->openLink(u"file:///etc/passwd"_qs);
    r->openLink(u"mailto:x@y.org"_qs);
    EXPECT_EQ(opened, (QStringList{u"https://a.org"_qs, u"mailto:x@y.org"_qs}));
    const QString html = r->bodyBlocks()->html(0);
    EXPECT_TRUE(html.contains(u"href=\"https://a.org\""_qs));
    EXPECT_FALSE(html.contains(u"file:"_qs));
}

TEST_F(ReaderModel, SummariesAreStoredEvenAfterTheReaderClosed) {
    const Note note = add(written(u"Plan"_qs, u"some words to summarise"_qs));
    ReaderGate gate;
    NoteReaderServices::standard().summarise =
        [&gate](Note, QList<Space>) -> QCoro::Task<std::expected<NoteSummary, QString>> {
        co_await qCoro(&gate, &ReaderGate::opened);
        NoteSummary s;
        s.overview = u"The plan."_qs;
        s.generatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        co_return s;
    };
    auto r = reader(note.id);
    EXPECT_EQ(r->summaryArea(), u"empty"_qs);
    r->summarise();
    EXPECT_TRUE(r->isBusy());
    EXPECT_EQ(r->summaryArea(), u"generating"_qs);
    r->repurpose(u"thread"_qs, false);  // busy: nothing starts
    EXPECT_TRUE(r->repurposingTarget().isEmpty());
    r.reset();
    gate.open();
    QCoreApplication::processEvents();
    const Note after = stored(note.id);
    ASSERT_TRUE(after.summary);
    EXPECT_EQ(after.summary->overview, u"The plan."_qs);
    EXPECT_EQ(after.updatedAt, note.updatedAt);
}

TEST_F(ReaderModel, WorkWithoutAServiceShowsAFailureAndClears) {
    const Note note = add(written(u"Plan"_qs, u"words"_qs));
    auto r = reader(note.id);
    r->summarise();
    QCoreApplication::processEvents();
    EXPECT_FALSE(r->isBusy());
    EXPECT_EQ(r->summaryFailure(), u"Something went wrong on our side. Try again in a moment."_qs);
    r->dismissFailure(u"summary"_qs);
    EXPECT_TRUE(r->summaryFailure().isEmpty());

    NoteReaderServices::standard().repurpose =
        [](Note, RepurposeTarget) -> QCoro::Task<std::expected<QString, QString>> { co_return u"A thread."_qs; };
    r->repurpose(u"thread"_qs, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(note.id).creation(RepurposeTarget::thread)->text, u"A thread."_qs);
    EXPECT_EQ(r->remainingTargets().size(), 6);
    r->deleteCreation(u"thread"_qs);
    EXPECT_EQ(r->remainingTargets().size(), 7);
}

// The card under the title follows the stored note; details are asked for once per address.
TEST_F(ReaderModel, ALinkNoteShowsItsCardAndAsksForDetailsWhenItsAddressChanges) {
    QList<QUuid> asked;
    NoteReaderServices::standard().enrichLink = [&](const QUuid& id) { asked << id; };

    Note plain = add(written(u"Groceries"_qs, u"milk"_qs));
    auto first = reader(plain.id);
    EXPECT_FALSE(first->hasLinkCard());
    EXPECT_EQ(asked, QList<QUuid>{plain.id}) << "asked even without a source; the enricher decides";

    LinkCard card;
    card.kind = u"page"_qs;
    card.url = u"https://www.news.example/story"_qs;
    card.title = u"A long story"_qs;
    const Note linked = addLinkNote(card.url, card, Qt::darkCyan);

    asked.clear();
    auto r = reader(linked.id);
    ASSERT_TRUE(r->hasLinkCard());
    QObject* shown = r->linkCard();
    EXPECT_EQ(shown->property("title").toString(), u"A long story"_qs);
    EXPECT_EQ(shown->property("kindText").toString(), u"news.example"_qs);
    EXPECT_EQ(shown->property("imageSource").toUrl(),
              QUrl::fromLocalFile(library->store().noteFolder(linked.id) + u"/link-thumbnail.jpg"_qs));
    EXPECT_EQ(asked, QList<QUuid>{linked.id});

    // A rename keeps the address: nothing new to ask. A new address is asked for once.
    clock.advance(std::chrono::seconds(1));
    Note renamed = stored(linked.id);
    renamed.title = u"Story"_qs;
    library->saveNote(renamed, false);
    EXPECT_EQ(asked.size(), 1);
    clock.advance(std::chrono::seconds(1));
    Note moved = stored(linked.id);
    moved.source->url = u"https://www.news.example/other"_qs;
    library->saveNote(moved, false);
    EXPECT_EQ(asked, (QList<QUuid>{linked.id, linked.id}));

    // The card's box opens the card's own address through the reader's opener.
    QMetaObject::invokeMethod(shown, "open");
    EXPECT_EQ(opened, QStringList{u"https://www.news.example/story"_qs});

    // A card dropped from the note goes from the title area.
    clock.advance(std::chrono::seconds(1));
    Note bare = stored(linked.id);
    bare.source->link.reset();
    library->saveNote(bare, false);
    EXPECT_FALSE(r->hasLinkCard());
}

TEST_F(ReaderModel, ATypoInTheSourceFieldKeepsTheStoredAddress) {
    Note note = written(u"Photo"_qs, QString());
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.url = u"https://example.org/a"_qs;
    note.source = source;
    note = add(note);
    auto r = reader(note.id);
    EXPECT_EQ(r->sourceText(), u"https://example.org/a"_qs);
    r->setSourceText(u"htps:/example"_qs);
    r->commitSource();
    EXPECT_TRUE(r->sourceIsInvalid());
    EXPECT_EQ(stored(note.id).source->url, u"https://example.org/a"_qs);
    r->setSourceText(u"file:///etc/passwd"_qs);
    r->commitSource();
    EXPECT_EQ(stored(note.id).source->url, u"https://example.org/a"_qs);
    // The field reloads when the note's update time moves on.
    clock.advance(std::chrono::seconds(1));
    r->setSourceText(u" https://example.org/b "_qs);
    r->commitSource();
    EXPECT_EQ(stored(note.id).source->url, u"https://example.org/b"_qs);
    EXPECT_EQ(r->sourceText(), u"https://example.org/b"_qs);
    clock.advance(std::chrono::seconds(1));
    r->setSourceText(QString());
    r->commitSource();
    EXPECT_FALSE(stored(note.id).source && stored(note.id).source->url);
}

TEST_F(ReaderTasks, ActionItemsBecomeTasksOfTheNoteAndTheTabFollowsThem) {
    const QString longItem = u"Write up "_qs + u"the notes of the call "_qs.repeated(10);
    const Note note = withActions({u"Send the deck"_qs, u"   "_qs, longItem});
    auto r = reader(note.id);
    EXPECT_TRUE(r->tabFacts().hasTodos);
    EXPECT_EQ(texts(r->todoActions(), u"isFiled"_qs), (QStringList{u"false"_qs, u"false"_qs, u"false"_qs}));
    EXPECT_TRUE(r->todoTasks().isEmpty());

    r->addToTasks(1);  // only blanks: no task
    EXPECT_TRUE(tasks->tasksForNote(note.id).isEmpty());
    r->addToTasks(2);
    const QList<TaskItem> made = tasks->tasksForNote(note.id);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].title, TaskItem::clipTitle(longItem, 120));
    EXPECT_TRUE(made[0].title.endsWith(u"…"_qs));
    EXPECT_EQ(made[0].bucket, TaskBucket::next);
    // Filed is decided by the clipped title, so the long item counts as filed.
    EXPECT_EQ(texts(r->todoActions(), u"isFiled"_qs), (QStringList{u"false"_qs, u"false"_qs, u"true"_qs}));
    EXPECT_EQ(texts(r->todoTasks(), u"subtitle"_qs), QStringList{u"Next"_qs});

    TaskItem dated = made[0];
    dated.date = clock.now();
    tasks->saveTask(dated, false);
    EXPECT_EQ(texts(r->todoTasks(), u"subtitle"_qs), QStringList{u"Today"_qs});
    const QString id = r->todoTasks().first().toMap().value(u"id"_qs).toString();
    r->toggleTaskDone(id);
    EXPECT_EQ(tasks->task(made[0].id)->bucket, TaskBucket::done);
    r->toggleTaskDone(id);
    EXPECT_EQ(tasks->task(made[0].id)->bucket, TaskBucket::next);

    // A note without summary actions offers To do only while it has a task, and the strip follows at once.
    const Note plain = add(written(u"Plain"_qs, u"words"_qs));
    r->setNoteID(plain.id);
    QSignalSpy changed(r.get(), &NoteReaderModel::changed);
    EXPECT_FALSE(r->tabFacts().hasTodos);
    TaskItem task = made[0];
    task.id = QUuid::createUuid();
    task.noteID = plain.id;
    tasks->saveTask(task, false);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(r->tabFacts().hasTodos);
    EXPECT_TRUE(texts(r->tabs(), u"id"_qs).contains(u"todo"_qs));
}

TEST_F(ReaderTasks, FindTasksShowsTheSheetAndAddsOnlyTheTickedTasks) {
    const Note note = add(written(u"Plan"_qs, u"Call Ana about the budget and book the room."_qs));
    ReaderGate gate;
    std::optional<QString> failWith;
    NoteReaderServices::standard().findTasks =
        [&](Note read) -> QCoro::Task<std::expected<QList<ProposedTask>, QString>> {
        co_await qCoro(&gate, &ReaderGate::opened);
        if (failWith) co_return std::unexpected(*failWith);
        EXPECT_EQ(read.id, note.id);
        ProposedTask call, room;
        call.id = QUuid::createUuid();
        call.title = u"Call Ana"_qs;
        room.id = QUuid::createUuid();
        room.title = u"Book the room"_qs;
        co_return QList<ProposedTask>{call, room};
    };
    auto r = reader(note.id);
    failWith = u"Offline."_qs;
    r->findTasks();
    EXPECT_TRUE(r->isTriaging());
    r->summarise();  // busy: nothing starts
    EXPECT_FALSE(r->summaryArea() == u"generating"_qs);
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(r->isTriaging());
    EXPECT_EQ(r->triageFailure(), u"Offline."_qs);
    EXPECT_FALSE(r->taskTriage().showsTriage());

    failWith.reset();
    r->findTasks();
    EXPECT_TRUE(r->triageFailure().isEmpty());  // starting again removes the notice at once
    gate.open();
    QCoreApplication::processEvents();
    TaskTriage& sheet = r->taskTriage();
    ASSERT_TRUE(sheet.showsTriage());
    EXPECT_EQ(sheet.addLabel(), u"Add 2"_qs);
    sheet.toggleProposal(1);
    sheet.addAccepted();
    EXPECT_FALSE(sheet.showsTriage());
    const QList<TaskItem> added = tasks->tasksForNote(note.id);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].title, u"Call Ana"_qs);
    EXPECT_TRUE(texts(r->tabs(), u"id"_qs).contains(u"todo"_qs));

    // Found after the reader closed: nothing is shown or added.
    r->findTasks();
    r.reset();
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(tasks->tasksForNote(note.id).size(), 1);
}

class FakePlayback final : public NotePlayback {
public:
    double duration() const override { return 240; }
    void play(double from) override {
        at = from;
        playing = true;
    }
    void pause() override { playing = false; }
    double position() const override { return at; }
    bool isAtEnd() const override { return at >= 240; }
    double at = 0;
    bool playing = false;
};

TEST_F(ReaderModel, TheSpaceSuggestionIsOfferedUntilItIsSettled) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    struct Case {
        const char* name;
        bool accepted;
        std::optional<QUuid> filedIn;
    };
    for (const Case& c : {Case{"Move", true, work.id}, Case{"Not now", false, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        Note note = written(u"Plan"_qs, u"budget"_qs);
        note.suggestedSpaceID = work.id;
        note = add(note);
        auto r = reader(note.id);
        EXPECT_EQ(r->suggestedSpace(), u"Work"_qs);
        r->settleSpaceSuggestion(c.accepted);
        EXPECT_TRUE(r->suggestedSpace().isEmpty()) << "the line goes once the note has no suggestion";
        const Note after = stored(note.id);
        EXPECT_EQ(after.spaceID, c.filedIn);
        EXPECT_FALSE(after.suggestedSpaceID);
        EXPECT_EQ(after.updatedAt, note.updatedAt) << "settling is no edit of the note";
    }
    // A note already in a Space, or suggested a Space that is gone, shows no line.
    Note filed = written(u"Filed"_qs, u"x"_qs);
    filed.spaceID = work.id;
    filed.suggestedSpaceID = work.id;
    EXPECT_TRUE(reader(add(filed).id)->suggestedSpace().isEmpty());
    Note orphan = written(u"Orphan"_qs, u"x"_qs);
    orphan.suggestedSpaceID = QUuid::createUuid();
    EXPECT_TRUE(reader(add(orphan).id)->suggestedSpace().isEmpty());
}

TEST_F(ReaderModel, DroppedFilesBecomeAttachmentsAndAWebAddressAloneIsRefused) {
    const Note note = add(written(u"Trip"_qs, u"tickets"_qs));
    auto r = reader(note.id);
    const QString a = home.path() + u"/ticket.pdf"_qs, b = home.path() + u"/map.png"_qs;
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    EXPECT_FALSE(r->attachDroppedFiles({QUrl(u"https://example.org/ticket.pdf"_qs)}));
    EXPECT_FALSE(r->attachDroppedFiles({}));
    EXPECT_TRUE(stored(note.id).source.value_or(NoteSource{}).attachmentNames.isEmpty());

    EXPECT_TRUE(
        r->attachDroppedFiles({QUrl::fromLocalFile(a), QUrl(u"https://example.org/x"_qs), QUrl::fromLocalFile(b)}));
    ASSERT_TRUE(stored(note.id).source);
    EXPECT_EQ(stored(note.id).source->attachmentNames, (QStringList{u"ticket.pdf"_qs, u"map.png"_qs}));
    EXPECT_TRUE(testsupport::spinUntil([&] { return r->attachments().size() == 2; }));
}

// A note may list more files than a strip can hold: the first few get tiles, read away from the
// interface, and the rest are counted.
TEST_F(ReaderModel, AttachmentTilesStopAtTheLimitAndCountTheRest) {
    const qsizetype total = AttachmentStrip::tileLimit + 25;
    Note note = written(u"Scans"_qs, u"Every page."_qs);
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.capturedAt = clock.now();
    for (qsizetype i = 0; i < total; ++i) source.attachmentNames << u"page-%1.txt"_qs.arg(i);
    source.attachmentNames << u"missing.txt"_qs;  // listed, but not there: no tile and not counted
    note.source = source;
    note = add(note);
    drain();
    for (qsizetype i = 0; i < total; ++i) {
        QFile file(folderOf(note.id) + u"/page-%1.txt"_qs.arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto r = reader(note.id);
    QSignalSpy read(r.get(), &NoteReaderModel::attachmentsChanged);
    EXPECT_TRUE(r->attachments().isEmpty());  // not read while the reader is being made
    ASSERT_TRUE(testsupport::spinUntil([&] { return !r->attachments().isEmpty(); }));
    EXPECT_EQ(r->attachments().size(), AttachmentStrip::tileLimit);
    EXPECT_EQ(r->moreAttachments(), 25);
    EXPECT_EQ(r->attachments().first().toMap().value(u"label"_qs).toString(),
              u"File, page-0, 1 of %1"_qs.arg(total));
    // A save that keeps the same files does not read them again.
    const int reads = read.count();
    Note renamed = stored(note.id);
    renamed.title = u"All the scans"_qs;
    library->saveNote(renamed, true);
    QTest::qWait(50);
    EXPECT_EQ(read.count(), reads);
}

TEST_F(ReaderModel, AKeptRecordingWithoutATranscriptOffersToTranscribeAgain) {
    int made = 0;
    NoteReaderServices::standard().makeTranscriptRetry = [&](const Note&, QObject* parent) {
        ++made;
        return new QObject(parent);
    };
    Note memo = makeNote(u"Memo"_qs, clock.now());
    memo.audioFileName = u"audio.m4a"_qs;
    memo = add(memo);
    QDir().mkpath(folderOf(memo.id));
    QFile(folderOf(memo.id) + u"/audio.m4a"_qs).open(QIODevice::WriteOnly);
    Note gone = makeNote(u"Gone"_qs, clock.now());
    gone.audioFileName = u"missing.m4a"_qs;
    gone = add(gone);

    auto r = reader(memo.id);
    EXPECT_TRUE(r->offersTranscriptRetry());
    EXPECT_TRUE(
        std::ranges::any_of(r->tabs(), [](const QVariant& t) { return t.toMap()[u"id"_qs] == u"transcript"_qs; }));
    QPointer<QObject> retry = r->transcriptRetry();
    ASSERT_TRUE(retry);
    // Kept, with what it knows, while the note changes around it.
    Note renamed = stored(memo.id);
    renamed.title = u"Renamed"_qs;
    library->saveNote(renamed, true);
    EXPECT_EQ(r->transcriptRetry(), retry.data());
    EXPECT_EQ(made, 1);

    NoteReaderServices::standard().isRecordingInto = [&](const QUuid& id) { return id == memo.id; };
    library->saveNote(stored(memo.id), true);
    EXPECT_FALSE(r->offersTranscriptRetry()) << "not while it is being recorded into";
    NoteReaderServices::standard().isRecordingInto = {};

    r->setNoteID(gone.id);
    EXPECT_FALSE(retry) << "a new note starts without the last one's card";
    EXPECT_FALSE(r->offersTranscriptRetry());
    EXPECT_FALSE(r->transcriptRetry());
}

TEST_F(ReaderModel, TheMetaLineClockFollowsThePlayer) {
    std::shared_ptr<FakePlayback> playback = std::make_shared<FakePlayback>();
    NotePlayer::standardOpener() = [playback](const QString&) { return playback; };
    Note memo = makeNote(u"Memo"_qs, clock.now());
    memo.audioFileName = u"audio.m4a"_qs;
    memo = add(memo);
    QDir().mkpath(folderOf(memo.id));
    QFile(folderOf(memo.id) + u"/audio.m4a"_qs).open(QIODevice::WriteOnly);
    auto r = reader(memo.id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return r->player()->hasPlayback(); }));
    EXPECT_TRUE(r->hasRecording());
    EXPECT_EQ(r->timeText(), u"4:00"_qs);
    r->togglePlayback();
    playback->at = 83.7;
    ASSERT_TRUE(testsupport::spinUntil([&] { return r->timeText() == u"1:23"_qs; }));
    r->togglePlayback();
    EXPECT_EQ(r->timeText(), u"4:00"_qs);
    EXPECT_FALSE(playback->playing);
    r->togglePlayback();
    EXPECT_DOUBLE_EQ(playback->at, 83.7);
    NotePlayer::standardOpener() = {};
}

TEST_F(ReaderModel, ATranscriptLinePlaysFromItsTimeWithinTheRecording) {
    std::shared_ptr<FakePlayback> playback = std::make_shared<FakePlayback>();
    NotePlayer::standardOpener() = [playback](const QString&) { return playback; };
    Note memo = makeNote(u"Memo"_qs, clock.now());
    memo.audioFileName = u"audio.m4a"_qs;
    memo = add(memo);
    QDir().mkpath(folderOf(memo.id));
    QFile(folderOf(memo.id) + u"/audio.m4a"_qs).open(QIODevice::WriteOnly);
    auto r = reader(memo.id);
    EXPECT_FALSE(r->canSeek());  // the recording opens off the main thread
    r->playFrom(30);
    EXPECT_FALSE(r->isPlaying());
    ASSERT_TRUE(testsupport::spinUntil([&] { return r->canSeek(); }));

    struct Case {
        double seconds;
        bool playingBefore;
        double playsFrom;
        bool playingAfter;
    };
    const Case cases[] = {
        {-5, false, 0, true},           // paused: starts playing from the clamped time
        {75, true, 75, true},           // playing: keeps playing from the new time
        {500, true, 240, true},         // beyond the end: the end
        {std::nan(""), false, 0, true}  // not a number: the start
    };
    for (const Case& c : cases) {
        if (r->isPlaying() != c.playingBefore) r->togglePlayback();
        r->playFrom(c.seconds);
        EXPECT_DOUBLE_EQ(playback->at, c.playsFrom) << c.seconds;
        EXPECT_EQ(r->isPlaying(), c.playingAfter) << c.seconds;
        EXPECT_TRUE(playback->playing) << c.seconds;
    }
    NotePlayer::standardOpener() = {};
}

}  // namespace
}  // namespace corvella::testing

#include "moc_ReaderFixture.cpp"
