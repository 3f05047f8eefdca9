#include "Corvella/gateway/NoteFileCache.h"

#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::gateway {

namespace {

std::shared_ptr<const JSONValue> sharedNoteFile(const QString& path, const QString& notesFolder) {
    auto parsed = NoteFileCache::parsedFile(path, notesFolder);
    return parsed ? std::make_shared<const JSONValue>(std::move(*parsed)) : nullptr;
}

constexpr uint32_t kNoteFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Only a real folder holding a real file reports its changes in its own watch.
bool isPlainNoteFolder(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const QByteArray file = QFile::encodeName(folder + QStringLiteral("/note.json"));
    return ::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<JSONValue> NoteFileCache::parsedFile(const QString& path, const QString& folder) {
    const auto data = tessaline::readFileInside(folder, path);
    if (!data) return std::nullopt;
    try {
        return JSONValue::parse(*data);
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

NoteFileCache::NoteFileCache(QString notesFolder) : folder_(std::move(notesFolder)) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

NoteFileCache::~NoteFileCache() {
    if (inotify_ >= 0) ::close(inotify_);
}

void NoteFileCache::watchFolderLocked() {
    if (inotify_ < 0) return;
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(folder_).constData(), &st) == 0;
    if (folderWatch_ >= 0 && exists && st.st_dev == folderDevice_ && st.st_ino == folderInode_) return;
    if (folderWatch_ >= 0) resetLocked();
    if (!exists) return;
    folderDevice_ = st.st_dev;
    folderInode_ = st.st_ino;
    folderWatch_ =
        ::inotify_add_watch(inotify_, QFile::encodeName(folder_).constData(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | kGoneEvents | IN_ONLYDIR);
}

void NoteFileCache::forgetLocked(const QString& name) {
    const auto it = entries_.find(name);
    if (it == entries_.end()) return;
    if (it->second.watch >= 0) {
        byWatch_.erase(it->second.watch);
        ::inotify_rm_watch(inotify_, it->second.watch);
    }
    entries_.erase(it);
}

void NoteFileCache::resetLocked() {
    for (const auto& [watch, name] : byWatch_) ::inotify_rm_watch(inotify_, watch);
    if (folderWatch_ >= 0) ::inotify_rm_watch(inotify_, folderWatch_);
    byWatch_.clear();
    entries_.clear();
    names_.reset();
    folderWatch_ = -1;
    // What the removals queued says nothing new.
    char buffer[4096];
    while (::read(inotify_, buffer, sizeof buffer) > 0) {
    }
}

void NoteFileCache::drainLocked() {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (event->mask & IN_Q_OVERFLOW) {
                resetLocked();
                return;
            }
            if (event->wd == folderWatch_) {
                if (event->mask & kGoneEvents) {
                    resetLocked();
                    return;
                }
                names_.reset();
                if (!name.isEmpty()) forgetLocked(name);
                continue;
            }
            const auto owner = byWatch_.find(event->wd);
            if (owner == byWatch_.end()) continue;
            const QString folderName = owner->second;
            if (event->mask & kGoneEvents)
                forgetLocked(folderName);
            else if (name == QStringLiteral("note.json"))
                entries_[folderName].valid = false;
        }
    }
}

QStringList NoteFileCache::folderNames() {
    std::lock_guard guard(lock_);
    watchFolderLocked();
    drainLocked();
    if (folderWatch_ >= 0 && names_) return *names_;
    QStringList names =
        QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (folderWatch_ >= 0) names_ = names;
    return names;
}

std::shared_ptr<const JSONValue> NoteFileCache::note(const QString& folderName) {
    std::lock_guard guard(lock_);
    watchFolderLocked();
    drainLocked();
    const QString folder = folder_ + u'/' + folderName;
    const QString path = folder + QStringLiteral("/note.json");
    if (folderWatch_ < 0 || folderName.contains(u'/')) return sharedNoteFile(path, folder_);
    auto it = entries_.find(folderName);
    if (it != entries_.end() && it->second.valid) return it->second.value;
    if (it == entries_.end()) {
        const int watch = ::inotify_add_watch(inotify_, QFile::encodeName(folder).constData(),
                                              kNoteFolderEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (watch < 0) return sharedNoteFile(path, folder_);
        // One folder reached under two names shares a watch: keep it uncached.
        if (byWatch_.contains(watch)) return sharedNoteFile(path, folder_);
        it = entries_.emplace(folderName, Entry{watch, false, nullptr}).first;
        byWatch_.emplace(watch, folderName);
    }
    // Checked after the watch is in place: a swap to a link from now on leaves a notice.
    if (!isPlainNoteFolder(folder)) {
        forgetLocked(folderName);
        return sharedNoteFile(path, folder_);
    }
    it->second.value = sharedNoteFile(path, folder_);
    it->second.valid = true;
    return it->second.value;
}

}  // namespace corvella::gateway
