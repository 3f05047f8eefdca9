#pragma once

class QQmlEngine;

namespace corvella {
// Makes "import Corvella.Indicator" available to `engine` (and registers the C++ types once).
void registerIndicatorQml(QQmlEngine& engine);
}  // namespace corvella
