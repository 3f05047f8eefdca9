#pragma once

#include <QUrl>

namespace corvella {
// Registers "import Corvella.Reader" once for the process; the library window's engines find it on
// their "qrc:/" import path.
void registerReaderQml();
// The reader pane the library window loads for an open note.
QUrl readerPaneUrl();
// Our preview window of a note's files.
QUrl notePreviewWindowUrl();
}  // namespace corvella
