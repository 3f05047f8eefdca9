#pragma once

class QQmlEngine;

namespace corvella {
// Makes "import Corvella.Tasks" available to `engine` (and registers the C++ types once).
void registerTaskViewsQml(QQmlEngine& engine);
}  // namespace corvella
