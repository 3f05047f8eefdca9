#include "Corvella/settings/NotesPaneModel.h"

#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/OpenExternally.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace corvella {

NotesPaneServices NotesPaneServices::fromEnvironment() {
    NotesPaneServices s;
    if (SettingsEnvironment* env = SettingsEnvironment::current()) s.presentLibrary = env->actions().presentLibrary;
    s.tasks = [] { return TasksLibrary::existing(); };
    s.ideas = [] { return IdeasLibrary::existing(); };
    s.backUp = [](const QString& folder) { return backUpLibrary(folder); };
    s.chooseFolder = &NotesLocations::askForFolder;
    s.reveal = [](const QString& folder, std::function<void(bool)> answered) {
        // A folder that cannot be made is still asked for: the file manager says what is wrong.
        QDir().mkpath(folder);
        platform::openExternally(QUrl::fromLocalFile(folder), QCoreApplication::instance(), std::move(answered));
    };
    return s;
}

NotesPaneModel::NotesPaneModel(QObject* parent)
    : NotesPaneModel(NotesLibrary::shared(), tessaline::Preferences::standard(), NotesPaneServices::fromEnvironment(),
                     parent) {}

NotesPaneModel::NotesPaneModel(NotesLibrary& library, tessaline::Preferences& defaults, NotesPaneServices services,
                               QObject* parent)
    : QObject(parent),
      library_(library),
      defaults_(defaults),
      services_(std::move(services)),
      location_(NotesLocations::chosen(defaults)) {
    connect(&library_, &NotesLibrary::notesChanged, this, &NotesPaneModel::libraryChanged);
    connect(&library_, &NotesLibrary::lastErrorChanged, this, &NotesPaneModel::libraryChanged);
    library_.followChosenLocation();
}

QString NotesPaneModel::countText() const {
    qsizetype count = 0;
    for (const Note& n : library_.notes())
        if (!n.isTrashed()) ++count;
    if (count == 0) return QCoreApplication::translate("NotesPane", "Nothing yet.");
    if (count == 1) return QCoreApplication::translate("NotesPane", "1 note.");
    return QCoreApplication::translate("NotesPane", "%1 notes.").arg(count);
}

QVariantList NotesPaneModel::locations() const {
    QVariantList out;
    for (NotesLocation l : {NotesLocation::local, NotesLocation::iCloud})
        out.append(
            QVariantMap{{QStringLiteral("id"), NotesLocations::rawValue(l)},
                        {QStringLiteral("title"), NotesLocations::title(l)},
                        {QStringLiteral("symbolName"), l == NotesLocation::local ? QStringLiteral("internaldrive.fill")
                                                                                 : QStringLiteral("icloud.fill")}});
    return out;
}

bool NotesPaneModel::syncedFolderMissing() const {
    return location_ == NotesLocation::iCloud && !NotesLocations::isAvailable(NotesLocation::iCloud);
}

QString NotesPaneModel::syncedFolder() const {
    return NotesLocations::syncedFolder();
}

bool NotesPaneModel::canChooseSyncedFolder() const {
    // The library does not move between two synced folders: it comes home first.
    return services_.chooseFolder && !moving_ &&
           !(library_.location() == NotesLocation::iCloud && NotesLocations::isAvailable(NotesLocation::iCloud));
}

bool NotesPaneModel::chooseSyncedFolder() {
    if (!canChooseSyncedFolder() || !NotesLocations::chooseSyncedFolder(defaults_, services_.chooseFolder))
        return false;
    emit locationChanged();
    if (location_ == NotesLocation::iCloud) {
        pending_ = NotesLocation::iCloud;
        if (!moving_) move();
    }
    return true;
}

QString NotesPaneModel::lastError() const {
    return library_.lastErrorText();
}

qint64 NotesPaneModel::recordingsSize() const {
    qint64 total = 0;
    for (const Note& n : library_.notes()) {
        if (n.isTrashed()) continue;
        if (const auto path = library_.store().audioURL(n)) {
            const QFileInfo info(*path);
            if (info.isFile()) total += info.size();
        }
    }
    return total;
}

QString NotesPaneModel::byteCount(qint64 bytes) {
    const QLocale locale;
    if (bytes >= 1000LL * 1000 * 1000)
        return QCoreApplication::translate("NotesPane", "%1 GB").arg(locale.toString(bytes / 1e9, 'f', 2));
    const double mb = bytes / 1e6;
    return QCoreApplication::translate("NotesPane", "%1 MB").arg(locale.toString(mb, 'f', mb < 10 ? 1 : 0));
}

QString NotesPaneModel::recordingsText() const {
    const qint64 size = recordingsSize();
    if (size < 1) return {};
    return QCoreApplication::translate("NotesPane", "%1 of recordings").arg(byteCount(size));
}

