#include "FakeServices.h"
#include "LibraryFixture.h"

using namespace corvella;
using namespace corvella::testing;

namespace {

NoteSource linkSource(const QString& url) {
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.url = url;
    source.capturedAt = start;
    return source;
}

NoteSource plainSource() {
    NoteSource source;
    source.capturedAt = start;
    return source;
}

}  // namespace

class CaptureTest : public LibraryTest {
protected:
    FakeLinkTarget links;
    FakeAttachmentReader reader;
    FakeFileViewer viewer;
    // The library borrows the fakes: it goes first.
    ~CaptureTest() override { library.reset(); }
    NotesLibrary& openWithFakes() {
        return open(LibraryServices{.linkTarget = &links, .attachmentReader = &reader, .fileViewer = &viewer});
    }
    void settle() {
        // Descriptions run on a worker thread and come back through the event loop.
        QCoreApplication::processEvents();
        library->waitForDescriptions();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        drain();
    }
};

TEST_F(CaptureTest, ACaptureBecomesAFiledNoteWithItsFiles) {
    openWithFakes();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    const QString text = makeFile(u"notes.txt"_qs, "meeting minutes");
    const QString image = makeFile(u"photo.png"_qs, "image");
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.capturedAt = start;
    Note note = library->createCaptureNote(QString(), u"Remember the milk. And eggs."_qs, source, work.id,
                                           {text, image, home.path() + u"/missing.pdf"_qs});
    EXPECT_EQ(note.title, Note::fallbackTitle(u"Remember the milk. And eggs."_qs, NoteKind::memo, start));
    EXPECT_EQ(note.createdAt, note.updatedAt);
    EXPECT_EQ(note.captureState, CaptureState::filed);
    EXPECT_EQ(note.spaceID, work.id);
    EXPECT_EQ(note.source->attachmentNames, (QStringList{u"notes.txt"_qs, u"photo.png"_qs}));
    EXPECT_TRUE(QFileInfo::exists(folderOf(note.id) + u"/photo.png"_qs));
    EXPECT_TRUE(QFileInfo::exists(text));  // copied, not moved

    settle();
    Note described = *library->lookupNote(note.id);
    EXPECT_EQ(described.source->extractedText, u"meeting minutes"_qs);
    EXPECT_EQ(described.source->palette->size(), 5);
    EXPECT_EQ(described.source->keywords, QStringList{u"red"_qs});
    EXPECT_EQ(onDisk(note.id)->source->extractedText, u"meeting minutes"_qs);

    // Removing the image describes what is left; removing the last clears the description.
    Note afterImage = library->removeAttachment(u"photo.png"_qs, described);
    EXPECT_FALSE(QFileInfo::exists(folderOf(note.id) + u"/photo.png"_qs));
    settle();
    EXPECT_EQ(library->lookupNote(note.id)->source->palette, std::nullopt);
    EXPECT_EQ(library->lookupNote(note.id)->source->extractedText, u"meeting minutes"_qs);
    library->removeAttachment(u"notes.txt"_qs, afterImage);
    settle();
    Note bare = *library->lookupNote(note.id);
    EXPECT_TRUE(bare.source->attachmentNames.isEmpty());
    EXPECT_EQ(bare.source->extractedText, std::nullopt);

    // Names that are not listed change nothing; "." and ".." never reach the disk.
    for (const QString& name : {u"."_qs, u".."_qs, u"note.json"_qs, u"nothing.txt"_qs}) {
        Note same = library->removeAttachment(name, bare);
        EXPECT_EQ(same, bare);
    }
    EXPECT_TRUE(QFileInfo::exists(folderOf(note.id) + u"/note.json"_qs));
}

TEST_F(CaptureTest, ABareLinkAlreadyInTheLibraryIsRecaptured) {
    openWithFakes();
    Note first = library->createCaptureNote(u"Article"_qs, u"https://www.example.com/post/"_qs,
                                            linkSource(u"https://www.example.com/post/"_qs), std::nullopt, {});
    clock.advance(std::chrono::hours(2));
    const qsizetype count = library->notes().size();

    Note again = library->createCaptureNote(u"Other title"_qs, u"https://example.com/post  worth reading"_qs,
                                            linkSource(u"https://example.com/post"_qs), std::nullopt, {});
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(library->notes().size(), count);
    EXPECT_EQ(again.title, u"Article"_qs);
    EXPECT_EQ(again.body, u"https://www.example.com/post/\n\nworth reading"_qs);
    EXPECT_EQ(again.createdAt, clock.now());
    EXPECT_EQ(again.updatedAt, clock.now());

    // The body only holding the link leaves the text alone.
    NoteSource bare = linkSource(u"https://example.com/post"_qs);
    Note third = library->createCaptureNote(QString(), u"https://example.com/post"_qs, bare, std::nullopt, {});
    EXPECT_EQ(third.body, again.body);

    // Selected text, another scheme, or an archived match make new notes.
    NoteSource selected = bare;
    selected.selectedText = u"a quote"_qs;
    EXPECT_NE(library->createCaptureNote(QString(), QString(), selected, std::nullopt, {}).id, first.id);
    EXPECT_NE(
        library->createCaptureNote(QString(), QString(), linkSource(u"mailto:someone@example.com"_qs), std::nullopt, {})
            .id,
        first.id);
    library->setArchived(true, first.id);
    EXPECT_NE(library->createCaptureNote(QString(), QString(), bare, std::nullopt, {}).id, first.id);
}

