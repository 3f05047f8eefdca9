#pragma once

#include "Corvella/shell/ShellSeams.h"

#include <QCollator>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// Sidebar sections of the settings window; `focus` pages live in the library window.
enum class SettingsSection { dictation, writing, meetings, library, you, general, focus };

// An opaque sRGB colour from three components in 0...1.
QColor srgbColor(double red, double green, double blue);

namespace SettingsSections {
const QList<SettingsSection>& all();
QString rawValue(SettingsSection section);
QString title(SettingsSection section);
QList<SettingsSurface> surfaces(SettingsSection section);
}  // namespace SettingsSections

namespace SettingsSurfaces {
const QList<SettingsSurface>& all();
QString rawValue(SettingsSurface surface);
// Exact match of the raw value; none for anything else.
std::optional<SettingsSurface> fromRaw(const QString& raw);
SettingsSection section(SettingsSurface surface);
QString title(SettingsSurface surface);
QString symbol(SettingsSurface surface);
QStringList keywords(SettingsSurface surface);
QColor tint(SettingsSurface surface);
// Pages the settings sidebar never lists, with the reason.
const QMap<SettingsSurface, QString>& hiddenSurfaces();
// Whether the page's title or one of its keywords contains `query` (case and accents ignored).
bool matches(SettingsSurface surface, const QString& trimmedQuery);
}  // namespace SettingsSurfaces

// Names sorted as a file browser sorts them: case-insensitive, digit runs by value (in the
// user's locale; English rules when the locale is "C", which has no collation).
QCollator standardCollator();

// Case- and accent-blind containment, as a search field expects.
bool standardContains(const QString& text, const QString& query);

}  // namespace corvella
