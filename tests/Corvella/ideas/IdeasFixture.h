#pragma once

#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvella::testing {

inline const QDateTime ideasStart(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// An ideas library in the private local folder over a list of notes the test controls.
class IdeasTest : public ::testing::Test {
public:
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock{ideasStart};
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.ini")};
    QString synced = home.path() + QStringLiteral("/Synced");
    QList<Note> notes;
    std::unique_ptr<IdeasLibrary> library;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer), synced);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"local"_qs);
    }
    void TearDown() override {
        if (library) drain();
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    QString localRoot() const { return NotesLocations::folder(NotesLocation::local); }
    QString syncedRoot() const { return NotesLocations::folder(NotesLocation::iCloud); }
    static QString ideaFile(const QString& root, const QUuid& id) {
        return root + u"/Ideas/"_qs + RecordCoders::encodeUuid(id) + u".json"_qs;
    }

    IdeasLibrary& open(NotesLocation location = NotesLocation::local) {
        library.reset();
        library = std::make_unique<IdeasLibrary>(
            location, std::nullopt, [this] { return notes; }, IdeasLibrary::Environment{&clock, &prefs});
        return *library;
    }
    void drain() { testsupport::await(library->drain()); }

    Note& addNote(const QString& title, const QDateTime& created = ideasStart) {
        Note n;
        n.title = title;
        n.createdAt = n.updatedAt = created;
        notes.append(n);
        return notes.last();
    }
    static Idea makeIdea(const QString& sentence, const QList<QUuid>& citing = {},
                         const QDateTime& updated = ideasStart) {
        Idea idea;
        idea.id = QUuid::createUuid();
        idea.sentence = sentence;
        for (const QUuid& note : citing)
            idea.sources.append({note, u"Note"_qs, ideasStart, u"passage of "_qs + sentence});
        idea.createdAt = ideasStart;
        idea.updatedAt = updated;
        return idea;
    }
    static void putFile(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static void put(const QString& root, const Idea& idea) {
        putFile(ideaFile(root, idea.id), RecordCoders::encode(toJson(idea)));
    }
    static std::optional<Idea> onDisk(const QString& root, const QUuid& id) {
        QFile file(ideaFile(root, id));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return Idea::fromJson(RecordCoders::decodeObject(file.readAll()));
    }
};

inline QStringList sentences(const QList<Idea>& ideas) {
    QStringList out;
    for (const Idea& i : ideas) out << i.sentence;
    return out;
}

}  // namespace corvella::testing
