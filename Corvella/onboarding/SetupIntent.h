#pragma once

#include <QString>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// What the user set the application up for; stored under "setup_intent".
enum class SetupIntent { type, keep, day };

namespace SetupIntents {
QString rawValue(SetupIntent intent);
std::optional<SetupIntent> fromRaw(const QString& raw);
// Anything but "keep" or "day" reads as `type`.
SetupIntent stored(const tessaline::Preferences& prefs);
void save(SetupIntent intent, tessaline::Preferences& prefs);
}  // namespace SetupIntents

}  // namespace corvella
