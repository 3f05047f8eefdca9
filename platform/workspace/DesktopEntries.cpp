#include "platform/workspace/DesktopEntries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

namespace platform::DesktopEntries {

namespace {

// A window's class names its entry by StartupWMClass, else by the entry's file name. Every entry is
// read for it, so what was found is kept until an applications folder changes.
std::optional<QString> entryPathForWindowClass(const QString& windowClass, const QStringList& dataDirs) {
    static QMutex mutex;
    static QString signature;
    static QHash<QString, std::optional<QString>> found;  // lower-cased class -> entry file
    QString now = dataDirs.join(u'\n');
    for (const QString& dir : dataDirs)
        now += u'\n' +
               QString::number(QFileInfo(dir + QStringLiteral("/applications")).lastModified().toMSecsSinceEpoch());
    const QString key = windowClass.toLower();
    QMutexLocker lock(&mutex);
    if (now != signature) {
        signature = now;
        found.clear();
    }
    if (!found.contains(key)) {
        std::optional<QString> byClass, byFileName;
        for (const QString& dir : dataDirs) {
            for (const QString& file : entryFileNames(dir)) {
                const QString path = dir + QStringLiteral("/applications/") + file;
                const auto candidate = read(path);
                if (!candidate) continue;
                if (candidate->startupWMClass.compare(windowClass, Qt::CaseInsensitive) == 0) {
                    byClass = path;
                    break;
                }
                if (!byFileName && file.chopped(8).compare(windowClass, Qt::CaseInsensitive) == 0) byFileName = path;
            }
            if (byClass) break;
        }
        found.insert(key, byClass ? byClass : byFileName);
    }
    return found.value(key);
}

template <typename Strings>
bool namesOneOfStored(const QString& identifier, const Strings& stored, const QStringList& dataDirs) {
    if (stored.contains(identifier)) return true;
    if (stored.isEmpty()) return false;
    const std::optional<QString> path = entryPath(identifier, dataDirs);
    if (!path) return false;
    for (const QString& one : stored)
        if (entryPath(one, dataDirs) == path) return true;
    return false;
}

}  // namespace

QStringList standardDataDirs() {
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

bool isPlausibleIdentifier(const QString& identifier) {
    if (identifier.isEmpty() || identifier.size() > 255 || identifier.startsWith(u'.')) return false;
    for (QChar c : identifier)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_')) return false;
    return true;
}

QStringList entryFileNames(const QString& dataDir) {
    return QDir(dataDir + QStringLiteral("/applications"))
        .entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
}

std::optional<DesktopEntry> read(const QString& path) {
    QFile file(path);
    // A desktop entry is small; anything larger is not read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 512 * 1024) return std::nullopt;
    DesktopEntry found;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            if (inMain) break;
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        if (found.name.isEmpty() && line.startsWith(u"Name=")) found.name = line.mid(5).trimmed();
        if (found.icon.isEmpty() && line.startsWith(u"Icon=")) found.icon = line.mid(5).trimmed();
        if (found.startupWMClass.isEmpty() && line.startsWith(u"StartupWMClass="))
            found.startupWMClass = line.mid(15).trimmed();
        if (line == u"NoDisplay=true" || line == u"Hidden=true") found.hidden = true;
    }
    return found;
}

std::optional<QString> entryPath(const QString& identifier, const QStringList& dataDirs) {
    if (!isPlausibleIdentifier(identifier)) return std::nullopt;
    const QString base = identifier.endsWith(u".desktop") ? identifier : identifier + QStringLiteral(".desktop");
    for (const QString& dir : dataDirs)
        if (QFileInfo::exists(dir + QStringLiteral("/applications/") + base))
            return dir + QStringLiteral("/applications/") + base;
    return entryPathForWindowClass(identifier, dataDirs);
}

bool namesOneOf(const QString& identifier, const QStringList& stored, const QStringList& dataDirs) {
    return namesOneOfStored(identifier, stored, dataDirs);
}

bool namesOneOf(const QString& identifier, const QSet<QString>& stored, const QStringList& dataDirs) {
    return namesOneOfStored(identifier, stored, dataDirs);
}

}  // namespace platform::DesktopEntries
