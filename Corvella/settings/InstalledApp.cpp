#include "Corvella/settings/InstalledApp.h"

#include "Corvella/settings/SettingsSurfaces.h"
#include "platform/workspace/Workspace.h"

#include <QCollator>
#include <QFileInfo>
#include <QIcon>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace corvella::InstalledApp {

bool isPlausibleIdentifier(const QString& identifier) {
    return platform::DesktopEntries::isPlausibleIdentifier(identifier);
}

namespace {

constexpr auto ownIdentifier = "com.corvella.app";

}  // namespace

std::optional<Entry> entry(const QString& identifier, const QStringList& dataDirs) {
    const std::optional<QString> path = platform::DesktopEntries::entryPath(identifier, dataDirs);
    return path ? platform::DesktopEntries::read(*path) : std::nullopt;
}

std::optional<Entry> entry(const QString& identifier) {
    return entry(identifier, platform::DesktopEntries::standardDataDirs());
}

QList<Choice> choices(const QStringList& dataDirs) {
    QList<Choice> out;
    QSet<QString> seen{QString::fromLatin1(ownIdentifier)};
    for (const QString& dir : dataDirs) {
        for (const QString& file : platform::DesktopEntries::entryFileNames(dir)) {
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
    return choices(platform::DesktopEntries::standardDataDirs());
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
    if (!found) return {};
    return iconNamed(found->icon, pixels);
}

QImage iconNamed(const QString& name, int pixels) {
    if (name.isEmpty() || pixels <= 0) return {};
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
