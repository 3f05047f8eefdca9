#pragma once

#include <QList>
#include <QString>
#include <optional>

class QScreen;

namespace tessaline {
class Preferences;
}

namespace corvella {

enum class IndicatorPlacement { caret, top, bottom, notch };
enum class IndicatorMaterial { black, glass };
enum class DisplayKind { builtIn, external };

QString toString(IndicatorPlacement placement);
QString toString(IndicatorMaterial material);
QString toString(DisplayKind kind);
std::optional<IndicatorPlacement> placementFromString(const QString& raw);
std::optional<IndicatorMaterial> materialFromString(const QString& raw);

QString title(IndicatorPlacement placement);
QString title(IndicatorMaterial material);
QString title(DisplayKind kind);
QString symbolName(IndicatorPlacement placement);
QString symbolName(IndicatorMaterial material);

QList<IndicatorPlacement> allPlacements();
// The placements offered per display kind: the notch only on built-in displays.
QList<IndicatorPlacement> placementOptions(DisplayKind kind);

// The placement in force: the built-in choice on a built-in display; on an external one its own
// choice when it holds one, else the built-in choice, and never the notch (top instead).
IndicatorPlacement resolvePlacement(const std::optional<QString>& builtIn, const std::optional<QString>& external,
                                    bool isBuiltInDisplay);

// Settings keys.
inline constexpr const char* kIndicatorPlacementKey = "indicator_placement";
inline constexpr const char* kIndicatorPlacementExternalKey = "indicator_placement_external";
inline constexpr const char* kIndicatorMaterialKey = "indicator_material";

// Reads both keys afresh; no screen counts as built-in.
IndicatorPlacement currentPlacement(const QScreen* screen);
IndicatorPlacement currentPlacement(const tessaline::Preferences& prefs, const QScreen* screen);
// The stored material; only the exact raw value "glass" selects glass.
IndicatorMaterial currentMaterial();

// Built-in panels go by their connector's name (eDP, LVDS, DSI); everything else is external.
bool isBuiltInConnector(const QString& screenName);
bool isBuiltIn(const QScreen* screen);
// The kinds of the given screens in case order, each once; builtIn alone with no screens.
QList<DisplayKind> displayKindsPresent(const QList<bool>& screensBuiltIn);
QList<DisplayKind> displayKindsPresent();

}  // namespace corvella
