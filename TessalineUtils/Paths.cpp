#include "TessalineUtils/Paths.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/SettingsKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cstdlib>

namespace tessaline {
namespace Paths {

namespace {
QString xdg(const char* var, const QString& fallbackUnderHome) {
    QByteArray v = qgetenv(var);
    if (!v.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(v))) return QString::fromLocal8Bit(v);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

QString ensured(const QString& path) {
    makePrivateFolder(path);
    return path;
}
}  // namespace

QString configFolder() {
    return ensured(xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Corvella"));
}
QString dataFolder() {
    return ensured(xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Corvella"));
}
QString cacheFolder() {
    return ensured(xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Corvella"));
}
QString stateFolder() {
    return xdg("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Corvella");
}
QString runtimeFolder() {
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!QDir::isAbsolutePath(runtime)) return {};
    return runtime + QStringLiteral("/Corvella");
}

namespace {
QTemporaryDir& privateTempDir() {
    static QTemporaryDir dir(QDir::tempPath() + u'/' + QLatin1StringView(privateTempPrefix) + QStringLiteral("XXXXXX"));
    return dir;
}
}  // namespace

QString privateTempFolder() {
    // QTemporaryDir uses mkdtemp (mode 0700) and removes the folder when the process ends, also when
    // it ends without its other exit handlers (ProcessEnd).
    static const bool removedAtQuickExit = std::at_quick_exit([] { privateTempDir().remove(); }) == 0;
    (void)removedAtQuickExit;
    // A killed run cannot remove its folder; the lock, which ends with the process, tells a later run
    // that nobody uses it any more. Never closed (and not passed to children).
    static const bool locked = [] {
        // Without the mark a later run leaves the folder alone rather than guess it is ours.
        tessaline::markPrivateTempFolder(privateTempDir().path());
        const int fd = ::open(QFile::encodeName(privateTempDir().path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
    }();
    (void)locked;
    return privateTempDir().path();
}

bool isPlainComponent(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c.isNull()) return false;
    return true;
}

std::optional<QString> joinInside(const QString& folder, const QString& name) {
    if (!isPlainComponent(name)) return std::nullopt;
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = base + QLatin1Char('/') + name;
    QFileInfo info(joined);
    if (info.exists() || info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        const QString realBase = QFileInfo(base).canonicalFilePath();
        if (real.isEmpty() || realBase.isEmpty() || !real.startsWith(realBase + QLatin1Char('/'))) return std::nullopt;
    }
    return joined;
}

QString syncedFolder() {
    auto& prefs = Preferences::standard();
    if (auto chosen = prefs.string(SettingsKeys::rawValue(SettingsKey::notesCloudContainer));
        chosen && !chosen->trimmed().isEmpty())
        return QDir::cleanPath(*chosen);
    if (auto deployed = BundleInfo::configuration(QStringLiteral("CloudSyncFolder")); deployed && !deployed->isEmpty())
        return QDir::cleanPath(*deployed);
    return {};
}

bool makePrivateFolder(const QString& path) {
    QFileInfo info(path);
    if (info.isDir()) return true;
    if (!QDir().mkpath(path)) return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

}  // namespace Paths

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data, int permissions) {
    return writeFileAtomicallyInside(QFileInfo(path).absolutePath(), path, data, permissions);
}

}  // namespace tessaline
