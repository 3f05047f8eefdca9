#include "Corvella/server/TranslationTargets.h"

#include "platform/translation/Translator.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <mutex>

namespace corvella::TranslationTargets {

namespace {
QString base(const QString& code) {
    return code.section(u'-', 0, 0);
}
}  // namespace

QString displayName(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status)) return code;
    icu::UnicodeString name;
    language.getDisplayName(icu::Locale::getDefault(), name);
    QString text = QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    // ICU echoes the code back when it has no name for it.
    if (text.isEmpty() || text == code || text == QString(code).replace(u'-', u'_')) return code;
    name.toTitle(nullptr, icu::Locale::getDefault());
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

int sortRank(const QString& code, const QSet<QString>& offeredCodes) {
    const QString b = base(code);
    const int penalty = (b != code && offeredCodes.contains(b)) ? 23 : 0;
    const qsizetype index = priorityOrder.indexOf(b);
    return penalty + int(index < 0 ? 22 : index);
}

QList<Offered> offeredFrom(const QStringList& codes) {
    QList<Offered> list;
    for (const QString& code : codes) list.append({code, displayName(code)});
    const QSet<QString> all(codes.begin(), codes.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&](const Offered& a, const Offered& b) {
        const int ra = sortRank(a.code, all), rb = sortRank(b.code, all);
        if (ra != rb) return ra < rb;
        return collator.compare(a.name, b.name) < 0;
    });
    return list;
}

QList<Offered> offered(platform::translation::Translator& translator) {
    // No system language model on Linux, so the strategy never changes and one list serves.
    static std::once_flag once;
    static QList<Offered> cache;
    std::call_once(once, [&] { cache = offeredFrom(translator.supportedLanguages()); });
    return cache;
}

std::optional<QString> freeLetter(const QString& name, const QSet<QString>& taken) {
    QString candidates;
    for (QChar c : QLocale::c().toUpper(name))
        if (c.isLetter() && c.unicode() < 128) candidates.append(c);
    candidates += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (QChar c : candidates)
        if (!taken.contains(QString(c))) return QString(c);
    return std::nullopt;
}

QList<TranslationMapping> toggle(const QString& code, const QString& name, const QList<TranslationMapping>& mappings,
                                 const QSet<QString>& reserved) {
    const bool present = std::any_of(mappings.begin(), mappings.end(),
                                     [&](const TranslationMapping& m) { return m.languageCode == code; });
    if (present) {
        QList<TranslationMapping> rest;
        for (const TranslationMapping& m : mappings)
            if (m.languageCode != code) rest.append(m);
        return rest;
    }
    QSet<QString> taken = reserved;
    for (const TranslationMapping& m : mappings) taken.insert(m.letter);
    const auto letter = freeLetter(name, taken);
    if (!letter) return mappings;
    QList<TranslationMapping> out = mappings;
    out.append({*letter, code, name});
    return out;
}

QList<TranslationMapping> setLetter(const QString& code, const QString& typed,
                                    const QList<TranslationMapping>& mappings) {
    QString letter;
    for (QChar c : typed.toUpper())
        if (c >= u'A' && c <= u'Z') {
            letter = c;
            break;
        }
    if (letter.isEmpty()) return mappings;
    for (const TranslationMapping& m : mappings)
        if (m.letter == letter && m.languageCode != code) return mappings;
    QList<TranslationMapping> out = mappings;
    for (TranslationMapping& m : out)
        if (m.languageCode == code) m.letter = letter;
    return out;
}

QList<Offered> withoutOwnLanguage(const QList<Offered>& offered, const QStringList& dictationCodes,
                                  const QSet<QString>& keep) {
    if (dictationCodes.size() != 1) return offered;
    const QString own = base(dictationCodes.first());
    QList<Offered> out;
    for (const Offered& o : offered)
        if (keep.contains(o.code) || base(o.code) != own) out.append(o);
    return out;
}

QString downloadSource() {
    const QString language = QLocale().name().section(u'_', 0, 0);
    return language.isEmpty() || language == QLatin1String("C") ? QStringLiteral("en") : language;
}

}  // namespace corvella::TranslationTargets
