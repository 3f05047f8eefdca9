#pragma once

#include <QString>

namespace tessaline {
class Preferences;
}

namespace corvella {

// When dictations are rewritten: only when asked with the rewrite key, or every time.
enum class RewriteMode { onDemand, everyTime };

namespace RewriteModes {
// "rewrite_mode": `everyTime` only for exactly "everyTime".
RewriteMode current(tessaline::Preferences& prefs);
QString rawValue(RewriteMode mode);
QString title(RewriteMode mode);
QString symbolName(RewriteMode mode);
}  // namespace RewriteModes

}  // namespace corvella