void NotesPaneModel::choose(const QString& raw) {
    const auto choice = NotesLocations::fromRaw(raw);
    if (!choice) return;
    // "Synced folder" without a folder asks for one first; cancelled, the choice stays as it was.
    if (*choice == NotesLocation::iCloud && *choice != location_ && NotesLocations::syncedFolder().isEmpty() &&
        !NotesLocations::chooseSyncedFolder(defaults_, services_.chooseFolder)) {
        emit locationChanged();
        return;
    }
    location_ = *choice;
    emit locationChanged();
    // Moves run one after another; a choice made meanwhile replaces any that still waits.
    pending_ = *choice;
    if (!moving_) move();
}

QCoro::Task<> NotesPaneModel::move() {
    QPointer<NotesPaneModel> self(this);
    NotesLibrary* library = &library_;
    const NotesPaneServices services = services_;
    moving_ = true;
    emit movingChanged();
    while (self && pending_) {
        const NotesLocation target = *pending_;
        pending_.reset();
        auto switching = library->switchLocation(target);
        co_await std::move(switching);
        // A failed move of the notes leaves tasks and ideas where they are.
        if (library->lastError()) continue;
        TasksLibrary* tasks = services.tasks ? services.tasks() : nullptr;
        if (tasks) {
            auto relocating = tasks->relocate(target);
            co_await std::move(relocating);
        }
        if (IdeasLibrary* ideas = services.ideas ? services.ideas() : nullptr) {
            auto relocating = ideas->relocate(target);
            co_await std::move(relocating);
        }
        // Only the tasks' failure is shown here; the ideas keep theirs to themselves.
        if (tasks && tasks->lastError()) library->setLastError(tasks->lastError());
    }
    if (!self) co_return;
    moving_ = false;
    emit movingChanged();
    emit locationChanged();
}

void NotesPaneModel::openLibrary() {
    if (services_.presentLibrary) services_.presentLibrary();
}

void NotesPaneModel::reveal(const QString& folder, bool NotesPaneModel::*failed) {
    if (!services_.reveal) return;
    services_.reveal(folder, [self = QPointer<NotesPaneModel>(this), failed](bool shown) {
        if (!self || self->*failed == !shown) return;
        self->*failed = !shown;
        emit self->revealFailedChanged();
    });
}

void NotesPaneModel::showInFolder() {
    reveal(NotesLibrary::rootFolder(library_.location()), &NotesPaneModel::revealFailed_);
}

QString NotesPaneModel::setAsideText() const {
    const qsizetype count = NoteDraftKeeper::setAsideFiles().size();
    if (count == 0) return {};
    if (count == 1)
        return QCoreApplication::translate("NotesPane",
                                           "1 draft of typing could not go back into its note (it could not be read, "
                                           "or its note was deleted); it is kept for you.");
    return QCoreApplication::translate("NotesPane",
                                       "%1 drafts of typing could not go back into their notes (they could not be "
                                       "read, or their notes were deleted); they are kept for you.")
        .arg(count);
}

void NotesPaneModel::showSetAside() {
    const QStringList drafts = NoteDraftKeeper::setAsideFiles();
    if (!drafts.isEmpty()) reveal(QFileInfo(drafts.first()).path(), &NotesPaneModel::setAsideRevealFailed_);
}

QString NotesPaneModel::waitingText() const {
    const qsizetype count = waitingFiles().size();
    if (count == 0) return {};
    if (count == 1)
        return QCoreApplication::translate("NotesPane",
                                           "1 draft of typing waits for a note this library does not hold now (it "
                                           "could not be read, its folder is not there, or it was deleted on "
                                           "another computer); it is kept for you:");
    return QCoreApplication::translate("NotesPane",
                                       "%1 drafts of typing wait for notes this library does not hold now (they "
                                       "could not be read, their folders are not there, or they were deleted on "
                                       "another computer); they are kept for you:")
        .arg(count);
}

QStringList NotesPaneModel::waitingFiles() const {
    return NoteDraftKeeper::waitingFiles(library_);
}

void NotesPaneModel::showWaiting(const QString& file) {
    if (!waitingFiles().contains(file)) return;
    reveal(QFileInfo(file).path(), &NotesPaneModel::waitingRevealFailed_);
}

void NotesPaneModel::backUp() {
    if (!services_.backUp) return;
    const NotesLocation chosen = NotesLocations::chosen(defaults_);
    const QString folder = NotesLocations::folder(NotesLocations::isAvailable(chosen) ? chosen : NotesLocation::local);
    const bool failed = services_.backUp(folder) == std::optional<bool>(false);
    if (failed == backupFailed_) return;
    backupFailed_ = failed;
    emit backupFailedChanged();
}

}  // namespace corvella

#include "moc_NotesPaneModel.cpp"
