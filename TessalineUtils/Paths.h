#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessaline {

// Where the application keeps its files, and the one way to join outside names onto a folder.
namespace Paths {

// "$XDG_CONFIG_HOME/Corvella", "$XDG_DATA_HOME/Corvella", "$XDG_CACHE_HOME/Corvella" (created 0700 on first use).
QString configFolder();
QString dataFolder();
QString cacheFolder();
// "$XDG_STATE_HOME/Corvella" (default ~/.local/state/Corvella): what this computer keeps of its own, apart
// from the notes; and "$XDG_RUNTIME_DIR/Corvella", empty when the session has no runtime folder. Neither is
// created here.
QString stateFolder();
QString runtimeFolder();
// A private 0700 folder for this process under $TMPDIR, made with mkdtemp on first use and
// removed at exit. Never a predictable name.
QString privateTempFolder();

// True when `name` is a single plain path component: not empty, no '/', no NUL, not "." or "..".
bool isPlainComponent(const QString& name);
// `folder/name` when `name` is a plain component and the result stays inside `folder`
// (symbolic links included, when the path exists); otherwise none.
std::optional<QString> joinInside(const QString& folder, const QString& name);

// The folder a sync tool keeps (Nextcloud, Syncthing, a mounted share) that the user chose, the
// preference "notes_icloud_container", else the deployment's "CloudSyncFolder"; empty when none. The
// notes library can live in it and the shared settings go through it.
QString syncedFolder();

// Creates `path` (and parents) with mode 0700 for the folders it creates.
bool makePrivateFolder(const QString& path);

}  // namespace Paths

// Writes `data` to `path` atomically (temporary file in the same folder, fsync, rename); a link at `path`
// is replaced, never written through (see writeFileAtomicallyInside for a bound wider than the folder).
// `permissions` is a POSIX mode for the final file. Returns an error text, or none on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data, int permissions = 0600);

}  // namespace tessaline
