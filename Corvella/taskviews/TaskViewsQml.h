#pragma once

#include <QUrl>

class QQmlEngine;

namespace corvella {
// Registers the C++ types of "Corvella.Tasks" (once per process).
void registerTaskViewsTypes();
// Makes "import Corvella.Tasks" available to `engine` (and registers the C++ types once).
void registerTaskViewsQml(QQmlEngine& engine);

// The panes another window can load: they take the window's context as `library`.
inline const QUrl tasksPaneComponent{QStringLiteral("qrc:/Corvella/Tasks/qml/LibraryTasksPane.qml")};
inline const QUrl todayPaneComponent{QStringLiteral("qrc:/Corvella/Tasks/qml/LibraryTodayPane.qml")};
}  // namespace corvella
