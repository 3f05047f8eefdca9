#include "Corvella/indicator/IndicatorPlacement.h"

#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace corvella {

QString toString(IndicatorPlacement placement) {
    switch (placement) {
        case IndicatorPlacement::caret:
            return QStringLiteral("caret");
        case IndicatorPlacement::top:
            return QStringLiteral("top");
        case IndicatorPlacement::bottom:
            return QStringLiteral("bottom");
        case IndicatorPlacement::notch:
            return QStringLiteral("notch");
    }
    return {};
}

QString toString(IndicatorMaterial material) {
    return material == IndicatorMaterial::glass ? QStringLiteral("glass") : QStringLiteral("black");
}

QString toString(DisplayKind kind) {
    return kind == DisplayKind::builtIn ? QStringLiteral("builtIn") : QStringLiteral("external");
}

std::optional<IndicatorPlacement> placementFromString(const QString& raw) {
    for (auto placement : allPlacements())
        if (toString(placement) == raw) return placement;
    return std::nullopt;
}

std::optional<IndicatorMaterial> materialFromString(const QString& raw) {
    if (raw == QLatin1String("black")) return IndicatorMaterial::black;
    if (raw == QLatin1String("glass")) return IndicatorMaterial::glass;
    return std::nullopt;
}

QString title(IndicatorPlacement placement) {
    switch (placement) {
        case IndicatorPlacement::caret:
            return QCoreApplication::translate("IndicatorPlacement", "At the cursor");
        case IndicatorPlacement::top:
            return QCoreApplication::translate("IndicatorPlacement", "Top");
        case IndicatorPlacement::bottom:
            return QCoreApplication::translate("IndicatorPlacement", "Bottom");
        case IndicatorPlacement::notch:
            return QCoreApplication::translate("IndicatorPlacement", "Notch");
    }
    return {};
}

QString title(IndicatorMaterial material) {
    return material == IndicatorMaterial::glass ? QCoreApplication::translate("IndicatorMaterial", "Glass")
                                                : QCoreApplication::translate("IndicatorMaterial", "Black");
}

QString title(DisplayKind kind) {
    return kind == DisplayKind::builtIn ? QCoreApplication::translate("DisplayKind", "Built-in display")
                                        : QCoreApplication::translate("DisplayKind", "External display");
}

QString symbolName(IndicatorPlacement placement) {
    switch (placement) {
        case IndicatorPlacement::caret:
            return QStringLiteral("character.cursor.ibeam");
        case IndicatorPlacement::top:
            return QStringLiteral("arrow.up.to.line");
        case IndicatorPlacement::bottom:
            return QStringLiteral("arrow.down.to.line");
        case IndicatorPlacement::notch:
            return QStringLiteral("rectangle.topthird.inset.filled");
    }
    return {};
}

QString symbolName(IndicatorMaterial material) {
    return material == IndicatorMaterial::glass ? QStringLiteral("square.on.square.intersection.dashed")
                                                : QStringLiteral("square.fill");
}

QList<IndicatorPlacement> allPlacements() {
    return {IndicatorPlacement::caret, IndicatorPlacement::top, IndicatorPlacement::bottom, IndicatorPlacement::notch};
}

QList<IndicatorPlacement> placementOptions(DisplayKind kind) {
    if (kind == DisplayKind::builtIn) return allPlacements();
    return {IndicatorPlacement::caret, IndicatorPlacement::top, IndicatorPlacement::bottom};
}

IndicatorPlacement resolvePlacement(const std::optional<QString>& builtIn, const std::optional<QString>& external,
                                    bool isBuiltInDisplay) {
    const IndicatorPlacement builtInChoice =
        builtIn ? placementFromString(*builtIn).value_or(IndicatorPlacement::caret) : IndicatorPlacement::caret;
    if (isBuiltInDisplay) return builtInChoice;
    IndicatorPlacement result = builtInChoice;
    if (external)
        if (auto own = placementFromString(*external)) result = *own;
    return result == IndicatorPlacement::notch ? IndicatorPlacement::top : result;
}

IndicatorPlacement currentPlacement(const QScreen* screen) {
    return currentPlacement(tessaline::Preferences::standard(), screen);
}

IndicatorPlacement currentPlacement(const tessaline::Preferences& prefs, const QScreen* screen) {
    return resolvePlacement(prefs.string(QString::fromLatin1(kIndicatorPlacementKey)),
                            prefs.string(QString::fromLatin1(kIndicatorPlacementExternalKey)),
                            screen == nullptr || isBuiltIn(screen));
}

IndicatorMaterial currentMaterial() {
    const auto stored = tessaline::Preferences::standard().string(QString::fromLatin1(kIndicatorMaterialKey));
    return stored && *stored == QLatin1String("glass") ? IndicatorMaterial::glass : IndicatorMaterial::black;
}

bool isBuiltInConnector(const QString& screenName) {
    static const QStringList prefixes = {"eDP", "LVDS", "DSI"};
    for (const auto& prefix : prefixes)
        if (screenName.startsWith(prefix, Qt::CaseInsensitive)) return true;
    return false;
}

bool isBuiltIn(const QScreen* screen) {
    return screen && isBuiltInConnector(screen->name());
}

QList<DisplayKind> displayKindsPresent(const QList<bool>& screensBuiltIn) {
    if (screensBuiltIn.isEmpty()) return {DisplayKind::builtIn};
    QList<DisplayKind> kinds;
    if (screensBuiltIn.contains(true)) kinds << DisplayKind::builtIn;
    if (screensBuiltIn.contains(false)) kinds << DisplayKind::external;
    return kinds;
}

QList<DisplayKind> displayKindsPresent() {
    QList<bool> builtIn;
    for (const QScreen* screen : QGuiApplication::screens()) builtIn << isBuiltIn(screen);
    return displayKindsPresent(builtIn);
}

}  // namespace corvella
