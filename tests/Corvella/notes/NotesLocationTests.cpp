#include "Corvella/notes/NotesLocation.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvella;
using tessaline::SettingsKey;

namespace {

struct LocationFixture {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + "/prefs.ini"};
    LocationFixture() { tessaline::Preferences::setStandardForTesting(&prefs); }
    ~LocationFixture() { tessaline::Preferences::setStandardForTesting(nullptr); }
    void set(SettingsKey key, const QString& value) { prefs.setValue(tessaline::SettingsKeys::rawValue(key), value); }
};

}  // namespace

TEST(NotesLocation, ChosenAndAvailable) {
    LocationFixture f;
    const QString localNotes = NotesLocations::folder(NotesLocation::local) + "/Notes";
    EXPECT_TRUE(localNotes.startsWith(f.home.path()));
    // No key and no notes here yet: a synced folder is the default only once one is set up.
    const QString elsewhere = f.home.path() + "/Elsewhere";
    const struct {
        const char* what;
        QString synced;
        bool hiddenEntryHere;
        bool noteHere;
        NotesLocation chosen;
    } cases[] = {
        {"a new user without a synced folder", {}, false, false, NotesLocation::local},
        {"only hidden entries here", {}, true, false, NotesLocation::local},
        {"a synced folder set up but not there", elsewhere, false, false, NotesLocation::iCloud},
        {"only hidden entries, synced folder set up", elsewhere, true, false, NotesLocation::iCloud},
        {"a note here", elsewhere, true, true, NotesLocation::local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(localNotes).removeRecursively();
        f.prefs.remove(tessaline::SettingsKeys::rawValue(SettingsKey::notesCloudContainer));
        if (!c.synced.isEmpty()) f.set(SettingsKey::notesCloudContainer, c.synced);
        if (c.hiddenEntryHere) QDir().mkpath(localNotes + "/.litter");
        if (c.noteHere) QDir().mkpath(localNotes + "/5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
        EXPECT_EQ(NotesLocations::chosen(f.prefs), c.chosen);
        EXPECT_FALSE(NotesLocations::isAvailable(NotesLocation::iCloud));
        EXPECT_EQ(NotesLocations::inUse(f.prefs), NotesLocation::local);
    }
    f.prefs.remove(tessaline::SettingsKeys::rawValue(SettingsKey::notesCloudContainer));

    f.set(SettingsKey::notesLocation, "iCloud");
    EXPECT_EQ(NotesLocations::chosen(f.prefs), NotesLocation::iCloud);
    EXPECT_EQ(NotesLocations::inUse(f.prefs), NotesLocation::local);
    const QString synced = f.home.path() + "/Sync";
    f.set(SettingsKey::notesCloudContainer, synced);
    QFile file(synced);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file, not a folder
    file.close();
    EXPECT_FALSE(NotesLocations::isAvailable(NotesLocation::iCloud));
    QFile::remove(synced);
    QDir().mkpath(synced);
    EXPECT_TRUE(NotesLocations::isAvailable(NotesLocation::iCloud));
    EXPECT_EQ(NotesLocations::inUse(f.prefs), NotesLocation::iCloud);
    EXPECT_EQ(NotesLocations::folder(NotesLocation::iCloud), synced + "/Corvella");
    f.set(SettingsKey::notesLocation, "elsewhere");
    EXPECT_EQ(NotesLocations::chosen(f.prefs), NotesLocation::local);
    EXPECT_EQ(backupFileName(QDate(2025, 3, 7)), QString("Corvella Backup 2025-03-07.zip"));
}
