#pragma once

#include <QProcessEnvironment>

class QProcess;

namespace tessaline::OutsidePrograms {

// Programs the application starts to live on their own (a browser for a link, a file manager, the
// relaunch after an update) get the environment the application was started with, not what it changed
// in its own: a session bus of its own, say, which ends with it and takes down the GLib programs that
// inherited its address.

// Keeps the environment as it is now as the one those programs get. Call before the process changes its
// own; the first call keeps it, later ones change nothing.
void keepStartingEnvironment();
// The environment kept; the current one when none was.
QProcessEnvironment startingEnvironment();
// Whether the process's environment is no longer the one kept.
bool environmentChanged();
// Starts `process`'s program apart from this process, so that it outlives it, with the starting environment.
bool startDetached(QProcess& process);

}  // namespace tessaline::OutsidePrograms
