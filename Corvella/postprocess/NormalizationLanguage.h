#pragma once

#include <QString>
#include <optional>
#include <set>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The languages whose spoken forms are normalised; declaration order is the fixed order of the
// number readers.
enum class NormalizationLanguage { english, french, spanish, german, portuguese };

using NormalizationLanguages = std::set<NormalizationLanguage>;

namespace NormalizationLanguageSet {
QString rawValue(NormalizationLanguage language);
// Exactly "en", "fr", "es", "de" or "pt".
std::optional<NormalizationLanguage> fromRaw(const QString& code);
const NormalizationLanguages& all();
// The stored set, or {english} when missing, undecodable or holding no known code.
NormalizationLanguages load(const tessaline::Preferences& prefs);
NormalizationLanguages load();
// The stored set, or none where `load` would fall back.
std::optional<NormalizationLanguages> stored(const tessaline::Preferences& prefs);
void save(const NormalizationLanguages& languages, tessaline::Preferences& prefs);
}  // namespace NormalizationLanguageSet

}  // namespace corvella
