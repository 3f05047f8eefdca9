#include "Corvella/settings/InstalledApp.h"

#include "Corvella/settings/SettingsSurfaces.h"

#include <QCollator>
#include <QDir>
#include <QFile>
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

std::optional<Entry> entry(const QString& identifier, const QStringList& dataDirs) {
    if (!isPlausibleIdentifier(identifier)) return std::nullopt;
    const QString base = identifier.endsWith(u".desktop") ? identifier : identifier + QStringLiteral(".desktop");
    for (const QString& dir : dataDirs) {
        QFile file(dir + QStringLiteral("/applications/") + base);
        // A desktop entry is small; anything larger is not read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 512 * 1024) continue;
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
        }
        return found;
    }
    return std::nullopt;
}

std::optional<Entry> entry(const QString& identifier) {
    return entry(identifier, QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

QList<Choice> choices(const QStringList& dataDirs) {
    QList<Choice> out;
    QSet<QString> seen{QStringLiteral("com.corvella.app")};
    for (const QString& dir : dataDirs) {
        const QStringList files = QDir(dir + QStringLiteral("/applications"))
                                      .entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const QString id = file.chopped(8);
            if (seen.contains(id)) continue;
            seen.insert(id);
            const auto found = entry(id, {dir});
            if (!found || found->name.isEmpty()) continue;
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

QString displayName(const QString& identifier) {
    const auto found = entry(identifier);
    return found && !found->name.isEmpty() ? found->name : identifier;
}

}  // namespace corvella::InstalledApp
