#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// What the application reads of a desktop entry (".desktop" file): nothing else of it is used (no Exec,
// no actions).
struct DesktopEntry {
    QString name;
    QString icon;
    QString startupWMClass;
    // NoDisplay or Hidden: a helper no menu lists.
    bool hidden = false;
};

// Applications are known by an identifier: their desktop-file id ("org.gnome.TextEditor") or, for a
// window that names no desktop file, its WM_CLASS class ("XTerm"). These find the entry behind one.
namespace DesktopEntries {

// The data folders whose "applications" folders hold the entries, most important first.
QStringList standardDataDirs();
// An identifier can only name an entry file: one plain component.
bool isPlausibleIdentifier(const QString& identifier);
// The "*.desktop" file names in `dataDir`'s "applications" folder, sorted.
QStringList entryFileNames(const QString& dataDir);
std::optional<DesktopEntry> read(const QString& path);
// The entry file an identifier names: "<identifier>.desktop" in the first folder that has one; for an
// identifier with no file of its own, the entry whose StartupWMClass, else whose file name, matches it
// ignoring case.
std::optional<QString> entryPath(const QString& identifier, const QStringList& dataDirs);

// Whether `identifier` (the frontmost application's) names one of the `stored` applications: the same
// text, or the same desktop entry. A desktop-file id chosen from the installed applications thus matches
// the WM_CLASS its window gives, and the other way round.
bool namesOneOf(const QString& identifier, const QStringList& stored, const QStringList& dataDirs = standardDataDirs());
bool namesOneOf(const QString& identifier, const QSet<QString>& stored,
                const QStringList& dataDirs = standardDataDirs());

}  // namespace DesktopEntries
}  // namespace platform
