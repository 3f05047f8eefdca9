#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace corvella {

// A language as a BCP 47 identifier ("en", "en-GB", "zh-Hans"). Two languages are equal when their
// canonical identifiers are equal.
class LocaleLanguage {
public:
    LocaleLanguage() = default;
    explicit LocaleLanguage(const QString& identifier);

    const QString& identifier() const { return identifier_; }
    // The identifier without the subtags that likely-subtag data restores: "en-US" → "en",
    // "en-GB" stays, "de-AT" stays.
    QString minimalIdentifier() const;
    // The bare language code ("zh" of "zh-Hans"); none for an empty or undetermined identifier.
    std::optional<QString> languageCode() const;
    // The current locale's name for the minimal identifier, or the identifier itself when it has none.
    QString displayName() const;

    bool operator==(const LocaleLanguage& other) const = default;

private:
    QString identifier_;
};

using LocaleLanguages = QList<LocaleLanguage>;

inline size_t qHash(const LocaleLanguage& language, size_t seed = 0) {
    return ::qHash(language.identifier(), seed);
}

}  // namespace corvella

template <>
struct std::hash<corvella::LocaleLanguage> {
    size_t operator()(const corvella::LocaleLanguage& language) const { return qHash(language.identifier()); }
};