TEST_F(CaptureTest, RecaptureCopiesOnlyFilesNotListedYet) {
    openWithFakes();
    const QString scan = makeFile(u"scan.pdf"_qs, "one");
    Note first = library->createCaptureNote(u"Page"_qs, QString(), linkSource(u"https://example.com/a"_qs),
                                            std::nullopt, {scan});
    Note again = library->createCaptureNote(QString(), QString(), linkSource(u"https://example.com/a"_qs), std::nullopt,
                                            {scan, makeFile(u"extra.pdf"_qs, "two")});
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.source->attachmentNames, (QStringList{u"scan.pdf"_qs, u"extra.pdf"_qs}));
}

TEST_F(CaptureTest, DraftsAndLinksOnExistingNotes) {
    openWithFakes();
    Note target = makeNote(u"Target"_qs, start);
    target.body = u"  \n"_qs;
    library->saveNote(target, false);

    NotesLibrary::DraftContent draft{u"new thought"_qs,
                                     u"https://example.com/x"_qs,
                                     {makeFile(u"a.txt"_qs, "A")},
                                     {makeFile(u"screen.webm"_qs, "V")}};
    Note result = library->appendDraft(draft, target);
    EXPECT_EQ(result.body, u"new thought"_qs);
    EXPECT_EQ(result.source->url, u"https://example.com/x"_qs);
    EXPECT_EQ(result.source->kind, NoteSourceKind::memo);
    EXPECT_EQ(result.source->attachmentNames, (QStringList{u"a.txt"_qs, u"screen.webm"_qs}));

    // A draft that is only a link adds no text.
    Note linkOnly = library->appendDraft({QString(), u"https://example.com/y"_qs, {}, {}}, result);
    EXPECT_EQ(linkOnly.body, u"new thought"_qs);
    EXPECT_EQ(linkOnly.source->url, u"https://example.com/y"_qs);

    Note cleared = library->setSourceURL(std::nullopt, linkOnly);
    EXPECT_EQ(cleared.source->url, std::nullopt);

    // Notes the library no longer holds come back unchanged.
    library->moveToTrash(target.id, clock.now());
    EXPECT_EQ(library->appendCapture({makeFile(u"b.txt"_qs, "B")}, cleared), cleared);
}

TEST_F(CaptureTest, AStaleDescriptionIsNotApplied) {
    QSemaphore gate;
    reader.gate = &gate;
    openWithFakes();
    Note note = library->createCaptureNote(u"Doc"_qs, QString(), plainSource(), std::nullopt,
                                           {makeFile(u"old.txt"_qs, "old text")});
    // The first description is still reading when the attachment goes away.
    library->removeAttachment(u"old.txt"_qs, note);
    gate.release(10);
    settle();
    Note now = *library->lookupNote(note.id);
    EXPECT_EQ(now.source->extractedText, std::nullopt);
}

TEST_F(CaptureTest, RevealAndPreviewFiles) {
    openWithFakes();
    Note note =
        library->createCaptureNote(u"Doc"_qs, QString(), plainSource(), std::nullopt, {makeFile(u"a.pdf"_qs, "A")});
    EXPECT_EQ(library->previewFileURL(note), folderOf(note.id) + u"/a.pdf"_qs);
    EXPECT_EQ(library->firstAttachmentMetadata(note)->sizeInBytes, 1);
    library->revealNoteFolder(note.id, nullptr, [](bool) {});
    library->revealNotesFolder(nullptr, [](bool) {});
    ASSERT_EQ(viewer.shown.size(), 2);
    EXPECT_EQ(viewer.shown[0], QStringList{folderOf(note.id)});
    EXPECT_EQ(viewer.shown[1], QStringList{root + u"/Notes"_qs});
}

TEST_F(CaptureTest, AFileNamedLikeTheNoteRecordIsNotOverwrittenByIt) {
    openWithFakes();
    const QString file = makeFile(u"note.json"_qs, "the user's own data");
    Note note = library->createCaptureNote(u"Data"_qs, QString(), plainSource(), std::nullopt, {file});
    settle();
    ASSERT_EQ(note.source->attachmentNames.size(), 1);
    const QString name = note.source->attachmentNames.first();
    EXPECT_NE(name, u"note.json"_qs);
    QFile kept(folderOf(note.id) + u'/' + name);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own data"));
    EXPECT_TRUE(onDisk(note.id));
}
