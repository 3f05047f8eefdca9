#pragma once

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Preferences.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace corvella::testing {

inline const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// A library on a real temporary folder, with the manual clock and private preferences.
class LibraryTest : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock{start};
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.ini")};
    QString root = home.path() + QStringLiteral("/library");
    std::unique_ptr<NotesLibrary> library;

    NoteStore store() const { return NoteStore{root + QStringLiteral("/Notes"), false}; }
    QString folderOf(const QUuid& id) const {
        return root + QStringLiteral("/Notes/") + id.toString(QUuid::WithoutBraces).toUpper();
    }
    QString spacesFile() const { return root + QStringLiteral("/spaces.json"); }

    NotesLibrary& open(LibraryServices services = {}) {
        library.reset();
        library = std::make_unique<NotesLibrary>(store(), NotesLocation::local,
                                                 NotesLibrary::Environment{&clock, &prefs, services});
        return *library;
    }
    void drain() { testsupport::await(library->drain()); }

    static Note makeNote(const QString& title, const QDateTime& created) {
        Note n;
        n.title = title;
        n.createdAt = created;
        n.updatedAt = created;
        return n;
    }
    // Writes "note.json" as another writer would.
    void put(const Note& note) const {
        QDir().mkpath(folderOf(note.id));
        QFile file(folderOf(note.id) + QStringLiteral("/note.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RecordCoders::encode(toJson(note)));
    }
    std::optional<Note> onDisk(const QUuid& id) const {
        QFile file(folderOf(id) + QStringLiteral("/note.json"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return Note::fromJson(RecordCoders::decodeObject(file.readAll()));
    }
    QList<Space> spacesOnDisk() const {
        QFile file(spacesFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return decodeSpaceList(file.readAll());
    }
    QString makeFile(const QString& name, const QByteArray& content) const {
        const QString dir = home.path() + QStringLiteral("/incoming");
        QDir().mkpath(dir);
        QFile file(dir + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }
};

inline QStringList titles(const QList<Note>& notes) {
    QStringList out;
    for (const Note& n : notes) out << n.title;
    return out;
}

}  // namespace corvella::testing
