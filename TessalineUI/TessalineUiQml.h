#pragma once

class QQmlEngine;

namespace tessaline {
// Makes "import TessalineUI" available to `engine` (and registers the C++ types once).
void registerTessalineUiQml(QQmlEngine& engine);
}  // namespace tessaline
