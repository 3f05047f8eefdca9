#pragma once

class QQmlEngine;

namespace corvella {

// Makes "import Corvella.Window" available to `engine` (the Archive settings page shows the Trash).
void registerLibraryWindowQml(QQmlEngine& engine);

}  // namespace corvella
