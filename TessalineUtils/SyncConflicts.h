#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaline {

// The conflict copies file-sync tools leave beside a file of a synced folder when two computers changed it
// at once: Syncthing's "note.sync-conflict-….json", the "note (… conflicted copy …).json" of Nextcloud,
// ownCloud and Dropbox, ownCloud's "note_conflict-….json" and Seafile's "note (SFConflict ….json".

// The conflict copies of the file at `path` (regular files only), in name order.
QStringList conflictCopies(const QString& path);
// The file that `path` is a conflict copy of, when it is one.
std::optional<QString> conflictCopyOriginal(const QString& path);
// The files in `folder` that have conflict copies beside them, read in one listing of the folder.
QSet<QString> filesWithConflictCopies(const QString& folder);
// Moves a copy whose content has been folded into its file into the "Merged conflict copies" folder
// beside it (under a free name); false when it could not be moved.
bool setConflictCopyAside(const QString& copy);

}  // namespace tessaline
