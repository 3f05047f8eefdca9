#pragma once

#include "Corvella/shell/ShellSeams.h"
#include "Corvella/window/LibraryLayout.h"

namespace corvella {

class NotesLibrary;

// The text forms and labels of library routes. The string id is stored in the settings, so it must stay stable.
namespace LibraryRoutes {
QString stringID(const LibraryRoute& route);
std::optional<LibraryRoute> fromStringID(const QString& text);

QString title(const LibraryRoute& route);
QString subtitle(const LibraryRoute& route);
QString symbolName(const LibraryRoute& route);
LibraryLayout defaultLayout(const LibraryRoute& route);
// "Notes" unless the route's own name is wanted; a Space route names its Space as it is now.
QString heading(const LibraryRoute& route, const NotesLibrary& library, bool showsRouteName);
bool listsNotes(const LibraryRoute& route);

QString surfaceRaw(SettingsSurface surface);
std::optional<SettingsSurface> surfaceFromRaw(const QString& raw);
QString surfaceTitle(SettingsSurface surface);
QString surfaceSymbol(SettingsSurface surface);
}  // namespace LibraryRoutes

}  // namespace corvella
