#pragma once

#include "Corvella/server/TranslationMapping.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::translation {
class Translator;
}

namespace corvella {

// The target languages offered for translation letters, and the letter rules.
namespace TranslationTargets {

struct Offered {
    QString code;
    QString name;
    bool operator==(const Offered&) const = default;
};

inline const QStringList priorityOrder{
    QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("es"), QStringLiteral("hi"), QStringLiteral("ar"),
    QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("ja"), QStringLiteral("de"), QStringLiteral("fr"),
    QStringLiteral("ko"), QStringLiteral("it"), QStringLiteral("tr"), QStringLiteral("vi"), QStringLiteral("pl"),
    QStringLiteral("uk"), QStringLiteral("nl"), QStringLiteral("th"), QStringLiteral("id"), QStringLiteral("sv"),
    QStringLiteral("da"), QStringLiteral("nb")};

// The rank a code sorts by; variants whose base is offered too sort after every plain language.
int sortRank(const QString& code, const QSet<QString>& offeredCodes);
// Offered languages for the given codes, named in the current locale and sorted.
QList<Offered> offeredFrom(const QStringList& codes);
// The translator's languages, cached for the process.
QList<Offered> offered(platform::translation::Translator& translator);

std::optional<QString> freeLetter(const QString& name, const QSet<QString>& taken);
QList<TranslationMapping> toggle(const QString& code, const QString& name, const QList<TranslationMapping>& mappings,
                                 const QSet<QString>& reserved);
QList<TranslationMapping> setLetter(const QString& code, const QString& typed,
                                    const QList<TranslationMapping>& mappings);
QList<Offered> withoutOwnLanguage(const QList<Offered>& offered, const QStringList& dictationCodes,
                                  const QSet<QString>& keep);
// The language data is asked for from the locale's language ("en" when it has none).
QString downloadSource();
// The language name in the current locale, capitalised.
QString displayName(const QString& code);

}  // namespace TranslationTargets
}  // namespace corvella
