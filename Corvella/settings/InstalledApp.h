#pragma once

#include "platform/workspace/DesktopEntries.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corvella {

// An application known by its desktop-file id ("org.gnome.TextEditor"); its name and icon come from
// the desktop entry in the XDG data folders, looked up each time.
namespace InstalledApp {

using Entry = platform::DesktopEntry;

// An identifier with no entry file of its own (a window that only gave its WM_CLASS, "XTerm") names the entry
// whose StartupWMClass or file name matches it, ignoring case.
std::optional<Entry> entry(const QString& identifier, const QStringList& dataDirs);
std::optional<Entry> entry(const QString& identifier);
bool isInstalled(const QString& identifier);
// The identifiers that name an installed application, in the order given; the stored list is not changed.
QStringList installedOnly(const QStringList& identifiers);
// The entry's icon (a theme icon name, or a picture file by absolute path) drawn at `pixels`; null when
// the application or its icon cannot be found. Main thread.
QImage icon(const QString& identifier, int pixels);
// An entry's icon value itself (a theme icon name, or a picture file by absolute path) drawn at `pixels`.
QImage iconNamed(const QString& name, int pixels);
// The entry's Name, else the identifier.
QString displayName(const QString& identifier);
struct Choice {
    QString id;
    QString name;
    bool operator==(const Choice&) const = default;
};
// Every application that can be chosen: every entry in the data folders that menus list (an earlier
// folder's entry hides a later one of the same id), this application excluded, sorted by name with
// numbers by value.
QList<Choice> choices(const QStringList& dataDirs);
QList<Choice> choices();

// The running applications offered for picking: one per identifier (its first window), those with an
// identifier and an icon, not this application and not `excluding`, sorted by name.
struct Running {
    QString identifier;
};
QList<Choice> runningChoices(const QList<Running>& running, const QSet<QString>& excluding,
                             const std::function<bool(const QString&)>& hasIcon);
QList<Choice> runningChoices(const QSet<QString>& excluding);

// An identifier can only name an entry file: one plain component.
bool isPlausibleIdentifier(const QString& identifier);

}  // namespace InstalledApp
}  // namespace corvella
