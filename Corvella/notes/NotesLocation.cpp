#include "Corvella/notes/NotesLocation.h"

#include "TessalineUtils/Error.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <zip.h>

namespace corvella {

namespace NotesLocations {

QString rawValue(NotesLocation location) {
    return location == NotesLocation::local ? QStringLiteral("local") : QStringLiteral("iCloud");
}

std::optional<NotesLocation> fromRaw(const QString& raw) {
    if (raw == u"local") return NotesLocation::local;
    if (raw == u"iCloud") return NotesLocation::iCloud;
    return std::nullopt;
}

QString syncedFolder() {
    return tessaline::Paths::syncedFolder();
}

bool chooseSyncedFolder(tessaline::Preferences& defaults,
                        const std::function<std::optional<QString>(const QString& start)>& ask) {
    if (!ask) return false;
    const QString current = syncedFolder();
    const std::optional<QString> picked = ask(current.isEmpty() ? QDir::homePath() : current);
    if (!picked || picked->isEmpty() || !QFileInfo(*picked).isDir()) return false;
    setSyncedFolder(defaults, *picked);
    return true;
}

std::optional<QString> askForFolder(const QString& start) {
    const QString picked = QFileDialog::getExistingDirectory(
        nullptr, QCoreApplication::translate("NotesLocation", "Choose the folder your sync tool keeps"), start);
    if (picked.isEmpty()) return std::nullopt;
    return picked;
}

void setSyncedFolder(tessaline::Preferences& defaults, const QString& folder) {
    defaults.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer),
                      QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

QString iCloudContainerFolder() {
    const QString synced = syncedFolder();
    return synced.isEmpty() ? QString() : synced + QStringLiteral("/Corvella");
}

QString legacyCloudDocsFolder() {
    return {};
}

QString folder(NotesLocation location) {
    return location == NotesLocation::local ? tessaline::Paths::dataFolder() : iCloudContainerFolder();
}

bool isAvailable(NotesLocation location) {
    if (location == NotesLocation::local) return true;
    const QString synced = syncedFolder();
    return !synced.isEmpty() && QFileInfo(synced).isDir();
}

NotesLocation chosen(tessaline::Preferences& defaults) {
    if (auto stored = defaults.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation)))
        if (auto location = fromRaw(*stored)) return *location;
    // One entry tells: listing (and sorting) a library of 30,000 notes took 0.15 s at every launch.
    if (QDirIterator(folder(NotesLocation::local) + QStringLiteral("/Notes"), QDir::AllEntries | QDir::NoDotAndDotDot)
            .hasNext())
        return NotesLocation::local;
    // A synced folder is the default only for someone who has set one up; without one a new
    // library starts on this computer rather than behind a "folder isn't there" warning.
    return syncedFolder().isEmpty() ? NotesLocation::local : NotesLocation::iCloud;
}

NotesLocation inUse(tessaline::Preferences& defaults) {
    const NotesLocation choice = chosen(defaults);
    return isAvailable(choice) ? choice : NotesLocation::local;
}

QString title(NotesLocation location) {
    return location == NotesLocation::local ? QCoreApplication::translate("NotesLocation", "On this computer")
                                            : QCoreApplication::translate("NotesLocation", "Synced folder");
}

QString detail(NotesLocation location) {
    return location == NotesLocation::local
               ? QCoreApplication::translate("NotesLocation", "Notes stay on this computer and are never uploaded.")
               : QCoreApplication::translate("NotesLocation",
                                             "Notes appear on every computer that syncs the same folder.");
}

}  // namespace NotesLocations

QString backupFileName(const QDate& day) {
    return QStringLiteral("Corvella Backup %1-%2-%3.zip")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

namespace {

[[noreturn]] void zipFailed(const QString& message) {
    throw Error(QStringLiteral("LibraryBackup"), 1, message);
}

// Adds `path` (a folder) and everything below it under `entry`. Symbolic links are not followed,
// so nothing outside the library ends up in the archive.
void addFolder(zip_t* archive, const QString& path, const QString& entry) {
    if (zip_dir_add(archive, entry.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
        zipFailed(QString::fromUtf8(zip_strerror(archive)));
    const QFileInfoList children =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& child : children) {
        if (child.isSymLink()) continue;
        const QString name = entry + u'/' + child.fileName();
        if (child.isDir()) {
            addFolder(archive, child.absoluteFilePath(), name);
        } else if (child.isFile()) {
            zip_source_t* source =
                zip_source_file(archive, QFile::encodeName(child.absoluteFilePath()).constData(), 0, -1);
            if (!source) zipFailed(QString::fromUtf8(zip_strerror(archive)));
            if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
                zip_source_free(source);
                zipFailed(QString::fromUtf8(zip_strerror(archive)));
            }
        }
    }
}

}  // namespace

void zipLibraryFolder(const QString& folder, const QString& zipPath) {
    const QFileInfo root(folder);
    if (!root.isDir()) zipFailed(QStringLiteral("%1 is not a folder").arg(folder));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString message = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        zipFailed(message);
    }
    try {
        addFolder(archive, root.absoluteFilePath(), root.fileName());
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    // The archive is written aside and moved into place here.
    if (zip_close(archive) < 0) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        zipFailed(message);
    }
}

std::optional<bool> backUpLibrary(const QString& folder,
                                  const std::function<std::optional<QString>(const QString&)>& askSavePath) {
    const QString suggested = backupFileName(QDate::currentDate());
    std::optional<QString> destination;
    if (askSavePath) {
        destination = askSavePath(suggested);
    } else {
        const QString picked = QFileDialog::getSaveFileName(nullptr, QString(), QDir::homePath() + u'/' + suggested,
                                                            QStringLiteral("Zip archive (*.zip)"));
        if (!picked.isEmpty()) destination = picked;
    }
    if (!destination || destination->isEmpty()) return std::nullopt;
    try {
        zipLibraryFolder(folder, *destination);
    } catch (const Error&) {
        return false;
    }
    return true;
}

}  // namespace corvella
