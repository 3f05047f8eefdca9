#include "Corvella/notes/LibraryFolder.h"

#include "Corvella/notes/RecordFiles.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/QuitSequence.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <set>

#include <sys/stat.h>

CORVELLA_LOG(lcRecordFile, "RecordFile")

namespace corvella {

namespace {

// Every folder alive, so that work queued while the application tears itself down (a reader
// saving its draft as its window goes) finishes before the process ends, even for a library kept
// for the process's life.
std::mutex liveFoldersLock;
std::set<LibraryFolder*>& liveFolders() {
    static auto* folders = new std::set<LibraryFolder*>;
    return *folders;
}

void drainLiveFoldersAtExit() {
    const std::lock_guard lock(liveFoldersLock);
    for (LibraryFolder* folder : liveFolders()) folder->drain();
}

}  // namespace

LibraryFolder::LibraryFolder(bool resolvesConflicts)
    : resolvesConflicts_(resolvesConflicts), executor_(QStringLiteral("com.corvella.library-folder")) {
    if (auto* app = QCoreApplication::instance()) {
        quitObserver_ = std::make_unique<QObject>();
        // Queued writes finish before the process exits, as far as the quit's time goes.
        QObject::connect(app, &QCoreApplication::aboutToQuit, quitObserver_.get(), [this] { drainForQuit(); });
    }
    // Also when the process ends without its other exit handlers (work it could not stop left running).
    static const bool drainsAtExit =
        std::atexit(drainLiveFoldersAtExit) == 0 && std::at_quick_exit(drainLiveFoldersAtExit) == 0;
    (void)drainsAtExit;
    const std::lock_guard lock(liveFoldersLock);
    liveFolders().insert(this);
}

LibraryFolder::~LibraryFolder() {
    {
        const std::lock_guard lock(liveFoldersLock);
        liveFolders().erase(this);
    }
    quitObserver_.reset();
    drain();
}

void LibraryFolder::enqueue(std::function<void()> work) {
    executor_.post(std::move(work));
}

void LibraryFolder::drain() {
    executor_.waitForIdle();
}

void LibraryFolder::drainForQuit() {
    if (executor_.waitForIdle(tessaline::QuitSequence::endBy())) return;
    // Past it the quit's alarm would end the process mid-write. Each write is whole or absent; a reader's
    // typing stays in its draft and a capture is answered only once its note is on disk.
    executor_.dropQueued();
    qCWarning(lcRecordFile, "the quit's time is up with library writes still queued: those not started are left "
                            "undone (a reader's typing stays in its draft, a capture is answered as not kept, any "
                            "other change is not saved)");
    executor_.waitForIdle();
}

void LibraryFolder::rememberWrite(const QString& path) {
    setHeld(path, FileStamp::of(path));
}

void LibraryFolder::setHeld(const QString& path, const std::optional<FileStamp>& stamp) {
    std::lock_guard lock(heldLock_);
    if (stamp)
        held_.insert(path, *stamp);
    else
        held_.remove(path);
}

void LibraryFolder::forgetHeld(const QString& path, const FileStamp& stamp) {
    std::lock_guard lock(heldLock_);
    if (const auto it = held_.constFind(path); it != held_.constEnd() && *it == stamp) held_.remove(path);
}

bool LibraryFolder::holds(const QString& path, const FileStamp& stamp) const {
    std::lock_guard lock(heldLock_);
    const auto it = held_.constFind(path);
    return it != held_.constEnd() && *it == stamp;
}

bool LibraryFolder::isOwnWrite(const QString& path) const {
    const auto stamp = FileStamp::of(path);
    if (!stamp) return false;
    std::lock_guard lock(heldLock_);
    const auto it = held_.constFind(path);
    return it != held_.constEnd() && *it == *stamp;
}

LibraryFolder::HeldContent LibraryFolder::heldContent(const QString& path) const {
    std::lock_guard lock(heldLock_);
    return content_.value(path);
}

void LibraryFolder::setHeldContent(const QString& path, HeldContent content) {
    std::lock_guard lock(heldLock_);
    content_.insert(path, std::move(content));
}

void LibraryFolder::setHeldRead(const QString& path, std::any record, QByteArray digest) {
    std::lock_guard lock(heldLock_);
    HeldContent& content = content_[path];
    content.record = std::move(record);
    content.digest = std::move(digest);
}

void LibraryFolder::forgetContent(const QString& path) {
    std::lock_guard lock(heldLock_);
    content_.remove(path);
}

std::optional<QString> LibraryFolder::writeCoordinated(const QByteArray& data, const QString& path) {
    return tessaline::writeFileAtomically(path, data, 0600);
}

QSet<QUuid> SaveLog::savedSince(qint64 mark) const {
    QSet<QUuid> out;
    for (auto it = savedAt_.begin(); it != savedAt_.end(); ++it)
        if (it.value() > mark) out.insert(it.key());
    return out;
}

}  // namespace corvella
