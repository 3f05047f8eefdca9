#pragma once

#include "Corvella/reader/NoteReaderModel.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "tests/Corvella/library/LibraryFixture.h"

#include <qcoro/qcorosignal.h>
#include <QImage>
#include <QObject>

namespace corvella::testing {

// Holds a piece of work back until the test opens it.
class ReaderGate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// A library on a temporary folder with the reader's neighbours replaced by recorders and fakes.
class ReaderTest : public LibraryTest {
protected:
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        open();
        saved = NoteReaderServices::standard();
        NoteReaderServices& s = NoteReaderServices::standard();
        s = {};
        s.clock = &clock;
        s.copyText = [this](const QString& text) { copied = text; };
        s.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        s.askSavePath = [this](const QString& name, NoteExport::Format) -> std::optional<QString> {
            suggested = name;
            return savePath;
        };
    }
    void TearDown() override {
        NoteReaderServices::standard() = saved;
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    Note add(Note note) {
        library->saveNote(note, false);
        return *library->lookupNote(note.id);
    }
    Note written(const QString& title, const QString& body) {
        Note n = makeNote(title, clock.now());
        n.kind = NoteKind::memo;
        n.body = body;
        return n;
    }
    std::unique_ptr<NoteReaderModel> reader(const QUuid& id) {
        auto model = std::make_unique<NoteReaderModel>();
        model->setLibrary(library.get());
        model->setNoteID(id);
        return model;
    }
    Note stored(const QUuid& id) const { return *library->lookupNote(id); }
    // A note captured from the card's address, holding the card and, beside it, its picture.
    Note addLinkNote(const QString& title, LinkCard card, const QColor& picture) {
        Note note = written(title, card.url);
        NoteSource source;
        source.kind = NoteSourceKind::browser;
        source.url = card.url;
        card.imageFileName = u"link-thumbnail.jpg"_qs;
        source.link = card;
        note.source = source;
        note = add(note);
        drain();  // the note's folder is made by its queued write
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(picture);
        EXPECT_TRUE(image.save(library->store().noteFolder(note.id) + u"/link-thumbnail.jpg"_qs, "JPEG"));
        return note;
    }

    NoteReaderServices saved;
    QString copied;
    QStringList opened;
    std::optional<QString> savePath;
    QString suggested;
};

// The reader with the app's tasks library beside the notes.
class ReaderTasks : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        tasks = std::make_unique<TasksLibrary>(NotesLocation::local, std::nullopt,
                                               TasksLibrary::Environment{&clock, &prefs});
        NoteReaderServices::standard().tasks = tasks.get();
    }
    void TearDown() override {
        testsupport::await(tasks->drain());
        tasks.reset();
        ReaderTest::TearDown();
    }
    Note withActions(const QStringList& actions) {
        Note note = written(u"Call"_qs, u"We talked."_qs);
        NoteSummary summary;
        summary.overview = u"A call."_qs;
        summary.actions = actions;
        summary.generatedAt = clock.now();
        note.summary = summary;
        return add(note);
    }
    static QStringList texts(const QVariantList& rows, const QString& key) {
        QStringList out;
        for (const QVariant& row : rows) out << row.toMap().value(key).toString();
        return out;
    }
    std::unique_ptr<TasksLibrary> tasks;
};

}  // namespace corvella::testing
