#include "Corvella/server/RewriteMode.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QCoreApplication>

namespace corvella::RewriteModes {

RewriteMode current(tessaline::Preferences& prefs) {
    const auto stored = prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::rewriteMode));
    return stored && *stored == QLatin1String("everyTime") ? RewriteMode::everyTime : RewriteMode::onDemand;
}

QString rawValue(RewriteMode mode) {
    return mode == RewriteMode::everyTime ? QStringLiteral("everyTime") : QStringLiteral("onDemand");
}

QString title(RewriteMode mode) {
    return mode == RewriteMode::everyTime ? QCoreApplication::translate("RewriteMode", "Every time")
                                          : QCoreApplication::translate("RewriteMode", "When I ask");
}

// Freedesktop icon names standing in for the design's symbols.
QString symbolName(RewriteMode mode) {
    return mode == RewriteMode::everyTime ? QStringLiteral("view-refresh") : QStringLiteral("input-mouse");
}

}  // namespace corvella::RewriteModes
