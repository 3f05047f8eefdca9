#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Where the library root lives: in this user's data folder, or in a folder the user has set up to be
// synced between computers (stored as raw value "iCloud" for compatibility with existing settings).
enum class NotesLocation { local, iCloud };

namespace NotesLocations {

QString rawValue(NotesLocation location);
std::optional<NotesLocation> fromRaw(const QString& raw);

// The root folder of a location. Creates nothing.
QString folder(NotesLocation location);
// `local` always; `iCloud` when a synced folder is configured and is a folder.
bool isAvailable(NotesLocation location);
// The stored choice, else `local` when notes already live there, else `iCloud` when a synced folder is
// configured (present or not), else `local`.
NotesLocation chosen(tessaline::Preferences& defaults);
// `chosen` when it can be used, else `local`.
NotesLocation inUse(tessaline::Preferences& defaults);
// The synced folder configured by the user ("notes_icloud_container", else the deployment's
// "CloudSyncFolder"); empty when none.
QString syncedFolder();
// Asks for the synced folder with `ask` (given where to start) and stores it; false when none was
// chosen or the answer is no folder.
bool chooseSyncedFolder(tessaline::Preferences& defaults,
                        const std::function<std::optional<QString>(const QString& start)>& ask);
// The folder dialog `chooseSyncedFolder` is given by the settings panes; none when cancelled.
std::optional<QString> askForFolder(const QString& start);
// Stores the synced folder the user chose (a folder a sync tool keeps) where `syncedFolder` reads it.
void setSyncedFolder(tessaline::Preferences& defaults, const QString& folder);
// The library root inside the synced folder; empty when none is configured.
QString iCloudContainerFolder();
// There is no older cloud folder on this platform: always empty.
QString legacyCloudDocsFolder();

QString title(NotesLocation location);
QString detail(NotesLocation location);

}  // namespace NotesLocations

// "Corvella Backup YYYY-MM-DD.zip".
QString backupFileName(const QDate& day);
// Writes a zip of `folder` whose top entry is the folder itself; throws tessaline::Error on failure.
void zipLibraryFolder(const QString& folder, const QString& zipPath);
// Asks where to save (none: cancelled), then zips. True when written, false when writing failed.
// `askSavePath` is given the suggested file name; by default a save dialog asks.
std::optional<bool> backUpLibrary(const QString& folder,
                                  const std::function<std::optional<QString>(const QString&)>& askSavePath = {});

}  // namespace corvella
