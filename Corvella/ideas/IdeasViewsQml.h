#pragma once

#include <QUrl>

namespace corvella {
// Registers the C++ types of "Corvella.Ideas" (once per process); the library window's engine finds
// its views on its "qrc:/" import path.
void registerIdeasViewsTypes();

// The ideas pane of the library window: it takes the window's context as `library`.
inline const QUrl ideasPaneComponent{QStringLiteral("qrc:/Corvella/Ideas/qml/LibraryIdeasPane.qml")};
}  // namespace corvella
