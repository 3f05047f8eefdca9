#pragma once

#include "Corvella/notes/NotesLocation.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

class IdeasLibrary;
class NotesLibrary;
class TasksLibrary;

// What the Notes pane reaches besides the notes library. Each part may be missing.
struct NotesPaneServices {
    std::function<void()> presentLibrary;
    // The tasks library that moves with the notes; none while nothing has made it.
    std::function<TasksLibrary*()> tasks;
    // The ideas library, which moves with them too; none while nothing has made it.
    std::function<IdeasLibrary*()> ideas;
    // Asks where to save the backup and writes it: true written, false failed, none cancelled.
    std::function<std::optional<bool>(const QString& folder)> backUp;
    // Shows the folder in the file manager and answers, once that is known, whether anything could.
    std::function<void(const QString& folder, std::function<void(bool shown)> answered)> reveal;
    // Asks for a folder, starting at the one given; none when cancelled.
    std::function<std::optional<QString>(const QString& start)> chooseFolder;

    // The app's own: the settings window's actions and the shared libraries that exist.
    static NotesPaneServices fromEnvironment();
};

// The Notes pane: how many notes, where the library lives and moving it, the folder, the backup.
class NotesPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString countText READ countText NOTIFY libraryChanged)
    // "local" or "iCloud": the choice shown, which may differ from where the library is.
    Q_PROPERTY(QString location READ location WRITE choose NOTIFY locationChanged)
    Q_PROPERTY(QString locationDetail READ locationDetail NOTIFY locationChanged)
    Q_PROPERTY(QVariantList locations READ locations CONSTANT)
    Q_PROPERTY(bool syncedFolderMissing READ syncedFolderMissing NOTIFY locationChanged)
    // The folder a sync tool keeps that "Synced folder" uses, empty when none was chosen.
    Q_PROPERTY(QString syncedFolder READ syncedFolder NOTIFY locationChanged)
    // Another folder can be chosen while the notes are not in the synced folder.
    Q_PROPERTY(bool canChooseSyncedFolder READ canChooseSyncedFolder NOTIFY locationChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY libraryChanged)
    // "1.2 GB of recordings", or empty without recordings.
    Q_PROPERTY(QString recordingsText READ recordingsText NOTIFY libraryChanged)
    Q_PROPERTY(bool backupFailed READ backupFailed NOTIFY backupFailedChanged)
    // Show in Files, and Show Set-Aside Typing, found no file manager: each says so under its own button.
    Q_PROPERTY(bool revealFailed READ revealFailed NOTIFY revealFailedChanged)
    Q_PROPERTY(bool setAsideRevealFailed READ setAsideRevealFailed NOTIFY revealFailedChanged)
    Q_PROPERTY(bool isMoving READ isMoving NOTIFY movingChanged)
    // What typing Corvella kept and could not bring back into a note (set aside), empty when none.
    Q_PROPERTY(QString setAsideText READ setAsideText NOTIFY libraryChanged)
    // Typing kept for notes this library does not hold now, which waits for them: what it is, and where
    // each draft is; empty when none.
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY libraryChanged)
    Q_PROPERTY(QStringList waitingFiles READ waitingFiles NOTIFY libraryChanged)
    Q_PROPERTY(bool waitingRevealFailed READ waitingRevealFailed NOTIFY revealFailedChanged)
public:
    explicit NotesPaneModel(QObject* parent = nullptr);
    // Follows the chosen location, as opening the page does.
    NotesPaneModel(NotesLibrary& library, tessaline::Preferences& defaults, NotesPaneServices services,
                   QObject* parent = nullptr);

    QString countText() const;
    QString location() const { return NotesLocations::rawValue(location_); }
    // An unknown identifier changes nothing. A choice made while a move runs waits for it.
    void choose(const QString& raw);
    QString locationDetail() const { return NotesLocations::detail(location_); }
    QVariantList locations() const;
    bool syncedFolderMissing() const;
    QString syncedFolder() const;
    bool canChooseSyncedFolder() const;
    // Asks for the synced folder and stores it; when "Synced folder" is the choice, the notes then move
    // there. Answers whether a folder was chosen.
    Q_INVOKABLE bool chooseSyncedFolder();
    QString lastError() const;
    qint64 recordingsSize() const;
    QString recordingsText() const;
    bool backupFailed() const { return backupFailed_; }
    bool revealFailed() const { return revealFailed_; }
    bool setAsideRevealFailed() const { return setAsideRevealFailed_; }
    bool waitingRevealFailed() const { return waitingRevealFailed_; }
    bool isMoving() const { return moving_; }

    Q_INVOKABLE void openLibrary();
    Q_INVOKABLE void showInFolder();
    Q_INVOKABLE void backUp();
    QString setAsideText() const;
    // Shows the folder holding the set-aside typing in the file manager.
    Q_INVOKABLE void showSetAside();
    QString waitingText() const;
    QStringList waitingFiles() const;
    // Shows the waiting draft `file` (one of `waitingFiles`), in its folder, in the file manager.
    Q_INVOKABLE void showWaiting(const QString& file);
    // "12.3 MB", "1.2 GB": megabytes and gigabytes only, in thousands.
    static QString byteCount(qint64 bytes);

signals:
    void libraryChanged();
    void locationChanged();
    void backupFailedChanged();
    void revealFailedChanged();
    void movingChanged();

private:
    QCoro::Task<> move();
    // Shows the folder, and keeps in `failed` whether nothing could, once that is known.
    void reveal(const QString& folder, bool NotesPaneModel::*failed);

    NotesLibrary& library_;
    tessaline::Preferences& defaults_;
    NotesPaneServices services_;
    NotesLocation location_;
    bool backupFailed_ = false;
    bool revealFailed_ = false;
    bool setAsideRevealFailed_ = false;
    bool waitingRevealFailed_ = false;
    bool moving_ = false;
    std::optional<NotesLocation> pending_;
};

}  // namespace corvella
