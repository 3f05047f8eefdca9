#pragma once

class QQmlEngine;

namespace corvella {
// Makes "import Corvella.Capture" available to `engine` (and registers the C++ types once).
void registerCaptureQml(QQmlEngine& engine);
}  // namespace corvella
