#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// An application known by its desktop-file id ("org.gnome.TextEditor"); its name and icon come from
// the desktop entry in the XDG data folders, looked up each time.
namespace InstalledApp {

struct Entry {
    QString name;
    QString icon;
};

// Only Name and Icon are read; nothing else of the entry is used (no Exec, no actions).
std::optional<Entry> entry(const QString& identifier, const QStringList& dataDirs);
std::optional<Entry> entry(const QString& identifier);
// The entry's Name, else the identifier.
QString displayName(const QString& identifier);
struct Choice {
    QString id;
    QString name;
    bool operator==(const Choice&) const = default;
};
// The applications that can be picked: every entry in the data folders (an earlier folder's entry
// hides a later one of the same id), this application excluded, sorted by name with numbers by value.
QList<Choice> choices(const QStringList& dataDirs);
QList<Choice> choices();

// An identifier can only name an entry file: one plain component.
bool isPlausibleIdentifier(const QString& identifier);

}  // namespace InstalledApp
}  // namespace corvella
