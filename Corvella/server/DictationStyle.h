#pragma once

#include "Corvella/server/AutoCleanupLevel.h"
#include "Corvella/server/PromptPreset.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

enum class StyleCategory { personal, work, email, other };
enum class StyleTone { formal, casual, veryCasual, excited };

namespace StyleCategories {
inline constexpr StyleCategory all[] = {StyleCategory::personal, StyleCategory::work, StyleCategory::email,
                                        StyleCategory::other};
QString rawValue(StyleCategory category);
std::optional<StyleCategory> fromRawValue(const QString& raw);
QString title(StyleCategory category);
QString detail(StyleCategory category);
QList<StyleTone> tones(StyleCategory category);
QString example(StyleCategory category, StyleTone tone);
}  // namespace StyleCategories

namespace StyleTones {
inline constexpr StyleTone all[] = {StyleTone::formal, StyleTone::casual, StyleTone::veryCasual, StyleTone::excited};
QString rawValue(StyleTone tone);
std::optional<StyleTone> fromRawValue(const QString& raw);
QString title(StyleTone tone);
QString detail(StyleTone tone);
}  // namespace StyleTones

// Where the words are going decides how they are rewritten: applications sorted into
// categories, a tone per category.
struct DictationStyle {
    bool isEnabled = false;
    QMap<QString, QString> tones;     // category raw value → tone raw value
    QMap<QString, QStringList> apps;  // category raw value → bundle identifiers
    bool operator==(const DictationStyle&) const = default;

    static DictationStyle standard();
    // "dictation_style"; the standard style when absent or unreadable.
    static DictationStyle load(tessaline::Preferences& prefs);
    static void save(tessaline::Preferences& prefs, const DictationStyle& style);
    // All three keys required; throws RecordDecodingError otherwise.
    static DictationStyle fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    StyleCategory category(const std::optional<QString>& bundleIdentifier) const;
    StyleTone tone(StyleCategory category) const;
    QStringList bundleIdentifiers(StyleCategory category) const;
    void assignApp(const QString& bundleIdentifier, StyleCategory category);
    void removeApp(const QString& bundleIdentifier, StyleCategory category);
    // A preset made from the category and tone; none while the style is off.
    std::optional<PromptPreset> stylePreset(const std::optional<QString>& bundleIdentifier) const;
};

}  // namespace corvella
