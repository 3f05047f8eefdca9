#include "Corvella/settings/InstalledApp.h"

#include "Corvella/settings/SettingsSurfaces.h"
#include "platform/workspace/Workspace.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace corvella::InstalledApp {

bool isPlausibleIdentifier(const QString& identifier) {
    if (identifier.isEmpty() || identifier.size() > 255 || identifier.startsWith(u'.')) return false;
    for (QChar c : identifier)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_')) return false;
    return true;
}

namespace {

constexpr auto ownIdentifier = "com.corvella.app";

std::optional<Entry> readEntry(const QString& path) {
    QFile file(path);
    // A desktop entry is small; anything larger is not read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 512 * 1024) return std::nullopt;
    Entry found;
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

QStringList entryFiles(const QString& dir) {
    return QDir(dir + QStringLiteral("/applications"))
        .entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
}

// A window's class names its entry by StartupWMClass, else by the entry's file name. Every entry is
// read for it, so what was found is kept until an applications folder changes.
std::optional<Entry> entryForWindowClass(const QString& windowClass, const QStringList& dataDirs) {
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
            for (const QString& file : entryFiles(dir)) {
                const QString path = dir + QStringLiteral("/applications/") + file;
                const auto candidate = readEntry(path);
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
    const std::optional<QString> path = found.value(key);
    return path ? readEntry(*path) : std::nullopt;
}

}  // namespace

std::optional<Entry> entry(const QString& identifier, const QStringList& dataDirs) {
    if (!isPlausibleIdentifier(identifier)) return std::nullopt;
    const QString base = identifier.endsWith(u".desktop") ? identifier : identifier + QStringLiteral(".desktop");
    for (const QString& dir : dataDirs)
        if (QFileInfo::exists(dir + QStringLiteral("/applications/") + base))
            return readEntry(dir + QStringLiteral("/applications/") + base);
    return entryForWindowClass(identifier, dataDirs);
}

std::optional<Entry> entry(const QString& identifier) {
    return entry(identifier, QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

QList<Choice> choices(const QStringList& dataDirs) {
    QList<Choice> out;
    QSet<QString> seen{QString::fromLatin1(ownIdentifier)};
    for (const QString& dir : dataDirs) {
        for (const QString& file : entryFiles(dir)) {
            const QString id = file.chopped(8);
            if (seen.contains(id)) continue;
            seen.insert(id);
            const auto found = entry(id, {dir});
            if (!found || found->name.isEmpty() || found->hidden) continue;
            out.append({id, found->name});
        }
    }
    const QCollator collator = standardCollator();
    std::stable_sort(out.begin(), out.end(),
                     [&](const Choice& a, const Choice& b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

QList<Choice> choices() {
    return choices(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

QList<Choice> runningChoices(const QList<Running>& running, const QSet<QString>& excluding,
                             const std::function<bool(const QString&)>& hasIcon) {
    QList<Choice> out;
    QSet<QString> seen;
    for (const Running& app : running) {
        const QString& id = app.identifier;
        if (id.isEmpty() || id == QLatin1String(ownIdentifier) || excluding.contains(id) || seen.contains(id)) continue;
        // Remembered before the icon test: only an identifier's first window is ever considered.
        seen.insert(id);
        if (!hasIcon(id)) continue;
        out.append({id, displayName(id)});
    }
    const QCollator collator = standardCollator();
    std::stable_sort(out.begin(), out.end(),
                     [&](const Choice& a, const Choice& b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

QList<Choice> runningChoices(const QSet<QString>& excluding) {
    QList<Running> running;
    for (const platform::RunningApplication& app : platform::Workspace::shared().runningApplications())
        running.append({app.bundleIdentifier.value_or(QString())});
    return runningChoices(running, excluding, [](const QString& id) { return !icon(id, 16).isNull(); });
}

bool isInstalled(const QString& identifier) {
    return entry(identifier).has_value();
}

QStringList installedOnly(const QStringList& identifiers) {
    QStringList out;
    for (const QString& id : identifiers)
        if (isInstalled(id)) out.append(id);
    return out;
}

QImage icon(const QString& identifier, int pixels) {
    const auto found = entry(identifier);
    if (!found || found->icon.isEmpty() || pixels <= 0) return {};
    const QString& name = found->icon;
    QIcon themed;
    if (QFileInfo(name).isAbsolute()) {
        if (QFileInfo(name).isFile()) themed = QIcon(name);
    } else if (isPlausibleIdentifier(name)) {
        themed = QIcon::fromTheme(name);
        // Older entries put their picture in the pixmaps folders instead of an icon theme.
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            if (!themed.isNull()) break;
            for (const char* suffix : {".png", ".svg", ".xpm"}) {
                const QString path = dir + QStringLiteral("/pixmaps/") + name + QLatin1String(suffix);
                if (QFileInfo(path).isFile()) {
                    themed = QIcon(path);
                    break;
                }
            }
        }
    }
    if (themed.isNull()) return {};
    return themed.pixmap(QSize(pixels, pixels)).toImage();
}

QString displayName(const QString& identifier) {
    const auto found = entry(identifier);
    return found && !found->name.isEmpty() ? found->name : identifier;
}

}  // namespace corvella::InstalledApp
