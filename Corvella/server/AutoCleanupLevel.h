#pragma once

#include <QString>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// How much every dictation is tidied: nothing, filler words and repeats removed on the device,
// or in addition a server edit for clarity and length.
enum class AutoCleanupLevel { none, light, medium };

namespace AutoCleanupLevels {
QString rawValue(AutoCleanupLevel level);
std::optional<AutoCleanupLevel> fromRawValue(const QString& raw);
// "auto_cleanup_level", read at each call: exactly "none", "light" or "medium", else light.
AutoCleanupLevel current(tessaline::Preferences& prefs);
QString title(AutoCleanupLevel level);
QString detail(AutoCleanupLevel level);
}  // namespace AutoCleanupLevels

}  // namespace corvella
